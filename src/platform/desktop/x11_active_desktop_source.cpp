/*
 * Watches the root window's current-desktop property through Qt's X connection. The constructor
 * finds the connection, the root window and the atom; start() selects property events and installs
 * the event filter, which then calls the handler on the main thread until stop() or destruction.
 * If any of the three is missing, start() only stores the handler and nothing is reported.
 */
#include "platform/desktop/x11_active_desktop_source.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

#include "core/base/log.h"

namespace mistvale {
namespace {

constexpr char kCurrentDesktop[] = "_NET_CURRENT_DESKTOP";

}  // namespace

X11ActiveDesktopSource::X11ActiveDesktopSource() {
  auto* x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr || x11->connection() == nullptr) {
    logInfo("X11ActiveDesktopSource: no X connection; desktop switches are not observed");
    return;
  }
  connection_ = x11->connection();
  const xcb_setup_t* setup = xcb_get_setup(connection_);
  const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
  if (screens.rem == 0) {
    connection_ = nullptr;
    return;
  }
  rootWindow_ = screens.data->root;

  // The 0 asks the server to create the atom if it does not exist yet, so this works even before a
  // window manager has set the property.
  const auto atomCookie =
      xcb_intern_atom(connection_, 0, std::strlen(kCurrentDesktop), kCurrentDesktop);
  if (auto* reply = xcb_intern_atom_reply(connection_, atomCookie, nullptr)) {
    currentDesktopAtom_ = reply->atom;
    std::free(reply);
  }
}

X11ActiveDesktopSource::~X11ActiveDesktopSource() {
  stop();
}

void X11ActiveDesktopSource::start(std::function<void()> onChange) {
  // The handler is replaced before the check, so a second start() swaps it without installing the
  // filter twice.
  onChange_ = std::move(onChange);
  if (connection_ == nullptr || currentDesktopAtom_ == 0 || isFiltering_) return;

  // Property notifications of the root window are delivered only to clients that ask for
  // them; the mask is added to what this connection (Qt's) already selects there.
  const auto attributesCookie = xcb_get_window_attributes(connection_, rootWindow_);
  std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  if (auto* attributes = xcb_get_window_attributes_reply(connection_, attributesCookie, nullptr)) {
    mask |= attributes->your_event_mask;
    std::free(attributes);
  }
  // This request replaces the connection's whole event selection on the root window; without the
  // bits merged in above, Qt would lose its own root events.
  xcb_change_window_attributes(connection_, rootWindow_, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection_);

  QCoreApplication::instance()->installNativeEventFilter(this);
  isFiltering_ = true;
}

void X11ActiveDesktopSource::stop() {
  onChange_ = nullptr;
  if (!isFiltering_) return;
  // The application object may already be gone when this runs from the destructor.
  if (QCoreApplication::instance() != nullptr) {
    QCoreApplication::instance()->removeNativeEventFilter(this);
  }
  isFiltering_ = false;
}

bool X11ActiveDesktopSource::nativeEventFilter(const QByteArray& eventType, void* message,
                                               qintptr*) {
  if (!onChange_ || eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit marks an event sent by another client and is masked off: 28 and 156 both read as
  // 28, the property notification.
  if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
  const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
  if (notify->window == rootWindow_ && notify->atom == currentDesktopAtom_) onChange_();
  // Qt still needs the notification for its own bookkeeping.
  return false;
}

}  // namespace mistvale

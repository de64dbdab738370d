#include "platform/overlay/compositor_watcher.h"

#include <xcb/xfixes.h>

#include <QSocketNotifier>
#include <string>

#include "core/base/log.h"

namespace mistvale {
namespace {

// The screen with `number` among the connection's screens, or the first when it has fewer.
xcb_screen_t* screenOf(xcb_connection_t* connection, int number) {
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
  xcb_screen_t* first = it.data;
  for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it)) {
    if (i == number) return it.data;
  }
  return first;
}

}  // namespace

CompositorWatcher::CompositorWatcher(const std::string& displayName, int screenNumber,
                                     QObject* parent)
    : QObject(parent),
      displayName_(displayName),
      screenNumber_(screenNumber),
      reconnect_(
          displayName, [this] { return watch(); }, this) {
  reconnect_.start();
}

bool CompositorWatcher::watch() {
  const auto fail = [this](const std::string& reason) {
    if (!failureLogged_) logWarning(reason + "; treating the display as not compositing");
    failureLogged_ = true;
    connection_ = XcbConnection();
    return false;
  };
  auto connection = XcbConnection::connect(displayName_);
  if (!connection) {
    return fail("CompositorWatcher: cannot connect to the X server: " + connection.error().message);
  }
  connection_ = std::move(*connection);
  xcb_connection_t* c = connection_.get();

  const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
  if (xfixes == nullptr || xfixes->present == 0) {
    // A server without the extension never gains it: no attempt follows.
    if (!failureLogged_) {
      logWarning(
          "CompositorWatcher: the X server has no XFixes; treating the display as not "
          "compositing");
    }
    failureLogged_ = true;
    connection_ = XcbConnection();
    return true;
  }
  selectionNotifyType_ =
      static_cast<std::uint8_t>(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
  XcbReply<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
      c, xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));

  const int number = screenNumber_ >= 0 ? screenNumber_ : connection_.screenNumber();
  xcb_screen_t* screen = screenOf(c, number);
  const std::string name = "_NET_WM_CM_S" + std::to_string(number);
  XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
  if (!version || !atom || screen == nullptr) {
    return fail("CompositorWatcher: the X server did not answer");
  }
  selection_ = atom->atom;

  // Selecting the events before asking for the owner leaves no gap in which a change is lost.
  xcb_xfixes_select_selection_input(c, screen->root, selection_,
                                    XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
  XcbReply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection_), nullptr));
  if (!owner) return fail("CompositorWatcher: the X server did not answer");
  if (failureLogged_) logInfo("CompositorWatcher: connected to the X server again");
  failureLogged_ = false;
  setCompositing(owner->owner != XCB_WINDOW_NONE);

  notifier_ = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &CompositorWatcher::readEvents);
  // Waiting for the replies above may have queued events inside libxcb that the socket will
  // not announce again.
  readEvents();
  return true;
}

CompositorWatcher::~CompositorWatcher() = default;

void CompositorWatcher::readEvents() {
  xcb_connection_t* c = connection_.get();
  while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
    if ((event->response_type & 0x7f) != selectionNotifyType_) continue;
    const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event.get());
    if (notify->selection != selection_) continue;
    // A new owner is named in the event; a destroyed owner window or a closed owner client
    // leaves the selection without one.
    setCompositing(notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER &&
                   notify->owner != XCB_WINDOW_NONE);
  }
  if (xcb_connection_has_error(c) != 0) {
    stopWatching(
        "CompositorWatcher: lost the connection to the X server; treating the display "
        "as not compositing");
  }
}

void CompositorWatcher::setCompositing(bool compositing) {
  if (compositing == compositing_) return;
  compositing_ = compositing;
  emit compositingChanged(compositing);
}

void CompositorWatcher::stopWatching(const char* reason) {
  if (notifier_ == nullptr) return;
  logWarning(reason);
  failureLogged_ = true;
  // A dead connection's socket stays readable; a notifier left on would fire without end.
  notifier_->setEnabled(false);
  notifier_->deleteLater();
  notifier_ = nullptr;
  setCompositing(false);
  // The broken connection (and its socket) goes when the next attempt replaces it, after the
  // notifier that read it is gone.
  reconnect_.retryLater();
}

}  // namespace mistvale

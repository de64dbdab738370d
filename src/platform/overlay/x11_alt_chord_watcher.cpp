#include "platform/overlay/x11_alt_chord_watcher.h"

#include <xcb/xinput.h>

#include <QSocketNotifier>

#include "core/base/log.h"

namespace mistvale {
namespace {

// The index of the Mod1 modifier, which holds the Alt keys, in the modifier mapping.
constexpr int kMod1Index = 3;
constexpr int kModifierCount = 8;

// The event mask for one device: one four-byte word of event bits.
struct RawKeyMask {
  xcb_input_event_mask_t head;
  std::uint32_t bits;
};

}  // namespace

X11AltChordWatcher::X11AltChordWatcher(const std::string& displayName, QObject* parent)
    : QObject(parent),
      displayName_(displayName),
      reconnect_(
          displayName, [this] { return watch(); }, this) {
  reconnect_.start();
}

bool X11AltChordWatcher::watch() {
  auto connection = XcbConnection::connect(displayName_);
  if (!connection) {
    if (!failureLogged_) {
      logWarning("X11AltChordWatcher: cannot connect to the X server: " +
                 connection.error().message + "; Alt counts as alone whatever else is pressed");
    }
    failureLogged_ = true;
    return false;
  }
  if (failureLogged_) logInfo("X11AltChordWatcher: connected to the X server again");
  failureLogged_ = false;
  connection_ = std::move(*connection);
  xcb_connection_t* c = connection_.get();

  const xcb_query_extension_reply_t* input = xcb_get_extension_data(c, &xcb_input_id);
  // Raw events reach every client regardless of grabs from XInput 2.1 on.
  XcbReply<xcb_input_xi_query_version_reply_t> version(
      input != nullptr && input->present != 0
          ? xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr)
          : nullptr);
  if (!version || version->major_version < 2 ||
      (version->major_version == 2 && version->minor_version < 1)) {
    logWarning(
        "X11AltChordWatcher: the X server has no XInput 2.1; Alt counts as alone whatever "
        "else is pressed");
    return true;
  }
  inputOpcode_ = input->major_opcode;

  RawKeyMask mask{};
  mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
  mask.head.mask_len = 1;
  mask.bits = XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE;
  XcbReply<xcb_generic_error_t> error(xcb_request_check(
      c, xcb_input_xi_select_events_checked(c, connection_.root(), 1, &mask.head)));
  if (error) {
    logWarning(
        "X11AltChordWatcher: the X server refused the raw key events; Alt counts as alone "
        "whatever else is pressed");
    return true;
  }
  readAltKeys();

  notifier_ = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &X11AltChordWatcher::readEvents);
  // Waiting for the replies above may have queued events inside libxcb that the socket will
  // not announce again.
  readEvents();
  return true;
}

X11AltChordWatcher::~X11AltChordWatcher() = default;

void X11AltChordWatcher::readAltKeys() {
  xcb_connection_t* c = connection_.get();
  XcbReply<xcb_get_modifier_mapping_reply_t> mapping(
      xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
  altKeys_.reset();
  // The keys change under whatever is held: the chord starts afresh.
  tracker_.reset();
  if (!mapping) return;
  const int perModifier = mapping->keycodes_per_modifier;
  if (xcb_get_modifier_mapping_keycodes_length(mapping.get()) < kModifierCount * perModifier)
    return;
  const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(mapping.get());
  for (int i = 0; i < perModifier; ++i) {
    const xcb_keycode_t key = keycodes[kMod1Index * perModifier + i];
    if (key != 0) altKeys_.set(key);
  }
}

bool X11AltChordWatcher::isAltChorded() {
  if (notifier_ == nullptr) return false;
  xcb_connection_t* c = connection_.get();
  // The server sends the events of every key it handled before this request ahead of the
  // reply, so that, once the reply is in, they wait in libxcb's queue.
  XcbReply<xcb_get_input_focus_reply_t> focus(
      xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  readEvents();
  return notifier_ != nullptr && tracker_.isChorded();
}

void X11AltChordWatcher::readEvents() {
  if (notifier_ == nullptr) return;
  xcb_connection_t* c = connection_.get();
  bool mappingChanged = false;
  while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
      mappingChanged = true;
      continue;
    }
    if (type != XCB_GE_GENERIC) continue;
    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event.get());
    if (generic->extension != inputOpcode_) continue;
    if (generic->event_type != XCB_INPUT_RAW_KEY_PRESS &&
        generic->event_type != XCB_INPUT_RAW_KEY_RELEASE)
      continue;
    const auto* raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event.get());
    if (raw->detail > 255) continue;
    const auto keycode = static_cast<std::uint8_t>(raw->detail);
    if (generic->event_type == XCB_INPUT_RAW_KEY_PRESS) {
      tracker_.keyPressed(keycode, altKeys_.test(keycode));
    } else {
      tracker_.keyReleased(keycode, altKeys_.test(keycode));
    }
  }
  if (xcb_connection_has_error(c) != 0) {
    stopWatching(
        "X11AltChordWatcher: lost the connection to the X server; Alt counts as alone "
        "whatever else is pressed");
    return;
  }
  if (mappingChanged) readAltKeys();
}

void X11AltChordWatcher::stopWatching(const char* reason) {
  if (notifier_ == nullptr) return;
  logWarning(reason);
  tracker_.reset();
  // A dead connection's socket stays readable; a notifier left on would fire without end.
  notifier_->setEnabled(false);
  notifier_->deleteLater();
  notifier_ = nullptr;
  failureLogged_ = true;
  // The broken connection goes when the next attempt replaces it.
  reconnect_.retryLater();
}

}  // namespace mistvale

#include "platform/desktop/xcb_handles.h"

#include <cstdlib>
#include <utility>

namespace mistvale {

XcbConnection::XcbConnection(XcbConnection&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)),
      root_(std::exchange(other.root_, XCB_WINDOW_NONE)),
      screenNumber_(std::exchange(other.screenNumber_, 0)) {}

XcbConnection& XcbConnection::operator=(XcbConnection&& other) noexcept {
  if (this != &other) {
    if (connection_ != nullptr) xcb_disconnect(connection_);
    connection_ = std::exchange(other.connection_, nullptr);
    root_ = std::exchange(other.root_, XCB_WINDOW_NONE);
    screenNumber_ = std::exchange(other.screenNumber_, 0);
  }
  return *this;
}

XcbConnection::~XcbConnection() {
  if (connection_ != nullptr) xcb_disconnect(connection_);
}

Result<XcbConnection> XcbConnection::connect(const std::string& displayName) {
  int screenNumber = 0;
  xcb_connection_t* raw =
      xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), &screenNumber);
  return adopt(raw, screenNumber, displayName);
}

Result<XcbConnection> XcbConnection::adopt(xcb_connection_t* raw, int screenNumber,
                                           const std::string& displayName) {
  XcbConnection connection;
  // xcb_connect never returns null: a failed connection is an object in the error state that
  // must still be disconnected, which the owner now does.
  connection.connection_ = raw;
  if (xcb_connection_has_error(raw) != 0) {
    const char* shown = displayName.empty() ? std::getenv("DISPLAY") : displayName.c_str();
    return makeError(std::string("XcbConnection::connect(): cannot connect to the X server '") +
                     (shown != nullptr ? shown : "") + "'");
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(raw));
  for (int index = 0; screens.rem > 0; xcb_screen_next(&screens), ++index) {
    if (index == screenNumber) {
      connection.root_ = screens.data->root;
      connection.screenNumber_ = screenNumber;
      return connection;
    }
  }
  return makeError("XcbConnection::connect(): the X server has no screen " +
                   std::to_string(screenNumber));
}

bool XcbConnection::hasError() const {
  return connection_ == nullptr || xcb_connection_has_error(connection_) != 0;
}

}  // namespace mistvale

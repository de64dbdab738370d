#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/base/result.h"

namespace mistvale {

// Frees what libxcb allocated with malloc: replies and errors.
struct XcbFree {
  void operator()(void* pointer) const { std::free(pointer); }
};

// The owner of one reply (or error) that libxcb handed over.
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// The owner of one connection to an X server; disconnects when destroyed. A connection is
// used by one thread at a time: each thread that talks to the server keeps its own.
class XcbConnection {
public:
  XcbConnection() = default;
  XcbConnection(XcbConnection&& other) noexcept;
  XcbConnection& operator=(XcbConnection&& other) noexcept;
  XcbConnection(const XcbConnection&) = delete;
  XcbConnection& operator=(const XcbConnection&) = delete;
  ~XcbConnection();

  // Connects to `displayName`, or to $DISPLAY when it is empty.
  //
  // Every connection of the process to one display shares one retry schedule: after an
  // attempt failed (the server full, refusing us, or not there), further attempts fail at once
  // without reaching the server until the schedule allows the next one, half a second after
  // the first failure and then twice as long each time, up to kLongestRetryDelay. A server at
  // its client limit is so asked a few times a minute, not by every reader at every poll (each
  // refused attempt also makes libxcb write the server's reason to standard error).
  [[nodiscard]] static Result<XcbConnection> connect(const std::string& displayName = {});
  // Takes over a connection that xcb_connect() made (`screenNumber` as it gave it back); the
  // connection is disconnected in any case once the result goes.
  [[nodiscard]] static Result<XcbConnection> adopt(xcb_connection_t* raw, int screenNumber,
                                                   const std::string& displayName);
  // How long from now until an attempt to connect to `displayName` may reach the server
  // (with a small margin past the schedule's time); zero when the last attempt succeeded.
  [[nodiscard]] static std::chrono::milliseconds delayUntilNextAttempt(
      const std::string& displayName = {});

  static constexpr std::chrono::milliseconds kFirstRetryDelay{500};
  static constexpr std::chrono::milliseconds kLongestRetryDelay{4000};

  [[nodiscard]] xcb_connection_t* get() const { return connection_; }
  // The root window of the screen the display name selected.
  [[nodiscard]] xcb_window_t root() const { return root_; }
  [[nodiscard]] int screenNumber() const { return screenNumber_; }
  // True once the server went away or the stream broke; a broken connection never recovers.
  [[nodiscard]] bool hasError() const;

private:
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  int screenNumber_ = 0;
};

}  // namespace mistvale

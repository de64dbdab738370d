#pragma once

#include <xcb/xcb.h>

#include <QObject>
#include <bitset>
#include <cstdint>
#include <string>

#include "core/overlay/alt_chord_tracker.h"
#include "platform/desktop/xcb_handles.h"
#include "platform/desktop/xcb_retry_timer.h"

class QSocketNotifier;

namespace mistvale {

// Follows every key of the keyboard through XInput 2's raw key events, which reach a client
// even while another one grabs the keyboard (a window manager's Alt+Tab), and knows whether a
// key went down while Alt was held (AltChordTracker). The Alt keys are those of the Mod1
// modifier, read again when the keyboard mapping changes.
//
// It keeps a connection of its own, read on the main thread through a socket notifier. Without
// the X server's XInput 2.1 it logs that once and reports no chord, so Alt counts alone
// whatever else is pressed. When it cannot connect (the server at its client limit, say) or
// the connection breaks, it does the same and connects again on the schedule every X
// connection of the process shares (XcbConnection::connect()).
class X11AltChordWatcher final : public QObject {
  Q_OBJECT

public:
  // Watches the keyboard of `displayName` ($DISPLAY when empty).
  explicit X11AltChordWatcher(const std::string& displayName = {}, QObject* parent = nullptr);
  ~X11AltChordWatcher() override;

  // Whether a key went down while Alt was held, since Alt went down, counting every key event
  // the server sent before this call: it waits for one reply from the server first.
  [[nodiscard]] bool isAltChorded();
  // Whether the raw key events arrive.
  [[nodiscard]] bool isWatching() const { return notifier_ != nullptr; }

private:
  // Connects and starts reading the raw key events; false (logged once) when connecting failed.
  bool watch();
  void readEvents();
  void readAltKeys();
  // Logs `reason` once, forgets the keys and stops reading the connection.
  void stopWatching(const char* reason);

  std::string displayName_;
  XcbConnection connection_;
  XcbRetryTimer reconnect_;
  // Whether a failure was logged since the watcher last watched.
  bool failureLogged_ = false;
  std::uint8_t inputOpcode_ = 0;
  std::bitset<256> altKeys_;
  AltChordTracker tracker_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace mistvale

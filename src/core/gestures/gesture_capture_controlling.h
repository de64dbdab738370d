#pragma once

#include <functional>

#include "core/vocabulary/gesture_event.h"
#include "core/vocabulary/vision_gesture_status.h"

namespace mistvale {

// A camera gesture engine, as the air-gesture coordinator drives it. The coordinator owns
// at most one at a time and uses it on the main thread only.
//
// The contract an engine keeps:
// - every callback is called on the main thread, never from inside start() or stop();
// - after start() it reports `starting` while the camera opens, then `running`,
//   `permissionDenied`, `unavailable` with a message, or `off` when it was stopped meanwhile;
// - hand presence is reported as changes (true when a hand comes into view, false after it
//   has been gone for a while);
// - stop() may be called at any time, also before start() has finished; once the engine has
//   wound down it calls, in this order, onHandPresenceChanged(false), onEvent with each event
//   that ending the recognition produced (a thaw if the snow was frozen, then a cancelled
//   snowball if a pinch was held), onStatusChanged(off) unless the status already was `off`
//   or the engine was started again, and last the completion;
// - destroying it neither waits for its capture thread nor calls any callback: whatever
//   still runs there is torn down on that thread. It is never destroyed inside one of its
//   own callbacks.
class GestureCaptureControlling {
public:
  using EventCallback = std::function<void(const GestureEvent&)>;
  using StatusCallback = std::function<void(const VisionGestureStatus&)>;
  using HandPresenceCallback = std::function<void(bool)>;

  virtual ~GestureCaptureControlling() = default;

  // Begins capturing; returns at once, the outcome arrives through onStatusChanged.
  virtual void start() = 0;
  // Ends capturing and calls `completion` (which may be empty) when done.
  virtual void stop(std::function<void()> completion) = 0;

  EventCallback onEvent;
  StatusCallback onStatusChanged;
  HandPresenceCallback onHandPresenceChanged;
};

}  // namespace mistvale

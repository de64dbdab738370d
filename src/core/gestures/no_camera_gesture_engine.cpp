/*
 * Stands in for a capturing engine: start() and stop() each set the stopping flag, advance the
 * generation and post their outcome to the main executor. The posted work checks a weak pointer to
 * lifetime_ before it touches any member.
 */
#include "core/gestures/no_camera_gesture_engine.h"

#include <string>
#include <utility>

#include "core/base/log.h"
#include "core/gestures/camera_error_messages.h"

namespace mistvale {

void NoCameraGestureEngine::start() {
  isStopping_ = false;
  const std::uint64_t generation = ++generation_;
  logInfo("NoCameraGestureEngine::start(): this build has no camera capture");
  std::weak_ptr<char> alive = lifetime_;
  mainExecutor_.post([this, alive, generation] {
    if (alive.lock()) {
      applyStatus(VisionGestureStatus::unavailable(std::string(kNoCameraMessage)), generation);
    }
  });
}

void NoCameraGestureEngine::stop(std::function<void()> completion) {
  isStopping_ = true;
  ++generation_;
  std::weak_ptr<char> alive = lifetime_;
  mainExecutor_.post([this, alive, completion = std::move(completion)] {
    if (alive.lock()) {
      if (onHandPresenceChanged) onHandPresenceChanged(false);
      // Nothing is ever recognised here, so the wind-down has no events to deliver.
      if (isStopping_ && status_ != VisionGestureStatus::off()) {
        // A start() made after this stop but before this turn clears isStopping_, and the status
        // is then left alone.
        status_ = VisionGestureStatus::off();
        if (onStatusChanged) onStatusChanged(status_);
      }
    }
    // The completion comes whether or not the engine still exists.
    if (completion) completion();
  });
}

void NoCameraGestureEngine::applyStatus(const VisionGestureStatus& status,
                                        std::uint64_t generation) {
  // After start, stop, start the generation is 3, so the first report, carrying 1, is dropped
  // although isStopping_ is false again.
  if (isStopping_ || generation != generation_) return;
  if (status == status_) return;
  status_ = status;
  if (onStatusChanged) onStatusChanged(status_);
}

}  // namespace mistvale

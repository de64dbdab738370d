#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/base/clock.h"
#include "core/base/executor.h"
#include "core/base/lifetime_token.h"
#include "core/gestures/camera_frame_source.h"
#include "core/gestures/gesture_capture_context.h"
#include "core/gestures/gesture_capture_controlling.h"
#include "core/gestures/gesture_event_list.h"
#include "core/gestures/hand_pose_reading.h"

namespace mistvale {

// The air-gesture engine on a camera: opens the default camera on the capture thread, analyses
// at most eleven of its frames a second in memory (nothing is stored or logged), turns them
// into gesture events and hand presence, and delivers those and its status on the main thread.
// The camera is on only between start() and stop().
//
// The capture thread alone owns the camera session: start(), stop() and the destructor only
// post commands to it, and the camera's thread hands frames over through a one-frame mailbox,
// so that no thread ever waits for another while holding a lock, and the main thread never
// waits at all. Every start and stop begins a new generation; work of an older one (a session
// being opened, a status, a frame's events) is dropped when it arrives, and once stopping,
// frames and deliveries already under way are dropped too. It keeps the contract of
// GestureCaptureControlling.
class CameraGestureEngine final : public GestureCaptureControlling {
public:
  // `mainExecutor` must outlive the engine and the work it posted; `clock` must outlive the
  // context's capture thread (it is read there and on the camera's thread). The hand-pose
  // reading comes from `context`, loaded there once for every engine that shares it.
  CameraGestureEngine(Executor& mainExecutor, const Clock& clock,
                      std::unique_ptr<CameraFrameSource> source,
                      std::shared_ptr<GestureCaptureContext> context);
  // An engine with a capture thread of its own that reads hands with `reader` (none: the
  // models are reported missing).
  CameraGestureEngine(Executor& mainExecutor, const Clock& clock,
                      std::unique_ptr<CameraFrameSource> source,
                      std::unique_ptr<HandPoseReading> reader);
  // Does not wait: a session still open is closed on the capture thread. From then on the
  // engine posts nothing more to the main thread; a stop whose wind-down had not reached the
  // main thread yet never calls its completion (the coordinator's completion only clears the
  // engine it has already let go of).
  ~CameraGestureEngine() override;
  CameraGestureEngine(const CameraGestureEngine&) = delete;
  CameraGestureEngine& operator=(const CameraGestureEngine&) = delete;

  void start() override;
  void stop(std::function<void()> completion) override;

  // Main thread.
  [[nodiscard]] const VisionGestureStatus& status() const { return status_; }

  // Blocks until the capture thread has run the work handed to it so far (tests, benchmark).
  void drainCaptureQueue();

private:
  struct Shared;

  void applyStatus(const VisionGestureStatus& status, std::uint64_t generation);
  void deliverEvents(const GestureEventList& events, std::uint64_t generation);
  void deliverHandPresence(bool present, std::uint64_t generation);
  void finishStopOnMain(const GestureEventList& events);

  std::shared_ptr<Shared> shared_;
  VisionGestureStatus status_ = VisionGestureStatus::off();
  // Main thread: the current start or stop, and whether it was a stop (true until start()).
  std::uint64_t generation_ = 0;
  bool isStopping_ = true;
  // Main-thread work holds this weakly: it tells whether the engine still exists.
  LifetimeToken lifetime_;
};

}  // namespace mistvale

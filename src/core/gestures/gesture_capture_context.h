#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "core/base/result.h"
#include "core/base/serial_queue.h"
#include "core/gestures/hand_pose_reading.h"

namespace mistvale {

// What every camera gesture engine of the program shares: the serial capture thread, which
// alone opens, starts, stops and closes the engines' cameras and analyses their frames, and the
// hand-pose reading, loaded on that thread the first time an engine starts and kept for every
// later engine. One thread for all engines also means that a retired engine's camera is closed
// before the next engine opens it.
//
// Made on the main thread and shared by the engines; the queue outlives its owners for as long
// as work posted to it still runs.
class GestureCaptureContext {
public:
  // Loads the reading, on the capture thread. On failure the error's message names what is
  // missing (the model files) for the status line; the loader logs the details itself.
  using ReadingLoader = std::function<Result<std::shared_ptr<HandPoseReading>>()>;

  explicit GestureCaptureContext(ReadingLoader loader);
  GestureCaptureContext(const GestureCaptureContext&) = delete;
  GestureCaptureContext& operator=(const GestureCaptureContext&) = delete;

  // A context whose reading is `reading` (none: the models are reported missing).
  [[nodiscard]] static std::shared_ptr<GestureCaptureContext> withReading(
      std::shared_ptr<HandPoseReading> reading);

  // Any thread.
  void post(std::function<void()> work) { queue_.post(std::move(work)); }
  // Blocks until the work posted so far has run (tests, benchmark). Never on the capture thread.
  void drain() { queue_.drain(); }
  // The same, giving up after `limit`: at quit, so that a camera that does not close cannot
  // keep the program from ending. True when everything ran.
  [[nodiscard]] bool drainFor(std::chrono::milliseconds limit) { return queue_.drainFor(limit); }
  [[nodiscard]] bool isCaptureThread() const { return queue_.isCurrent(); }

  // Capture thread only: the reading, loaded on the first call. A failed load is tried again
  // on the next call (the models may have been installed since).
  [[nodiscard]] Result<std::shared_ptr<HandPoseReading>> reading();

private:
  ReadingLoader loader_;
  std::shared_ptr<HandPoseReading> reading_;
  // Detached: the engines that post to it may go while a camera still closes on it, and the
  // work holds what it uses.
  SerialQueue queue_{"mistvale.capture", QueueShutdown::DetachThread};
};

}  // namespace mistvale

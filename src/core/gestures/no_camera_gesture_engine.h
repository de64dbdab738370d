#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/base/executor.h"
#include "core/gestures/gesture_capture_controlling.h"

namespace mistvale {

// The gesture engine of a build without camera capture: every start reports `unavailable`
// with the missing-camera message, so that the air-gesture switch turns itself off and the
// popover says why. It keeps the engine contract: it reports on a later turn of the main
// thread, drops a report whose start was followed by a stop or another start, and winds
// down on stop like any engine (presence false, `off`, then the completion).
class NoCameraGestureEngine final : public GestureCaptureControlling {
public:
  // `mainExecutor` must outlive the engine and the work it posts.
  explicit NoCameraGestureEngine(Executor& mainExecutor) : mainExecutor_(mainExecutor) {}

  void start() override;
  void stop(std::function<void()> completion) override;

  [[nodiscard]] const VisionGestureStatus& status() const { return status_; }

private:
  void applyStatus(const VisionGestureStatus& status, std::uint64_t generation);

  Executor& mainExecutor_;
  VisionGestureStatus status_ = VisionGestureStatus::off();
  bool isStopping_ = true;
  std::uint64_t generation_ = 0;
  std::shared_ptr<char> lifetime_ = std::make_shared<char>();
};

}  // namespace mistvale

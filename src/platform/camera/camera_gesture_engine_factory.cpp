#include "platform/camera/camera_gesture_engine_factory.h"

#include <string>
#include <utility>

#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/gestures/camera_gesture_engine.h"
#include "core/handpose/hand_pose_analysis.h"
#include "platform/camera/qt_camera_frame_source.h"

namespace mistvale {

std::unique_ptr<GestureCaptureControlling> makeCameraGestureEngine(
    Executor& mainExecutor, const std::vector<std::filesystem::path>& modelDirectories) {
  std::unique_ptr<HandPoseReading> reading;
  for (const std::filesystem::path& directory : modelDirectories) {
    // Hands are followed from frame to frame: the palm detector runs only when needed.
    auto analysis = HandPoseAnalysis::load(directory, HandTracking::on);
    if (analysis) {
      reading = std::make_unique<ModelHandPoseReading>(std::move(*analysis));
      break;
    }
  }
  if (!reading) logError("makeCameraGestureEngine(): no hand-pose models found; gestures stay off");
  return std::make_unique<CameraGestureEngine>(mainExecutor, MonotonicClock::shared(),
                                               std::make_unique<QtCameraFrameSource>(),
                                               std::move(reading));
}

}  // namespace mistvale

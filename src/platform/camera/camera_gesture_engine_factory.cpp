#include "platform/camera/camera_gesture_engine_factory.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/gestures/camera_gesture_engine.h"
#include "core/handpose/hand_pose_analysis.h"
#include "platform/camera/qt_camera_frame_source.h"

namespace mistvale {

Result<std::shared_ptr<HandPoseReading>> loadHandPoseReading(
    const std::vector<std::filesystem::path>& modelDirectories) {
  for (const std::filesystem::path& directory : modelDirectories) {
    // Hands are followed from frame to frame: the palm detector runs only when needed.
    auto analysis = HandPoseAnalysis::load(directory, HandTracking::on);
    if (analysis) {
      logInfo("loadHandPoseReading(): hand-pose networks loaded from " + directory.string());
      return std::shared_ptr<HandPoseReading>(
          std::make_shared<ModelHandPoseReading>(std::move(*analysis)));
    }
  }
  std::string missing;
  std::string all;
  for (const char* file : {kPalmDetectionModelFile, kHandLandmarkModelFile}) {
    all += (all.empty() ? "" : ", ") + std::string(file);
    bool found = false;
    for (const std::filesystem::path& directory : modelDirectories) {
      std::error_code error;
      if (std::filesystem::is_regular_file(directory / file, error)) found = true;
    }
    if (!found) missing += (missing.empty() ? "" : ", ") + std::string(file);
  }
  logError("loadHandPoseReading(): no usable hand-pose networks; air gestures stay off");
  return makeError(missing.empty() ? all : missing);
}

CameraGestureEngineFactory::CameraGestureEngineFactory(
    Executor& mainExecutor, const std::vector<std::filesystem::path>& modelDirectories)
    : CameraGestureEngineFactory(
          mainExecutor, [modelDirectories] { return loadHandPoseReading(modelDirectories); }) {}

CameraGestureEngineFactory::CameraGestureEngineFactory(Executor& mainExecutor,
                                                       GestureCaptureContext::ReadingLoader loader,
                                                       std::chrono::milliseconds closeLimit)
    : mainExecutor_(mainExecutor),
      closeLimit_(closeLimit),
      cameraThread_(std::make_unique<QtCameraThread>()),
      context_(std::make_shared<GestureCaptureContext>(std::move(loader))) {}

CameraGestureEngineFactory::~CameraGestureEngineFactory() {
  const auto deadline = std::chrono::steady_clock::now() + closeLimit_;
  // The last stops and tear-downs were posted to the capture thread; it closes the cameras on
  // the camera thread, which needs no main-thread event loop.
  const bool closed = context_->drainFor(closeLimit_);
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (closed &&
      cameraThread_->finish(static_cast<unsigned long>(std::max<long>(left.count(), 1)))) {
    return;
  }
  // A camera stuck in its driver: the thread cannot be joined, and is left to the end of the
  // process rather than holding the program open.
  logWarning("CameraGestureEngineFactory: the camera did not close in time; quitting without it");
  (void)cameraThread_.release();
}

std::unique_ptr<GestureCaptureControlling> CameraGestureEngineFactory::makeEngine() {
  return std::make_unique<CameraGestureEngine>(
      mainExecutor_, MonotonicClock::shared(),
      std::make_unique<QtCameraFrameSource>(*cameraThread_), context_);
}

}  // namespace mistvale

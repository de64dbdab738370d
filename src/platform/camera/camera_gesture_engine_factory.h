#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/base/executor.h"
#include "core/gestures/gesture_capture_context.h"
#include "core/gestures/gesture_capture_controlling.h"
#include "platform/camera/qt_camera_thread.h"

namespace mistvale {

// Makes the camera gesture engines of the program: each one on the default camera through
// Qt Multimedia, all sharing the camera thread, the capture thread and the hand-pose networks,
// which are loaded there once, when the first engine starts, never on the main thread.
//
// Made on the main thread, whose executor is `mainExecutor`; it must outlive the factory. The
// engines it makes must be gone (or at least stopped) before it goes.
class CameraGestureEngineFactory {
public:
  // How long the factory's destruction waits for the cameras to close: at quit a camera that
  // does not close must not keep the program from ending.
  static constexpr std::chrono::milliseconds kCloseLimit{900};

  // Reads hands with the networks of the first of `modelDirectories` that holds both.
  CameraGestureEngineFactory(Executor& mainExecutor,
                             const std::vector<std::filesystem::path>& modelDirectories);
  // Reads hands with what `loader` loads, and waits `closeLimit` for the cameras to close
  // (tests).
  CameraGestureEngineFactory(Executor& mainExecutor, GestureCaptureContext::ReadingLoader loader,
                             std::chrono::milliseconds closeLimit = kCloseLimit);
  // Waits, at most its close limit, for the cameras to close and the camera thread to end.
  ~CameraGestureEngineFactory();
  CameraGestureEngineFactory(const CameraGestureEngineFactory&) = delete;
  CameraGestureEngineFactory& operator=(const CameraGestureEngineFactory&) = delete;

  // A fresh engine, which touches no camera and no network until it is started. Main thread.
  [[nodiscard]] std::unique_ptr<GestureCaptureControlling> makeEngine();

  [[nodiscard]] QtCameraThread& cameraThread() { return *cameraThread_; }
  [[nodiscard]] GestureCaptureContext& captureContext() { return *context_; }

private:
  Executor& mainExecutor_;
  std::chrono::milliseconds closeLimit_;
  std::unique_ptr<QtCameraThread> cameraThread_;
  std::shared_ptr<GestureCaptureContext> context_;
};

// Loads the hand-pose networks from the first of `modelDirectories` that holds both; on
// failure the error names the model files missing from every folder (both when each is
// somewhere but none could be read). Logs the reason of every failed folder.
[[nodiscard]] Result<std::shared_ptr<HandPoseReading>> loadHandPoseReading(
    const std::vector<std::filesystem::path>& modelDirectories);

}  // namespace mistvale

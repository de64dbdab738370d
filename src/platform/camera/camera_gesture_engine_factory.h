#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "core/base/executor.h"
#include "core/gestures/gesture_capture_controlling.h"

namespace mistvale {

// A camera gesture engine on the default camera through Qt Multimedia, reading hands with the
// hand-pose networks of the first of `modelDirectories` that holds them (none: the engine
// reports the camera unavailable and says why). Made on the main thread, whose executor is
// `mainExecutor`; it must outlive the engine.
[[nodiscard]] std::unique_ptr<GestureCaptureControlling> makeCameraGestureEngine(
    Executor& mainExecutor, const std::vector<std::filesystem::path>& modelDirectories);

}  // namespace mistvale

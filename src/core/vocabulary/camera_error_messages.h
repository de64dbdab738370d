#pragma once

#include <string_view>

namespace mistvale {

// The English messages the camera gesture engine reports with an `unavailable` status.
// The popover translates them by exact comparison, so they live in one place.
inline constexpr std::string_view kNoCameraMessage = "No camera detected on this computer.";
inline constexpr std::string_view kCameraInputRefusedMessage = "Unable to attach camera input.";
inline constexpr std::string_view kVideoOutputRefusedMessage = "Unable to configure video output.";
// Followed by the file names of the hand-pose networks that could not be loaded: without them
// the camera is not even opened.
inline constexpr std::string_view kHandPoseModelsMissingPrefix =
    "Hand-pose models missing or unreadable: ";
// Followed by the platform's own description of the error.
inline constexpr std::string_view kCameraErrorPrefix = "Camera error: ";

}  // namespace mistvale

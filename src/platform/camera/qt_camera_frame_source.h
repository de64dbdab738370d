#pragma once

#include "core/gestures/camera_frame_source.h"

namespace mistvale {

// The default camera through Qt Multimedia. The Qt objects live on the Qt application's
// thread: open(), start() and stop(), called on the gesture engine's capture thread, run
// their Qt work there and wait for it, so the application's event loop must be running (it
// never waits for the capture thread). Frames are taken off the video sink on the thread
// that delivers them, converted only when the engine wants the frame, and handed over in
// memory; nothing is stored.
//
// Linux grants a camera by device access: a device node this user may not open is a refused
// permission, one that is busy or fails to open is a camera error with the reason.
class QtCameraFrameSource final : public CameraFrameSource {
public:
  [[nodiscard]] CameraOpenResult open(CameraFrameSink& sink) override;
};

}  // namespace mistvale

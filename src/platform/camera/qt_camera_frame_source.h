#pragma once

#include "core/gestures/camera_frame_source.h"
#include "platform/camera/qt_camera_thread.h"

namespace mistvale {

// The default camera through Qt Multimedia. The Qt objects live on the camera thread:
// open(), start() and stop(), called on the gesture engine's capture thread, run their Qt work
// there and wait for it; the camera thread has its own event loop and waits for nobody, so
// neither the main thread's event loop nor its end matters to them. Frames are taken off the
// video sink on the thread that delivers them, converted only when the engine wants the frame,
// and handed over in memory; nothing is stored.
//
// Linux grants a camera by device access: a device node this user may not open is a refused
// permission, one that is busy or fails to open is a camera error with the reason.
class QtCameraFrameSource final : public CameraFrameSource {
public:
  // `thread` outlives every session this source opens.
  explicit QtCameraFrameSource(QtCameraThread& thread) : thread_(thread) {}

  [[nodiscard]] CameraOpenResult open(CameraFrameSink& sink) override;

private:
  QtCameraThread& thread_;
};

}  // namespace mistvale

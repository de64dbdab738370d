#pragma once

#include <memory>
#include <string>

#include "core/handpose/hand_pose_image.h"

namespace mistvale {

// Where the camera's frames go. The camera calls it on a thread of its own.
class CameraFrameSink {
public:
  virtual ~CameraFrameSink() = default;
  // Whether the next frame would be analysed; a camera asks before it converts a frame, so
  // that the frames the analysis would drop cost nothing.
  [[nodiscard]] virtual bool wantsFrame() const = 0;
  // One frame; the pixels are only borrowed for the call.
  virtual void deliverFrame(const HandPoseImageView& frame) = 0;
};

// One opened camera. Used on the gesture engine's capture thread only.
class CameraSession {
public:
  virtual ~CameraSession() = default;
  // Turns the camera on; an empty string on success, otherwise the reason it did not start.
  [[nodiscard]] virtual std::string start() = 0;
  // Turns the camera off; frames stop before it returns. Harmless when already stopped.
  virtual void stop() = 0;
  [[nodiscard]] virtual bool isRunning() const = 0;
};

// Why no session could be opened.
enum class CameraOpenFailure {
  noCamera,          // no video device at all
  permissionDenied,  // the device refuses this user
  deviceError,       // busy, or failed to open: the reason says why
  inputRefused,      // the capture pipeline did not take the device
  outputRefused,     // the capture pipeline did not take the frame output
};

struct CameraOpenResult {
  std::unique_ptr<CameraSession> session;  // set on success
  CameraOpenFailure failure = CameraOpenFailure::noCamera;
  // What the platform said: part of the status of a device error, logged for the others.
  std::string reason;
};

// The default camera, at a low resolution (about 640×480) and the camera's own rate. Used on
// the gesture engine's capture thread only.
class CameraFrameSource {
public:
  virtual ~CameraFrameSource() = default;
  // Opens the default camera without turning it on. `sink` outlives the session; frames go to
  // it only while the session runs, and a frame that comes while the sink is still busy with
  // the previous one is dropped, never queued.
  [[nodiscard]] virtual CameraOpenResult open(CameraFrameSink& sink) = 0;
};

}  // namespace mistvale

#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "core/handpose/hand_pose_image.h"

namespace mistvale {

// One slot between the camera's thread and the capture thread: the camera puts a frame in
// when the slot is empty (a frame that comes while it is full is late and dropped, never
// queued), the capture thread reads it in place and empties the slot when done. The lock only
// guards the slot's state and the copy into it; nobody waits for another thread under it.
class CameraFrameMailbox {
public:
  // Room for a 640×480 frame of four bytes a pixel, made once; a larger frame grows it once.
  CameraFrameMailbox();

  // Camera thread: whether a frame put now would be taken.
  [[nodiscard]] bool isEmpty() const;
  // Camera thread: copies the frame into the slot; false when the slot was full.
  [[nodiscard]] bool put(const HandPoseImageView& frame);

  // Capture thread: the frame in the slot; its pixels stay put until empty() is called.
  [[nodiscard]] std::optional<HandPoseImageView> peek() const;
  // Capture thread: done with the frame; the camera may put the next one.
  void empty();

private:
  mutable std::mutex lock_;
  std::vector<std::uint8_t> bytes_;
  HandPoseImageView frame_;
  bool full_ = false;
};

}  // namespace mistvale

/*
 * Keeps one copied frame behind a full flag: put() refuses while it is set, so the view from
 * peek() can be read after the lock is released.
 */
#include "core/gestures/camera_frame_mailbox.h"

#include <cstring>

namespace mistvale {

namespace {

constexpr std::size_t kInitialFrameBytes = 640 * 480 * 4;

}  // namespace

CameraFrameMailbox::CameraFrameMailbox() {
  bytes_.resize(kInitialFrameBytes);
}

bool CameraFrameMailbox::isEmpty() const {
  std::lock_guard lock(lock_);
  return !full_;
}

bool CameraFrameMailbox::put(const HandPoseImageView& frame) {
  std::lock_guard lock(lock_);
  if (full_) return false;
  // Row padding counts: 480 rows of 2624 bytes need 1259520, more than the initial 1228800.
  const std::size_t bytes = frame.bytesPerRow * static_cast<std::size_t>(frame.height);
  if (bytes_.size() < bytes) bytes_.resize(bytes);
  std::memcpy(bytes_.data(), frame.pixels, bytes);
  frame_ = frame;
  // The copied view still points at the camera's borrowed pixels.
  frame_.pixels = bytes_.data();
  full_ = true;
  return true;
}

std::optional<HandPoseImageView> CameraFrameMailbox::peek() const {
  std::lock_guard lock(lock_);
  if (!full_) return std::nullopt;
  return frame_;
}

void CameraFrameMailbox::empty() {
  std::lock_guard lock(lock_);
  full_ = false;
}

}  // namespace mistvale

/*
 * Passes single frames from a submitting thread to an analysis thread through one buffer. submit()
 * copies a frame and sets hasFrame_; run() wakes, analyses it and calls the handler without the
 * lock, then clears the flag, which frees the buffer for the next frame. Once the thread runs, the
 * analysis is touched only by run(), so a tracking reset is left as a flag for it to pick up.
 */
#include "core/handpose/hand_pose_worker.h"

#include <cstring>

#include "core/base/assert.h"

namespace mistvale {
namespace {
constexpr std::size_t kMaxBytesPerPixel = 4;

std::size_t bytesPerPixel(PixelLayout layout) {
  return layout == PixelLayout::rgb888 ? 3 : 4;
}
}  // namespace

HandPoseWorker::HandPoseWorker(std::unique_ptr<HandPoseAnalysis> analysis, int maxWidth,
                               int maxHeight, ResultHandler handler)
    : analysis_(std::move(analysis)),
      handler_(std::move(handler)),
      maxWidth_(maxWidth),
      maxHeight_(maxHeight),
      pixels_(static_cast<std::size_t>(maxWidth) * static_cast<std::size_t>(maxHeight) *
              kMaxBytesPerPixel) {
  MV_ASSERT(analysis_ != nullptr, "HandPoseWorker: no analysis");
  thread_ = std::thread([this] { run(); });
}

// A frame that is still waiting is dropped. The handler must not destroy the worker, since a
// thread cannot join itself.
HandPoseWorker::~HandPoseWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

HandPoseWorker::Submission HandPoseWorker::submit(const HandPoseImageView& frame) {
  if (!frame.valid() || frame.width > maxWidth_ || frame.height > maxHeight_) {
    return Submission::unsupported;
  }
  {
    std::lock_guard lock(mutex_);
    if (hasFrame_ || stopping_) return Submission::busy;
    // Rows are packed without the source's padding, so the copy fits the buffer whatever
    // bytesPerRow was.
    const std::size_t row = static_cast<std::size_t>(frame.width) * bytesPerPixel(frame.layout);
    for (int y = 0; y < frame.height; ++y) {
      std::memcpy(pixels_.data() + static_cast<std::size_t>(y) * row,
                  frame.pixels + static_cast<std::size_t>(y) * frame.bytesPerRow, row);
    }
    pending_ = {pixels_.data(), frame.width, frame.height, row, frame.layout};
    hasFrame_ = true;
  }
  wake_.notify_one();
  return Submission::accepted;
}

void HandPoseWorker::resetTracking() {
  std::lock_guard lock(mutex_);
  resetPending_ = true;
}

void HandPoseWorker::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || hasFrame_; });
    if (stopping_) return;
    const bool reset = resetPending_;
    resetPending_ = false;
    const HandPoseImageView frame = pending_;
    // submit() leaves the buffer alone while hasFrame_ is set, so it is read without the lock.
    lock.unlock();
    if (reset) analysis_->resetTracking();
    const HandPoseAnalysisResult& result = analysis_->analyse(frame);
    if (handler_) handler_(result);
    lock.lock();
    // Cleared only after the handler returns, so a frame submitted from inside the handler is
    // refused as busy.
    hasFrame_ = false;
  }
}

}  // namespace mistvale

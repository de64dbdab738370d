#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/handpose/hand_pose_analysis.h"

namespace mistvale {

// Runs a HandPoseAnalysis on a thread of its own, never on the caller's (the camera's delivery
// or the main thread). submit() copies the frame into a buffer allocated once for the largest
// frame the worker accepts, and returns at once; a frame that arrives while the previous one is
// still being analysed is dropped, as a camera that delivers faster than the analysis runs
// should. The handler receives each result on the worker thread, and must copy what it keeps.
class HandPoseWorker {
public:
  using ResultHandler = std::function<void(const HandPoseAnalysisResult&)>;

  enum class Submission { accepted, busy, unsupported };

  HandPoseWorker(std::unique_ptr<HandPoseAnalysis> analysis, int maxWidth, int maxHeight,
                 ResultHandler handler);
  // Stops the thread after the frame in progress, if any.
  ~HandPoseWorker();
  HandPoseWorker(const HandPoseWorker&) = delete;
  HandPoseWorker& operator=(const HandPoseWorker&) = delete;

  // Hands one frame to the worker. `unsupported`: the frame is invalid or larger than the
  // worker's maximum; `busy`: the previous frame is still being analysed.
  Submission submit(const HandPoseImageView& frame);

  // Forgets the followed hands before the next frame (a new capture session).
  void resetTracking();

private:
  void run();

  std::unique_ptr<HandPoseAnalysis> analysis_;
  ResultHandler handler_;
  const int maxWidth_;
  const int maxHeight_;
  std::vector<std::uint8_t> pixels_;  // worker's copy of the pending frame
  HandPoseImageView pending_;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool hasFrame_ = false;  // a frame waits in pixels_ or is being analysed
  bool stopping_ = false;
  bool resetPending_ = false;
  std::thread thread_;
};

}  // namespace mistvale

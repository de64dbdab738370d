#include "core/handpose/hand_pose_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "handpose/model_files.h"
#include "images/jpeg_image.h"

namespace mistvale {
namespace {

// Collects what the worker delivers, on whichever thread it comes.
struct Deliveries {
  std::mutex mutex;
  std::condition_variable arrived;
  int count = 0;
  int hands = 0;
  std::thread::id thread;

  void take(const HandPoseAnalysisResult& result) {
    std::lock_guard lock(mutex);
    ++count;
    hands = result.handCount;
    thread = std::this_thread::get_id();
    arrived.notify_all();
  }
  // Waits for the n-th delivery; the bound only keeps a broken worker from hanging the suite.
  bool waitFor(int n) {
    std::unique_lock lock(mutex);
    return arrived.wait_for(lock, std::chrono::minutes(2), [&] { return count >= n; });
  }
};

TEST(HandPoseWorker, AnalysesFramesOnItsOwnThread) {
  auto analysis = HandPoseAnalysis::load(testing::handModelDirectory(), HandTracking::on);
  ASSERT_TRUE(analysis) << analysis.error().message;
  auto image = testing::loadJpeg(testing::handPhoto("four-1.jpg"));
  ASSERT_TRUE(image);
  Deliveries deliveries;
  {
    HandPoseWorker worker(std::move(*analysis), 640, 640,
                          [&](const HandPoseAnalysisResult& result) { deliveries.take(result); });
    const testing::RgbImage tooWide{700, 10, std::vector<std::uint8_t>(700 * 10 * 3, 0)};
    EXPECT_EQ(worker.submit(tooWide.view()), HandPoseWorker::Submission::unsupported);
    EXPECT_EQ(worker.submit(HandPoseImageView{}), HandPoseWorker::Submission::unsupported);

    ASSERT_EQ(worker.submit(image->view()), HandPoseWorker::Submission::accepted);
    // The caller's frame may go away at once: the worker analyses its own copy.
    image->pixels.assign(image->pixels.size(), 0);
    ASSERT_TRUE(deliveries.waitFor(1));
    EXPECT_EQ(deliveries.hands, 1);
    EXPECT_NE(deliveries.thread, std::this_thread::get_id());

    // The next frame is accepted once the worker is free again, and now finds nothing.
    HandPoseWorker::Submission submitted;
    while ((submitted = worker.submit(image->view())) == HandPoseWorker::Submission::busy) {
      std::this_thread::yield();
    }
    ASSERT_EQ(submitted, HandPoseWorker::Submission::accepted);
    ASSERT_TRUE(deliveries.waitFor(2));
    EXPECT_EQ(deliveries.hands, 0);
  }
  EXPECT_EQ(deliveries.count, 2);
}

}  // namespace
}  // namespace mistvale

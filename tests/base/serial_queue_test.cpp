#include "core/base/serial_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace mistvale {
namespace {

struct ShutdownCase {
  const char* name;
  QueueShutdown shutdown;
};
constexpr ShutdownCase kShutdownCases[] = {
    {"join", QueueShutdown::JoinThread},
    {"detach", QueueShutdown::DetachThread},
};

// What the work saw, shared so that it outlives a detached queue.
struct Record {
  std::vector<int> order;
  std::thread::id worker;
  bool sameThread = true;
  std::promise<void> finished;
};

TEST(SerialQueue, RunsWorkInOrderOnOneOtherThreadAndFinishesItAfterTheQueueGoes) {
  for (const auto& c : kShutdownCases) {
    SCOPED_TRACE(c.name);
    auto record = std::make_shared<Record>();
    std::future<void> finished = record->finished.get_future();
    {
      SerialQueue queue("mistvale.test", c.shutdown);
      for (int i = 0; i < 50; ++i) {
        queue.post([record, i] {
          if (i == 0) record->worker = std::this_thread::get_id();
          record->sameThread = record->sameThread && std::this_thread::get_id() == record->worker;
          record->order.push_back(i);
          if (i == 49) record->finished.set_value();
        });
      }
    }
    finished.wait();
    ASSERT_EQ(record->order.size(), 50u);
    EXPECT_TRUE(std::is_sorted(record->order.begin(), record->order.end()));
    EXPECT_TRUE(record->sameThread);
    EXPECT_NE(record->worker, std::this_thread::get_id());
  }
}

// The join policy's promise: once the destructor returns, the work posted before has run.
TEST(SerialQueue, JoiningDestructorReturnsOnlyAfterThePostedWork) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> started;
  std::atomic<bool> ran = false;
  std::optional<SerialQueue> queue(std::in_place, "mistvale.test", QueueShutdown::JoinThread);
  queue->post([&, released] {
    started.set_value();
    released.wait();
    ran = true;
  });
  started.get_future().wait();
  std::thread destroyer([&] { queue.reset(); });
  release.set_value();
  destroyer.join();
  EXPECT_TRUE(ran);
}

// The detach policy's promise: the destructor does not wait for work still running, which
// finishes afterwards with what it holds.
TEST(SerialQueue, DetachingDestructorLeavesRunningWorkToFinishOnItsOwn) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  auto ran = std::make_shared<std::atomic<bool>>(false);
  {
    SerialQueue queue("mistvale.test", QueueShutdown::DetachThread);
    queue.post([released, ran] {
      released.wait();
      *ran = true;
    });
    queue.post([done] { done->set_value(); });
  }
  EXPECT_FALSE(*ran);
  release.set_value();
  finished.wait();
  EXPECT_TRUE(*ran);
}

TEST(SerialQueue, DrainWaitsForTheWorkPostedBeforeAndKnowsItsOwnThread) {
  for (const auto& c : kShutdownCases) {
    SCOPED_TRACE(c.name);
    SerialQueue queue("mistvale.test", c.shutdown);
    auto count = std::make_shared<std::atomic<int>>(0);
    auto onQueue = std::make_shared<std::atomic<bool>>(false);
    for (int i = 0; i < 20; ++i)
      queue.post([count] { ++*count; });
    queue.post([&queue, onQueue] { *onQueue = queue.isCurrent(); });
    queue.drain();
    EXPECT_EQ(*count, 20);
    EXPECT_TRUE(*onQueue);
    EXPECT_FALSE(queue.isCurrent());
    queue.post([count] { ++*count; });
    // Generous: the only work in the way is one increment.
    EXPECT_TRUE(queue.drainFor(std::chrono::minutes(5)));
    EXPECT_EQ(*count, 21);
  }
}

}  // namespace
}  // namespace mistvale

#include "core/base/serial_queue.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/unprivileged_child.h"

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

// Whether the thread `id` of this process sleeps in the kernel (waits on a lock, a condition or
// another thread's end), as /proc tells it.
bool threadSleeps(pid_t id) {
  std::ifstream stat("/proc/self/task/" + std::to_string(id) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The state follows the name, which is in parentheses and may hold spaces of its own.
  const std::size_t nameEnd = line.rfind(')');
  return nameEnd != std::string::npos && nameEnd + 2 < line.size() && line[nameEnd + 2] == 'S';
}

// The join policy's promise: once the destructor returns, the work posted before has run. The
// work holds on until the destroying thread has either returned or fallen asleep in the
// destructor, so a destructor that returns without waiting is caught every time.
TEST(SerialQueue, JoiningDestructorReturnsOnlyAfterThePostedWork) {
  // Shared with the work, which must not outlive what it touches whatever the destructor does.
  struct Watch {
    std::atomic<pid_t> destroyer = 0;
    std::atomic<bool> destroyerReturned = false;
    std::atomic<bool> ran = false;
    std::promise<void> started;
  };
  auto watch = std::make_shared<Watch>();
  std::optional<SerialQueue> queue(std::in_place, "mistvale.test", QueueShutdown::JoinThread);
  queue->post([watch] {
    watch->started.set_value();
    for (;;) {
      if (watch->destroyerReturned) break;
      const pid_t destroyer = watch->destroyer;
      if (destroyer != 0 && threadSleeps(destroyer)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    watch->ran = true;
  });
  watch->started.get_future().wait();
  bool ranWhenDestroyed = false;
  std::thread destroyer([&] {
    watch->destroyer = gettid();
    queue.reset();
    ranWhenDestroyed = watch->ran;
    watch->destroyerReturned = true;
  });
  destroyer.join();
  EXPECT_TRUE(ranWhenDestroyed);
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

// Work posted for later runs in the order of its times, not before them, after the work posted
// for now; what is not due yet when the queue goes never runs, and the queue does not wait for it.
TEST(SerialQueue, WorkForLaterRunsInTimeOrderWhenDueAndIsDroppedWhenTheQueueGoes) {
  for (const auto& c : kShutdownCases) {
    SCOPED_TRACE(c.name);
    using Clock = std::chrono::steady_clock;
    struct Run {
      int piece;
      Clock::time_point due;
      Clock::time_point at;
    };
    auto runs = std::make_shared<std::vector<Run>>();
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    auto lateRan = std::make_shared<std::atomic<bool>>(false);
    {
      SerialQueue queue("mistvale.test", c.shutdown);
      const Clock::time_point start = Clock::now();
      const auto second = start + std::chrono::milliseconds(60);
      const auto first = start + std::chrono::milliseconds(20);
      queue.postAt(second, [runs, done, second] {
        runs->push_back({2, second, Clock::now()});
        done->set_value();
      });
      queue.postAt(first, [runs, first] { runs->push_back({1, first, Clock::now()}); });
      queue.post([runs, start] { runs->push_back({0, start, Clock::now()}); });
      finished.wait();
      queue.postAt(Clock::now() + std::chrono::hours(1), [lateRan] { *lateRan = true; });
    }
    ASSERT_EQ(runs->size(), 3u);
    for (std::size_t i = 0; i < runs->size(); ++i) {
      EXPECT_EQ((*runs)[i].piece, static_cast<int>(i));
      EXPECT_GE((*runs)[i].at, (*runs)[i].due);
    }
    EXPECT_FALSE(*lateRan);
  }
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

// A queue whose thread cannot start (no process slot left for the user) ends the process with
// one line and status 1, not with an exception that nothing catches. The child drops to an
// unprivileged user when run as root, whom the process limit binds.
TEST(SerialQueueDeathTest, AThreadThatCannotStartEndsTheProcessWithOneLine) {
  const auto child = [] {
    testing::becomeNobodyInChild();
    const rlimit none{.rlim_cur = 0, .rlim_max = 0};
    if (::setrlimit(RLIMIT_NPROC, &none) != 0) testing::failChild("setrlimit");
    SerialQueue queue("mv-starved", QueueShutdown::JoinThread);
    testing::failChild("the queue started its thread");
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(1),
              "SerialQueue: cannot start the thread \"mv-starved\"");
}

}  // namespace
}  // namespace mistvale

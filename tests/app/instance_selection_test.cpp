// The X selection that keeps a display to one instance, on an X server of the test's own.

#include "app/instance_selection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "private_x_server.h"
#include "x11_test_client.h"

namespace mistvale {
namespace {

using Outcome = InstanceSelection::Attempt::Outcome;

// Each selection owns a connection of its own, so the X server sees every one as a separate
// client, as it would separate launches. The result is null when the display can't be reached, and
// callers assert on it.
std::unique_ptr<InstanceSelection> selectionOn(const std::string& display) {
  auto connection = XcbConnection::connect(display);
  if (!connection) return nullptr;
  return std::make_unique<InstanceSelection>(std::move(*connection));
}

TEST(InstanceSelection, TheOwnerPublishesWhereItListensAndGoesWithItsWindow) {
  testing::PrivateXServer server;
  ASSERT_TRUE(server.running());
  auto first = selectionOn(server.displayName());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->tryClaim().outcome, Outcome::owned);
  // Another screen's name of the same display meets the same selection.
  auto later = selectionOn(server.displayName() + ".0");
  ASSERT_TRUE(later);
  // The selection already has an owner at this point, so the attempt neither wins it nor has a
  // path to report.
  EXPECT_EQ(later->tryClaim().outcome, Outcome::notReady) << "nothing is published yet";

  const std::string paths[] = {"/run/user/7/mistvale-3.socket", ""};
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    // Publishing a second time must replace the first path, and the later client has to read the
    // new one on its next attempt.
    first->publish(path);
    const auto attempt = later->tryClaim();
    EXPECT_EQ(attempt.outcome, Outcome::running);
    EXPECT_EQ(attempt.socketPath, path);
  }

  // The instance ends: the selection is free for the next launch.
  first.reset();
  // The server may notice the closed connection a little later, so the claim is retried. The
  // attempt that succeeds takes the selection itself.
  EXPECT_TRUE(testing::waitUntil([&] { return later->tryClaim().outcome == Outcome::owned; }));
}

TEST(InstanceSelection, LaunchesThatTryAtOnceLeaveExactlyOneOwner) {
  testing::PrivateXServer server;
  ASSERT_TRUE(server.running());
  constexpr int kRounds = 5;
  constexpr int kLaunches = 8;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::unique_ptr<InstanceSelection>> launches;
    for (int i = 0; i < kLaunches; ++i) {
      // All connections are made before any thread starts, so the threads race on the claim alone.
      launches.push_back(selectionOn(server.displayName()));
      ASSERT_TRUE(launches.back());
    }
    std::atomic<int> owners = 0;
    std::atomic<int> unavailable = 0;
    std::atomic<bool> go = false;
    std::vector<std::thread> threads;
    for (auto& launch : launches) {
      // Each thread uses just its own selection through a plain pointer; the vector keeps
      // ownership until after the joins.
      threads.emplace_back([&, selection = launch.get()] {
        // The threads spin here until all eight exist, which makes their claims overlap as closely
        // as possible.
        while (!go)
          std::this_thread::yield();
        const auto outcome = selection->tryClaim().outcome;
        if (outcome == Outcome::owned) ++owners;
        if (outcome == Outcome::unavailable) ++unavailable;
      });
    }
    go = true;
    for (auto& thread : threads)
      thread.join();
    EXPECT_EQ(owners, 1);
    // The seven losers may find the owner ready or not, but none may fail to get an answer.
    EXPECT_EQ(unavailable, 0);
  }
}

}  // namespace
}  // namespace mistvale

#include "core/base/lifetime_token.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "support/runtime/manual_executor.h"

namespace mistvale {
namespace {

// An owner that posts work touching itself, as the services do with the main executor.
struct Owner {
  explicit Owner(Executor& executor) : executor(executor) {}
  void postCount() {
    executor.post([this, alive = lifetime.watch()] {
      if (alive.ownerAlive()) ++count;
    });
  }
  Executor& executor;
  int count = 0;
  LifetimeToken lifetime;
};

TEST(LifetimeToken, WorkPostedByAnOwnerRunsOnlyWhileTheOwnerLives) {
  ManualExecutor executor;
  std::optional<Owner> owner(std::in_place, executor);
  owner->postCount();
  owner->postCount();
  EXPECT_EQ(executor.runPending(), 2u);
  EXPECT_EQ(owner->count, 2);

  // Work still queued when its owner goes must not touch it.
  owner->postCount();
  const LifetimeWatch watch = owner->lifetime.watch();
  EXPECT_TRUE(watch.ownerAlive());
  owner.reset();
  EXPECT_FALSE(watch.ownerAlive());
  // It runs, and (as the sanitizer build checks) reads nothing of the owner that is gone.
  EXPECT_EQ(executor.runPending(), 1u);
}

TEST(LifetimeToken, AWatchOfNoOwnerIsNeverAlive) {
  EXPECT_FALSE(LifetimeWatch().ownerAlive());
}

TEST(LifetimeToken, EveryWatchOfOneTokenEndsWithIt) {
  std::vector<LifetimeWatch> watches;
  {
    LifetimeToken token;
    for (int i = 0; i < 3; ++i)
      watches.push_back(token.watch());
    for (const auto& watch : watches)
      EXPECT_TRUE(watch.ownerAlive());
  }
  for (const auto& watch : watches)
    EXPECT_FALSE(watch.ownerAlive());
}

}  // namespace
}  // namespace mistvale

#include <gtest/gtest.h>

#include "core/overlay/dock_metadata_cache.h"
#include "overlay_fakes.h"

namespace mistvale {
namespace {

using testing::FakeDockSource;
using testing::FakeRunningApplications;

TEST(DockMetadataCache, StartsWithNothingReadAndOnlyItsOwnProcess) {
  FakeDockSource dock;
  dock.pid = 77;
  FakeRunningApplications apps;
  const DockMetadataCache cache(dock, apps);

  EXPECT_EQ(dock.processReads, 0);
  EXPECT_EQ(cache.dockPID(), std::nullopt);
  EXPECT_EQ(cache.selfAndSiblingPIDs(), std::vector<std::int32_t>{10});
  EXPECT_EQ(cache.lastRefreshTime(), 0);
}

TEST(DockMetadataCache, NoRunningDockGivesNoProcess) {
  FakeDockSource dock;
  FakeRunningApplications apps;
  DockMetadataCache cache(dock, apps);
  cache.refresh(3);
  EXPECT_EQ(dock.processReads, 1);
  EXPECT_EQ(cache.dockPID(), std::nullopt);
}

struct RefreshCase {
  const char* name;
  double secondRefreshAt;
  bool rereads;
};
constexpr RefreshCase kRefreshCases[] = {
    {"at once", 100, false},
    {"just before five seconds", 104.999, false},
    {"at five seconds", 105, true},
    {"long after", 400, true},
    {"clock behind the last read", 50, false},
};

TEST(DockMetadataCache, ReadsAgainOnlyFiveSecondsAfterTheLastRead) {
  for (const RefreshCase& c : kRefreshCases) {
    SCOPED_TRACE(c.name);
    FakeDockSource dock;
    FakeRunningApplications apps;
    DockMetadataCache cache(dock, apps);
    cache.refresh(100);
    ASSERT_EQ(dock.processReads, 1);
    dock.pid = 31;
    cache.refresh(c.secondRefreshAt);
    EXPECT_EQ(dock.processReads, c.rereads ? 2 : 1);
    EXPECT_EQ(cache.dockPID(), c.rereads ? std::optional<std::int32_t>(31) : std::nullopt);
    EXPECT_EQ(cache.lastRefreshTime(), c.rereads ? c.secondRefreshAt : 100);
  }
}

TEST(DockMetadataCache, InvalidateForcesTheNextRead) {
  FakeDockSource dock;
  FakeRunningApplications apps;
  DockMetadataCache cache(dock, apps);
  cache.refresh(100);
  dock.pid = 42;
  cache.invalidate();
  EXPECT_EQ(cache.lastRefreshTime(), 0);
  cache.refresh(101);
  EXPECT_EQ(dock.processReads, 2);
  EXPECT_EQ(cache.dockPID(), 42);
  EXPECT_EQ(cache.lastRefreshTime(), 101);
}

TEST(DockMetadataCache, CollectsTheSiblingBuildsAndItsOwnIdentifierEachOnce) {
  FakeDockSource dock;
  FakeRunningApplications apps;
  apps.ownID = "org.example.mistvale";
  apps.running = {{"com.mistvale.app", {21, 22}},
                  {"com.mistvale.app.cn", {23, 10}},
                  {"org.example.mistvale", {10, 24, 21}},
                  {"com.example.other", {99}}};
  DockMetadataCache cache(dock, apps);
  cache.refresh(1);
  EXPECT_EQ(cache.selfAndSiblingPIDs(), (std::vector<std::int32_t>{10, 21, 22, 23, 24}));

  // Builds that quit drop out at the next read.
  apps.running.clear();
  cache.refresh(6);
  EXPECT_EQ(cache.selfAndSiblingPIDs(), std::vector<std::int32_t>{10});
}

TEST(DockMetadataCache, WithoutAnOwnIdentifierAsksOnlyForTheTwoSiblingBuilds) {
  FakeDockSource dock;
  FakeRunningApplications apps;
  DockMetadataCache cache(dock, apps);
  cache.refresh(1);
  EXPECT_EQ(apps.lookups, 2);
}

}  // namespace
}  // namespace mistvale

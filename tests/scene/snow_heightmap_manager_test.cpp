#include "core/scene/snow_heightmap_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "allocation_counter/allocation_counter.h"

namespace mistvale {
namespace {

LedgeGeometry windowLedge(std::int64_t number, float minX, float maxX, float y) {
  return {LedgeID::window(number), minX, maxX, y, {{minX, maxX}}};
}

LedgeGeometry dockLedge(std::uint32_t display, float minX, float maxX, float y) {
  return {LedgeID::dock(display), minX, maxX, y, {{minX, maxX}}};
}

LedgeGeometry hidden(LedgeGeometry geometry) {
  geometry.visibility = LedgeVisibility::hidden;
  return geometry;
}

std::vector<LedgeID> idsOf(const SnowHeightmapManager& manager) {
  std::vector<LedgeID> ids;
  for (const LedgeHeightmap& ledge : manager.ledges())
    ids.push_back(ledge.id);
  return ids;
}

// Piles `depth` points on every bucket of the ledge by repeated deposits at each centre.
void fill(SnowHeightmapManager& manager, LedgeID id, float depth) {
  const LedgeHeightmap* ledge = manager.ledge(id);
  ASSERT_NE(ledge, nullptr);
  for (int round = 0; round < 200; ++round) {
    for (int i = 0; i < ledge->bucketCount(); ++i) {
      const float x = ledge->bucketCenterX(i);
      const float surface = ledge->y - ledge->heights[static_cast<std::size_t>(i)];
      (void)manager.deposit(x, surface - 1, surface, 1, depth);
    }
  }
}

// Display 1's dock ledge, 400 points wide at y 850, piled 6 points deep and then hidden under a
// window.
void pileAndHideDock(SnowHeightmapManager& manager, std::vector<ShedParticleSpec>& out) {
  manager.sync(std::vector{dockLedge(1, 0, 400, 850)}, 140, out);
  fill(manager, LedgeID::dock(1), 6);
  manager.sync(std::vector{hidden(dockLedge(1, 0, 400, 850))}, 140, out);
}

TEST(LedgeID, EqualityHashAndOrder) {
  EXPECT_EQ(LedgeID::window(5), LedgeID::window(5));
  EXPECT_NE(LedgeID::window(5), LedgeID::dock(5));
  EXPECT_NE(LedgeID::dock(1), LedgeID::dock(2));
  EXPECT_EQ(std::hash<LedgeID>{}(LedgeID::dock(9)), std::hash<LedgeID>{}(LedgeID::dock(9)));
  EXPECT_LT(LedgeID::window(-3), LedgeID::window(2));
  EXPECT_LT(LedgeID::window(1'000'000), LedgeID::dock(0));
  EXPECT_EQ(LedgeID::window(7).windowNumber(), 7);
  EXPECT_FALSE(LedgeID::window(7).dockDisplayID().has_value());
  EXPECT_EQ(LedgeID::dock(0xFFFFFFFFu).dockDisplayID(), 0xFFFFFFFFu);
  EXPECT_TRUE(LedgeID::dock(3).isDock());
}

TEST(SnowHeightmapManager, SyncKeepsLedgesInIdentifierOrder) {
  SnowHeightmapManager manager;
  std::vector<ShedParticleSpec> out;
  const std::vector<LedgeGeometry> geometries{
      dockLedge(1, 0, 800, 850), windowLedge(30, 100, 300, 200), windowLedge(4, 0, 10, 400)};
  manager.sync(geometries, 140, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(idsOf(manager),
            (std::vector<LedgeID>{LedgeID::window(4), LedgeID::window(30), LedgeID::dock(1)}));
  const LedgeHeightmap* small = manager.ledge(LedgeID::window(4));
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->bucketCount(), 3);
  EXPECT_EQ(small->bucketWidth, 4);
  EXPECT_EQ(small->totalSnow(), 0);
  EXPECT_EQ(manager.ledge(LedgeID::window(5)), nullptr);

  // The same desktop given in another order gives the same maps in the same order.
  SnowHeightmapManager other;
  const std::vector<LedgeGeometry> reversed(geometries.rbegin(), geometries.rend());
  other.sync(reversed, 140, out);
  EXPECT_TRUE(std::equal(manager.ledges().begin(), manager.ledges().end(), other.ledges().begin(),
                         other.ledges().end()));
}

TEST(SnowHeightmapManager, SyncShedsAndForgetsLedgesNoLongerNamed) {
  SnowHeightmapManager manager;
  std::vector<ShedParticleSpec> out;
  manager.sync(std::vector{windowLedge(1, 0, 40, 100), windowLedge(2, 0, 40, 300)}, 140, out);
  fill(manager, LedgeID::window(1), 5);
  fill(manager, LedgeID::window(2), 5);
  manager.sync(std::vector{windowLedge(2, 0, 40, 300)}, 140, out);
  EXPECT_EQ(idsOf(manager), (std::vector<LedgeID>{LedgeID::window(2)}));
  ASSERT_EQ(out.size(), 10u);
  for (const ShedParticleSpec& s : out)
    EXPECT_FLOAT_EQ(s.y, 97.5f);
  EXPECT_EQ(manager.ledge(LedgeID::window(2))->totalSnow(), 50);

  out.clear();
  manager.sync({}, 3, out);
  EXPECT_TRUE(manager.ledges().empty());
  EXPECT_EQ(out.size(), 3u) << "capped by maxShed";
}

TEST(SnowHeightmapManager, SyncCapsParticlesAcrossLedges) {
  SnowHeightmapManager manager;
  std::vector<ShedParticleSpec> out;
  manager.sync(std::vector{windowLedge(1, 0, 400, 100), windowLedge(2, 0, 400, 300)}, 140, out);
  fill(manager, LedgeID::window(1), 4);
  fill(manager, LedgeID::window(2), 4);
  // Both windows jump 40 points: each pile falls, 140 particles in all.
  out.push_back({});  // what the caller already holds is not counted
  manager.sync(std::vector{windowLedge(1, 40, 440, 100), windowLedge(2, 40, 440, 300)}, 140, out);
  EXPECT_EQ(out.size(), 141u);
  for (const LedgeHeightmap& ledge : manager.ledges())
    EXPECT_EQ(ledge.totalSnow(), 0);
}

TEST(SnowHeightmapManager, NonFiniteOrAbsurdGeometryIsIgnored) {
  struct Case {
    const char* name;
    float minX, maxX, y;
  };
  const Case cases[] = {
      {"NaN width", 0, NAN, 100},
      {"infinite width", 0, INFINITY, 100},
      {"NaN left end", NAN, 100, 100},
      {"infinite left end", -INFINITY, 100, 100},
      {"NaN y", 0, 100, NAN},
      {"absurd width", 0, 3.0e5f, 100},
      {"absurd position", 5.0e6f, 5.0e6f + 100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SnowHeightmapManager manager;
    std::vector<ShedParticleSpec> out;
    manager.sync(std::vector{windowLedge(1, 0, 40, 100)}, 140, out);
    fill(manager, LedgeID::window(1), 3);
    LedgeGeometry broken = windowLedge(1, c.minX, c.maxX, c.y);
    const std::vector<LedgeGeometry> geometries{broken, windowLedge(2, 0, 40, 300)};
    manager.sync(geometries, 140, out);
    // The broken window counts as gone: its snow falls and only the sound ledge remains.
    EXPECT_EQ(idsOf(manager), (std::vector<LedgeID>{LedgeID::window(2)}));
    EXPECT_EQ(out.size(), 10u);
    SnowHeightmapManager fresh;
    fresh.sync(std::vector{broken}, 140, out);
    EXPECT_TRUE(fresh.ledges().empty());
  }
}

TEST(SnowHeightmapManager, DepositLandsOnTheSurfaceItReached) {
  SnowHeightmapManager manager;
  std::vector<ShedParticleSpec> out;
  manager.sync(std::vector{windowLedge(1, 0, 40, 100), dockLedge(7, 100, 140, 100)}, 140, out);

  EXPECT_EQ(manager.deposit(18, 99, 100.5f, 2, 30), 100.0f);
  const LedgeHeightmap& window = *manager.ledge(LedgeID::window(1));
  EXPECT_FLOAT_EQ(window.heights[3], 0.5f);
  EXPECT_FLOAT_EQ(window.heights[4], 1);
  EXPECT_FLOAT_EQ(window.heights[5], 0.5f);

  EXPECT_EQ(manager.deposit(118, 99, 100, 2, 30), 100.0f);
  const LedgeHeightmap& dock = *manager.ledge(LedgeID::dock(7));
  EXPECT_FLOAT_EQ(dock.heights[3], 0.675f);
  EXPECT_FLOAT_EQ(dock.heights[4], 1.35f);
  EXPECT_FLOAT_EQ(dock.heights[5], 0.675f);
}

TEST(SnowHeightmapManager, DepositPassesWhatDidNotReachTheSurface) {
  SnowHeightmapManager manager;
  std::vector<ShedParticleSpec> out;
  LedgeGeometry covered = windowLedge(2, 200, 240, 100);
  covered.exposedIntervals.clear();
  manager.sync(std::vector{windowLedge(1, 0, 40, 100), covered}, 140, out);
  struct Case {
    const char* name;
    float px, pyPrevious, py, maxDepth;
  };
  const Case cases[] = {
      {"already deep below last frame", 18, 102.5f, 104, 30},
      {"moving upwards", 18, 101, 99, 30},
      {"still above the surface", 18, 90, 99.9f, 30},
      {"no room for snow", 18, 99, 101, 0},
      {"beside every ledge", 60, 99, 101, 30},
      {"on a covered ledge", 220, 99, 101, 30},
      {"NaN x", NAN, 99, 101, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(manager.deposit(c.px, c.pyPrevious, c.py, 1, c.maxDepth), std::nullopt);
  }
  EXPECT_EQ(manager.ledge(LedgeID::window(1))->totalSnow(), 0);
  EXPECT_EQ(manager.deposit(18, 102, 104, 1, 30), 100.0f) << "within 2 points counts";
}

TEST(SnowHeightmapManager, DepositAtMaxDepthStillReportsTheSurface) {
  SnowHeightmapManager manager;
  std::vector<ShedParticleSpec> out;
  manager.sync(std::vector{windowLedge(1, 0, 4, 100)}, 140, out);
  EXPECT_EQ(manager.deposit(2, 98, 100, 10, 2), 100.0f);
  EXPECT_EQ(manager.deposit(2, 97, 98, 10, 2), 98.0f);
  EXPECT_EQ(manager.ledge(LedgeID::window(1))->heights[0], 2);
}

TEST(SnowHeightmapManager, ShedAllKeepLedgesThinsToTheCap) {
  SnowHeightmapManager manager;
  std::vector<ShedParticleSpec> out;
  manager.sync(std::vector{windowLedge(1, 0, 1600, 500)}, 140, out);
  fill(manager, LedgeID::window(1), 2);
  manager.shedAllKeepLedges(180, out);
  ASSERT_EQ(out.size(), 180u);
  const LedgeHeightmap& ledge = *manager.ledge(LedgeID::window(1));
  for (std::size_t k = 0; k < out.size(); ++k) {
    EXPECT_FLOAT_EQ(out[k].x, ledge.bucketCenterX(static_cast<int>(2 * k)));
  }
  EXPECT_EQ(ledge.bucketCount(), 400);
  EXPECT_EQ(ledge.totalSnow(), 0);
}

TEST(SnowHeightmapManager, RemoveAllForgetsEveryLedge) {
  SnowHeightmapManager manager;
  std::vector<ShedParticleSpec> out;
  manager.sync(std::vector{windowLedge(1, 0, 400, 100), dockLedge(1, 0, 800, 900)}, 140, out);
  fill(manager, LedgeID::window(1), 3);
  fill(manager, LedgeID::dock(1), 3);
  manager.removeAll(160, out);
  EXPECT_TRUE(manager.ledges().empty());
  EXPECT_EQ(out.size(), 160u);
}

TEST(SnowHeightmapManager, ShakeThinsEveryLedgeBeyondTheCap) {
  SnowHeightmapManager manager;
  std::vector<ShedParticleSpec> out;
  manager.sync(std::vector{windowLedge(1, 0, 40, 100), windowLedge(2, 0, 40, 300)}, 140, out);
  fill(manager, LedgeID::window(1), 4);
  fill(manager, LedgeID::window(2), 4);
  manager.shake(3, 1, 0, out);
  EXPECT_TRUE(out.empty());
  manager.shake(3, 1, 3, out);
  EXPECT_EQ(out.size(), 3u);
  for (const LedgeHeightmap& ledge : manager.ledges()) {
    for (float h : ledge.heights)
      EXPECT_NEAR(h, 1.8f, 1e-5f);
  }
}

TEST(SnowHeightmapManager, CarveDigsEveryLedgeWithinReach) {
  SnowHeightmapManager manager;
  std::vector<ShedParticleSpec> out;
  manager.sync(std::vector{windowLedge(1, 0, 40, 100), windowLedge(2, 0, 40, 104)}, 140, out);
  fill(manager, LedgeID::window(1), 2);
  fill(manager, LedgeID::window(2), 2);
  manager.carve(18, 100, 6, 0, 0, 1, out);
  EXPECT_FALSE(out.empty());
  EXPECT_LT(manager.ledge(LedgeID::window(1))->totalSnow(), 20);
  EXPECT_LT(manager.ledge(LedgeID::window(2))->totalSnow(), 20);
}

TEST(SnowHeightmapManager, RelaxAllCapsAndSmoothsEveryLedge) {
  SnowHeightmapManager manager;
  std::vector<ShedParticleSpec> out;
  manager.sync(std::vector{windowLedge(1, 0, 40, 100)}, 140, out);
  fill(manager, LedgeID::window(1), 20);
  manager.relaxAll(6);
  const LedgeHeightmap& ledge = *manager.ledge(LedgeID::window(1));
  for (float h : ledge.heights)
    EXPECT_LE(h, 6);
  EXPECT_FLOAT_EQ(ledge.heights[0], 0.72f * 6 + 0.6f);
}

TEST(SnowHeightmapManager, PerFrameOperationsAllocateNothing) {
  SnowHeightmapManager manager;
  std::vector<ShedParticleSpec> out;
  manager.sync(std::vector{windowLedge(1, 0, 2000, 100), dockLedge(1, 0, 1200, 900)}, 140, out);
  fill(manager, LedgeID::window(1), 10);
  out.reserve(4096);
  const std::int64_t before = testing::allocationCount();
  for (int frame = 0; frame < 50; ++frame) {
    out.clear();
    for (int flake = 0; flake < 300; ++flake) {
      const float x = static_cast<float>(flake) * 6.5f;
      (void)manager.deposit(x, 85, 95, 0.4f, 20);
    }
    manager.carve(500 + static_cast<float>(frame), 95, 12, 40, 0, 1, out);
    manager.relaxAll(20);
  }
  EXPECT_EQ(testing::allocationCount(), before);
}

TEST(SnowHeightmapManager, AHiddenLedgeKeepsItsPileOutOfReachAndBringsItBackUnchanged) {
  SnowHeightmapManager manager;
  std::vector<ShedParticleSpec> out;
  const LedgeGeometry dock = dockLedge(1, 0, 400, 850);
  const LedgeGeometry window = windowLedge(1, 0, 400, 300);
  manager.sync(std::vector{window, dock}, 140, out);
  fill(manager, LedgeID::dock(1), 12);
  fill(manager, LedgeID::window(1), 4);
  manager.relaxAll(34);
  const LedgeHeightmap before = *manager.ledge(LedgeID::dock(1));
  ASSERT_GT(before.totalSnow(), 1000);

  // A window in front hides the Dock: its pile falls nowhere and is out of every reach.
  out.clear();
  manager.sync(std::vector{window, hidden(dock)}, 140, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(idsOf(manager), (std::vector<LedgeID>{LedgeID::window(1)}));
  EXPECT_EQ(manager.ledge(LedgeID::dock(1)), nullptr);
  EXPECT_TRUE(manager.isHidden(LedgeID::dock(1)));
  EXPECT_FALSE(manager.isHidden(LedgeID::window(1)));
  ASSERT_EQ(manager.hiddenLedges().size(), 1u);
  EXPECT_EQ(manager.hiddenLedges()[0], before);

  EXPECT_EQ(manager.deposit(200, 800, 900, 5, 34), std::nullopt) << "snow fell on a hidden pile";
  manager.carve(200, 840, 30, 0, 0, 2, out);
  manager.shake(140, 1, 3, out);
  manager.relaxAll(6);
  out.clear();
  // Hidden again on the next pass: still kept as it was.
  manager.sync(std::vector{window, hidden(dock)}, 140, out);
  EXPECT_EQ(manager.hiddenLedges()[0], before);

  // The window leaves: the pile is back as it was, with nothing shed.
  out.clear();
  manager.sync(std::vector{window, dock}, 140, out);
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(manager.isHidden(LedgeID::dock(1)));
  EXPECT_TRUE(manager.hiddenLedges().empty());
  ASSERT_NE(manager.ledge(LedgeID::dock(1)), nullptr);
  EXPECT_EQ(*manager.ledge(LedgeID::dock(1)), before);
  EXPECT_EQ(idsOf(manager), (std::vector<LedgeID>{LedgeID::window(1), LedgeID::dock(1)}));
}

TEST(SnowHeightmapManager, AHiddenLedgeShownElsewhereIsReshapedAndOneNamedHiddenFirstStartsEmpty) {
  SnowHeightmapManager manager;
  std::vector<ShedParticleSpec> out;
  pileAndHideDock(manager, out);
  // The Dock comes back shorter: the snow of its lost end falls, as a reshape's does.
  out.clear();
  manager.sync(std::vector{dockLedge(1, 0, 200, 850)}, 140, out);
  EXPECT_EQ(out.size(), 50u);
  EXPECT_EQ(manager.ledge(LedgeID::dock(1))->bucketCount(), 50);

  // A ledge first named hidden exists, empty, and shows empty.
  manager.sync(std::vector{hidden(windowLedge(5, 0, 40, 100))}, 140, out);
  EXPECT_TRUE(manager.isHidden(LedgeID::window(5)));
  manager.sync(std::vector{windowLedge(5, 0, 40, 100)}, 140, out);
  EXPECT_EQ(manager.ledge(LedgeID::window(5))->totalSnow(), 0);
}

TEST(SnowHeightmapManager, HiddenSnowGoesWithoutParticlesWhenItsLedgeGoesOrIsCleared) {
  struct Case {
    const char* name;
    void (*act)(SnowHeightmapManager&, std::vector<ShedParticleSpec>&);
    bool ledgeRemains;
  };
  const Case cases[] = {
      {"not named any more",
       [](SnowHeightmapManager& m, std::vector<ShedParticleSpec>& out) { m.sync({}, 140, out); },
       false},
      {"remove all",
       [](SnowHeightmapManager& m, std::vector<ShedParticleSpec>& out) { m.removeAll(160, out); },
       false},
      {"clear all snow",
       [](SnowHeightmapManager& m, std::vector<ShedParticleSpec>& out) {
         m.shedAllKeepLedges(180, out);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SnowHeightmapManager manager;
    std::vector<ShedParticleSpec> out;
    pileAndHideDock(manager, out);
    out.clear();
    c.act(manager, out);
    EXPECT_TRUE(out.empty()) << "particles over the window that hides the ledge";
    ASSERT_EQ(manager.hiddenLedges().size(), c.ledgeRemains ? 1u : 0u);
    if (c.ledgeRemains) {
      EXPECT_EQ(manager.hiddenLedges()[0].totalSnow(), 0);
    }
  }
}

TEST(SnowHeightmapManager, ZeroOrNonFiniteBucketWidthFallsBackToUsableWidth) {
  EXPECT_EQ(SnowHeightmapManager(0.5f).bucketWidth(), 1);
  EXPECT_EQ(SnowHeightmapManager(NAN).bucketWidth(), SnowHeightmapManager::kDefaultBucketWidth);
  EXPECT_EQ(SnowHeightmapManager().bucketWidth(), 4);
}

}  // namespace
}  // namespace mistvale

/*
 * Checks that SnowSimulationScene passes window ledges, rectangles and the Dock's ledge on to the
 * SnowSimulation it was built around, reading them back through the simulation's own accessors.
 * Each test makes the simulation first and then the scene, which works on that same object. An
 * update replaces what was there, so empty lists or an empty optional clear it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/overlay/snow_simulation_scene.h"

namespace mistvale {
namespace {

// The one interval equals the extent, so nothing covers this ledge.
LedgeGeometry ledge(std::int64_t number, float minX, float maxX, float y) {
  return LedgeGeometry{LedgeID::window(number), minX, maxX, y, {{minX, maxX}}};
}

// Switches both features on explicitly, so that the tests do not depend on the defaults.
SnowSettings icySettings() {
  SnowSettings settings;
  settings.accumulationEnabled = true;
  settings.iciclesEnabled = true;
  return settings;
}

TEST(SnowSimulationScene, HandsEveryLedgeToTheSimulation) {
  SnowSimulation simulation(icySettings(), 1, std::nullopt, 1440, 900);
  SnowSimulationScene scene(simulation);
  const std::vector<LedgeGeometry> tops{ledge(101, 100, 700, 200),
                                        {LedgeID::dock(1), 400, 1040, 834, {{400, 1040}}}};
  // The bottom at 600 matches the rectangle's top of 200 plus its height of 400. The Dock has
  // neither a bottom ledge nor a rectangle, which is why two tops go with one of each.
  const std::vector<WindowBottomLedge> bottoms{{101, 100, 700, 600, {{100, 700}}}};
  const std::vector<Rect> rects{Rect{100, 200, 600, 400}};
  scene.updateLedges(tops, bottoms, rects);

  ASSERT_EQ(simulation.heightmaps().ledges().size(), 2u);
  EXPECT_EQ(simulation.heightmaps().ledges()[0].id, LedgeID::window(101));
  EXPECT_EQ(simulation.heightmaps().ledges()[1].id, LedgeID::dock(1));
  ASSERT_EQ(simulation.trackedWindowRects().size(), 1u);
  EXPECT_EQ(simulation.trackedWindowRects()[0], rects[0]);
  EXPECT_EQ(simulation.icicles().trackedWindowCount(), 1);
}

TEST(SnowSimulationScene, HandsTheDockLedgeAndItsAbsenceToTheSimulation) {
  SnowSimulation simulation(icySettings(), 1, std::nullopt, 1440, 900);
  SnowSimulationScene scene(simulation);
  const DockLedge dock(1, DockPlacement::bottom, 400, 1040, 834, Rect{400, 834, 640, 66});
  scene.updateDockLedge(dock);
  EXPECT_EQ(simulation.lastDockLedge(), dock);
  scene.updateDockLedge(std::nullopt);
  EXPECT_EQ(simulation.lastDockLedge(), std::nullopt);
}

TEST(SnowSimulationScene, ThreeEmptyListsRemoveEveryLedge) {
  SnowSimulation simulation(icySettings(), 1, std::nullopt, 1440, 900);
  SnowSimulationScene scene(simulation);
  const std::vector<LedgeGeometry> tops{ledge(101, 100, 700, 200)};
  const std::vector<WindowBottomLedge> bottoms{{101, 100, 700, 600, {{100, 700}}}};
  const std::vector<Rect> rects{Rect{100, 200, 600, 400}};
  scene.updateLedges(tops, bottoms, rects);
  ASSERT_EQ(simulation.heightmaps().ledges().size(), 1u);

  // The count checked above shows that there was a ledge to remove; without it the empty results
  // would prove nothing.
  scene.updateLedges({}, {}, {});
  EXPECT_TRUE(simulation.heightmaps().ledges().empty());
  EXPECT_TRUE(simulation.trackedWindowRects().empty());
  EXPECT_EQ(simulation.icicles().trackedWindowCount(), 0);
}

}  // namespace
}  // namespace mistvale

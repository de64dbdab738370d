/*
 * Checks that one scene update sends three lists two ways: the top ledges go into the simulation's
 * height maps, while the bottom ledges and window rectangles stay readable from the scene. The
 * scene works on the simulation it is given, so each test builds the simulation first and reads
 * results from both objects. An update replaces what the previous one delivered, and empty lists
 * clear it.
 */
#include <gtest/gtest.h>

#include "app/overlay/snow_simulation_scene.h"

namespace mistvale {
namespace {

// The last field gets one range that covers minX to maxX in full.
LedgeGeometry ledge(std::int64_t number, float minX, float maxX, float y) {
  return LedgeGeometry{LedgeID::window(number), minX, maxX, y, {{minX, maxX}}};
}

TEST(SnowSimulationScene, HandsTheSnowLedgesToTheSimulationAndKeepsTheRest) {
  SnowSimulation simulation(SnowSettings{}, 1, std::nullopt, 1440, 900);
  SnowSimulationScene scene(simulation);
  const std::vector<LedgeGeometry> tops{ledge(101, 100, 700, 200),
                                        {LedgeID::dock(1), 400, 1040, 834, {{400, 1040}}}};
  const std::vector<WindowBottomLedge> bottoms{{101, 100, 700, 600, {{100, 700}}}};
  const std::vector<Rect> rects{Rect{100, 200, 600, 400}};
  scene.updateLedges(tops, bottoms, rects);

  ASSERT_EQ(simulation.heightmaps().ledges().size(), 2u);
  EXPECT_EQ(simulation.heightmaps().ledges()[0].id, LedgeID::window(101));
  EXPECT_EQ(simulation.heightmaps().ledges()[1].id, LedgeID::dock(1));
  EXPECT_EQ(scene.bottomLedges(), bottoms);
  EXPECT_EQ(scene.windowRects(), rects);

  const DockLedge dock(1, DockPlacement::bottom, 400, 1040, 834, Rect{400, 834, 640, 66});
  scene.updateDockLedge(dock);
  EXPECT_EQ(scene.dockLedge(), dock);
  scene.updateDockLedge(std::nullopt);
  EXPECT_EQ(scene.dockLedge(), std::nullopt);
}

TEST(SnowSimulationScene, ThreeEmptyListsRemoveEveryLedge) {
  SnowSimulation simulation(SnowSettings{}, 1, std::nullopt, 1440, 900);
  SnowSimulationScene scene(simulation);
  const std::vector<LedgeGeometry> tops{ledge(101, 100, 700, 200)};
  const std::vector<Rect> rects{Rect{100, 200, 600, 400}};
  // The ledge must be in place first, or the emptiness checked below would prove nothing.
  scene.updateLedges(tops, {}, rects);
  ASSERT_EQ(simulation.heightmaps().ledges().size(), 1u);

  scene.updateLedges({}, {}, {});
  EXPECT_TRUE(simulation.heightmaps().ledges().empty());
  EXPECT_TRUE(scene.windowRects().empty());
}

}  // namespace
}  // namespace mistvale

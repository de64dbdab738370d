#include <gtest/gtest.h>

#include <vector>

#include "core/overlay/render_state_pass.h"
#include "core/scene/snow_simulation.h"

namespace mistvale {
namespace {

LedgeGeometry ledge(std::int64_t number, float minX, float maxX, float y) {
  return LedgeGeometry{LedgeID::window(number), minX, maxX, y, {{minX, maxX}}};
}

SnowSettings icySettings() {
  SnowSettings settings;
  settings.accumulationEnabled = true;
  settings.iciclesEnabled = true;
  return settings;
}

// A running screen's plan with one window ledge, its icicle edge and the Dock's ledge.
ScreenRenderPlan planWithLedges() {
  ScreenRenderPlan plan;
  plan.displayID = 1;
  plan.ledgeUpdate = LedgeUpdate::replace;
  plan.ledges.tops = {ledge(101, 100, 700, 200), {LedgeID::dock(1), 400, 1040, 834, {{400, 1040}}}};
  plan.ledges.bottoms = {{101, 100, 700, 600, {{100, 700}}}};
  plan.ledges.windowRects = {Rect{100, 200, 600, 400}};
  return plan;
}

TEST(RenderPlanScene, HandsEveryLedgeToTheSimulation) {
  SnowSimulation simulation(icySettings(), 1, std::nullopt, 1440, 900);
  applyRenderPlan(planWithLedges(), simulation);

  ASSERT_EQ(simulation.heightmaps().ledges().size(), 2u);
  EXPECT_EQ(simulation.heightmaps().ledges()[0].id, LedgeID::window(101));
  EXPECT_EQ(simulation.heightmaps().ledges()[1].id, LedgeID::dock(1));
  ASSERT_EQ(simulation.trackedWindowRects().size(), 1u);
  EXPECT_EQ(simulation.trackedWindowRects()[0], (Rect{100, 200, 600, 400}));
  EXPECT_EQ(simulation.icicles().trackedWindowCount(), 1);
}

TEST(RenderPlanScene, HandsTheDockLedgeAndItsAbsenceToTheSimulation) {
  SnowSimulation simulation(icySettings(), 1, std::nullopt, 1440, 900);
  const DockLedge dock(1, DockPlacement::bottom, 400, 1040, 834, Rect{400, 834, 640, 66});
  ScreenRenderPlan plan;
  plan.dockLedge = dock;
  applyRenderPlan(plan, simulation);
  EXPECT_EQ(simulation.lastDockLedge(), dock);
  plan.dockLedge = std::nullopt;
  applyRenderPlan(plan, simulation);
  EXPECT_EQ(simulation.lastDockLedge(), std::nullopt);
}

TEST(RenderPlanScene, KeepLeavesTheLedgesAndClearRemovesEveryOne) {
  SnowSimulation simulation(icySettings(), 1, std::nullopt, 1440, 900);
  applyRenderPlan(planWithLedges(), simulation);
  ASSERT_EQ(simulation.heightmaps().ledges().size(), 2u);

  // A paused screen's plan: its ledges stay, even though the plan carries none.
  ScreenRenderPlan paused;
  paused.isPaused = true;
  paused.ledgeUpdate = LedgeUpdate::keep;
  applyRenderPlan(paused, simulation);
  EXPECT_EQ(simulation.heightmaps().ledges().size(), 2u);
  EXPECT_EQ(simulation.trackedWindowRects().size(), 1u);
  EXPECT_EQ(simulation.icicles().trackedWindowCount(), 1);

  ScreenRenderPlan cleared;
  cleared.ledgeUpdate = LedgeUpdate::clear;
  applyRenderPlan(cleared, simulation);
  EXPECT_TRUE(simulation.heightmaps().ledges().empty());
  EXPECT_TRUE(simulation.trackedWindowRects().empty());
  EXPECT_EQ(simulation.icicles().trackedWindowCount(), 0);
}

}  // namespace
}  // namespace mistvale

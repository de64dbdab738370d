// The planning of one overlay window per X screen: its union of the monitors, each monitor's
// part in window and OpenGL coordinates, the input shape and the pacing of each monitor.

#include "core/overlay/overlay_viewport_plan.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace mistvale {
namespace {

struct PlanCase {
  const char* name;
  std::vector<ViewportMonitor> monitors;
  ViewportRect window;
  std::vector<MonitorViewport> viewports;
};

TEST(OverlayViewportPlan, TheWindowCoversTheUnionAndEveryMonitorGetsItsOwnPart) {
  const std::vector<PlanCase> cases = {
      {"one monitor",
       {{1, {0, 0, 1920, 1080}}},
       {0, 0, 1920, 1080},
       {{1, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}}}},
      {"two side by side",
       {{1, {0, 0, 1920, 1080}}, {2, {1920, 0, 1920, 1080}}},
       {0, 0, 3840, 1080},
       {{1, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
        {2, {1920, 0, 1920, 1080}, {1920, 0, 1920, 1080}}}},
      // OpenGL counts from the bottom: the lower, shorter monitor's part starts at 0 there.
      {"unequal heights, bottoms aligned",
       {{1, {0, 0, 2560, 1440}}, {2, {2560, 360, 1920, 1080}}},
       {0, 0, 4480, 1440},
       {{1, {0, 0, 2560, 1440}, {0, 0, 2560, 1440}},
        {2, {2560, 360, 1920, 1080}, {2560, 0, 1920, 1080}}}},
      {"stacked, the upper one shifted right",
       {{1, {0, 1080, 1920, 1080}}, {2, {400, 0, 1280, 1024}}},
       {0, 0, 1920, 2160},
       {{1, {0, 1080, 1920, 1080}, {0, 0, 1920, 1080}},
        {2, {400, 0, 1280, 1024}, {400, 1136, 1280, 1024}}}},
      // A monitor's place need not start at the root's origin: the window starts where the
      // monitors do.
      {"away from the origin",
       {{3, {100, 50, 800, 600}}},
       {100, 50, 800, 600},
       {{3, {0, 0, 800, 600}, {0, 0, 800, 600}}}},
      {"a monitor without area has no part",
       {{1, {0, 0, 0, 0}}, {2, {640, 0, 640, 720}}},
       {640, 0, 640, 720},
       {{2, {0, 0, 640, 720}, {0, 0, 640, 720}}}},
      {"no monitor", {}, {0, 0, 0, 0}, {}},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    const OverlayViewportPlan plan = planOverlayViewports(c.monitors);
    EXPECT_EQ(plan.window, c.window);
    EXPECT_EQ(plan.viewports, c.viewports);
  }
}

TEST(OverlayViewportPlan, PointsFindTheirMonitorsPartAndNoneBetweenMonitors) {
  // Two monitors of unequal height: below the shorter one the window has no monitor.
  const std::vector<ViewportMonitor> monitors = {{1, {0, 0, 1280, 1024}},
                                                 {2, {1280, 0, 1024, 768}}};
  const OverlayViewportPlan plan = planOverlayViewports(monitors);
  struct PointCase {
    double x, y;
    std::optional<std::uint32_t> displayID;
  };
  const PointCase cases[] = {
      {0, 0, 1u},
      {1279.5, 1023.5, 1u},
      {1280, 0, 2u},
      {2303, 767, 2u},
      {1280, 768, std::nullopt},
      {2304, 0, std::nullopt},
      {-1, 10, std::nullopt},
  };
  for (const PointCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
    const MonitorViewport* viewport = plan.viewportAt(c.x, c.y);
    ASSERT_EQ(viewport != nullptr, c.displayID.has_value());
    if (viewport != nullptr) {
      EXPECT_EQ(viewport->displayID, *c.displayID);
    }
  }
  ASSERT_NE(plan.viewportFor(2), nullptr);
  EXPECT_EQ(plan.viewportFor(2)->local, (ViewportRect{1280, 0, 1024, 768}));
  EXPECT_EQ(plan.viewportFor(7), nullptr);
}

TEST(OverlayViewportPlan, PartsFollowTheWindowsRealHeightFromItsTopInDevicePixels) {
  struct GLCase {
    const char* name;
    ViewportRect local;
    double pixelsPerUnit;
    int windowPixelHeight;
    ViewportRect gl;
  };
  const GLCase cases[] = {
      {"as planned", {0, 0, 1920, 1080}, 1, 1080, {0, 0, 1920, 1080}},
      // KWin once clamped the overlay to the work area above a 44-pixel panel: the scene keeps
      // the screen's top and loses its bottom rows, rather than being drawn 44 pixels too high.
      {"made shorter by someone else", {0, 0, 1920, 1080}, 1, 1036, {0, -44, 1920, 1080}},
      {"made taller", {0, 0, 1920, 1080}, 1, 1200, {0, 120, 1920, 1080}},
      {"the lower of two stacked monitors", {0, 720, 1280, 720}, 1, 1440, {0, 0, 1280, 720}},
      {"at a 1.25 scale", {1536, 0, 1536, 864}, 1.25, 1080, {1920, 0, 1920, 1080}},
      {"at a 1.0417 scale", {0, 0, 1843, 1037}, 100.0 / 96, 1080, {0, 0, 1920, 1080}},
  };
  for (const GLCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(glPixelViewport(c.local, c.pixelsPerUnit, c.windowPixelHeight), c.gl);
  }
}

TEST(OverlayViewportPlan, TheInputShapeHoldsOnlyTheMonitorsThatTakeTheMouse) {
  const std::vector<ViewportMonitor> monitors = {
      {1, {0, 0, 800, 600}}, {2, {800, 0, 800, 600}}, {3, {1600, 0, 800, 600}}};
  const OverlayViewportPlan plan = planOverlayViewports(monitors);
  struct RegionCase {
    const char* name;
    std::vector<std::uint32_t> taking;
    std::vector<ViewportRect> region;
  };
  const RegionCase cases[] = {
      {"none: every click passes", {}, {}},
      {"all", {1, 2, 3}, {{0, 0, 800, 600}, {800, 0, 800, 600}, {1600, 0, 800, 600}}},
      {"the middle one paused", {1, 3}, {{0, 0, 800, 600}, {1600, 0, 800, 600}}},
      {"a display that has no part", {9}, {}},
  };
  for (const RegionCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(overlayInputRegion(plan, c.taking), c.region);
  }
}

TEST(OverlayViewportPlan, EachMonitorStepsAtItsOwnRateInsideTheFastestTick) {
  struct PaceCase {
    const char* name;
    int windowRate;
    int monitorRate;
    // The tick's offset from its ideal time, in seconds, per tick.
    double jitter;
    int ticks;
    int expectedSteps;
  };
  const PaceCase cases[] = {
      {"same rate", 60, 60, 0, 60, 60},
      {"a third of the rate", 60, 20, 0, 60, 20},
      {"half the rate", 30, 15, 0, 30, 15},
      {"same rate, late and early ticks", 20, 20, 0.012, 40, 40},
      {"a third, late and early ticks", 60, 20, 0.004, 60, 20},
      // Not a multiple: 15 steps a second inside 20 ticks, unevenly spaced.
      {"three quarters of the rate", 20, 15, 0, 40, 30},
      {"three quarters, late and early ticks", 20, 15, 0.01, 40, 30},
      {"paused", 60, 0, 0, 60, 0},
  };
  for (const PaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const double tick = 1.0 / c.windowRate;
    ViewportFramePacer pacer;
    int steps = 0;
    for (int i = 0; i < c.ticks; ++i) {
      const double now = 10.0 + i * tick + ((i % 2) != 0 ? c.jitter : -c.jitter);
      if (pacer.isDue(now, c.monitorRate, tick)) ++steps;
    }
    EXPECT_EQ(steps, c.expectedSteps);
  }
}

TEST(OverlayViewportPlan, APacerThatFellBehindStartsItsScheduleAgain) {
  const double tick = 1.0 / 60;
  ViewportFramePacer pacer;
  EXPECT_TRUE(pacer.isDue(1.0, 20, tick));
  // A stall of a second: one step, not twenty to catch up.
  EXPECT_TRUE(pacer.isDue(2.0, 20, tick));
  EXPECT_FALSE(pacer.isDue(2.0 + tick, 20, tick));
  EXPECT_FALSE(pacer.isDue(2.0 + 2 * tick, 20, tick));
  EXPECT_TRUE(pacer.isDue(2.0 + 3 * tick, 20, tick));
}

TEST(OverlayViewportPlan, APacerStepsOnTheFirstTickAfterAReset) {
  ViewportFramePacer pacer;
  EXPECT_TRUE(pacer.isDue(5.0, 20, 1.0 / 60));
  EXPECT_FALSE(pacer.isDue(5.0 + 1.0 / 60, 20, 1.0 / 60));
  pacer.reset();
  EXPECT_TRUE(pacer.isDue(5.0 + 2.0 / 60, 20, 1.0 / 60));
}

}  // namespace
}  // namespace mistvale

#include "core/render/simulation_frame_source.h"

#include <gtest/gtest.h>

#include "render/gl_test_support.h"

namespace mistvale {
namespace {

using testing::GLTest;

class SimulationRendererTest : public GLTest {};

TEST_F(SimulationRendererTest, FramesOfTheRealSceneDrawSnowAndPiles) {
  const ScreenDescriptor screen(3, Rect{0, 0, 160, 120}, Rect{0, 0, 160, 100}, 1, true,
                                std::nullopt, std::nullopt);
  SnowSettings settings;
  settings.density = 1;
  settings.frostVignetteEnabled = true;
  ManualClock clock(50);
  auto renderer = GLSnowRenderer::create(screen, CoordinateConverter(120), settings, clock,
                                         testing::optionsWith(std::nullopt));
  ASSERT_NE(renderer, nullptr);
  SnowSimulation* simulation = renderer->simulation();
  ASSERT_NE(simulation, nullptr);
  simulation->syncLedges(
      std::vector<LedgeGeometry>{{LedgeID::window(1), 10, 150, 90, {{10, 150}}}});

  OffscreenFramebuffer target = testing::makeTarget(160, 120);
  for (int frame = 0; frame < 240; ++frame) {
    clock.advance(1.0 / 60.0);
    ASSERT_NE(renderer->draw(target), GLSnowRenderer::FrameOutcome::dropped);
    (void)target.readPixel(0, 0);  // lets the GPU finish, so no frame is skipped
  }
  EXPECT_GT(simulation->elapsedTime(), 3.9f);
  int lit = 0;
  for (int y = 0; y < 120; y += 2) {
    for (int x = 0; x < 160; x += 2)
      lit += target.readPixel(x, y).w > 0.02f ? 1 : 0;
  }
  // Flakes, the frost in the corners and the pile on the ledge all leave marks.
  EXPECT_GT(lit, 20);
  EXPECT_GT(target.readPixel(1, 1).w, 0.1f);  // corner frost at the very corner
}

}  // namespace
}  // namespace mistvale

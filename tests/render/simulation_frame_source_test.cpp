#include "core/render/simulation_frame_source.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "core/scene/scene_clock.h"
#include "render/gl_test_support.h"
#include "scene/snow_simulation_test_access.h"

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

// The render uniforms the last draw left bound for the shaders.
RenderUniforms boundRenderUniforms() {
  constexpr GLuint kRenderUniformsBinding = 1;
  GLint buffer = 0;
  glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, kRenderUniformsBinding, &buffer);
  RenderUniforms uniforms;
  if (buffer == 0) return uniforms;
  glBindBuffer(GL_UNIFORM_BUFFER, static_cast<GLuint>(buffer));
  glGetBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(uniforms), &uniforms);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  return uniforms;
}

TEST_F(SimulationRendererTest, ShadersGetAPhaseThatStillMovesByAFrameAfterAWeek) {
  const ScreenDescriptor screen(3, Rect{0, 0, 64, 64}, Rect{0, 0, 64, 64}, 1, true, std::nullopt,
                                std::nullopt);
  ManualClock clock(50);
  auto renderer = GLSnowRenderer::create(screen, CoordinateConverter(64), SnowSettings{}, clock,
                                         testing::optionsWith(std::nullopt));
  ASSERT_NE(renderer, nullptr);
  SnowSimulation& simulation = *renderer->simulation();
  // A week of frames at 60 per second, as a week of uptime leaves the scene's clock.
  SceneClock& sceneClock = SnowSimulationTestAccess::clock(simulation);
  for (long i = 0; i < 7L * 24 * 3600 * 60; ++i)
    sceneClock.advance(1.0f / 60.0f);

  OffscreenFramebuffer target = testing::makeTarget(64, 64);
  std::vector<float> phases;
  for (int frame = 0; frame < 4; ++frame) {
    clock.advance(1.0 / 60.0);
    ASSERT_EQ(renderer->draw(target), GLSnowRenderer::FrameOutcome::drawn);
    (void)target.readPixel(0, 0);
    const RenderUniforms uniforms = boundRenderUniforms();
    EXPECT_EQ(uniforms.viewportSize, (Float2{64, 64}));
    EXPECT_GE(uniforms.time, 0.0f);
    EXPECT_LT(uniforms.time, static_cast<float>(SceneClock::kShaderPeriod));
    phases.push_back(uniforms.time);
  }
  // Unwrapped, a week's time in single precision moves in steps of 1/16 s, so most frames
  // would see the same value and the others a jump of four frames.
  for (std::size_t i = 1; i < phases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(
        SceneClock::wrap(static_cast<double>(phases[i]) - phases[i - 1], SceneClock::kShaderPeriod),
        1.0f / 60.0f, 1e-4f);
  }
}

}  // namespace
}  // namespace mistvale

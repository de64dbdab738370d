// A frame's particles written grouped by look (the flakes of each depth layer, the sparkles
// and the petals of the snowfall each together, then the bursts' kinds each together) draw
// the picture that the source order draws: the same records, only particles of two looks that
// overlap blend in another order, and that touches a sliver of the pixels. And the renderer's
// per-look programs get nearly all of them.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/scene/scene_frame_writers.h"
#include "core/scene/snow_simulation.h"
#include "render/gl_test_support.h"
#include "scene/particle_looks.h"
#include "scene/snow_simulation_test_access.h"

namespace mistvale {
namespace {

using testing::GLTest;
using testing::makeRig;
using testing::makeTarget;

constexpr int kWidth = 960;
constexpr int kHeight = 600;
// Where no two looks overlap, the same particle is drawn by the same expressions; only the
// compiler's folding in the any-look program may differ.
constexpr float kTolerance = 2e-3f;

// A snowing screen of the theme with every kind of petal, sparkle and flake, and bursts of
// every kind in turns, spread over the screen.
std::unique_ptr<SnowSimulation> snowingScene() {
  SnowSettings settings;
  settings.density = 1;
  settings.theme = SnowTheme::sakuraFrost;
  settings.lightsEnabled = false;
  settings.christmasTreeEnabled = false;
  settings.santaAutoSurpriseEnabled = false;
  auto scene = std::make_unique<SnowSimulation>(settings, scene_seeds::forDisplay(3), std::nullopt,
                                                kWidth, kHeight);
  SnowSimulation& s = *scene;
  for (int i = 0; i < 40; ++i)
    s.step({.dt = 1.0f / 60.0f});
  for (int i = 0; i < 600; ++i) {
    BurstParticle p;
    p.alive = true;
    p.lifetime = 10;
    p.x = static_cast<float>((i * 97) % kWidth);
    p.y = static_cast<float>((i * 61) % kHeight);
    p.radius = 2.5f + static_cast<float>(i % 4);
    p.phase = 0.1f * static_cast<float>(i);
    p.kind = static_cast<float>(i % 8);
    p.color = {0.4f + 0.07f * static_cast<float>(i % 8), 0.8f, 0.6f, 0.9f};
    (void)s.effects().spawnBurstParticle(p);
  }
  return scene;
}

std::vector<ParticleInstance> particlesOf(const SnowSimulation& s, ParticleOrder order) {
  std::vector<ParticleInstance> out(SnowSimulation::maxParticleInstances);
  out.resize(writeParticleInstances(s.frameView(), out, order));
  return out;
}

class ParticleGroupingTest : public GLTest {
protected:
  std::vector<float> draw(std::vector<ParticleInstance> particles, int* drawCalls) {
    auto rig = makeRig();
    EXPECT_NE(rig->renderer, nullptr);
    if (rig->renderer == nullptr) return {};
    rig->scene->size = {static_cast<float>(kWidth), static_cast<float>(kHeight)};
    rig->scene->particles = std::move(particles);
    OffscreenFramebuffer target = makeTarget(kWidth, kHeight);
    EXPECT_EQ(rig->draw(target), ScreenFrameLoop::FrameOutcome::drawn);
    *drawCalls = rig->renderer->lastFrameDrawCalls();
    std::vector<float> pixels(static_cast<std::size_t>(kWidth * kHeight * 4));
    GLint drawn = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(drawn));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_FLOAT, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return pixels;
  }
};

TEST_F(ParticleGroupingTest, GroupedByLookDrawsTheSourceOrderPicture) {
  const std::unique_ptr<SnowSimulation> simulation = snowingScene();
  const SnowSimulation& scene = *simulation;
  const std::vector<ParticleInstance> grouped = particlesOf(scene, ParticleOrder::groupedByLook);
  const std::vector<ParticleInstance> source = particlesOf(scene, ParticleOrder::sourceOrder);
  ASSERT_EQ(grouped.size(), source.size());
  ASSERT_GT(grouped.size(), 2000u);

  int groupedCalls = 0;
  int sourceCalls = 0;
  const std::vector<float> a = draw(grouped, &groupedCalls);
  const std::vector<float> b = draw(source, &sourceCalls);
  ASSERT_EQ(a.size(), b.size());
  std::size_t covered = 0;
  std::size_t differing = 0;
  double totalDifference = 0;
  for (std::size_t pixel = 0; pixel < a.size() / 4; ++pixel) {
    float worst = 0;
    for (std::size_t c = 0; c < 4; ++c)
      worst = std::max(worst, std::abs(a[4 * pixel + c] - b[4 * pixel + c]));
    if (a[4 * pixel + 3] > 0.01f || b[4 * pixel + 3] > 0.01f) ++covered;
    if (worst > kTolerance) ++differing;
    totalDifference += worst;
  }
  // The snow covers a good part of the screen, and the two orders agree on all of it but
  // where particles of two looks overlap (mostly flakes of two layers: grouped, the nearer is
  // drawn over the farther).
  EXPECT_GT(covered, static_cast<std::size_t>(kWidth * kHeight / 50));
  EXPECT_LT(differing, covered / 25) << "of " << covered << " covered pixels";
  EXPECT_LT(totalDifference / static_cast<double>(covered), 5e-3);

  // Grouped, the looks' own programs draw nearly everything (a few more draw calls, each
  // with a program that does not branch over every look).
  const std::size_t groupedAnyLook = anyLookParticles(grouped);
  const std::size_t sourceAnyLook = anyLookParticles(source);
  EXPECT_LT(groupedAnyLook * 20, grouped.size());
  EXPECT_GT(sourceAnyLook, groupedAnyLook);
  std::printf(
      "any-look particles: %zu of %zu grouped, %zu in source order; draw calls %d / %d; "
      "%zu of %zu covered pixels differ\n",
      groupedAnyLook, grouped.size(), sourceAnyLook, groupedCalls, sourceCalls, differing, covered);
}

}  // namespace
}  // namespace mistvale

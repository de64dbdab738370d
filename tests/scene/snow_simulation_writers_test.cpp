/*
 * Checks what a scene hands to the renderer: particle records, drift and overlay vertices, sprite
 * commands and uniforms. Small helpers give a writer a buffer of a chosen capacity and trim it to
 * the count the writer returns, so a test sees exactly what was written. Tests stage flakes,
 * timers or piles directly and mostly write without stepping, which keeps the staged values exact.
 * Since the writers read the scene's current state, a change made through Access shows up in the
 * next write. The last test runs stepping and writing together and demands that warmed-up frames
 * allocate nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "allocation_counter/allocation_counter.h"
#include "core/scene/scene_frame_writers.h"
#include "core/scene/snow_simulation.h"
#include "particle_looks.h"
#include "snow_simulation_test_access.h"

namespace mistvale {
namespace {

using Access = SnowSimulationTestAccess;

// The seed and the size are fixed, so flake positions, vertex corners and the 1440 × 900 viewport
// can be compared with constants.
SnowSimulation makeScene(const SnowSettings& settings = quietSettings()) {
  return SnowSimulation(settings, scene_seeds::forDisplay(5), std::nullopt, 1440, 900);
}

// The capacity is the writer's limit as well as the buffer's size. The default of 5000 exceeds the
// 3857 records of the fullest scene tested here, so it cuts nothing off.
std::vector<ParticleInstance> particles(const SnowSimulation& s, std::size_t capacity = 5000) {
  std::vector<ParticleInstance> out(capacity);
  out.resize(s.writeParticleInstances(out));
  return out;
}

// The instance written for ambient flake `index`, wherever grouping by kind put it: the one
// at the flake's position.
ParticleInstance particleOfFlake(const SnowSimulation& s, std::size_t index) {
  const AmbientFlake& f = s.snowfall().ambient()[index];
  const auto out = particles(s);
  const auto at = std::find_if(out.begin(), out.end(), [&](const ParticleInstance& p) {
    // Exact equality works because the writer passes the position on unchanged. It also means the
    // flake must not be moved between staging and this call.
    return p.position == Float2{f.x, f.y};
  });
  // An ASSERT cannot be used in a function that returns a value, so a miss is recorded here and an
  // empty record returned instead of reading past the end.
  EXPECT_NE(at, out.end());
  return at == out.end() ? ParticleInstance{} : *at;
}

TEST(ParticleWriter, WritesFlakesBurstsAimAndSnowballsInOrder) {
  SnowSettings settings = quietSettings();
  // Full density activates 2800 flakes, which together with the 1024 bursts, the aimed ball and
  // the 32 snowballs gives 3857 records.
  settings.density = 1;
  SnowSimulation s = makeScene(settings);
  BurstParticle p;
  p.alive = true;
  p.lifetime = 10;
  p.kind = particle_kind::kConfetti;
  for (int i = 0; i < 1024; ++i)
    s.effects().spawnBurstParticle(p);
  for (int i = 0; i < 32; ++i)
    s.effects().spawnSnowball(100, 100, 0, 0, 11);
  // Aimed at a point no other staged object uses, so its record can be told apart by position.
  Access::aimAt(s, 50, 60, 1);

  const auto out = particles(s, SnowSimulation::maxParticleInstances);
  ASSERT_EQ(out.size(), 2800u + 1024u + 1u + 32u);
  // The last flake record, wherever grouping took it from, carries its own flake's layer.
  const auto flakesEnd = s.snowfall().ambient().begin() + 2800;
  const auto last =
      std::find_if(s.snowfall().ambient().begin(), flakesEnd, [&](const AmbientFlake& f) {
        return Float2{f.x, f.y} == out[2799].position;
      });
  // The search covers active flakes only. Reaching its end would mean that record 2799 belongs to
  // something other than a flake.
  ASSERT_NE(last, flakesEnd);
  EXPECT_EQ(out[2799].meta.y, static_cast<float>(last->layer));
  // Bursts start right after the 2800 flakes. All of them have the same kind, so grouping by look
  // cannot change what this record holds.
  EXPECT_EQ(out[2800].meta, (Float4{particle_kind::kConfetti, 2, 0.25f, 0.9f}));
  // 2800 flakes and 1024 bursts come first, which puts the aimed ball at 3824 and the first
  // snowball at 3825.
  const ParticleInstance& aim = out[3824];
  EXPECT_EQ(aim.position, (Float2{50, 60}));
  // The ball pulses by up to 8 % around 16 points, so its size depends on the time and is checked
  // as a range of about ±1.28.
  EXPECT_NEAR(aim.sizeAndPhase.x, 16, 16 * 0.08f + 1e-4f);
  EXPECT_EQ(aim.color, (Float4{0.94f, 0.98f, 1.0f, 0.95f}));
  EXPECT_EQ(aim.meta, (Float4{particle_kind::kSnowball, 2, 0.3f, 0}));
  EXPECT_EQ(out[3825].sizeAndPhase, (Float2{11, 0}));
  EXPECT_EQ(out[3825].color, (Float4{0.96f, 0.99f, 1.0f, 0.96f}));
}

TEST(ParticleWriter, RespectsTheCapacityPerInstance) {
  SnowSimulation s = makeScene();
  BurstParticle p;
  p.alive = true;
  s.effects().spawnBurstParticle(p);
  // There are far more than ten flakes, so the output stops exactly at the capacity, even in the
  // middle of the flakes.
  EXPECT_EQ(particles(s, 10).size(), 10u);
  EXPECT_EQ(particles(s, 0).size(), 0u);
  const auto active = static_cast<std::size_t>(s.snowfall().activeAmbientCount());
  EXPECT_EQ(particles(s, active).size(), active);
  // There is room for five records after the flakes, but the scene holds a single burst, so just
  // one is added.
  EXPECT_EQ(particles(s, active + 5).size(), active + 1);
}

struct StyleCase {
  const char* name;
  SnowTheme theme;
  float styleSample;
  float kind;
};

// sakuraFrost has a petal ratio of 0.24 and a sparkle ratio of 0.05; firstSnow no petals and
// a sparkle ratio of 0.04.
constexpr StyleCase kStyleCases[] = {
    {"petal", SnowTheme::sakuraFrost, 0.1f, particle_kind::kPetal},
    {"last petal", SnowTheme::sakuraFrost, 0.239f, particle_kind::kPetal},
    {"sparkle after the petals", SnowTheme::sakuraFrost, 0.25f, particle_kind::kSparkle},
    {"plain after the sparkles", SnowTheme::sakuraFrost, 0.3f, particle_kind::kFlake},
    {"first snow sparkle", SnowTheme::firstSnow, 0.03f, particle_kind::kSparkle},
    {"first snow plain", SnowTheme::firstSnow, 0.05f, particle_kind::kFlake},
};

// How many particles the renderer draws with the program that chooses the kind per pixel:
// those in runs of one kind shorter than it draws with the kind's own program.
bool byLook(const ParticleInstance& a, const ParticleInstance& b) {
  // Compares the look alone. Records with equal looks count as ties, which lets std::stable_sort
  // keep their source order.
  return particleLookOf(a) < particleLookOf(b);
}

// Every theme, with bursts of every kind spawned in turns: each source (the flakes, the
// bursts) comes out sorted by look (the flakes by layer, far to near, then the other kinds),
// stably, so the records are the source order's own with the looks gathered; the sources keep
// their order; a buffer that ends inside the bursts keeps the same bursts; and far fewer
// particles are left to the any-look program.
TEST(ParticleWriter, GroupsEachSourceByLookStably) {
  struct Case {
    SnowTheme theme;
    std::size_t capacity;
  };
  // The full-size rows leave room for everything. The last one has 3100 places, so it ends 300
  // records into the bursts and drops the remaining bursts, the aimed ball and the snowballs.
  const Case cases[] = {{SnowTheme::firstSnow, SnowSimulation::maxParticleInstances},
                        {SnowTheme::christmasGold, SnowSimulation::maxParticleInstances},
                        {SnowTheme::auroraNight, SnowSimulation::maxParticleInstances},
                        {SnowTheme::sakuraFrost, SnowSimulation::maxParticleInstances},
                        {SnowTheme::sakuraFrost, 2800 + 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.theme) << " / " << c.capacity);
    SnowSettings settings = quietSettings();
    settings.density = 1;
    settings.theme = c.theme;
    SnowSimulation s = makeScene(settings);
    for (int i = 0; i < 700; ++i) {
      BurstParticle p;
      // Every fifth particle is dead, which leaves 560 of the 700 alive; the writer has to pass
      // over the dead ones without leaving gaps.
      p.alive = i % 5 != 3;  // some dead ones in between
      p.lifetime = 10;
      // A different x for each burst makes any wrong order show up in the position check.
      p.x = static_cast<float>(i);
      // Multiplying by 3 steps through the kinds as 0, 3, 6, 1, 4, 7, 2, 5, so neighbouring bursts
      // never share a kind and source order is as badly grouped as it can be.
      p.kind = static_cast<float>((i * 3) % 8);
      (void)s.effects().spawnBurstParticle(p);
    }
    for (int i = 0; i < 4; ++i)
      s.effects().spawnSnowball(100 + 10 * i, 100, 0, 0, 11);
    Access::aimAt(s, 50, 60, 1);

    std::vector<ParticleInstance> source(c.capacity);
    // The ungrouped output is the reference. Both writes come from the same unstepped scene, so
    // they may differ in order only.
    source.resize(writeParticleInstances(s.frameView(), source, ParticleOrder::sourceOrder));
    std::vector<ParticleInstance> grouped(c.capacity);
    grouped.resize(writeParticleInstances(s.frameView(), grouped));
    // The element checks below index both lists by the same i, so the lengths have to agree first.
    ASSERT_EQ(grouped.size(), source.size());

    const auto flakes = static_cast<std::ptrdiff_t>(s.snowfall().activeAmbientCount());
    // Only bursts that fit behind the flakes were written. In the short case that is 3100 − 2800 =
    // 300 instead of all 560, and a longer range would run past the end of the list.
    const auto bursts = std::min<std::ptrdiff_t>(s.particles().aliveBurstCount(),
                                                 static_cast<std::ptrdiff_t>(c.capacity) - flakes);
    std::vector<ParticleInstance> expected = source;
    // Flakes and bursts are sorted separately, as a single sort would mix the two sources. The
    // aimed ball and the snowballs behind them are left where they are.
    std::stable_sort(expected.begin(), expected.begin() + flakes, byLook);
    std::stable_sort(expected.begin() + flakes, expected.begin() + flakes + bursts, byLook);
    for (std::size_t i = 0; i < grouped.size(); ++i) {
      ASSERT_EQ(grouped[i].position, expected[i].position) << i;
      ASSERT_EQ(grouped[i].sizeAndPhase, expected[i].sizeAndPhase) << i;
      ASSERT_EQ(grouped[i].color, expected[i].color) << i;
      ASSERT_EQ(grouped[i].meta, expected[i].meta) << i;
    }
    // Grouping must pay off and not merely keep the records intact: strictly fewer may be left to
    // the any-look program.
    EXPECT_LT(anyLookParticles(grouped), anyLookParticles(source));
    std::printf("any-look particles: %zu of %zu grouped, %zu in source order\n",
                anyLookParticles(grouped), grouped.size(), anyLookParticles(source));
  }
}

// The sample is read against stacked ranges, petals first and sparkles after them. For sakuraFrost
// petals reach up to 0.24 and sparkles from there to 0.29, so 0.25 sparkles while 0.3 is a plain
// flake.
TEST(ParticleWriter, StyleSampleChoosesPetalSparkleOrFlake) {
  for (const auto& c : kStyleCases) {
    SCOPED_TRACE(c.name);
    SnowSettings settings = quietSettings();
    settings.theme = c.theme;
    SnowSimulation s = makeScene(settings);
    // Flake 1 is set by hand, as its own sample is random and would rarely fall on the edges
    // tested here.
    Access::ambient(s)[1].styleSample = c.styleSample;
    EXPECT_EQ(particleOfFlake(s, 1).meta.x, c.kind);
  }
}

TEST(ParticleWriter, SparkleTwinkleDependsOnTheTheme) {
  for (SnowTheme theme : {SnowTheme::firstSnow, SnowTheme::auroraNight}) {
    SnowSettings settings = quietSettings();
    settings.theme = theme;
    SnowSimulation s = makeScene(settings);
    // Zero is the lowest possible sample, and with no petals in either theme it falls into the
    // sparkle range of both.
    Access::ambient(s)[1].styleSample = 0;
    const ParticleInstance out = particleOfFlake(s, 1);
    EXPECT_EQ(out.meta.x, particle_kind::kSparkle);
    EXPECT_EQ(out.meta.w, theme == SnowTheme::firstSnow ? 0.55f : 0.9f);
    EXPECT_FLOAT_EQ(out.sizeAndPhase.x, s.snowfall().ambient()[1].radius * 1.25f);
    // A sparkle takes the theme's accent colour, and the flake's own alpha scales the accent's
    // alpha while the colour channels stay as they are.
    EXPECT_EQ(out.color, (Float4{palette(theme).accentFlake.x, palette(theme).accentFlake.y,
                                 palette(theme).accentFlake.z,
                                 palette(theme).accentFlake.w * s.snowfall().ambient()[1].alpha}));
  }
}

TEST(ParticleWriter, FarFlakesAreTintedCool) {
  SnowSimulation s = makeScene();
  // A reference into the live pool: the sample set through it is what the writer reads next.
  AmbientFlake& far = Access::ambient(s)[0];
  ASSERT_EQ(far.layer, 0);
  far.styleSample = 0.5f;  // primary colour
  const ParticleInstance out = particleOfFlake(s, 0);
  const Float4 primary = palette(SnowTheme::firstSnow).primaryFlake;
  EXPECT_FLOAT_EQ(out.color.x, primary.x * 0.85f);
  EXPECT_FLOAT_EQ(out.color.y, primary.y * 0.91f);
  // Red and green are lowered while blue is raised by 2 %. The raise is capped at 1, which a
  // primary blue above about 0.98 would otherwise pass.
  EXPECT_FLOAT_EQ(out.color.z, std::min(primary.z * 1.02f, 1.0f));
  EXPECT_FLOAT_EQ(out.color.w, primary.w * far.alpha);
  EXPECT_EQ(out.meta, (Float4{0, 0, 0.05f, 0}));
}

TEST(ParticleWriter, LightsWarmTheFlakesUnderTheMenuBar) {
  SnowSettings settings = quietSettings();
  settings.lightsEnabled = true;
  SnowSimulation s = makeScene(settings);
  // A mid flake, because a far one would also get the cool tint and the expected colours would mix
  // two effects.
  AmbientFlake& mid = Access::ambient(s)[1];
  ASSERT_EQ(mid.layer, 1);
  mid.styleSample = 0.5f;
  mid.y = 74;  // half-way down the lit band: glow 0.17
  // Standing still sideways keeps the motion stretch out of the record.
  mid.vx = 0;
  const ParticleInstance out = particleOfFlake(s, 1);
  const Float4 primary = palette(SnowTheme::firstSnow).primaryFlake;
  // Each channel moves 17 % of the way from the primary colour to the warm (1, 0.91, 0.68). A
  // channel at 0.5 with a target of 1 would become 0.585.
  EXPECT_FLOAT_EQ(out.color.x, primary.x + (1 - primary.x) * 0.17f);
  EXPECT_FLOAT_EQ(out.color.y, primary.y + (0.91f - primary.y) * 0.17f);
  EXPECT_FLOAT_EQ(out.color.z, primary.z + (0.68f - primary.z) * 0.17f);
  EXPECT_EQ(out.meta.z, 0.3f);
}

TEST(ParticleWriter, FastFlakesAreStretchedAlongTheirMotion) {
  SnowSimulation s = makeScene();
  AmbientFlake& near = Access::ambient(s)[3];
  ASSERT_EQ(near.layer, 2);
  near.styleSample = 0.5f;
  // Only the sideways speed decides the stretch. The fall speed matters for the angle, which for
  // (320, 100) is about 0.30 radians.
  near.vx = 320;
  near.vy = 100;
  const ParticleInstance out = particleOfFlake(s, 3);
  EXPECT_FLOAT_EQ(out.meta.w, 0.5f);  // (320 − 110) / 420
  EXPECT_FLOAT_EQ(out.sizeAndPhase.y, std::atan2(100.0f, 320.0f));
  EXPECT_EQ(out.meta.z, 0.2f);

  // The formula would give (120 − 110) / 420 here, yet no stretch is expected: without a gust,
  // stretching starts at a higher speed than the 110 it subtracts.
  near.vx = 120;
  EXPECT_EQ(particleOfFlake(s, 3).meta.w, 0.0f);
  // A strong gesture gust stretches every mid and near flake by its own speed, at least 0.
  Access::gestureWindImpulseX(s) = 200;
  EXPECT_FLOAT_EQ(particleOfFlake(s, 3).meta.w, 10.0f / 420.0f);
  EXPECT_FLOAT_EQ(particleOfFlake(s, 3).sizeAndPhase.y, std::atan2(100.0f, 120.0f));
  // 60 − 110 is negative, so this checks the lower limit of 0 while the gust is still on.
  near.vx = 60;
  EXPECT_EQ(particleOfFlake(s, 3).meta.w, 0.0f);
}

struct FadeCase {
  const char* name;
  float age;
  float expected;
};

// Alpha stays full up to an age of 2/7 of the lifetime, then falls in a straight line as (1 − age)
// × 7/5: at 0.5 that is 0.7, and at 1 it is 0.
constexpr FadeCase kFadeCases[] = {
    {"new", 0, 1},
    {"two sevenths", 2.0f / 7.0f, 1},
    {"half", 0.5f, 0.7f},
    {"end", 1, 0},
};

TEST(ParticleWriter, BurstsFadeOverTheLastFiveSevenths) {
  for (const auto& c : kFadeCases) {
    SCOPED_TRACE(c.name);
    SnowSimulation s = makeScene();
    // With no flakes to write, the burst is the only record and sits at index 0.
    Access::setActiveAmbientCount(s, 0);
    BurstParticle p;
    p.alive = true;
    // A lifetime of 1 makes the age equal to the fraction of life used up. No step follows, so the
    // age stays as set.
    p.lifetime = 1;
    p.age = c.age;
    p.color = {1, 1, 1, 0.5f};
    s.effects().spawnBurstParticle(p);
    const auto out = particles(s);
    ASSERT_EQ(out.size(), 1u);
    // The fade multiplies the particle's own alpha of 0.5, so the half-way row gives 0.35. At the
    // end of its life the particle is still written, with alpha 0.
    EXPECT_NEAR(out[0].color.w, 0.5f * c.expected, 1e-5f);
    EXPECT_EQ(out[0].meta, (Float4{0, 2, 0.25f, 0.2f}));
  }
}

std::vector<DriftVertex> drift(const SnowSimulation& s, std::size_t capacity = 10240) {
  std::vector<DriftVertex> out(capacity);
  out.resize(s.writeDriftVertices(out));
  return out;
}

TEST(DriftWriter, OneQuadPerSnowyExposedPair) {
  SnowSimulation s = makeScene();
  // The two buckets have their centres at 102 and 106, and the quad spans from centre to centre
  // rather than over the ledge's full 8 points.
  placeLedges(s, {exposedLedge(1, 100, 108, 500)});  // 2 buckets
  setHeights(s, {0.3f, 0.4f});
  const auto out = drift(s);
  ASSERT_EQ(out.size(), 6u);
  const Float4 top = palette(SnowTheme::firstSnow).driftTop;
  const Float4 base = palette(SnowTheme::firstSnow).driftBase;
  // Shallow snow gets a first texture coordinate of its height divided by 0.6, so 0.3 gives 0.5
  // and 0.4 gives about 0.67.
  const float u0 = 0.3f / 0.6f;
  const float u1 = 0.4f / 0.6f;
  // Two triangles share the diagonal from the first top corner to the second base corner, so
  // vertices 3 and 5 repeat 1 and 2. The base lies at 501, one point below the ledge line at 500.
  EXPECT_EQ(out[0], (DriftVertex{{102, 501}, {u0, 0}, base}));
  EXPECT_EQ(out[1], (DriftVertex{{102, 500 - 0.3f}, {u0, 1}, top}));
  EXPECT_EQ(out[2], (DriftVertex{{106, 501}, {u1, 0}, base}));
  EXPECT_EQ(out[3], out[1]);
  EXPECT_EQ(out[4], (DriftVertex{{106, 500 - 0.4f}, {u1, 1}, top}));
  EXPECT_EQ(out[5], out[2]);
}

struct DriftCase {
  const char* name;
  std::vector<float> heights;
  std::vector<ExposedInterval> exposed;
  bool accumulation;
  std::size_t capacity;
  std::size_t expected;
};

TEST(DriftWriter, SkipsThinCoveredAndOverflowingPairs) {
  // Five buckets make four pairs, hence at most 24 vertices. Exposure up to 109 takes in the
  // centres 102 and 106 but not 110, which leaves one pair. A capacity of 17 holds two whole quads
  // (12), as a third would need 18.
  const std::vector<DriftCase> cases = {
      {"all thin", {0.3f, 0.34f, 0.2f, 0.1f, 0.3f}, {{100, 120}}, true, 100, 0},
      {"deep everywhere", {1, 2, 3, 4, 5}, {{100, 120}}, true, 100, 24},
      {"one bucket covered", {1, 2, 3, 4, 5}, {{100, 109}}, true, 100, 6},
      {"accumulation off", {1, 2, 3, 4, 5}, {{100, 120}}, false, 100, 0},
      {"room for two quads and a bit", {1, 2, 3, 4, 5}, {{100, 120}}, true, 17, 12},
      {"room for less than a quad", {1, 2, 3, 4, 5}, {{100, 120}}, true, 5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SnowSettings settings = quietSettings();
    settings.accumulationEnabled = c.accumulation;
    SnowSimulation s = makeScene(settings);
    placeLedges(s, {LedgeGeometry{LedgeID::window(1), 100, 120, 500, c.exposed}});
    setHeights(s, c.heights);
    EXPECT_EQ(drift(s, c.capacity).size(), c.expected);
    // The query follows the accumulation setting and not the vertex count: the thin and
    // short-buffer rows write nothing and still report true.
    EXPECT_EQ(s.hasDriftGeometry(), c.accumulation);
  }
}

TEST(DriftWriter, SingleBucketLedgesDrawNothing) {
  SnowSimulation s = makeScene();
  // Three points make a single bucket. A quad needs two neighbouring ones, so even 5 points of
  // snow have nothing to connect to.
  placeLedges(s, {exposedLedge(1, 100, 103, 500)});
  setHeights(s, {5});
  EXPECT_TRUE(drift(s).empty());
}

std::vector<OverlayVertex> overlay(SnowSimulation& s, std::size_t capacity = 16384) {
  std::vector<OverlayVertex> out(capacity);
  out.resize(s.writeOverlayShapes(out, SpriteKindSet::all()));
  return out;
}

TEST(OverlayWriter, QuietSceneDrawsNothing) {
  SnowSettings settings = quietSettings();
  // The quiet settings leave accumulation on, so tests that need an overlay without ledge snow
  // turn it off themselves.
  settings.accumulationEnabled = false;
  SnowSimulation s = makeScene(settings);
  EXPECT_FALSE(s.hasOverlayShapes());
  EXPECT_TRUE(overlay(s).empty());
}

TEST(OverlayWriter, FrostComesFirstThenAuroraThenFreeze) {
  SnowSettings settings = quietSettings();
  settings.frostVignetteEnabled = true;
  settings.accumulationEnabled = false;
  SnowSimulation s = makeScene(settings);
  Access::auroraRibbonRemaining(s) = 3;
  Access::freezeCharge(s) = 0.5f;
  EXPECT_TRUE(s.hasOverlayShapes());
  const auto out = overlay(s);
  // Four frost quads, one aurora quad and three freeze quads. The offsets 24, 30 and 42 used below
  // follow from these sizes, so they change if a shape gains or loses a quad.
  ASSERT_EQ(out.size(), 24u + 6u + 18u);
  EXPECT_EQ(out[0].params.x, 3.0f);
  EXPECT_EQ(out[24].params.x, 8.0f);
  EXPECT_EQ(out[30].params.x, 1.0f);
  EXPECT_EQ(out[42].params, (Float4{4, 0, 0.7f, 0.08f}));
}

TEST(OverlayWriter, ShapesThatDoNotFitAreDroppedWhole) {
  SnowSettings settings = quietSettings();
  settings.frostVignetteEnabled = true;
  settings.accumulationEnabled = false;
  SnowSimulation s = makeScene(settings);
  // 20 places hold three whole quads. The fourth would need 24, so it is left out entirely instead
  // of leaving a broken triangle.
  EXPECT_EQ(overlay(s, 20).size(), 18u);
  EXPECT_EQ(overlay(s, 5).size(), 0u);
}

struct AuroraCase {
  const char* name;
  float remaining;
  float alpha;
};

// Full strength is 0.72. Counting 5.6 s as the whole run, 0.275 s after its start the ribbon is at
// half, and so it is 0.55 s before its end. An alpha of 0 in this table means that nothing is
// drawn.
constexpr AuroraCase kAuroraCases[] = {
    {"fading in", 5.6f - 0.275f, 0.36f},
    {"full", 3, 0.72f},
    {"fading out", 0.55f, 0.36f},
    {"just about gone", 0.01f, 0},
};

TEST(OverlayWriter, AuroraFadesInAndOut) {
  for (const auto& c : kAuroraCases) {
    SCOPED_TRACE(c.name);
    SnowSimulation s = makeScene();
    Access::auroraRibbonRemaining(s) = c.remaining;
    // Larger than the six vertices expected, so a count of 6 is the shape's own size and not the
    // buffer's limit.
    std::vector<OverlayVertex> out(16);
    OverlayVertexWriter writer(out);
    appendAuroraRibbon(s.frameView(), writer);
    if (c.alpha == 0) {
      EXPECT_EQ(writer.count, 0);
      continue;
    }
    ASSERT_EQ(writer.count, 6);
    EXPECT_NEAR(out[0].color.w, c.alpha, 1e-4f);
    EXPECT_EQ(out[0].position, (Float2{0, 42}));
    EXPECT_EQ(out[4].position, (Float2{1440, 360}));  // min(0.46 × 900, 360)
    EXPECT_EQ(out[4].uv, (Float2{1, 1}));
    EXPECT_NEAR(out[0].params.y, c.alpha, 1e-4f);
  }
}

TEST(OverlayWriter, FreezeGlowNeedsSomeCharge) {
  SnowSimulation s = makeScene();
  // A trace of charge is not enough to count as an overlay, so a nearly drained freeze costs no
  // drawing.
  Access::freezeCharge(s) = 0.02f;
  EXPECT_FALSE(s.hasOverlayShapes());
  Access::freezeCharge(s) = 1;
  // Exactly three quads fit, so one missing or dropped for lack of room would show in the count.
  std::vector<OverlayVertex> out(18);
  OverlayVertexWriter writer(out);
  appendFreezeOverlay(s.frameView(), writer);
  ASSERT_EQ(writer.count, 18);
  // The core disc: 19 points around (720, 396).
  EXPECT_EQ(out[12].position, (Float2{701, 377}));
  EXPECT_EQ(out[12].color, (Float4{0.95f, 0.99f, 1.0f, 0.85f}));
  // The outer glow pulses between 90 % and 100 % of 100 points.
  const float half = 720 - out[0].position.x;
  // Half the glow's width is read from its left edge. The pulse depends on the time, so a range is
  // checked, with 0.01 added for float rounding.
  EXPECT_GE(half, 89.99f);
  EXPECT_LE(half, 100.01f);
}

TEST(SpriteCommands, EmptySceneClearsTheListAndKeepsItsStorage) {
  SnowSimulation s = makeScene();
  // Five leftover commands stand in for an earlier frame, so the test fails if the collector only
  // appends.
  std::vector<SpriteDrawCommand> commands(5);
  const std::size_t capacity = commands.capacity();
  EXPECT_FALSE(s.hasSprites());
  s.collectSpriteCommands(commands, SpriteKindSet::all());
  EXPECT_TRUE(commands.empty());
  // Keeping the capacity lets a caller reuse one list for every frame without allocating again.
  EXPECT_EQ(commands.capacity(), capacity);
}

TEST(FrostUniforms, SixteenStampsAtMostWithTheirStrength) {
  SnowSimulation s = makeScene();
  EXPECT_EQ(s.frostWipeUniforms(), FrostWipeUniforms::zero);
  auto& stamps = Access::frostWipes(s);
  for (int i = 0; i < 17; ++i) {
    // Each stamp is 67.5 % through its 6.5 s life, which gives a strength of 0.25. The x value
    // numbers the stamps so that slots can be matched to them.
    stamps.push_back({static_cast<float>(i), 2, 84, 0.675f * 6.5f, 6.5f});
  }
  stamps[0].age = 1.3f;  // 20 % of its life: full strength
  const FrostWipeUniforms u = s.frostWipeUniforms();
  EXPECT_EQ(u.wipes[0], (Float4{0, 2, 84, 1}));
  EXPECT_NEAR(u.wipes[1].w, 0.25f, 1e-5f);
  // Slot 15 is the last one and holds the sixteenth stamp. The seventeenth has no slot and must be
  // dropped without writing past the array.
  EXPECT_EQ(u.wipes[15].x, 15.0f);
}

TEST(RenderUniforms, CarryTheSizeAndAWrappedTime) {
  SnowSimulation s = makeScene();
  // A single 20 s step would be clamped to 0.05 s, so the time has to be built up frame by frame.
  for (int i = 0; i < 400; ++i)
    s.step({.dt = 0.05f});  // 20 s
  const RenderUniforms u = s.renderUniforms();
  EXPECT_EQ(u.viewportSize, (Float2{1440, 900}));
  // The shader time wraps at 5π, about 15.708, so 20 s comes out near 4.292.
  EXPECT_NEAR(u.time, std::fmod(20.0, 5 * 3.14159265358979), 1e-3);
  EXPECT_EQ(u.padding, 0.0f);
}

TEST(FramePath, StepAndWritersAllocateNothingOnceWarm) {
  // Starts from the default settings rather than the quiet ones, so the count covers more of the
  // scene's features at work.
  SnowSettings settings;
  settings.cursorTrailEnabled = true;
  settings.frostVignetteEnabled = true;
  SnowSimulation s = makeScene(settings);
  placeLedges(s, {exposedLedge(1, 100, 900, 500), exposedLedge(2, 300, 1300, 700)});
  std::vector<ParticleInstance> p(SnowSimulation::maxParticleInstances);
  std::vector<DriftVertex> d(SnowSimulation::kMaxDriftVertices);
  std::vector<OverlayVertex> o(SnowSimulation::kMaxOverlayVertices);
  std::vector<SpriteDrawCommand> sprites;
  // The buffers and the list are made outside the frame and reused, so later allocations would
  // come from the scene or from a list that outgrew its 64 places.
  sprites.reserve(64);
  auto frame = [&](int i) {
    // The pointer hops 37 points a frame and wraps within 50 to 1349, which covers both ledges, at
    // a height 20 points above the first.
    const double x = 50 + (i * 37) % 1300;
    s.step({.x = x, .y = 480, .cursorAbsent = false, .dt = 1.0f / 60.0f, .vx = 900, .vy = -200});
    (void)s.writeParticleInstances(p);
    (void)s.writeDriftVertices(d);
    (void)s.writeOverlayShapes(o, SpriteKindSet::all());
    s.collectSpriteCommands(sprites, SpriteKindSet::all());
    (void)s.frostWipeUniforms();
  };
  // The first 300 frames let the scene's containers grow to their working size. Without them, that
  // one-time growth would be counted as a per-frame allocation.
  for (int i = 0; i < 300; ++i)
    frame(i);
  const std::int64_t before = testing::allocationCount();
  for (int i = 300; i < 600; ++i)
    frame(i);
  // Exact equality: a single allocation anywhere in the 300 measured frames fails the test.
  EXPECT_EQ(testing::allocationCount(), before);
}

}  // namespace
}  // namespace mistvale

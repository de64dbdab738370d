/*
 * Tests what hand gestures do to the scene, from the event passed to handleGesture() through to
 * wind, particles, sounds, timers and overlay vertices. Two methods recur. For effects spread over
 * several systems, two scenes are built from the same seed and staged alike; one receives the
 * gesture, the other has its systems called directly, and the results must be equal. For
 * particles, a copy of the generator is taken before the spawn and replayed, so the expectations
 * must stand in the order of the draws. Timed effects are either run forward with step() or have
 * their remaining time set directly. The last test runs a long script twice and requires the
 * second run to allocate no memory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

#include "allocation_counter/allocation_counter.h"
#include "core/scene/snow_simulation.h"
#include "gather_bursts.h"
#include "snow_simulation_test_access.h"

namespace mistvale {
namespace {

using Access = SnowSimulationTestAccess;

constexpr double kWidth = 1440;
constexpr double kHeight = 900;
// The same size as floats, so that expected particle positions are computed in single precision
// like the values they are compared with.
constexpr float kW = 1440;
constexpr float kH = 900;
constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;

// The fixed seed makes two scenes with equal settings identical at the start. The tests that
// compare a gestured scene with a directly driven one depend on this.
SnowSimulation makeScene(const SnowSettings& settings = quietSettings()) {
  return SnowSimulation(settings, scene_seeds::forDisplay(5), std::nullopt, kWidth, kHeight);
}

// Every system a gust or a blizzard reaches has something to show for it: snow on a window
// ledge, full-grown icicles under a window, a snowy tree, a snowman and two gifts.
SnowSettings stagedSettings() {
  SnowSettings settings = quietSettings();
  settings.christmasTreeEnabled = true;
  settings.iciclesEnabled = true;
  return settings;
}

// Must be called on both scenes of a comparison, in the same way, before either is disturbed. The
// order inside matters too: the ledges have to exist before snow can be laid on them or icicles
// grown under them.
void stage(SnowSimulation& s) {
  const WindowBottomLedge edge{2, 600, 1000, 300, {{600, 1000}}};
  s.commands().updateLedges(std::vector<LedgeGeometry>{exposedLedge(1, 100, 500, 400)},
                            std::span(&edge, 1), {});
  setHeights(s, std::vector<float>(100, 8.0f));
  std::vector<BurstEmitSpec> bursts;
  // Growth is advanced straight through the icicle system instead of through the scene's step(),
  // so nothing else in the scene moves on meanwhile.
  gather(Access::icicles(s).step(IcicleGrowth::enabled, {}, 10, kH), bursts);
  gather(Access::icicles(s).step(IcicleGrowth::enabled, {}, 20, kH), bursts);
  // A fatal assertion needs a void function and leaves only that function: if no icicle hangs,
  // staging stops here but the calling test carries on.
  ASSERT_GT(s.icicles().hangingIcicleCount(), 0);
  Access::christmasTree(s).setBranchSnowDepth(0.8f);
  s.commands().spawnSnowman(300.0f);
  // Gifts are dropped so that a gust has something to pop. The comparison of the two scenes does
  // not look at them.
  Access::dropGift(s, 900, 500);
  Access::dropGift(s, 1100, 500);
}

// What the gust or blizzard did to each system of `a` equals what `b`'s systems did when
// called directly.
void expectSameSystems(const SnowSimulation& a, const SnowSimulation& b) {
  EXPECT_EQ(a.heightmaps().ledges()[0].heights, b.heightmaps().ledges()[0].heights);
  ASSERT_FALSE(b.icicles().fallingIcicles().empty());
  EXPECT_TRUE(std::ranges::equal(a.icicles().fallingIcicles(), b.icicles().fallingIcicles()));
  EXPECT_EQ(a.christmasTree().rustleVelocity(), b.christmasTree().rustleVelocity());
  EXPECT_NE(b.christmasTree().rustleVelocity(), 0.0f);
  EXPECT_TRUE(std::ranges::equal(a.playMode().snowmen(), b.playMode().snowmen()));
  EXPECT_NE(b.playMode().snowmen()[0].wobbleVelocity, 0.0f);
}

// --- Wind gusts. ---

TEST(SceneGestures, GustWindIsClampedTo1280EitherWay) {
  struct Case {
    const char* name;
    float before;
    float direction;
    float strength;
    // Each gust adds 760 × direction × strength to the impulse already there, and the sum is then
    // held within ±1280. From 1280 a gust of 2 to the left gives 1280 - 1520 = -240; from -1000 a
    // gust of 1 gives -1760, held at -1280.
    float after;
  };
  const Case cases[] = {
      {"strong gust to the right", 0, 1, 2, 1280},
      {"strong gust back the other way", 1280, -1, 2, -240},
      {"weakest gust to the left", 0, -1, 0.75f, -570},
      {"gusts add up to the left limit", -1000, -1, 1, -1280},
      {"moderate gust to the right", 0, 1, 1, 760},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SnowSimulation s = makeScene();
    // Set directly, because an earlier gust could not leave an exact starting value such as -1000
    // without arithmetic of its own.
    Access::gestureWindImpulseX(s) = c.before;
    s.gestures().handleGesture(WindGustGesture{c.direction, c.strength});
    EXPECT_FLOAT_EQ(s.timedEffects().gestureWindImpulseX(), c.after);
  }
}

TEST(SceneGestures, GustShakesPilesIciclesTreeAndSnowmenWithItsOwnStrengths) {
  struct Case {
    const char* name;
    float direction;
    float strength;
    // The strength of the gust, but at least 1.1: 0.3 and 0.75 both shake with 1.1, while 2.2
    // passes unchanged.
    float shakeStrength;
    // 110 × strength with the sign of the direction and a size of at least 55. A strength of 0.3
    // would give 33 and is raised to 55; 0.75 gives 82.5 and needs no raising.
    float icicleImpulse;
  };
  const Case cases[] = {
      {"weak gust still shakes with 1.1 and knocks with 55", 1, 0.3f, 1.1f, 55},
      {"strong gust to the left", -1, 2.2f, 2.2f, -(2.2f * 110)},
      {"gust of 0.75", 1, 0.75f, 1.1f, 82.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SnowSimulation gusted = makeScene(stagedSettings());
    SnowSimulation direct = makeScene(stagedSettings());
    stage(gusted);
    stage(direct);
    gusted.gestures().handleGesture(WindGustGesture{c.direction, c.strength});

    std::vector<ShedParticleSpec> shed;
    std::vector<BurstEmitSpec> bursts;
    // The shed snow and the bursts are collected only because the calls hand them out. They are
    // not compared; what counts is the state each system is left in.
    Access::heightmaps(direct).shake(150, c.direction, c.shakeStrength, shed);
    EXPECT_GT(Access::icicles(direct).knockAll(c.icicleImpulse), 0);
    gather(Access::christmasTree(direct).shake(c.direction, c.shakeStrength), bursts);
    // The snowmen receive the raw strength of the gust, without the lower limit that applies to
    // the piles and the tree.
    gather(Access::playMode(direct).applyGust(c.direction, c.strength), bursts);
    expectSameSystems(gusted, direct);
    EXPECT_FALSE(gusted.santaSleigh().hasGifts());
  }
}

TEST(SceneGestures, GustRingsTheBellsOnlyWhenItPopsGifts) {
  SnowSimulation s = makeScene();
  std::vector<WinterSoundEffect> cues;
  listenToCues(s, cues);
  int popped = 0;
  // Counted apart from the sounds, since the two are reported through different callbacks and each
  // must fire once for a gust, however many gifts it pops.
  s.setOnGiftPopped([&popped](const GiftPoppedEvent&) { ++popped; });
  s.gestures().handleGesture(WindGustGesture{1, 1});
  EXPECT_TRUE(cues.empty());
  // A gust without gifts still blows its 44 flakes, but silently.
  EXPECT_EQ(s.particles().aliveBurstCount(), 44);

  Access::dropGift(s, 400, 300);
  Access::dropGift(s, 800, 300);
  s.gestures().handleGesture(WindGustGesture{-1, 1});
  EXPECT_EQ(cues, std::vector{WinterSoundEffect::sleighBells});
  EXPECT_FALSE(s.santaSleigh().hasGifts());
  // One blessing card for the whole gust.
  EXPECT_EQ(popped, 1);
  // No frame has run between the gusts, so the first 44 flakes are still alive. The second gust
  // makes 88, and anything above that comes from the popped gifts.
  EXPECT_GT(s.particles().aliveBurstCount(), 88);
}

TEST(SceneGestures, GustFlakesComeFromTheWindwardSideInDrawOrder) {
  struct Case {
    const char* name;
    float direction;
    float strength;
    // The left end of the strip in which flakes start, which is 0.45 × 1440 + 10 = 658 points
    // wide. A gust to the right starts them between -10 and 648, one to the left between 792 and
    // 1450, so in both cases they blow across the screen.
    float left;
    // The smallest horizontal speed; a draw raises it to at most double. 760 is 380 × 2, but -304
    // is -380 × 0.8, so a strength of 0.5 pushes harder than the 190 that plain proportion would
    // give.
    float push;
  };
  const Case cases[] = {
      {"to the right from the left part", 1, 2, -10, 760},
      {"to the left from the right part", -1, 0.5f, 0.55f * kW, -304},
  };
  const ThemePalette colors = palette(SnowTheme::auroraNight);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SnowSettings settings = quietSettings();
    // A theme is set explicitly because the flakes take their colours from its palette.
    settings.theme = SnowTheme::auroraNight;
    SnowSimulation s = makeScene(settings);
    // Has to be created before the spawn, while the scene's generator still stands at the first
    // flake's first number.
    Draws u(s);
    s.effects().spawnWindGustFlakes(c.direction, c.strength);
    ASSERT_EQ(s.particles().aliveBurstCount(), 44);
    for (std::size_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      const bool sparkle = i == 0;
      const BurstParticle& p = s.particles().bursts()[i];
      EXPECT_FLOAT_EQ(p.x, c.left + (0.45f * kW + 10) * u());
      EXPECT_FLOAT_EQ(p.y, 40 + (kH - 80) * u());
      EXPECT_FLOAT_EQ(p.vx, c.push * (1 + u()));
      EXPECT_FLOAT_EQ(p.vy, -75 + 120 * u());
      // Only the chosen branch is evaluated, so a sparkle and a flake both use exactly one draw
      // here and the following fields stay in step.
      EXPECT_FLOAT_EQ(p.radius, sparkle ? 4.8f + 3.4f * u() : 2.8f + 2.8f * u());
      EXPECT_FLOAT_EQ(p.lifetime, 0.75f + 0.65f * u());
      EXPECT_FLOAT_EQ(p.phase, 6.28f * u());
      EXPECT_FLOAT_EQ(p.spin, -5 + 10 * u());
      EXPECT_EQ(p.kind, sparkle ? particle_kind::kSparkle : particle_kind::kFlake);
      EXPECT_EQ(p.color, sparkle ? colors.accentFlake : colors.primaryFlake);
      EXPECT_EQ(p.age, 0.0f);
    }
    // Every fourth is a sparkle.
    for (std::size_t i = 0; i < 44; ++i)
      EXPECT_EQ(s.particles().bursts()[i].kind == particle_kind::kSparkle, i % 4 == 0) << i;
  }
}

// --- Freezing and the blizzard. ---

TEST(SceneGestures, FreezeSetsTheChargeAtOnceAndScattersCrystals) {
  struct Case {
    const char* name;
    float chargeBefore;
    bool frozen;
    // Freezing raises the charge to at least 0.15 and leaves a higher one alone, so 0 becomes 0.15
    // and 0.6 stays. Thawing sets it to 0.
    float chargeAfter;
    int crystals;
  };
  const Case cases[] = {
      {"freezing shows a first tint", 0, true, 0.15f, 36},
      {"freezing keeps a stronger tint", 0.6f, true, 0.6f, 36},
      {"thawing clears the tint at once", 0.6f, false, 0, 0},
      {"thawing an unfrozen scene", 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SnowSimulation s = makeScene();
    std::vector<WinterSoundEffect> cues;
    listenToCues(s, cues);
    // Each case starts in the opposite state, so the flag checked below can only be right if the
    // gesture changed it.
    Access::isTimeFrozen(s) = !c.frozen;
    Access::freezeCharge(s) = c.chargeBefore;
    s.gestures().handleGesture(FreezeChangedGesture{c.frozen});
    EXPECT_EQ(s.timedEffects().isTimeFrozen(), c.frozen);
    EXPECT_EQ(s.timedEffects().freezeCharge(), c.chargeAfter);
    EXPECT_EQ(s.particles().aliveBurstCount(), c.crystals);
    EXPECT_TRUE(cues.empty());
  }
}

TEST(SceneGestures, FreezeCrystalsFormARingInDrawOrder) {
  SnowSimulation s = makeScene();
  Draws u(s);
  s.effects().spawnFreezeCrystals();
  ASSERT_EQ(s.particles().aliveBurstCount(), 36);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // The 36 crystals stand 10 degrees apart on a circle of radius 24. The angle is computed, not
    // drawn, and so is the phase that repeats it, which leaves four draws per crystal.
    const float theta = kTwoPi * static_cast<float>(i) / 36;
    // The speed, 120 to 260, is drawn before the radius and used for both velocity components, so
    // it needs a variable of its own: calling u() in each component would shift the fields that
    // follow.
    const float v = 120 + 140 * u();
    const BurstParticle& p = s.particles().bursts()[i];
    EXPECT_FLOAT_EQ(p.x, 0.5f * kW + 24 * std::cos(theta));
    EXPECT_FLOAT_EQ(p.y, 0.45f * kH + 24 * std::sin(theta));
    EXPECT_FLOAT_EQ(p.vx, v * std::cos(theta));
    // Screen y grows downwards, so subtracting 60 lifts the whole ring as it spreads.
    EXPECT_FLOAT_EQ(p.vy, v * std::sin(theta) - 60);
    EXPECT_FLOAT_EQ(p.radius, 4.2f + 3.4f * u());
    EXPECT_FLOAT_EQ(p.lifetime, 0.55f + 0.4f * u());
    EXPECT_FLOAT_EQ(p.phase, theta);
    EXPECT_FLOAT_EQ(p.spin, -3 + 6 * u());
    EXPECT_EQ(p.kind, i == 0 ? particle_kind::kIceShard : particle_kind::kSparkle);
    EXPECT_EQ(p.color, (Float4{0.8f, 0.94f, 1.0f, 0.92f}));
  }
}

TEST(SceneGestures, BlizzardThawsBurstsAndShakesEverything) {
  SnowSimulation blown = makeScene(stagedSettings());
  SnowSimulation direct = makeScene(stagedSettings());
  stage(blown);
  stage(direct);
  std::vector<WinterSoundEffect> cues;
  listenToCues(blown, cues);
  // The scene is frozen first so that the blizzard has something to thaw. The freeze also scatters
  // crystals, which does not disturb the comparison, as that leaves particles out.
  blown.gestures().handleGesture(FreezeChangedGesture{true});
  blown.gestures().handleGesture(BlizzardBurstGesture{0.5f});
  EXPECT_FALSE(blown.timedEffects().isTimeFrozen());
  EXPECT_EQ(blown.timedEffects().freezeCharge(), 0.0f);
  // Freezing is silent, so the shatter of the falling icicles is the only sound expected from the
  // two gestures.
  EXPECT_EQ(cues, std::vector{WinterSoundEffect::icicleShatter});

  std::vector<ShedParticleSpec> shed;
  std::vector<BurstEmitSpec> bursts;
  // The piles shake harder with the charge: 1.4 + 0.6 × 0.5 = 1.7 here. The blizzard has no side
  // of its own, and its shakes and knocks go to the right.
  Access::heightmaps(direct).shake(160, 1, 1.4f + 0.6f * 0.5f, shed);
  EXPECT_GT(Access::icicles(direct).knockAll(165), 0);
  gather(Access::christmasTree(direct).shake(1, 1.6f), bursts);
  gather(Access::playMode(direct).applyGust(1, 1.4f), bursts);
  expectSameSystems(blown, direct);
}

TEST(SceneGestures, BlizzardParticlesInDrawOrder) {
  struct Expected {
    float kind;
    Float4 color;
    bool large;
  };
  // Six entries are enough to show the pattern up to its first repeat: sparkles at 0 and 5, an ice
  // shard at 1 and flakes between. Sparkles and the shard use the larger size range.
  const Expected expected[] = {
      {particle_kind::kSparkle, {1.0f, 0.88f, 0.46f, 0.96f}, true},
      {particle_kind::kIceShard, {0.78f, 0.94f, 1.0f, 0.94f}, true},
      {particle_kind::kFlake, {0.96f, 0.99f, 1.0f, 0.92f}, false},
      {particle_kind::kFlake, {0.96f, 0.99f, 1.0f, 0.92f}, false},
      {particle_kind::kFlake, {0.96f, 0.99f, 1.0f, 0.92f}, false},
      {particle_kind::kSparkle, {1.0f, 0.88f, 0.46f, 0.96f}, true},
  };
  constexpr float kCharge = 0.8f;
  SnowSimulation s = makeScene();
  Draws u(s);
  s.effects().spawnBlizzardBurst(kCharge);
  ASSERT_EQ(s.particles().aliveBurstCount(), 96);
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    // The angle gets up to 0.08 radians of jitter either way, more than the spacing of 2π / 96,
    // about 0.065, so neighbouring particles can swap places and the ring looks uneven.
    const float theta = kTwoPi * static_cast<float>(i) / 96 + 0.16f * u() - 0.08f;
    // The charge scales the drawn speed: at 0.8 the factor is 0.85 + 0.52 = 1.37, which turns 220
    // to 680 into about 301 to 932.
    const float v = (220 + 460 * u()) * (0.85f + 0.65f * kCharge);
    const BurstParticle& p = s.particles().bursts()[i];
    EXPECT_FLOAT_EQ(p.x, 0.5f * kW + 14 * std::cos(theta));
    EXPECT_FLOAT_EQ(p.y, 0.44f * kH + 14 * std::sin(theta));
    EXPECT_FLOAT_EQ(p.vx, v * std::cos(theta));
    EXPECT_FLOAT_EQ(p.vy, v * std::sin(theta) - 40);
    EXPECT_FLOAT_EQ(p.radius, expected[i].large ? 5 + 4.5f * u() : 3.2f + 3.6f * u());
    EXPECT_FLOAT_EQ(p.lifetime, 0.95f + u());
    EXPECT_FLOAT_EQ(p.phase, theta);
    EXPECT_FLOAT_EQ(p.spin, -6 + 12 * u());
    EXPECT_EQ(p.kind, expected[i].kind);
    EXPECT_EQ(p.color, expected[i].color);
  }
}

// --- Aiming and tossing. ---

TEST(SceneGestures, AimMapsTheCameraPointAndEachAimOverwrites) {
  SnowSimulation s = makeScene();
  s.gestures().handleGesture(SnowballAimGesture{{0.25f, 0.75f}, 0.4f});
  // Camera points run from 0 to 1 with y upwards, while screen y runs downwards. Hence x = 0.25 ×
  // 1440 = 360 and y = (1 - 0.75) × 900 = 225.
  EXPECT_EQ(s.particles().aimingSnowball(), (AimingSnowball{true, 360, 225, 0.4f}));
  // The frame draws it right after the flakes, there being no bursts.
  std::vector<ParticleInstance> instances(SnowSimulation::maxParticleInstances);
  const std::size_t written = s.writeParticleInstances(instances);
  // Exactly one instance more than there are ambient flakes, which makes the last one written the
  // snowball.
  ASSERT_EQ(written, static_cast<std::size_t>(s.snowfall().activeAmbientCount()) + 1);
  EXPECT_EQ(instances[written - 1].position, (Float2{360, 225}));
  EXPECT_EQ(instances[written - 1].meta.x, particle_kind::kSnowball);
  s.gestures().handleGesture(SnowballAimGesture{{1, 0}, 1});
  EXPECT_EQ(s.particles().aimingSnowball(), (AimingSnowball{true, kW, kH, 1}));
  EXPECT_EQ(s.gestures().screenPoint({0, 1}), (Float2{0, 0}));

  // A cancelled aim keeps its charge for the next toss.
  s.gestures().handleGesture(SnowballCancelledGesture{});
  EXPECT_FALSE(s.particles().aimingSnowball().active);
  EXPECT_EQ(s.particles().aimingSnowball().charge, 1.0f);
  EXPECT_EQ(s.particles().aliveBurstCount(), 0);
}

TEST(SceneGestures, TossRadiusFollowsTheChargeOfTheLastAim) {
  struct Case {
    const char* name;
    std::optional<float> aimCharge;
    bool cancelAim;
    bool cancelInteractions;
    // 13.5 + 7.5 × charge: 0.4 gives 16.5 and 1 gives 21. Without an aim the charge counts as 0.
    float radius;
  };
  const Case cases[] = {
      {"no aim since start", std::nullopt, false, false, 13.5f},
      {"full charge", 1, false, false, 21},
      {"charge 0.4", 0.4f, false, false, 16.5f},
      {"a cancelled aim keeps its charge", 1, true, false, 21},
      {"cancelling interactions drops the charge", 1, false, true, 13.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SnowSimulation s = makeScene();
    if (c.aimCharge) s.gestures().handleGesture(SnowballAimGesture{{0.5f, 0.5f}, *c.aimCharge});
    // The two kinds of cancelling differ on purpose in this table: the gesture only hides the aim,
    // while cancelInteractions() also resets its charge.
    if (c.cancelAim) s.gestures().handleGesture(SnowballCancelledGesture{});
    if (c.cancelInteractions) s.commands().cancelInteractions();
    s.gestures().handleGesture(SnowballTossGesture{{0.5f, 0.5f}, {0, 1}});
    EXPECT_FALSE(s.particles().aimingSnowball().active);
    ASSERT_EQ(s.particles().aliveSnowballCount(), 1);
    EXPECT_FLOAT_EQ(s.particles().snowballs()[0].radius, c.radius);
  }
}

TEST(SceneGestures, TossVelocityIsMappedLiftedAndClamped) {
  struct Case {
    const char* name;
    Float2 velocity;
    float vx;
    // The camera velocity is scaled by the screen size and 0.9, y is turned round, and 180 is
    // taken off as lift. For (0.5, 0.25) that gives 0.5 × 1440 × 0.9 = 648 and -(0.25 × 900 × 0.9)
    // - 180 = -382.5. The limits apply after the lift: a downward 2 gives 1620 - 180 = 1440, held
    // at 600.
    float vy;
  };
  const Case cases[] = {
      {"no velocity flies straight up at 180", {0, 0}, 0, -180},
      {"up and to the right", {0.5f, 0.25f}, 648, -382.5f},
      {"fast right is held at 1150", {2, 0}, 1150, -180},
      {"fast left is held at -1150", {-2, 0}, -1150, -180},
      {"fast down is held at 600", {0, -2}, 0, 600},
      {"fast up is held at 1050", {0, 2}, 0, -1050},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SnowSimulation s = makeScene();
    std::vector<WinterSoundEffect> cues;
    listenToCues(s, cues);
    s.gestures().handleGesture(SnowballTossGesture{{0.25f, 0.75f}, c.velocity});
    ASSERT_EQ(s.particles().aliveSnowballCount(), 1);
    const Snowball& ball = s.particles().snowballs()[0];
    EXPECT_EQ(ball.x, 360.0f);
    EXPECT_EQ(ball.y, 225.0f);
    EXPECT_FLOAT_EQ(ball.vx, c.vx);
    EXPECT_FLOAT_EQ(ball.vy, c.vy);
    // The toss itself puffs 16 particles and thumps at once; no frame has run, so nothing here
    // comes from the ball landing.
    EXPECT_EQ(s.particles().aliveBurstCount(), 16);
    EXPECT_EQ(cues, std::vector{WinterSoundEffect::snowballThump});
  }
}

// --- Frost, fireworks, hearts and the easter egg. ---

TEST(SceneGestures, FrostWipeGestureWipesOnlyWithFrostOn) {
  SnowSettings frosty = quietSettings();
  frosty.frostVignetteEnabled = true;
  SnowSimulation on = makeScene(frosty);
  // Maps to x = 0.05 × 1440 = 72 and y = (1 - 0.95) × 900 = 45, well inside the top-left corner.
  // Elsewhere on the screen the gesture would leave no stamp.
  on.gestures().handleGesture(FrostWipeGesture{{0.05f, 0.95f}});
  ASSERT_EQ(on.frost().frostWipes().size(), 1u);
  EXPECT_FLOAT_EQ(on.frost().frostWipes()[0].x, 72);
  EXPECT_FLOAT_EQ(on.frost().frostWipes()[0].y, 45);
  EXPECT_EQ(on.frost().frostWipes()[0].radius, 96.0f);

  SnowSimulation off = makeScene();
  off.gestures().handleGesture(FrostWipeGesture{{0.05f, 0.95f}});
  EXPECT_EQ(off.frost().frostWipes().size(), 0u);
  EXPECT_EQ(off.particles().aliveBurstCount(), 0);
}

TEST(SceneGestures, PeaceSignLightsTheAuroraAndQueuesTwoFireworks) {
  SnowSimulation s = makeScene();
  std::vector<WinterSoundEffect> cues;
  listenToCues(s, cues);
  s.gestures().handleGesture(PeaceFireworksAuroraGesture{});
  EXPECT_EQ(s.timedEffects().auroraRibbonRemaining(), 5.6f);
  // One firework of 64 particles goes off with the gesture; the two timers hold the ones still to
  // come, so three are seen in all.
  EXPECT_EQ(s.particles().aliveBurstCount(), 64);
  EXPECT_TRUE(
      std::ranges::equal(s.timedEffects().pendingFireworkTimers(), std::vector{0.32f, 0.72f}));
  EXPECT_EQ(cues, std::vector{WinterSoundEffect::sleighBells});
  // The first burst is centred high on the screen.
  float meanX = 0;
  for (std::size_t i = 0; i < 64; ++i)
    meanX += s.particles().bursts()[i].x / 64;
  // The particles scatter at random around the centre, so their mean is only close to it; 6 points
  // leave room for that.
  EXPECT_NEAR(meanX, 0.5f * kW, 6);

  // After the first queued burst, a repeated gesture restarts both timers and the ribbon.
  for (int i = 0; i < 7; ++i)
    s.step({.dt = 0.05f});
  // Seven steps of 0.05 s make 0.35 s, past the timer of 0.32 s but short of 0.72 s. One timer is
  // left, which shows below that a repeat replaces the list instead of adding to it.
  EXPECT_EQ(s.timedEffects().pendingFireworkTimers().size(), 1u);
  s.gestures().handleGesture(PeaceFireworksAuroraGesture{});
  EXPECT_TRUE(
      std::ranges::equal(s.timedEffects().pendingFireworkTimers(), std::vector{0.32f, 0.72f}));
  EXPECT_EQ(s.timedEffects().auroraRibbonRemaining(), 5.6f);
}

TEST(SceneGestures, HeartsRainAndShakeTheTree) {
  struct Case {
    const char* name;
    bool tree;
  };
  for (const Case& c : {Case{"with the tree", true}, Case{"without the tree", false}}) {
    SCOPED_TRACE(c.name);
    SnowSettings settings = quietSettings();
    settings.christmasTreeEnabled = c.tree;
    SnowSimulation s = makeScene(settings);
    std::vector<WinterSoundEffect> cues;
    listenToCues(s, cues);
    Access::christmasTree(s).setBranchSnowDepth(0);
    s.gestures().handleGesture(HeartSnowRainGesture{});
    EXPECT_EQ(s.timedEffects().heartRainRemaining(), 4.6f);
    // Hearts are counted by kind because the shaken tree adds flakes of its own to the same
    // particles.
    const auto isHeart = [](const BurstParticle& p) {
      return p.alive && p.kind == particle_kind::kHeart;
    };
    EXPECT_EQ(std::ranges::count_if(s.particles().bursts(), isHeart), 34);
    // Even a bare tree throws off a few flakes when shaken.
    EXPECT_EQ(s.particles().aliveBurstCount() > 34, c.tree);
    EXPECT_EQ(s.christmasTree().rustleVelocity() != 0, c.tree);
    EXPECT_EQ(cues, std::vector{WinterSoundEffect::sleighBells});
    // The rain carries on: four more hearts once 75 ms have passed, not before.
    s.step({.dt = 0.05f});
    // After 0.05 s the next hearts are not due yet; the further 0.03 s makes 0.08 s and passes the
    // 75 ms. Hearts live for at least 2.1 s, so none of the first 34 has gone and the counts
    // simply add up.
    EXPECT_EQ(std::ranges::count_if(s.particles().bursts(), isHeart), 34);
    s.step({.dt = 0.03f});
    EXPECT_EQ(std::ranges::count_if(s.particles().bursts(), isHeart), 38);
  }
}

TEST(SceneGestures, EasterEggSummonsSantaOnlyWhenHeIsNotFlying) {
  SnowSimulation s = makeScene();
  std::vector<WinterSoundEffect> cues;
  listenToCues(s, cues);
  s.gestures().handleGesture(EasterEggBurstGesture{});
  ASSERT_TRUE(s.santaSleigh().hasActiveFlight());
  // One ring belongs to the gesture and the other to summoning Santa. The repeat below rings only
  // once, because no new flight begins.
  EXPECT_EQ(cues, (std::vector{WinterSoundEffect::sleighBells, WinterSoundEffect::sleighBells}));
  EXPECT_EQ(s.timedEffects().easterEggRemaining(), 3.2f);
  EXPECT_EQ(s.particles().aliveBurstCount(), 64);

  // During the flight it starts no other flight but rings once more.
  s.step({.dt = 0.05f});
  // Kept as a copy, taken after a step has moved the flight on. A flight started afresh by the
  // second gesture would then differ from it.
  const ActiveSantaFlight flight = *s.santaSleigh().activeFlight();
  cues.clear();
  s.gestures().handleGesture(EasterEggBurstGesture{});
  EXPECT_EQ(*s.santaSleigh().activeFlight(), flight);
  EXPECT_EQ(cues, std::vector{WinterSoundEffect::sleighBells});
  EXPECT_EQ(s.timedEffects().easterEggRemaining(), 3.2f);
}

TEST(SceneGestures, EasterEggShakesTheTreeWhenItIsOn) {
  SnowSettings tree = quietSettings();
  tree.christmasTreeEnabled = true;
  SnowSimulation s = makeScene(tree);
  SnowSimulation direct = makeScene(tree);
  s.gestures().handleGesture(EasterEggBurstGesture{});
  std::vector<BurstEmitSpec> bursts;
  // The tree is shaken to the right with 1.4. Only its velocity is compared, so the particles of
  // the burst do not matter here.
  gather(Access::christmasTree(direct).shake(1, 1.4f), bursts);
  EXPECT_EQ(s.christmasTree().rustleVelocity(), direct.christmasTree().rustleVelocity());
}

// --- The overlay shapes. ---

struct AuroraCase {
  const char* name;
  // Seconds since the ribbon was lit; the test turns this into the remaining time as 5.6 -
  // sinceGesture.
  float sinceGesture;
  // 0 when nothing is drawn.
  float alpha;
};

// The alpha rises over 0.55 s, holds at 0.72 and falls over the last 1.1 s: at 5.05 s there are
// 0.55 s left, half of the fade, hence 0.36. At 5.595 s it would be about 0.003, and the ribbon is
// dropped rather than drawn almost invisibly.
constexpr AuroraCase kAuroraCases[] = {
    {"at the gesture", 0, 0},
    {"fading in", 0.1f, 0.72f * 0.1f / 0.55f},
    {"half-way in", 0.275f, 0.36f},
    {"fully in", 0.55f, 0.72f},
    {"in the middle", 2, 0.72f},
    {"about to fade", 4.5f, 0.72f},
    {"half-way out", 5.05f, 0.36f},
    {"too faint to draw", 5.595f, 0},
    {"gone", 5.6f, 0},
};

TEST(SceneGestures, AuroraAlphaRisesHoldsAndFades) {
  std::vector<OverlayVertex> buffer(64);
  for (const AuroraCase& c : kAuroraCases) {
    SCOPED_TRACE(c.name);
    SnowSimulation s = makeScene();
    Access::auroraRibbonRemaining(s) = 5.6f - c.sinceGesture;
    OverlayVertexWriter writer(buffer);
    appendAuroraRibbon(s.frameView(), writer);
    if (c.alpha == 0) {
      EXPECT_EQ(writer.count, 0);
      continue;
    }
    ASSERT_EQ(writer.count, 6);
    for (const OverlayVertex& v : writer.written()) {
      EXPECT_NEAR(v.color.w, c.alpha, 1e-5f);
      // The alpha is passed twice, in the colour and in the parameters, and the two must agree.
      EXPECT_NEAR(v.params.y, c.alpha, 1e-5f);
      EXPECT_EQ(v.params.x, 8.0f);
      EXPECT_EQ((Float3{v.color.x, v.color.y, v.color.z}), (Float3{0.24f, 0.96f, 0.76f}));
    }
  }
}

TEST(SceneGestures, AuroraSpansTheWidthBelowTheMenuBar) {
  struct Case {
    double height;
    float bottom;
  };
  // 0.46 of the height, at most 360 points.
  for (const Case& c : {Case{900, 360}, Case{500, 230}}) {
    SCOPED_TRACE(c.height);
    SnowSimulation s(quietSettings(), 5, std::nullopt, kWidth, c.height);
    // With 3 s left the ribbon is neither fading in nor out, so it is sure to be drawn.
    Access::auroraRibbonRemaining(s) = 3;
    std::vector<OverlayVertex> buffer(6);
    OverlayVertexWriter writer(buffer);
    appendAuroraRibbon(s.frameView(), writer);
    ASSERT_EQ(writer.count, 6);
    // (top-left, top-right, bottom-left) and (top-right, bottom-right, bottom-left).
    const Float2 tl{0, 42}, tr{kW, 42}, bl{0, c.bottom}, br{kW, c.bottom};
    const Float2 positions[] = {tl, tr, bl, tr, br, bl};
    const Float2 uvs[] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
    for (std::size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(buffer[i].position, positions[i]) << i;
      EXPECT_EQ(buffer[i].uv, uvs[i]) << i;
    }
    // With no room for six vertices nothing is written.
    OverlayVertexWriter full(buffer.data(), 5);
    appendAuroraRibbon(s.frameView(), full);
    EXPECT_EQ(full.count, 0);
  }
}

TEST(SceneGestures, TheAuroraIsDrawnByTheFrameUntilItEnds) {
  SnowSimulation s = makeScene();
  std::vector<OverlayVertex> buffer(SnowSimulation::kMaxOverlayVertices);
  EXPECT_FALSE(s.hasOverlayShapes());
  s.gestures().handleGesture(PeaceFireworksAuroraGesture{});
  EXPECT_TRUE(s.hasOverlayShapes());
  int frames = 0;
  float brightest = 0;
  // The bound of 200 frames ends the loop if the ribbon's time never runs out, so that a failure
  // shows in the frame count instead of hanging the test.
  while (s.timedEffects().auroraRibbonRemaining() > 0 && frames < 200) {
    s.step({.dt = 0.05f});
    ++frames;
    const std::size_t count = s.writeOverlayShapes(buffer, {});
    // The count is checked first, because on a frame that writes nothing buffer[0] still holds the
    // vertex of an earlier frame.
    if (count > 0) brightest = std::max(brightest, buffer[0].color.w);
  }
  // 5.6 seconds of 50-millisecond frames, give or take the rounding of their sum.
  EXPECT_NEAR(frames, 112, 1);
  EXPECT_NEAR(brightest, 0.72f, 1e-5f);
  EXPECT_FALSE(s.hasOverlayShapes());
}

TEST(SceneGestures, FreezeGlowIsThreeQuadsAboveTwoPercentCharge) {
  struct Case {
    float charge;
    std::size_t vertices;
  };
  std::vector<OverlayVertex> buffer(SnowSimulation::kMaxOverlayVertices);
  // The limit itself is excluded: 0.02 draws nothing and 0.03 draws all 18 vertices, three quads
  // of two triangles.
  for (const Case& c : {Case{0, 0}, Case{0.02f, 0}, Case{0.03f, 18}, Case{1, 18}}) {
    SCOPED_TRACE(c.charge);
    SnowSimulation s = makeScene();
    Access::freezeCharge(s) = c.charge;
    EXPECT_EQ(s.writeOverlayShapes(buffer, {}), c.vertices);
  }

  SnowSimulation s = makeScene();
  Access::freezeCharge(s) = 0.5f;
  ASSERT_EQ(s.writeOverlayShapes(buffer, {}), 18u);
  // At a charge of 0.5 the base is 38 + 31 = 69, and the sine moves the half-size between 0.8 and
  // 1 times that, from 55.2 to 69. It uses the scene's own clock, so it agrees with the drawing at
  // whatever time the clock shows.
  const float pulse = (38 + 62 * 0.5f) * (0.9f + 0.1f * std::sin(11 * s.clock().elapsedTime()));
  struct Quad {
    float half;
    Float4 color;
    Float4 params;
  };
  const Quad quads[] = {
      {pulse, {0.68f, 0.9f, 1.0f, 0.24f + 0.34f * 0.5f}, {1, 2.2f, 0, 0}},
      {0.48f * pulse, {1.0f, 0.92f, 0.66f, 0.3f + 0.48f * 0.5f}, {1, 2.0f, 0, 0}},
      {9 + 10 * 0.5f, {0.95f, 0.99f, 1.0f, 0.85f}, {4, 0, 0.7f, 0.08f}},
  };
  // Each quad takes six vertices and begins with its top-left one, so that single vertex reveals
  // the quad's half-size around the centre at (720, 396).
  for (std::size_t q = 0; q < 3; ++q) {
    SCOPED_TRACE(q);
    const OverlayVertex& topLeft = buffer[6 * q];
    EXPECT_FLOAT_EQ(topLeft.position.x, 0.5f * kW - quads[q].half);
    EXPECT_FLOAT_EQ(topLeft.position.y, 0.44f * kH - quads[q].half);
    EXPECT_EQ(topLeft.color, quads[q].color);
    EXPECT_EQ(topLeft.params, quads[q].params);
  }
}

// --- Faults and the draw order of every spawner. ---

TEST(SceneGestures, EventsCarryingNonFiniteNumbersAreIgnored) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const GestureEvent events[] = {
      WindGustGesture{1, nan},
      WindGustGesture{-inf, 1},
      BlizzardBurstGesture{nan},
      SnowballAimGesture{{nan, 0.5f}, 0.5f},
      SnowballAimGesture{{0.5f, 0.5f}, inf},
      SnowballTossGesture{{0.5f, 0.5f}, {inf, 0}},
      SnowballTossGesture{{0.5f, nan}, {0, 0}},
      FrostWipeGesture{{nan, nan}},
  };
  SnowSettings frosty = quietSettings();
  // Frost is on so that the bad wipe has to be refused for its numbers and not merely because
  // frost is off.
  frosty.frostVignetteEnabled = true;
  SnowSimulation s = makeScene(frosty);
  std::vector<WinterSoundEffect> cues;
  listenToCues(s, cues);
  // Set so that a blizzard let through by mistake would show: it would thaw the scene.
  Access::isTimeFrozen(s) = true;
  for (const GestureEvent& event : events)
    s.gestures().handleGesture(event);
  EXPECT_EQ(s.timedEffects().gestureWindImpulseX(), 0.0f);
  EXPECT_TRUE(s.timedEffects().isTimeFrozen());
  EXPECT_FALSE(s.particles().aimingSnowball().active);
  EXPECT_EQ(s.particles().aliveBurstCount(), 0);
  EXPECT_EQ(s.particles().aliveSnowballCount(), 0);
  EXPECT_EQ(s.frost().frostWipes().size(), 0u);
  EXPECT_TRUE(cues.empty());
}

// Pins down how many random numbers a spawner uses. One draw more or less would shift everything
// the scene draws afterwards from the same seed.
struct SpawnerCase {
  const char* name;
  // Matters for the festive burst, which uses nine draws per particle under christmasGold and
  // eight under sakuraFrost.
  SnowTheme theme;
  std::function<void(SnowSimulation&)> spawn;
  int particles;
  int drawsPerParticle;
};

TEST(SceneGestures, EverySpawnerDrawsAFixedNumberPerParticle) {
  const SpawnerCase cases[] = {
      {"wind gust flakes", SnowTheme::firstSnow,
       [](SnowSimulation& s) { s.effects().spawnWindGustFlakes(1, 1); }, 44, 8},
      {"freeze crystals", SnowTheme::firstSnow,
       [](SnowSimulation& s) { s.effects().spawnFreezeCrystals(); }, 36, 4},
      {"blizzard burst", SnowTheme::firstSnow,
       [](SnowSimulation& s) { s.effects().spawnBlizzardBurst(1); }, 96, 5},
      {"firework", SnowTheme::firstSnow,
       [](SnowSimulation& s) { s.effects().spawnFirework(500, 300); }, 64, 8},
      {"heart rain", SnowTheme::firstSnow,
       [](SnowSimulation& s) { s.effects().spawnHeartRain(34); }, 34, 8},
      {"no hearts", SnowTheme::firstSnow, [](SnowSimulation& s) { s.effects().spawnHeartRain(0); },
       0, 8},
      {"impact burst", SnowTheme::firstSnow,
       [](SnowSimulation& s) { s.effects().spawnImpactBurst(16, 500, 500); }, 16, 8},
      {"no impact", SnowTheme::firstSnow,
       [](SnowSimulation& s) { s.effects().spawnImpactBurst(0, 500, 500); }, 0, 8},
      {"festive burst under sakura", SnowTheme::sakuraFrost,
       [](SnowSimulation& s) { s.effects().spawnEasterEggBurst(64); }, 64, 8},
      {"festive burst under gold", SnowTheme::christmasGold,
       [](SnowSimulation& s) { s.effects().spawnEasterEggBurst(64); }, 64, 9},
      {"no festive burst", SnowTheme::christmasGold,
       [](SnowSimulation& s) { s.effects().spawnEasterEggBurst(-3); }, 0, 9},
  };
  for (const SpawnerCase& c : cases) {
    SCOPED_TRACE(c.name);
    SnowSettings settings = quietSettings();
    settings.theme = c.theme;
    SnowSimulation s = makeScene(settings);
    Draws u(s);
    c.spawn(s);
    // Advances the copy by the expected total, for example 44 × 8 = 352 for the gust. The states
    // then match only if the spawner drew exactly as many; with no particles the generator must
    // not have moved at all, even for a count of -3.
    u.skip(c.particles * c.drawsPerParticle);
    EXPECT_EQ(s.rngState(), u.rng.state);
    EXPECT_EQ(s.particles().aliveBurstCount(), c.particles);
  }
}

TEST(SceneGestures, HeartsDrawTheirFieldsInOrder) {
  SnowSimulation s = makeScene();
  Draws u(s);
  s.effects().spawnHeartRain(2);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const BurstParticle& p = s.particles().bursts()[i];
    // Hearts start at least 28 points in from either side and between 16 points above the screen
    // and 0.3 × 900 = 270 points down it.
    EXPECT_FLOAT_EQ(p.x, 28 + (kW - 56) * u());
    EXPECT_FLOAT_EQ(p.y, -16 + (0.3f * kH + 16) * u());
    EXPECT_FLOAT_EQ(p.vx, -48 + 96 * u());
    EXPECT_FLOAT_EQ(p.vy, 18 + 74 * u());
    EXPECT_FLOAT_EQ(p.radius, 7 + 5.5f * u());
    EXPECT_FLOAT_EQ(p.lifetime, 2.1f + 1.5f * u());
    EXPECT_FLOAT_EQ(p.phase, -0.35f + 0.7f * u());
    EXPECT_FLOAT_EQ(p.spin, -1.4f + 2.8f * u());
    // The two colours alternate without a draw, so the eight draws above are the heart's whole
    // share.
    EXPECT_EQ(p.color,
              i == 0 ? (Float4{1.0f, 0.72f, 0.78f, 0.94f}) : (Float4{1.0f, 0.85f, 0.44f, 0.96f}));
  }
}

// --- Allocation. ---

TEST(SceneGestures, GesturesCommandsAndTheirFramesAllocateNothingAfterWarmUp) {
  SnowSettings settings = stagedSettings();
  settings.frostVignetteEnabled = true;
  settings.lightsEnabled = true;
  settings.cursorTrailEnabled = true;
  SnowSimulation s = makeScene(settings);
  stage(s);
  int cueCount = 0;
  // The callbacks only count. Adding the sounds to a vector, as other tests do, could allocate and
  // spoil the measurement.
  s.onSoundEffect = [&cueCount](WinterSoundEffect) { ++cueCount; };
  s.setOnGiftPopped([&cueCount](const GiftPoppedEvent&) { ++cueCount; });
  // Output buffers and the geometry passed in are created once, out here, so that the script
  // measures the scene's own allocations and not those of the test.
  std::vector<ParticleInstance> particles(SnowSimulation::maxParticleInstances);
  std::vector<DriftVertex> drift(SnowSimulation::kMaxDriftVertices);
  std::vector<OverlayVertex> overlay(SnowSimulation::kMaxOverlayVertices);
  std::vector<SpriteDrawCommand> sprites;
  sprites.reserve(64);
  const std::vector<LedgeGeometry> ledges{exposedLedge(1, 100, 500, 400)};
  const std::vector<WindowBottomLedge> edges{{2, 600, 1000, 300, {{600, 1000}}}};
  const std::vector<Rect> rects{{100, 400, 400, 300}};

  // Shared by both runs and never reset, so the pointer goes on along its path instead of
  // repeating it exactly.
  int frame = 0;
  const auto frames = [&](int n) {
    for (int i = 0; i < n; ++i, ++frame) {
      // Jumps 37 points a frame and wraps, which keeps x between 200 and 1199.
      const double x = 200 + (frame * 37) % 1000;
      s.step({.x = x, .y = 80, .cursorAbsent = false, .dt = 1.0f / 60, .vx = 900, .vy = 40});
      s.writeParticleInstances(particles);
      s.writeDriftVertices(drift);
      s.writeOverlayShapes(overlay, {});
      s.collectSpriteCommands(sprites, {});
      (void)s.frostWipeUniforms();
    }
  };
  // A minute of the script: every gesture and command, each followed by frames.
  const auto script = [&] {
    s.commands().updateLedges(ledges, edges, rects);
    s.gestures().handleGesture(WindGustGesture{1, 2});
    frames(20);
    s.gestures().handleGesture(FreezeChangedGesture{true});
    frames(60);
    s.gestures().handleGesture(BlizzardBurstGesture{1});
    frames(20);
    s.gestures().handleGesture(PeaceFireworksAuroraGesture{});
    frames(60);
    s.gestures().handleGesture(HeartSnowRainGesture{});
    frames(60);
    s.gestures().handleGesture(SnowballAimGesture{{0.3f, 0.6f}, 0.7f});
    frames(10);
    s.gestures().handleGesture(SnowballTossGesture{{0.3f, 0.6f}, {0.5f, 0.5f}});
    s.gestures().handleGesture(SnowballCancelledGesture{});
    // Lands near (28.8, 18), inside a corner, so that the wipe really makes a stamp.
    s.gestures().handleGesture(FrostWipeGesture{{0.02f, 0.98f}});
    s.gestures().handleGesture(EasterEggBurstGesture{});
    frames(60);
    s.commands().summonSnowcat();
    s.commands().spawnSnowman();
    s.commands().handleClick(700, 600);
    s.commands().dragInPlayMode(740, 600, 1.0f / 60);
    s.commands().releaseInPlayMode(780, 600);
    s.commands().popGiftUnderCursor(700, 500);
    s.commands().clearAllSnow();
    s.commands().cancelInteractions();
    frames(120);
  };
  // The first run lets containers grow to the size they need. Only the second is counted, so a
  // later allocation means that something still grows or is created anew for each use.
  script();
  const std::int64_t before = testing::allocationCount();
  script();
  EXPECT_EQ(testing::allocationCount() - before, 0);
  // Guards against a script that does nothing: the callbacks must have fired at least once.
  EXPECT_GT(cueCount, 0);
}

}  // namespace
}  // namespace mistvale

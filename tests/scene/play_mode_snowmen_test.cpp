/*
 * Checks the life of the desktop snowmen kept by PlayModeSystem: where they are placed, how pokes,
 * sweeps, nudges and gusts push them, how they spring back and how they are drawn. A push changes
 * velocities at once and yields snow puffs, while the angle, squash and pop-in move in update, and
 * drawing reads the resulting pose. Tests therefore push first, then update, then draw. Each test
 * builds its own system from a fixed seed, so random draws repeat and nothing carries over between
 * tests. Screen y grows downward, so smaller values are higher up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "allocation_counter/allocation_counter.h"
#include "core/scene/fast_rng.h"
#include "core/scene/icicle_system.h"
#include "core/scene/play_mode_system.h"
#include "gather_bursts.h"
#include "play_mode_fixtures.h"

namespace mistvale {
namespace {

// The draw-order test seeds its own generator with this same value, so both sides must keep using
// it.
constexpr std::uint64_t kSeed = 0xC0FFEE;

// Keeps the system's own order, oldest first, so an eviction shows up as the front value going
// missing.
std::vector<float> baseXs(const PlayModeSystem& system) {
  std::vector<float> xs;
  for (const DesktopSnowman& snowman : system.snowmen())
    xs.push_back(snowman.baseX);
  return xs;
}

TEST(PlayModeSnowmen, NewSnowmanStartsSmallAndBouncing) {
  PlayModeSystem system(kSeed);
  // Both results are held as copies, so the first still shows its starting values after the second
  // has been added.
  const DesktopSnowman first = system.addSnowman(300, 880);
  const DesktopSnowman second = system.addSnowman(600, 880);
  EXPECT_EQ(first.id, 1);
  EXPECT_EQ(second.id, 2);
  EXPECT_EQ(system.nextSnowmanID(), 3);
  // Exact comparison works for these fields because they are stored constants. Only the scarf
  // phase is random, and each snowman takes its own draw, so the two differ.
  EXPECT_EQ(first.scale, 1.12f);
  EXPECT_EQ(first.wobbleAngle, 0);
  EXPECT_EQ(first.wobbleVelocity, 3.2f);
  EXPECT_EQ(first.squash, -0.14f);
  EXPECT_EQ(first.squashVelocity, 1.8f);
  EXPECT_EQ(first.spawnProgress, 0);
  EXPECT_GE(first.scarfPhase, 0);
  EXPECT_LT(first.scarfPhase, 6.28f);
  EXPECT_NE(first.scarfPhase, second.scarfPhase);
  ASSERT_EQ(system.snowmen().size(), 2u);
  EXPECT_EQ(system.snowmen()[1], second);
}

TEST(PlayModeSnowmen, AFourthSnowmanEvictsTheOldestAndIdsAreNotReused) {
  PlayModeSystem system(kSeed);
  for (int i = 0; i < 4; ++i)
    (void)system.addSnowman(100.0f * static_cast<float>(i + 1), 880);
  // At most three stand at once, so adding at 100, 200, 300 and 400 drops the one at 100. The
  // clear that follows empties the list but not the ID counter, which is why the next snowman gets
  // 5 and an old ID can never point at a new snowman.
  EXPECT_EQ(baseXs(system), (std::vector<float>{200, 300, 400}));
  system.clearPlacedSnowballsAndSnowmen();
  EXPECT_EQ(system.addSnowman(10, 10).id, 5);
}

TEST(PlayModeSnowmen, BuildingFromThePopoverTakesTheFirstFreeSpot) {
  PlayModeSystem system(kSeed);
  const SnowHeightmapManager heightmaps;
  std::vector<BurstEmitSpec> bursts;
  struct Step {
    std::vector<float> standing;
  };
  // Each build, and who stands afterwards (oldest first).
  const std::vector<Step> steps{
      {{220}}, {{220, 780}}, {{220, 780, 500}}, {{780, 500, 350}}, {{500, 350, 220}},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    // The vector keeps growing over the builds, so the puffs of one build are the difference in
    // size.
    const std::size_t before = bursts.size();
    const DesktopSnowman snowman = system.buildSnowman(std::nullopt, heightmaps, 1000, 900, bursts);
    EXPECT_EQ(snowman.baseX, steps[i].standing.back());
    EXPECT_EQ(snowman.baseY, 890);
    EXPECT_EQ(baseXs(system), steps[i].standing);
    EXPECT_EQ(bursts.size() - before, 30u);
  }
}

TEST(PlayModeSnowmen, WhenEverySpotIsTakenTheSnowmanStandsNearTheMiddle) {
  const SnowHeightmapManager heightmaps;
  for (std::uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    SCOPED_TRACE(seed);
    PlayModeSystem system(seed);
    // These places block the spots seen in the test above without standing on all of them: 285 is
    // 65 points from both 220 and 350, 575 is 75 points from 500, and 780 is taken outright.
    for (float x : {285.0f, 575.0f, 780.0f})
      (void)system.addSnowman(x, 890);
    std::vector<BurstEmitSpec> bursts;
    const DesktopSnowman snowman = system.buildSnowman(std::nullopt, heightmaps, 1000, 900, bursts);
    // The fallback is random between 0.38 and 0.62 of the width, hence the range check and the
    // several seeds. The oldest, at 285, still has to make room.
    EXPECT_GE(snowman.baseX, 380);
    EXPECT_LT(snowman.baseX, 620);
    ASSERT_EQ(system.snowmen().size(), 3u);
    EXPECT_EQ(system.snowmen()[0].baseX, 575);
    EXPECT_EQ(system.snowmen()[1].baseX, 780);
  }
}

TEST(PlayModeSnowmen, RequestedPlaceIsKeptAwayFromTheEdges) {
  struct Case {
    const char* name;
    float x, width;
    float expected;
  };
  // The place is held 56 points from each side, with the width taken as at least 160. For a width
  // of 100 the right limit is 160 - 56 = 104, so it stays above the left limit of 56.
  const std::vector<Case> cases{
      {"too far left", 10, 1000, 56},       {"too far right", 990, 1000, 944},
      {"inside", 500, 1000, 500},           {"narrow screen counts as 160 wide", 150, 100, 104},
      {"narrow screen, left", 10, 100, 56},
  };
  const SnowHeightmapManager heightmaps;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayModeSystem system(kSeed);
    std::vector<BurstEmitSpec> bursts;
    EXPECT_EQ(system.buildSnowman(c.x, heightmaps, c.width, 900, bursts).baseX, c.expected);
  }
}

TEST(PlayModeSnowmen, BuiltSnowmenStandOnTheDockOrTheBottom) {
  const SnowHeightmapManager heightmaps = testing::dockLedge(300, 700, 850);
  struct Case {
    float x, height;
    float baseY;
  };
  // The Dock's end at x = 300 still counts as on it. At x = 200 the snowman stands 10 points above
  // the bottom, 900 - 10 = 890. A height of 100 counts as 160, giving 150, and the Dock at 850
  // does not pull the snowman down below that.
  const std::vector<Case> cases{{500, 900, 850}, {300, 900, 850}, {200, 900, 890}, {500, 100, 150}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    PlayModeSystem system(kSeed);
    std::vector<BurstEmitSpec> bursts;
    const DesktopSnowman snowman = system.buildSnowman(c.x, heightmaps, 1000, c.height, bursts);
    EXPECT_EQ(snowman.baseY, c.baseY);
    for (const BurstEmitSpec& puff : bursts) {
      // Puffs start around the middle of the body, 46 points above whichever base was chosen, so
      // they follow the snowman onto the Dock.
      EXPECT_NEAR(puff.y, c.baseY - 46, 14);
    }
  }
}

TEST(PlayModeSnowmen, PokeTipsTheSnowmanAwayFromTheClick) {
  struct Case {
    const char* name;
    float dx, dy;
    bool hit;
    float wobbleKick;
  };
  // The sign comes from the side of the click alone and its size does not depend on the distance.
  // A click exactly on the centre line counts as one from the left. The touch area reaches 6
  // points below the base, that edge included.
  const std::vector<Case> cases{
      {"1 point left", -1, -40, true, 6.5f},
      {"1 point right", 1, -40, true, -6.5f},
      {"on the centre line", 0, -40, true, 6.5f},
      {"6 points below the base", 0, 6, true, 6.5f},
      {"6.5 points below the base", 0, 6.5f, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayModeSystem system(kSeed);
    (void)system.addSnowman(400, 800);
    // This has to be a copy, because the poke changes the snowman in place and the differences
    // below would otherwise all be zero.
    const DesktopSnowman before = system.snowmen()[0];
    std::vector<BurstEmitSpec> bursts;
    EXPECT_EQ(gather(system.pokeSnowman(400 + c.dx, 800 + c.dy), bursts), c.hit);
    const DesktopSnowman& after = system.snowmen()[0];
    EXPECT_FLOAT_EQ(after.wobbleVelocity - before.wobbleVelocity, c.wobbleKick);
    EXPECT_FLOAT_EQ(after.squashVelocity - before.squashVelocity, c.hit ? 3.2f : 0);
    EXPECT_EQ(bursts.size(), c.hit ? 22u : 0u);
    for (std::size_t i = 0; i < bursts.size(); ++i) {
      // Particles 0, 5, 10, 15 and 20 are of kind 1, so a full puff of 22 holds five of them.
      EXPECT_EQ(bursts[i].kind, i % 5 == 0 ? 1 : 0);
      // Offsets on the body grow with the snowman's scale: 20 * 1.12 = 22.4, so no particle starts
      // left of 377.6.
      EXPECT_GE(bursts[i].x, 400 - 20 * 1.12f);
      EXPECT_LE(bursts[i].y, 800 - 18 * 1.12f);
      // The puff flies the way the snowman tips, give or take 35 points per second.
      EXPECT_GE(bursts[i].vx * (c.wobbleKick > 0 ? 1 : -1), 40 - 35);
    }
  }
}

TEST(PlayModeSnowmen, SnowOffASnowmanDrawsInItsFixedOrder) {
  PlayModeSystem system(kSeed);
  (void)system.addSnowman(400, 800);
  std::vector<BurstEmitSpec> bursts;
  ASSERT_TRUE(gather(system.pokeSnowman(410, 760), bursts));
  // The snowman's scarf phase took the first draw; then eight per particle.
  FastRNG rng(kSeed, 1);
  (void)rng.nextFloat();
  ASSERT_EQ(bursts.size(), 22u);
  for (std::size_t i = 0; i < bursts.size(); ++i) {
    SCOPED_TRACE(i);
    // Each draw sits in its own statement because C++ does not fix the order in which the operands
    // of one expression are evaluated. The order below is the contract: x, y, throw, sideways
    // spread, vy, radius, lifetime, spin. Moving one line would shift every value after it.
    const float x = 400 + 1.12f * (-20 + 40 * rng.nextFloat());
    const float y = 800 - 1.12f * (18 + 58 * rng.nextFloat());
    // The poke at 410 is right of the centre at 400, so the snow is thrown left, at 40 to 160
    // points per second before the spread is added.
    const float thrown = -1 * (40 + 120 * rng.nextFloat());
    const float vx = thrown + (-35 + 70 * rng.nextFloat());
    const float vy = -125 + 105 * rng.nextFloat();
    // Both branches take exactly one draw, so large and small particles leave the sequence equally
    // far along.
    const float radius = i % 5 == 0 ? 4.5f + 2.7f * rng.nextFloat() : 2.4f + 2.4f * rng.nextFloat();
    const float lifetime = 0.55f + 0.7f * rng.nextFloat();
    const float spin = -3.5f + 7 * rng.nextFloat();
    EXPECT_FLOAT_EQ(bursts[i].x, x);
    EXPECT_FLOAT_EQ(bursts[i].y, y);
    EXPECT_FLOAT_EQ(bursts[i].vx, vx);
    EXPECT_FLOAT_EQ(bursts[i].vy, vy);
    EXPECT_FLOAT_EQ(bursts[i].radius, radius);
    EXPECT_FLOAT_EQ(bursts[i].lifetime, lifetime);
    EXPECT_FLOAT_EQ(bursts[i].spin, spin);
    EXPECT_EQ(bursts[i].color, (Float4{0.96f, 0.99f, 1.0f, 0.92f}));
  }
}

TEST(PlayModeSnowmen, PokeTakesTheOldestSnowmanUnderThePoint) {
  PlayModeSystem system(kSeed);
  (void)system.addSnowman(400, 800);
  (void)system.addSnowman(420, 800);
  std::vector<BurstEmitSpec> bursts;
  EXPECT_TRUE(gather(system.pokeSnowman(410, 780), bursts));
  // The point at 410 lies on both figures. The older one is hit from its right and gets -6.5, and
  // the search stops there, leaving the second at its starting velocity.
  EXPECT_FLOAT_EQ(system.snowmen()[0].wobbleVelocity, 3.2f - 6.5f);
  EXPECT_FLOAT_EQ(system.snowmen()[1].wobbleVelocity, 3.2f);
}

TEST(PlayModeSnowmen, AFastSweepBrushesOneSnowmanAtATime) {
  struct Case {
    const char* name;
    double vx, vy;
    bool absent;
    float kick;
  };
  // The threshold looks at the full speed, 150 included, and the kick is that speed / 95, capped
  // at 7, with the sign of vx. The diagonal case tells the two speeds apart: 600 / 95 would give
  // about 6.3, but the speed is 1000, and 1000 / 95 is about 10.5, which is capped to 7.
  const std::vector<Case> cases{
      {"149 points per second", 149, 0, false, 0},
      {"150 points per second", 150, 0, false, 150.0f / 95},
      {"diagonal 1000 points per second", 600, 800, false, 7},
      {"leftwards 300 points per second", -300, 0, false, -300.0f / 95},
      {"pointer off the screen", 1000, 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayModeSystem system(kSeed);
    (void)system.addSnowman(400, 800);
    std::vector<BurstEmitSpec> bursts;
    gather(
        system.brushSnowmen(400, 760, c.absent ? PointerPresence::absent : PointerPresence::present,
                            c.vx, c.vy, 0),
        bursts);
    EXPECT_NEAR(system.snowmen()[0].wobbleVelocity - 3.2f, c.kick, 1e-5f);
    // A zero kick in the table stands for a sweep that was refused, so it must come without puffs
    // as well.
    EXPECT_EQ(bursts.size(), c.kick != 0 ? 14u : 0u);
  }
}

TEST(PlayModeSnowmen, BrushWaitsASharedPauseBetweenWobbles) {
  PlayModeSystem system(kSeed);
  (void)system.addSnowman(200, 800);
  (void)system.addSnowman(600, 800);
  std::vector<BurstEmitSpec> bursts;
  // A sweep that misses every snowman does not start the pause.
  gather(system.brushSnowmen(900, 760, PointerPresence::present, 500, 0, 1.0f), bursts);
  // This hit comes 0.1 seconds after the miss and is accepted, so the miss started no pause. The
  // pause is shared by all snowmen: 0.2 seconds after this hit the other one is still refused, and
  // 0.4 seconds after it is accepted.
  gather(system.brushSnowmen(200, 760, PointerPresence::present, 500, 0, 1.1f), bursts);
  EXPECT_EQ(bursts.size(), 14u);
  gather(system.brushSnowmen(600, 760, PointerPresence::present, 500, 0, 1.3f), bursts);
  EXPECT_EQ(bursts.size(), 14u);
  EXPECT_FLOAT_EQ(system.snowmen()[1].wobbleVelocity, 3.2f);
  gather(system.brushSnowmen(600, 760, PointerPresence::present, 500, 0, 1.5f), bursts);
  EXPECT_EQ(bursts.size(), 28u);
}

TEST(PlayModeSnowmen, NudgeAndGustStrengthAreBounded) {
  struct Case {
    const char* name;
    float direction, strength;
    float kick;
  };
  // Strength is held between 0.6 and 1.8 and scales the kick of 5.8, so 0.7 gives 4.06. Only the
  // sign of the direction counts: -0.2 kicks as hard as -1 would. NaN needs its own row because it
  // fails every comparison and could slip through a plain clamp.
  const std::vector<Case> cases{
      {"weak counts as 0.6", 1, 0.3f, 5.8f * 0.6f},
      {"normal", 1, 1, 5.8f},
      {"strong counts as 1.8", 1, 5, 5.8f * 1.8f},
      {"undefined counts as 0.6", 1, std::numeric_limits<float>::quiet_NaN(), 5.8f * 0.6f},
      {"leftwards", -0.2f, 1, -5.8f},
      {"direction 0 counts as rightwards", 0, 0.7f, 5.8f * 0.7f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayModeSystem nudged(kSeed);
    const int id = nudged.addSnowman(400, 800).id;
    std::vector<BurstEmitSpec> bursts;
    nudged.nudgeSnowman(id, c.direction, c.strength, bursts);
    EXPECT_FLOAT_EQ(nudged.snowmen()[0].wobbleVelocity - 3.2f, c.kick);
    // The squash kick stays 2.6 in every row, since strength scales the sideways push alone.
    EXPECT_FLOAT_EQ(nudged.snowmen()[0].squashVelocity - 1.8f, 2.6f);
    EXPECT_EQ(bursts.size(), 16u);

    PlayModeSystem gusted(kSeed);
    (void)gusted.addSnowman(200, 800);
    (void)gusted.addSnowman(600, 800);
    std::vector<BurstEmitSpec> gustBursts;
    gather(gusted.applyGust(c.direction, c.strength), gustBursts);
    for (const DesktopSnowman& snowman : gusted.snowmen()) {
      EXPECT_FLOAT_EQ(snowman.wobbleVelocity - 3.2f, c.kick);
    }
    ASSERT_EQ(gustBursts.size(), 32u);
    // Each snowman's puff leaves from that snowman, oldest first.
    EXPECT_NEAR(gustBursts[0].x, 200, 23);
    // Each snowman adds 16 particles, so index 16 is the first of the second one. The tolerance of
    // 23 covers the half width of the body, 20 * 1.12 = 22.4.
    EXPECT_NEAR(gustBursts[16].x, 600, 23);
  }
}

TEST(PlayModeSnowmen, NudgeForAGoneSnowmanDoesNothing) {
  PlayModeSystem system(kSeed);
  (void)system.addSnowman(400, 800);
  std::vector<BurstEmitSpec> bursts;
  // The only snowman has ID 1. A nudge may arrive after its snowman was evicted, so an unknown ID
  // must be ignored and must not reach another snowman.
  system.nudgeSnowman(7, 1, 1, bursts);
  EXPECT_TRUE(bursts.empty());
  EXPECT_FLOAT_EQ(system.snowmen()[0].wobbleVelocity, 3.2f);
}

TEST(PlayModeSnowmen, SwayAndSquashStayWithinTheirLimits) {
  PlayModeSystem system(kSeed);
  (void)system.addSnowman(400, 800);
  SnowHeightmapManager heightmaps;
  IcicleSystem icicles(1, 10, 4);
  std::vector<BurstEmitSpec> bursts;
  // Records that the limit was really reached. Without it the bounds below would also pass for a
  // snowman that hardly moves.
  bool reachedSwayLimit = false;
  for (int i = 0; i < 300; ++i) {
    bursts.clear();
    // The gust turns round every 20 frames, each time with the greatest strength, so the sway is
    // driven hard against both sides.
    gather(system.applyGust(i % 40 < 20 ? 1 : -1, 1.8f), bursts);
    (void)gather(system.update(heightmaps, {}, icicles, 0.016f, 0, 1000, 900), bursts);
    const DesktopSnowman& snowman = system.snowmen()[0];
    ASSERT_LE(std::fabs(snowman.wobbleAngle), 0.42f);
    ASSERT_GE(snowman.squash, -0.22f);
    ASSERT_LE(snowman.squash, 0.24f);
    // Exact equality is possible because clamping stores the limit itself in the angle.
    reachedSwayLimit |= std::fabs(snowman.wobbleAngle) == 0.42f;
  }
  EXPECT_TRUE(reachedSwayLimit);
  // Every gust adds squash velocity in the same positive direction, whichever way it blows, so the
  // squash ends pinned at its upper limit.
  EXPECT_EQ(system.snowmen()[0].squash, 0.24f);
}

TEST(PlayModeSnowmen, SpringStepSwaysBackAndPopsIn) {
  PlayModeSystem system(kSeed);
  const DesktopSnowman start = system.addSnowman(400, 800);
  SnowHeightmapManager heightmaps;
  IcicleSystem icicles(1, 10, 4);
  std::vector<BurstEmitSpec> bursts;
  const float dt = 0.02f;
  const float wind = -40;
  (void)gather(system.update(heightmaps, {}, icicles, dt, wind, 1000, 900), bursts);
  // A reference into the live list, so these checks of the first step must come before the loop
  // below moves the snowman on.
  const DesktopSnowman& after = system.snowmen()[0];
  // The spring pulls towards 0 and the damping works against the velocity. The angle starts at 0,
  // so only damping acts: 3.2 - 4.6 * 3.2 * 0.02 = 2.9056.
  const float wobbleVelocity = 3.2f + (-52 * 0.0f - 4.6f * 3.2f) * dt;
  // Here the two nearly cancel: 9.52 from the spring and -9.72 from damping leave -0.2, so the
  // velocity goes from 1.8 to 1.796.
  const float squashVelocity = 1.8f + (-68 * -0.14f - 5.4f * 1.8f) * dt;
  EXPECT_FLOAT_EQ(after.wobbleVelocity, wobbleVelocity);
  EXPECT_FLOAT_EQ(after.squashVelocity, squashVelocity);
  // The position moves by the velocity already updated in this step, 2.9056 * 0.02 = 0.0581. Using
  // the old 3.2 would give 0.064, and updating in that order makes such springs less stable.
  EXPECT_FLOAT_EQ(after.wobbleAngle, wobbleVelocity * dt);
  EXPECT_FLOAT_EQ(after.squash, -0.14f + squashVelocity * dt);
  // The scarf flutters by the strength of the wind and not its direction: a wind of -40 adds 1 to
  // the rate of 2.6, so the phase advances by 0.072.
  EXPECT_FLOAT_EQ(after.scarfPhase, start.scarfPhase + (2.6f + 0.025f * 40) * dt);
  EXPECT_FLOAT_EQ(after.spawnProgress, 3.8f * dt);
  // These are 12 seconds of steps, long enough for damping to bring the sway and squash to rest
  // and for the pop-in to stop at exactly 1.
  for (int i = 0; i < 600; ++i) {
    (void)gather(system.update(heightmaps, {}, icicles, dt, 0, 1000, 900), bursts);
  }
  EXPECT_EQ(system.snowmen()[0].spawnProgress, 1);
  EXPECT_NEAR(system.snowmen()[0].wobbleAngle, 0, 1e-3f);
  EXPECT_NEAR(system.snowmen()[0].squash, 0, 1e-3f);
  // The vector was never cleared, so this covers every update above: springing back by itself
  // throws no snow.
  EXPECT_TRUE(bursts.empty());
}

// The width of the quad at index `quad` of the writer's output (corner D minus corner A).
float quadWidth(const std::vector<OverlayVertex>& v, int quad) {
  // Each quad takes six vertices, with corner A at 0 and corner D at 4. The index holds only for
  // quads before the nose, because that triangle has three vertices and shifts everything after
  // it.
  return v[static_cast<std::size_t>(6 * quad + 4)].position.x -
         v[static_cast<std::size_t>(6 * quad)].position.x;
}

TEST(PlayModeSnowmen, VectorSnowmanIsDrawnFromItsShapesInOrder) {
  PlayModeSystem system(kSeed);
  (void)system.addSnowman(400, 800);
  // Larger than the 165 vertices of one figure, so no shape is dropped for lack of room.
  std::vector<OverlayVertex> fresh(400);
  OverlayVertexWriter freshWriter(fresh);
  system.appendGeometry(freshWriter, false, 0, 0);
  // 6 shadow + 4 twigs × 6 + 3 balls × 6 + 3 buttons × 6 + 2 scarf tails × 6 + 2 scarf
  // bands × 6 + 2 eyes × 6 + 2 cheeks × 6 + 5 mouth dots × 6 + 3 nose + 3 hat parts × 6.
  EXPECT_EQ(freshWriter.count, 165);
  // Drawn at spawn progress 0 at a tenth of its size: the bottom ball (shape 5).
  const float s = 0.1f * 1.12f;
  // Shape 5 follows the shadow and the four twigs. The starting squash of -0.14 makes the ball
  // narrower: 44 * 0.112 * 0.923 is about 4.55 points.
  EXPECT_NEAR(quadWidth(fresh, 5), 2 * 22 * s * (1 + 0.55f * -0.14f), 1e-4f);
  // The shadow (shape 0) sits on the ground under the base.
  EXPECT_NEAR((fresh[0].position.y + fresh[4].position.y) / 2, 801.5f, 1e-3f);
  EXPECT_EQ(fresh[0].color, (Float4{0.12f, 0.2f, 0.32f, 0.24f}));
  // The nose is one triangle of three differently coloured corners, just before the hat.
  const OverlayVertex& nose = fresh[6 * 24];
  EXPECT_EQ(nose.params, (Float4{0, 0, 0, 0.05f}));
  EXPECT_EQ(nose.uv, (Float2{0, 0}));
  EXPECT_EQ(nose.color, (Float4{0.98f, 0.46f, 0.12f, 0.98f}));
  EXPECT_EQ(fresh[6 * 24 + 2].color, (Float4{1.0f, 0.62f, 0.22f, 0.98f}));
  // The hat brim follows, a soft rect tilted 0.06 radians anticlockwise while the body
  // stands upright: its corner B lies above its corner A.
  const OverlayVertex& brimA = fresh[6 * 24 + 3];
  const OverlayVertex& brimB = fresh[6 * 24 + 4];
  EXPECT_EQ(brimA.params, (Float4{0, 0, 0, 0.16f}));
  // With y growing downward, a corner B above corner A gives a negative angle, so the
  // anticlockwise tilt reads as -0.06.
  EXPECT_NEAR(std::atan2(brimB.position.y - brimA.position.y, brimB.position.x - brimA.position.x),
              -0.06f, 1e-4f);

  // Once popped in and at rest, the figure stands upright at full size.
  SnowHeightmapManager heightmaps;
  IcicleSystem icicles(1, 10, 4);
  std::vector<BurstEmitSpec> bursts;
  for (int i = 0; i < 600; ++i) {
    (void)gather(system.update(heightmaps, {}, icicles, 0.02f, 0, 1000, 900), bursts);
  }
  std::vector<OverlayVertex> grown(400);
  OverlayVertexWriter grownWriter(grown);
  system.appendGeometry(grownWriter, false, 0, 0);
  // The tolerance is wider than for the fresh figure because the spring only comes close to rest,
  // and what is left of the squash still changes the width slightly.
  EXPECT_NEAR(quadWidth(grown, 5), 2 * 22 * 1.12f, 0.05f);
  // Bottom ball centre: 18 points up the figure.
  EXPECT_NEAR((grown[30].position.y + grown[34].position.y) / 2, 800 - 18 * 1.12f, 0.05f);
  // Vertices 30 and 34 are the opposite corners A and D of shape 5, so half their sum is the
  // centre of the ball.
  EXPECT_NEAR((grown[30].position.x + grown[34].position.x) / 2, 400, 0.05f);
}

TEST(PlayModeSnowmen, SnowmanShapesThatDoNotFitAreDroppedWhole) {
  PlayModeSystem system(kSeed);
  (void)system.addSnowman(400, 800);
  for (std::int64_t capacity : {0, 5, 100, 149, 158, 164}) {
    SCOPED_TRACE(capacity);
    // The writer is told of fewer vertices than the buffer holds. The ten beyond its capacity stay
    // at their default value unless something writes too far.
    std::vector<OverlayVertex> buffer(static_cast<std::size_t>(capacity) + 10);
    OverlayVertexWriter writer(buffer.data(), capacity);
    system.appendGeometry(writer, false, 0, 0);
    EXPECT_LE(writer.count, capacity);
    // The nose triangle (3 vertices) still fits where the next quad does not.
    if (capacity == 149) {
      // The 24 quads before the nose take 144 vertices and the nose brings them to 147. The next
      // quad would need 153, so it is left out and two places stay unused.
      EXPECT_EQ(writer.count, 147);
    }
    for (std::size_t i = static_cast<std::size_t>(capacity); i < buffer.size(); ++i) {
      ASSERT_EQ(buffer[i], OverlayVertex{});
    }
  }
}

TEST(PlayModeSnowmen, WithTheSpriteOnlyShadowsAreDrawnAndOneSpritePerSnowman) {
  // Poses along the pop-in and the sway that follows it: frames of spring step before drawing.
  for (int frames : {0, 3, 8, 20, 400}) {
    SCOPED_TRACE(frames);
    PlayModeSystem system(kSeed);
    (void)system.addSnowman(400, 800);
    (void)system.addSnowman(600, 700);
    SnowHeightmapManager heightmaps;
    IcicleSystem icicles(1, 10, 4);
    std::vector<BurstEmitSpec> bursts;
    for (int i = 0; i < frames; ++i) {
      (void)gather(system.update(heightmaps, {}, icicles, 0.016f, 0, 1000, 900), bursts);
    }
    std::vector<OverlayVertex> buffer(64);
    OverlayVertexWriter writer(buffer);
    system.appendGeometry(writer, true, 0, 0);
    // Two shadows of six vertices each. The bodies come from the sprite commands instead, so
    // drawing the shapes too would show each snowman twice.
    ASSERT_EQ(writer.count, 12);
    std::vector<SpriteDrawCommand> commands;
    system.appendSpriteCommands(commands);
    ASSERT_EQ(commands.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      const DesktopSnowman& snowman = system.snowmen()[i];
      // Shadow and sprite share this factor, so both grow together during the pop-in.
      const float s = snowman.popFactor() * snowman.scale;
      EXPECT_NEAR(buffer[6 * i + 4].position.x - buffer[6 * i].position.x,
                  2 * (1 + 0.45f * snowman.squash) * 22 * s, 1e-4f);
      EXPECT_EQ(buffer[6 * i].color, (Float4{0.04f, 0.08f, 0.14f, 0.36f}));
      const SpriteDrawCommand& command = commands[i];
      EXPECT_EQ(command.kind, MistvaleSpriteKind::snowman);
      EXPECT_EQ(command.pivot, (Float2{snowman.baseX, snowman.baseY}));
      // A positive squash widens the sprite and shortens it, as if pressed down: at 0.24 the width
      // is multiplied by 1.108 and the height by about 0.909.
      EXPECT_FLOAT_EQ(command.size.x, 74 * s * 0.810546875f * (1 + 0.45f * snowman.squash));
      EXPECT_FLOAT_EQ(command.size.y, 74 * s * (1 - 0.38f * snowman.squash));
      // The anchor lies near the bottom of the picture and is paired with the pivot at the base,
      // so the sway turns the snowman about its foot and not its middle.
      EXPECT_EQ(command.anchor, (Float2{0.5f, 0.97f}));
      EXPECT_EQ(command.rotation, snowman.wobbleAngle);
      EXPECT_FALSE(command.flipX);
      EXPECT_EQ(command.tint, (Float4{1, 1, 1, 1}));
      EXPECT_EQ(command.warmGlow, 0.02f);
      EXPECT_EQ(command.uvRange, (Float2{0, 1}));
    }
  }
}

TEST(PlayModeSnowmen, TouchingAndDrawingSnowmenAllocatesNothingAfterWarmUp) {
  PlayModeSystem system(kSeed);
  SnowHeightmapManager heightmaps;
  IcicleSystem icicles(1, 10, 4);
  std::vector<BurstEmitSpec> bursts;
  // Reserved up front so that the test's own vectors do not add to the count. With three snowmen
  // the calls in one frame give at most 30 + 22 + 16 + 48 + 14 = 130 puffs.
  bursts.reserve(1024);
  std::vector<SpriteDrawCommand> commands;
  commands.reserve(8);
  std::vector<OverlayVertex> buffer(1024);
  // The uneven intervals let the actions meet in many combinations. Frame 0 builds first, so the
  // nudge further down in the same frame already finds a snowman at index 0.
  const auto frame = [&](int i) {
    bursts.clear();
    commands.clear();
    const float time = 0.016f * static_cast<float>(i);
    if (i % 90 == 0) {
      (void)system.buildSnowman(std::nullopt, heightmaps, 1000, 900, bursts);
    }
    if (i % 13 == 0) (void)gather(system.pokeSnowman(220, 860), bursts);
    if (i % 17 == 0) system.nudgeSnowman(system.snowmen()[0].id, 1, 0.7f, bursts);
    if (i % 29 == 0) gather(system.applyGust(-1, 1.2f), bursts);
    gather(system.brushSnowmen(500, 860, PointerPresence::present, 400, 0, time), bursts);
    (void)gather(system.update(heightmaps, {}, icicles, 0.016f, 20, 1000, 900), bursts);
    OverlayVertexWriter writer(buffer);
    // Even frames draw for the sprite and odd ones draw the full shapes, so both paths are
    // counted.
    system.appendGeometry(writer, i % 2 == 0, 20, time);
    system.appendSpriteCommands(commands);
  };
  // The warm-up lets the system's own storage grow to the size it needs, with several builds and
  // evictions among these frames.
  for (int i = 0; i < 400; ++i)
    frame(i);
  const std::int64_t before = testing::allocationCount();
  // Counting goes on from 400 so that time keeps rising and the pause between brushes behaves as
  // it did during the warm-up.
  for (int i = 400; i < 2400; ++i)
    frame(i);
  EXPECT_EQ(testing::allocationCount() - before, 0);
}

}  // namespace
}  // namespace mistvale

/*
 * Checks a snowcat's run from start to end: summon picks a ledge or the bottom of the screen and
 * sets start, end and speed, update then moves the cat, carves snow, bumps snowmen and emits
 * bursts, and the two append methods draw the state update left behind. The tests build a desktop
 * of ledges with the helpers below and pass the heightmaps and play mode into update, which
 * changes both. The gather helper collects the bursts of an update and returns whether a purr is
 * due. Expected values are literal speeds, offsets and intervals, so a changed constant or a
 * reordered random draw in the system shows up here.
 */
#include "core/scene/snowcat_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "allocation_counter/allocation_counter.h"
#include "core/scene/fast_rng.h"
#include "core/scene/play_mode_system.h"
#include "gather_bursts.h"
#include "play_mode_fixtures.h"

namespace mistvale {
namespace {

using testing::addLedge;
using testing::dropSnow;

// Must not be zero, since a zero seed is replaced by a constant and the test that replays the
// random draws from this value would no longer match.
constexpr std::uint64_t kSeed = 0xCA7;

// A Dock 600 points wide at the bottom of a 1,440 × 900 screen and window ledges above it.
constexpr float kDockMinX = 420;
constexpr float kDockMaxX = 1020;
constexpr float kDockY = 860;

struct LedgeSpec {
  std::optional<std::int64_t> window;  // none for the Dock
  float minX, maxX, y;
  float snow;  // in all, dropped at the middle
};

// Adds the ledges before any snow falls. dropSnow is given only an x and an amount, not a ledge,
// so specs used together need middles at different x positions: the default window's is 250,
// outside the Dock's 420 to 1020.
SnowHeightmapManager desktopWith(const std::vector<LedgeSpec>& specs) {
  SnowHeightmapManager heightmaps;
  for (const LedgeSpec& spec : specs) {
    addLedge(heightmaps, spec.window ? LedgeID::window(*spec.window) : LedgeID::dock(1), spec.minX,
             spec.maxX, spec.y);
  }
  for (const LedgeSpec& spec : specs) {
    if (spec.snow > 0) dropSnow(heightmaps, (spec.minX + spec.maxX) / 2, spec.snow);
  }
  return heightmaps;
}

// A narrower Dock keeps its left edge, so its middle moves: at 119 wide the snow drops at 420 +
// 59.5 = 479.5.
LedgeSpec dock(float snow, float width = 600) {
  return {std::nullopt, kDockMinX, kDockMinX + width, kDockY, snow};
}
// The defaults span 100 to 400, clear of the Dock's left edge at 420. A second window needs its
// own minX, as the two would otherwise share a middle.
LedgeSpec window(std::int64_t number, float snow, float width = 300, float minX = 100) {
  return {number, minX, minX + width, 300, snow};
}

// Runs summon alone on a fresh system for each case, so the result depends on the ledges and not
// on an earlier run.
TEST(SnowcatSystem, RouteGoesToTheDockUnlessAnotherLedgeIsClearlySnowier) {
  struct Case {
    const char* name;
    std::vector<LedgeSpec> ledges;
    std::optional<LedgeID> expected;  // none: the bottom of the screen
  };
  // The Dock cases bracket a ratio, not a difference. A window with 28 / 13 ≈ 2.15 times the
  // Dock's snow loses and one with 28 / 12.5 = 2.24 times wins, while a lead of 30 points (60
  // against 30) still loses. The width and total cases sit on both sides of their limits: 120 for
  // a Dock, 140 for a window, and more than 4 in all.
  const std::vector<Case> cases{
      {"no ledges", {}, std::nullopt},
      {"Dock 10 against window 30", {dock(10), window(5, 30)}, LedgeID::window(5)},
      {"Dock 20 against window 60", {dock(20), window(5, 60)}, LedgeID::window(5)},
      {"Dock 30 against window 60", {dock(30), window(5, 60)}, LedgeID::dock(1)},
      {"Dock 13 against window 28", {dock(13), window(5, 28)}, LedgeID::dock(1)},
      {"Dock 12.5 against window 28", {dock(12.5f), window(5, 28)}, LedgeID::window(5)},
      {"bare Dock alone", {dock(0)}, LedgeID::dock(1)},
      {"bare Dock and a window with 4 in all", {dock(0), window(5, 4)}, LedgeID::dock(1)},
      {"Dock 120 wide is a Dock", {dock(0, 120)}, LedgeID::dock(1)},
      {"Dock 119 wide with little snow is nothing", {dock(3, 119)}, std::nullopt},
      {"window 139 wide is never chosen", {window(5, 50, 139)}, std::nullopt},
      {"window 140 wide is", {window(5, 50, 140)}, LedgeID::window(5)},
      {"window with 4 in all is not enough", {window(5, 4)}, std::nullopt},
      {"window with 4.5 in all is", {window(5, 4.5f)}, LedgeID::window(5)},
      {"the snowier window wins", {window(5, 10), window(6, 20, 300, 600)}, LedgeID::window(6)},
      {"equal totals keep the first", {window(5, 20), window(6, 20, 300, 600)}, LedgeID::window(5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SnowHeightmapManager heightmaps = desktopWith(c.ledges);
    SnowcatSystem system(kSeed);
    const ActiveSnowcat cat = system.summon(heightmaps, 1440, 900);
    EXPECT_EQ(cat.targetLedgeID, c.expected);
    // The returned cat must equal the stored one, because other tests keep the return value and
    // compare later positions with it.
    EXPECT_EQ(system.activeSnowcat(), cat);
    EXPECT_EQ(cat.wheelPhase, 0);
    EXPECT_EQ(cat.beaconPhase, 0);
    if (c.expected) {
      const LedgeHeightmap* ledge = heightmaps.ledge(*c.expected);
      ASSERT_NE(ledge, nullptr);
      // The run starts and ends off the ledge. Window 5 spans 100 to 400, so the cat goes from 36
      // to 474, which is 438 points or about 2.96 seconds at 148 points a second.
      EXPECT_EQ(cat.x, ledge->minX - 64);
      EXPECT_EQ(cat.endX, ledge->maxX + 74);
      EXPECT_EQ(cat.y, ledge->y);
      EXPECT_EQ(cat.speed, 148);
    } else {
      // The bottom route has its own margins and a higher speed, and runs 4 points above the lower
      // edge: 900 - 4 = 896.
      EXPECT_EQ(cat.x, -68);
      EXPECT_EQ(cat.endX, 1440 + 76);
      EXPECT_EQ(cat.y, 896);
      EXPECT_EQ(cat.speed, 162);
    }
  }
}

// Width and height are each raised to at least 160, so a 50 × 20 screen gives an end of 160 + 76 =
// 236 and a y of 160 - 4 = 156.
TEST(SnowcatSystem, BottomRouteOnATinyScreenUsesTheSmallestSize) {
  SnowcatSystem system(kSeed);
  const ActiveSnowcat cat = system.summon(SnowHeightmapManager{}, 50, 20);
  EXPECT_EQ(cat.endX, 160 + 76);
  EXPECT_EQ(cat.y, 156);
}

// Counts the bursts of one update by kind.
struct BurstTally {
  int steam = 0;
  int snow = 0;
};

// Kind 6 is counted as steam and any other kind as snow, so the puffs of a bumped snowman or a
// vanishing cat would land in the snow count. The tests that use it have neither.
BurstTally tally(const std::vector<BurstEmitSpec>& bursts) {
  BurstTally t;
  for (const BurstEmitSpec& b : bursts)
    (b.kind == 6 ? t.steam : t.snow) += 1;
  return t;
}

// Steps a whole run at 60 frames a second and checks both the distance and the rhythm of the three
// timers: spray, steam and purr.
TEST(SnowcatSystem, RunsAcrossABareScreenAndLeavesPastTheEnd) {
  SnowHeightmapManager heightmaps;
  PlayModeSystem playMode(1);
  SnowcatSystem system(kSeed);
  (void)system.summon(heightmaps, 1440, 900);
  const float dt = 1.0f / 60;
  std::vector<BurstEmitSpec> bursts;
  int frames = 0;
  int purrs = 0;
  int steam = 0;
  int spray = 0;
  float lastX = -68;
  // The limit keeps a run that never ends from hanging the test; about 587 frames are expected.
  while (system.isActive() && frames < 2000) {
    bursts.clear();
    const bool purr = gather(system.update(heightmaps, playMode, dt), bursts);
    // The first update purrs and the second does not, because summon starts the sound clock
    // already past its interval.
    if (frames <= 1) {
      EXPECT_EQ(purr, frames == 0);
    }
    purrs += purr ? 1 : 0;
    const BurstTally t = tally(bursts);
    steam += t.steam;
    spray += t.snow;
    // The count shows that spray carries its leftover time over. At 1.68 frames a particle, 1 /
    // 0.028 gives 35; starting from zero after each particle would give one every second frame, or
    // 30.
    if (frames == 59) {
      // No snow to carve: one spray particle every 0.028 seconds, 35 in the first second.
      EXPECT_EQ(spray, 35);
    }
    ++frames;
    // The last update ends the run and leaves no cat to read, so position is checked only while
    // one is active.
    if (system.isActive()) {
      EXPECT_NEAR(system.activeSnowcat()->x - lastX, 162 * dt, 1e-3f);
      EXPECT_EQ(system.activeSnowcat()->y, 896);
      lastX = system.activeSnowcat()->x;
    }
  }
  // (1,516 + 68) / 162 ≈ 9.78 seconds.
  EXPECT_NEAR(static_cast<float>(frames) * dt, 9.78f, 0.02f);
  // lastX is the last position seen before the cat left, so it lies within one step of 162 / 60 =
  // 2.7 points of the end at 1516.
  EXPECT_GT(lastX, 1516 - 162 * dt);
  EXPECT_LE(lastX, 1516);
  // A purr at once and then about every 0.42 seconds; a steam puff about every 0.085.
  EXPECT_NEAR(purrs, 1 + 9.78 / (26.0 / 60), 1.5);
  // Unlike spray, steam drops its leftover time. An interval of 0.085 seconds is 5.1 frames, so a
  // puff waits for the sixth: 587 / 6 gives 97, where carrying time over would give about 115.
  EXPECT_NEAR(steam, frames / 6, 1);
  EXPECT_FALSE(gather(system.update(heightmaps, playMode, dt), bursts));
}

// Runs a second copy of the snow alongside the real one, so that the bursts caused by carving can
// be told apart from the steady spray.
TEST(SnowcatSystem, PlowsTheSnowOffItsLedgeAndSpraysIt) {
  SnowHeightmapManager heightmaps = desktopWith({window(5, 0, 400, 200)});
  testing::pileSnow(heightmaps, 200, 600, 300, 8);
  const float before = testing::snowTotal(heightmaps, LedgeID::window(5));
  // Copied before the first update. Both copies then take the same carve each frame, and a frame
  // missed on either side would make them drift apart.
  SnowHeightmapManager shadow = heightmaps;

  PlayModeSystem playMode(1);
  SnowcatSystem system(kSeed);
  ASSERT_EQ(system.summon(heightmaps, 1440, 900).targetLedgeID, LedgeID::window(5));
  const float dt = 1.0f / 60;
  std::vector<BurstEmitSpec> bursts;
  std::vector<ShedParticleSpec> shed;
  int carvingFrames = 0;
  int continuous = 0;
  while (system.isActive()) {
    // The same carve on a copy of the snow tells how much this frame's blade sheds.
    const float bladeX = system.activeSnowcat()->x + 148 * dt + 42;
    shed.clear();
    // These arguments have to match the carve inside update. The blade sits 42 points ahead of the
    // position the cat has after this frame's step, not before it, and 7 points above the ledge.
    shadow.carve(bladeX, 300 - 7, 36, 1.7f * 148, -240, 1.75f, shed);
    bursts.clear();
    (void)gather(system.update(heightmaps, playMode, dt), bursts);
    const BurstTally t = tally(bursts);
    // Also a guard: it stops the test before the loop below could index past the end of bursts.
    ASSERT_GE(t.snow, static_cast<int>(shed.size()));
    // Relies on order: carved particles come first in the list, in the order in which carve shed
    // them, ahead of steady spray and steam.
    for (std::size_t i = 0; i < shed.size(); ++i) {
      // The radius is 1.25 times the shed size but at least 3, so a size of 2 gives 3 and a size
      // of 4 gives 5.
      EXPECT_EQ(bursts[i].radius, std::max(3.0f, 1.25f * shed[i].size));
      EXPECT_GE(bursts[i].vx, 125);
      EXPECT_LT(bursts[i].vy, -145);
    }
    // Over six frames of plowing, one spray particle every 0.014 seconds: seven.
    if (!shed.empty() && carvingFrames < 6) {
      continuous += t.snow - static_cast<int>(shed.size());
      ++carvingFrames;
      if (carvingFrames == 6) {
        EXPECT_EQ(continuous, 7);
      }
    }
  }
  // Without this, a run that carved on fewer than six frames would skip the spray check above and
  // still pass.
  EXPECT_EQ(carvingFrames, 6);
  EXPECT_LT(testing::snowTotal(heightmaps, LedgeID::window(5)), 0.5f * before);
}

// Removes the ledge under a running cat. The update that notices it ends the run, stays silent
// although the first purr is due, and emits the eight puffs and nothing else.
TEST(SnowcatSystem, LosingItsLedgeMakesItVanishInAPuff) {
  SnowHeightmapManager heightmaps = desktopWith({window(5, 30)});
  PlayModeSystem playMode(1);
  SnowcatSystem system(kSeed);
  const ActiveSnowcat cat = system.summon(heightmaps, 1440, 900);
  std::vector<ShedParticleSpec> shed;
  // Syncing with no ledges removes the window, which differs from a ledge that is present but
  // hidden: there the cat waits.
  heightmaps.sync({}, 0, shed);
  std::vector<BurstEmitSpec> bursts;
  EXPECT_FALSE(gather(system.update(heightmaps, playMode, 0.05f), bursts));
  EXPECT_FALSE(system.isActive());
  ASSERT_EQ(bursts.size(), 8u);
  // The puffs are the run's first draws, seven each in this order.
  FastRNG rng(kSeed, 1);
  // The step is taken before the missing ledge is noticed, so the puffs are placed around 36 + 7.4
  // = 43.4 and not around the start.
  const float newX = cat.x + 148 * 0.05f;
  // Each expectation consumes the next random number, so the seven lines must stay in this order.
  // One draw added or moved in the system shifts all that follow.
  for (const BurstEmitSpec& puff : bursts) {
    EXPECT_FLOAT_EQ(puff.x, newX - 18 + 40 * rng.nextFloat());
    EXPECT_FLOAT_EQ(puff.y, cat.y - 6 - 16 * rng.nextFloat());
    EXPECT_FLOAT_EQ(puff.vx, -45 + 120 * rng.nextFloat());
    EXPECT_FLOAT_EQ(puff.vy, -80 + 65 * rng.nextFloat());
    EXPECT_FLOAT_EQ(puff.radius, 3.2f + 3 * rng.nextFloat());
    EXPECT_FLOAT_EQ(puff.lifetime, 0.45f + 0.45f * rng.nextFloat());
    EXPECT_FLOAT_EQ(puff.spin, -3 + 6 * rng.nextFloat());
    EXPECT_EQ(puff.kind, 0);
    EXPECT_EQ(puff.color, (Float4{0.96f, 0.99f, 1.0f, 0.85f}));
  }
}

// Moves and widens the ledge in mid-run. The y is read again on each update, but the end was fixed
// by summon: it stays at 400 + 74 = 474, although the ledge now reaches 900.
TEST(SnowcatSystem, FollowsItsLedgeUpAndDownButKeepsItsRunLength) {
  SnowHeightmapManager heightmaps = desktopWith({window(5, 30)});
  PlayModeSystem playMode(1);
  SnowcatSystem system(kSeed);
  const ActiveSnowcat start = system.summon(heightmaps, 1440, 900);
  std::vector<ShedParticleSpec> shed;
  const std::vector<LedgeGeometry> moved{{LedgeID::window(5), 50, 900, 340, {{50, 900}}}};
  heightmaps.sync(moved, 0, shed);
  std::vector<BurstEmitSpec> bursts;
  (void)gather(system.update(heightmaps, playMode, 0.02f), bursts);
  EXPECT_EQ(system.activeSnowcat()->y, 340);
  EXPECT_EQ(system.activeSnowcat()->endX, start.endX);
  EXPECT_FLOAT_EQ(system.activeSnowcat()->wheelPhase, 11 * 0.02f);
  EXPECT_FLOAT_EQ(system.activeSnowcat()->beaconPhase, 8.5f * 0.02f);
}

// The reach includes 34 points above and below the ledge line and excludes 35 below. Summoning
// again lets the same snowman be bumped once more.
TEST(SnowcatSystem, BumpsEachSnowmanInItsWayOncePerRun) {
  struct Case {
    const char* name;
    float dy;
    bool bumped;
  };
  const std::vector<Case> cases{
      {"on the ledge", 0, true},
      {"34 points below", 34, true},
      {"35 points below", 35, false},
      {"34 points above", -34, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A bare Dock is plowed on every run.
    SnowHeightmapManager heightmaps = desktopWith({dock(0)});
    PlayModeSystem playMode(1);
    const int id = playMode.addSnowman(700, kDockY + c.dy).id;
    SnowcatSystem system(kSeed);
    for (int run = 0; run < 2; ++run) {
      (void)system.summon(heightmaps, 1440, 900);
      std::vector<BurstEmitSpec> bursts;
      int bumps = 0;
      while (system.isActive()) {
        const float before = playMode.snowmen()[0].wobbleVelocity;
        bursts.clear();
        (void)gather(system.update(heightmaps, playMode, 0.02f), bursts);
        // Play mode itself is not stepped here, so a change in wobble can come only from the
        // snowcat. The difference is used because the wobble from the first run is still there in
        // the second.
        const float kick = playMode.snowmen()[0].wobbleVelocity - before;
        if (kick != 0) {
          ++bumps;
          EXPECT_FLOAT_EQ(kick, 5.8f * 0.7f);
          // The snowman's puffs come last.
          EXPECT_NEAR(bursts.back().x, 700, 23);
        }
      }
      EXPECT_EQ(bumps, c.bumped ? 1 : 0);
      EXPECT_EQ(playMode.snowmen()[0].id, id);
    }
  }
}

// Separates summon, which restarts position and clocks, from reset, which only ends the run.
TEST(SnowcatSystem, ANewSummonRestartsTheRunAndItsClocks) {
  SnowHeightmapManager heightmaps = desktopWith({window(5, 30)});
  PlayModeSystem playMode(1);
  SnowcatSystem system(kSeed);
  (void)system.summon(heightmaps, 1440, 900);
  std::vector<BurstEmitSpec> bursts;
  // Seven steps make 0.14 seconds. The fifth passes the steam interval of 0.085, and the two after
  // it leave the clock above zero, so the restart below has something to clear.
  for (int i = 0; i < 7; ++i)
    (void)gather(system.update(heightmaps, playMode, 0.02f), bursts);
  EXPECT_NE(system.exhaustAccumulator(), 0);
  const ActiveSnowcat again = system.summon(heightmaps, 1440, 900);
  EXPECT_EQ(again.x, 100 - 64);
  EXPECT_EQ(system.sprayAccumulator(), 0);
  EXPECT_EQ(system.exhaustAccumulator(), 0);
  // This is above the purr interval of about 0.42 seconds, which is why a new run purrs on its
  // first update.
  EXPECT_EQ(system.soundAccumulator(), 0.45f);

  // Resetting ends the run but leaves the clocks.
  (void)gather(system.update(heightmaps, playMode, 0.02f), bursts);
  const float exhaust = system.exhaustAccumulator();
  system.reset();
  EXPECT_FALSE(system.isActive());
  EXPECT_EQ(system.exhaustAccumulator(), exhaust);
  bursts.clear();
  EXPECT_FALSE(gather(system.update(heightmaps, playMode, 0.02f), bursts));
  EXPECT_TRUE(bursts.empty());
}

// One bad step must not spoil the run: a NaN would spread into the position, infinity would carry
// the cat past its end, and a negative step would drive it backwards.
TEST(SnowcatSystem, AStepThatIsNotANumberCountsAsNoTime) {
  SnowHeightmapManager heightmaps;
  PlayModeSystem playMode(1);
  SnowcatSystem system(kSeed);
  (void)system.summon(heightmaps, 1440, 900);
  std::vector<BurstEmitSpec> bursts;
  for (float dt :
       {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0f}) {
    (void)gather(system.update(heightmaps, playMode, dt), bursts);
    ASSERT_TRUE(system.isActive());
    EXPECT_EQ(system.activeSnowcat()->x, -68);
  }
}

// The route and timing are the same for each seed, so any difference between two runs comes from
// the random draws. The comparison with 42 shows that the seed matters at all.
TEST(SnowcatSystem, ZeroSeedTakesTheSystemsConstant) {
  const auto run = [](std::uint64_t seed) {
    SnowHeightmapManager heightmaps;
    PlayModeSystem playMode(1);
    SnowcatSystem system(seed);
    (void)system.summon(heightmaps, 1440, 900);
    std::vector<BurstEmitSpec> bursts;
    for (int i = 0; i < 20; ++i)
      (void)gather(system.update(heightmaps, playMode, 0.02f), bursts);
    return bursts;
  };
  EXPECT_EQ(run(0), run(0x5A0BCA70));
  EXPECT_NE(run(0), run(42));
}

TEST(SnowcatSystem, VectorSnowcatIsDrawnFromItsShapes) {
  SnowHeightmapManager heightmaps = desktopWith({window(5, 30)});
  SnowcatSystem system(kSeed);
  std::vector<OverlayVertex> buffer(256);
  {
    // Before a summon there is no cat, and drawing must write nothing.
    OverlayVertexWriter writer(buffer);
    system.appendGeometry(writer, false, 0);
    EXPECT_EQ(writer.count, 0);
  }
  const ActiveSnowcat cat = system.summon(heightmaps, 1440, 900);
  OverlayVertexWriter writer(buffer);
  system.appendGeometry(writer, false, 0);
  // Beam, shadow, seven body rects, two glows with their lamps, the track, four wheels with
  // their hubs, the plow arm and the blade with its edge: 25 quads.
  EXPECT_EQ(writer.count, 150);
  // The beam: style 5, far lower corner on the ledge line.
  EXPECT_EQ(buffer[0].params, (Float4{5, 0, 0, 0}));
  // Each quad takes six vertices. Vertex 0 is its near upper corner and vertex 4 the opposite one,
  // which is what the position and centre checks here build on.
  EXPECT_EQ(buffer[4].position, (Float2{cat.x + 198.25f, cat.y + 5}));
  EXPECT_EQ(buffer[4].uv, (Float2{1, 1}));
  // At wheel phase 0 the body does not bob: the beam's near upper corner.
  EXPECT_EQ(buffer[0].position, (Float2{cat.x + 26.25f, cat.y - 28.25f}));
  // The wheels and their hubs at wheel phase 0: the first hub is turned by −3 radians.
  const auto centre = [&](int quad) {
    const OverlayVertex& a = buffer[static_cast<std::size_t>(6 * quad)];
    const OverlayVertex& d = buffer[static_cast<std::size_t>(6 * quad + 4)];
    return Float2{(a.position.x + d.position.x) / 2, (a.position.y + d.position.y) / 2};
  };
  EXPECT_NEAR(centre(14).x, cat.x - 18.75f, 1e-4f);
  // A hub sits 1.875 from its wheel's centre at the hub's angle. At -3 radians that is about 1.86
  // to the left and 0.26 up, so a wrong angle shows as a shifted centre.
  EXPECT_NEAR(centre(15).x, cat.x - 18.75f + 1.875f * std::cos(-3.0f), 1e-4f);
  EXPECT_NEAR(centre(15).y, cat.y - 7.5f + 1.875f * std::sin(-3.0f), 1e-4f);
  EXPECT_NEAR(centre(21).x, cat.x + 17.5f + 1.875f * std::cos(2.8f), 1e-4f);
  // The blade (the last quad but one) is tilted by −0.26 radians: its corner B lies above
  // its A.
  const OverlayVertex& bladeA = buffer[6 * 23];
  const OverlayVertex& bladeB = buffer[6 * 23 + 1];
  EXPECT_NEAR(
      std::atan2(bladeB.position.y - bladeA.position.y, bladeB.position.x - bladeA.position.x),
      -0.26f, 1e-4f);
  std::vector<SpriteDrawCommand> commands;
  // Shadow centre.
  EXPECT_FLOAT_EQ((buffer[6].position.x + buffer[10].position.x) / 2, cat.x + 2.5f);
  // This method takes no sprite flag and adds its command even after the shapes were drawn, so the
  // caller has to choose which of the two to show.
  system.appendSpriteCommand(commands);
  EXPECT_EQ(commands.size(), 1u);
}

// With the sprite, three quads remain, 18 vertices in all: beam from 0, shadow from 6 and beacon
// glow from 12.
TEST(SnowcatSystem, WithTheSpriteOnlyBeamShadowAndBeaconAreDrawn) {
  SnowHeightmapManager heightmaps = desktopWith({window(5, 30)});
  PlayModeSystem playMode(1);
  SnowcatSystem system(kSeed);
  (void)system.summon(heightmaps, 1440, 900);
  std::vector<BurstEmitSpec> bursts;
  // The updates turn the wheels and the beacon. With both phases at 0 the bob would be 0 and its
  // terms below would go unchecked.
  for (int i = 0; i < 5; ++i)
    (void)gather(system.update(heightmaps, playMode, 0.03f), bursts);
  const ActiveSnowcat cat = *system.activeSnowcat();
  std::vector<OverlayVertex> buffer(64);
  OverlayVertexWriter writer(buffer);
  const float time = 1.25f;
  system.appendGeometry(writer, true, time);
  ASSERT_EQ(writer.count, 18);
  // After 0.15 seconds the wheel phase is 11 × 0.15 = 1.65, so the body is shifted by 0.55 ×
  // sin(1.98) ≈ 0.50. The beam's upper corner and the sprite's pivot take this shift; the beam's
  // lower far corner stays with the ledge.
  const float bob = 0.55f * std::sin(1.2f * cat.wheelPhase);
  EXPECT_FLOAT_EQ(buffer[0].position.x, cat.x + 21);
  EXPECT_FLOAT_EQ(buffer[0].position.y, cat.y + bob - 19.5f - 4);
  EXPECT_EQ(buffer[4].position, (Float2{cat.x + 189, cat.y + 4}));
  EXPECT_EQ(buffer[0].color, (Float4{1.0f, 0.9f, 0.62f, 0.48f}));
  // The pulse swings between 0.1 and 1 and drives both size and opacity. Here it is about 0.55, so
  // the glow is about 36.6 wide with an alpha of about 0.47.
  const float pulse = 0.55f + 0.45f * std::sin(4 * time + cat.beaconPhase);
  EXPECT_EQ(buffer[12].params, (Float4{1, 2.5f, 0, 0}));
  EXPECT_NEAR(buffer[16].position.x - buffer[12].position.x, 2 * (15 + 6 * pulse), 1e-3f);
  EXPECT_NEAR(buffer[12].color.w, 0.34f + 0.24f * pulse, 1e-6f);

  std::vector<SpriteDrawCommand> commands;
  system.appendSpriteCommand(commands);
  ASSERT_EQ(commands.size(), 1u);
  const SpriteDrawCommand& command = commands[0];
  EXPECT_EQ(command.kind, MistvaleSpriteKind::snowcat);
  EXPECT_FLOAT_EQ(command.pivot.y, cat.y + bob);
  EXPECT_EQ(command.pivot.x, cat.x);
  EXPECT_EQ(command.size, (Float2{94, 34.515625f}));
  EXPECT_EQ(command.anchor, (Float2{0.5f, 0.96f}));
  EXPECT_EQ(command.rotation, 0);
  EXPECT_FALSE(command.flipX);
  EXPECT_EQ(command.tint, (Float4{1, 1, 1, 1}));
  EXPECT_EQ(command.warmGlow, 0.03f);
  EXPECT_EQ(command.uvRange, (Float2{0, 1}));
}

// Only whole quads are written. Room for 149 vertices gives 149 / 6 × 6 = 144 of the 150, and room
// for 17 gives 12.
TEST(SnowcatSystem, ShapesThatDoNotFitAreDroppedWhole) {
  SnowcatSystem system(kSeed);
  (void)system.summon(SnowHeightmapManager{}, 1440, 900);
  for (bool sprite : {false, true}) {
    for (std::int64_t capacity : {0, 5, 11, 17, 149}) {
      SCOPED_TRACE(capacity);
      // The 12 vertices past the stated capacity are there to be checked: they must keep their
      // default value, which shows that nothing was written beyond the limit.
      std::vector<OverlayVertex> buffer(static_cast<std::size_t>(capacity) + 12);
      OverlayVertexWriter writer(buffer.data(), capacity);
      system.appendGeometry(writer, sprite, 0);
      EXPECT_EQ(writer.count, std::min<std::int64_t>(capacity / 6 * 6, sprite ? 18 : 150));
      for (std::size_t i = static_cast<std::size_t>(capacity); i < buffer.size(); ++i) {
        ASSERT_EQ(buffer[i], OverlayVertex{});
      }
    }
  }
}

// Covers summon, update and both ways of drawing. The test's own vectors are reserved or sized
// beforehand so that they do not add to the count.
TEST(SnowcatSystem, RunsAllocateNothingAfterWarmUp) {
  SnowHeightmapManager heightmaps = desktopWith({dock(30), window(5, 10)});
  testing::pileSnow(heightmaps, kDockMinX, kDockMaxX, kDockY, 6);
  PlayModeSystem playMode(1);
  std::vector<BurstEmitSpec> scratch;
  (void)playMode.addSnowman(700, kDockY);
  SnowcatSystem system(kSeed);
  std::vector<BurstEmitSpec> bursts;
  bursts.reserve(4096);
  std::vector<SpriteDrawCommand> commands;
  commands.reserve(4);
  std::vector<OverlayVertex> buffer(512);
  const auto frame = [&](int i) {
    // A new run begins as soon as the last one ends, so the measured frames include summons. A
    // Dock run covers 738 points in about 5 seconds, or 300 frames.
    if (!system.isActive()) (void)system.summon(heightmaps, 1440, 900);
    bursts.clear();
    commands.clear();
    (void)gather(system.update(heightmaps, playMode, 1.0f / 60), bursts);
    OverlayVertexWriter writer(buffer);
    system.appendGeometry(writer, i % 2 == 0, 0.01f * static_cast<float>(i));
    system.appendSpriteCommand(commands);
  };
  for (int i = 0; i < 600; ++i)
    frame(i);
  // Read after 600 frames, about two Dock runs, so that buffers which grow on first use have
  // reached their size.
  const std::int64_t before = testing::allocationCount();
  for (int i = 600; i < 3000; ++i)
    frame(i);
  EXPECT_EQ(testing::allocationCount() - before, 0);
}

// A hidden ledge pauses the run instead of ending it: no movement, bursts, purr or drawing until
// the ledge shows again.
TEST(SnowcatSystem, ADockHiddenUnderAWindowHidesItsSnowcatWhichDrivesOnOnceItShows) {
  SnowHeightmapManager heightmaps = desktopWith({dock(40)});
  PlayModeSystem playMode(1);
  SnowcatSystem system(kSeed);
  ASSERT_EQ(system.summon(heightmaps, 1440, 900).targetLedgeID, LedgeID::dock(1));
  std::vector<BurstEmitSpec> bursts;
  (void)gather(system.update(heightmaps, playMode, 0.5f), bursts);
  const ActiveSnowcat before = *system.activeSnowcat();
  // Adds vertices and sprite commands together, so zero means that neither way of drawing shows
  // anything.
  const auto drawn = [&] {
    std::vector<OverlayVertex> buffer(256);
    OverlayVertexWriter writer(buffer);
    system.appendGeometry(writer, false, 0);
    std::vector<SpriteDrawCommand> sprites;
    system.appendSpriteCommand(sprites);
    return writer.count + static_cast<std::int64_t>(sprites.size());
  };
  ASSERT_GT(drawn(), 0);

  LedgeGeometry geometry{LedgeID::dock(1), kDockMinX, kDockMaxX, kDockY, {{kDockMinX, kDockMaxX}}};
  geometry.visibility = LedgeVisibility::hidden;
  std::vector<ShedParticleSpec> shed;
  // The Dock is still in the list and only its visibility has changed, so the cat keeps its
  // target.
  heightmaps.sync(std::vector{geometry}, 0, shed);
  bursts.clear();
  for (int frame = 0; frame < 60; ++frame)
    EXPECT_FALSE(gather(system.update(heightmaps, playMode, 1.0f / 60), bursts));
  ASSERT_TRUE(system.isActive()) << "the snowcat waits rather than vanishing";
  EXPECT_TRUE(system.activeSnowcat()->isHidden);
  EXPECT_EQ(system.activeSnowcat()->x, before.x);
  EXPECT_TRUE(bursts.empty());
  EXPECT_EQ(drawn(), 0);

  geometry.visibility = LedgeVisibility::shown;
  heightmaps.sync(std::vector{geometry}, 0, shed);
  (void)gather(system.update(heightmaps, playMode, 0.1f), bursts);
  ASSERT_TRUE(system.isActive());
  EXPECT_FALSE(system.activeSnowcat()->isHidden);
  // The hidden second is not made up for. Only this step of 0.1 counts, which moves the cat 14.8
  // points on from where it stopped.
  EXPECT_FLOAT_EQ(system.activeSnowcat()->x, before.x + SnowcatSystem::kLedgeSpeed * 0.1f);
  EXPECT_GT(drawn(), 0);
}

}  // namespace
}  // namespace mistvale

/*
 * Follows gifts dropped by a SantaSleighSystem through fall, landing, hovering, clicking, popping
 * and expiry. The ledges come from a SnowHeightmapManager, which is synced first and then handed
 * to each update, so a change of the windows reaches the gifts only with the next step. A fixed
 * seed lets tests replay the random draws with a second generator, which makes their number and
 * order part of the checked behaviour. Emitted particles are collected through gather, whose
 * result also tells whether a gift popped, while the callback and lastPoppedEvent report the
 * blessing.
 */
#include "core/scene/parachute_gift.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/scene/santa_sleigh_system.h"
#include "gather_bursts.h"

namespace mistvale {
namespace {

constexpr std::uint64_t kSeed = 0xFEEDF00DULL;
constexpr double kWidth = 1440;
constexpr double kHeight = 900;
constexpr float kFrame = 1.0f / 60;

// The exposed intervals are the stretches between minX and maxX where a gift can rest; an empty
// list means a ledge that is covered throughout.
LedgeGeometry windowLedge(std::int64_t number, float minX, float maxX, float y,
                          std::vector<ExposedInterval> exposed) {
  return {LedgeID::window(number), minX, maxX, y, std::move(exposed)};
}

// Hands over the complete set of ledges: one missing from the list no longer carries its gifts.
// The snow shed by the change is dropped, as no test here looks at it.
void sync(SnowHeightmapManager& manager, const std::vector<LedgeGeometry>& geometries) {
  std::vector<ShedParticleSpec> shed;
  manager.sync(geometries, 0, shed);
}

// Steps only the gifts: no flight and no automatic surprise.
void step(SantaSleighSystem& system, const SnowHeightmapManager& manager, float dt,
          std::vector<BurstEmitSpec>& bursts, double height = kHeight) {
  (void)gather(system.update(false, manager, dt, kWidth, height), bursts);
}

// Steps until every gift rests, at most `seconds`.
void settle(SantaSleighSystem& system, const SnowHeightmapManager& manager, float seconds = 30) {
  // Particles of these steps are thrown away, so a caller's own list starts with what happens
  // after landing.
  std::vector<BurstEmitSpec> bursts;
  for (float t = 0; t < seconds; t += 0.05f) {
    // Tested before each step, so a system already at rest is not advanced. The default 30 s is
    // ample: at the slowest speed of 42 points per second, the roughly 750 points from y 140 to
    // the bottom take about 18 s. Running out of time is not reported here.
    bool allLanded = true;
    for (const ParachuteGift& gift : system.gifts())
      allLanded = allLanded && gift.isLanded;
    if (allLanded) return;
    step(system, manager, 0.05f, bursts);
  }
}

// The callback holds a pointer to this object, so the recorder must stay in place for as long as
// the system may pop gifts.
struct Recorder {
  std::vector<GiftPoppedEvent> events;
  void install(SantaSleighSystem& system) {
    system.onGiftPopped = [this](const GiftPoppedEvent& event) { events.push_back(event); };
  }
};

TEST(SantaGifts, DropDrawsSpeedSwayAndSizeAndCyclesPalettes) {
  SantaSleighSystem system(kSeed, 1200);
  // A twin of the system's own generator, built from the same two values. It stays in step only
  // because the system draws nothing before the first drop and exactly three numbers per drop.
  FastRNG rng(kSeed, 0x5A1A7A51);
  const GiftPalette expected[] = {GiftPalette::crimsonGold, GiftPalette::emeraldGold,
                                  GiftPalette::royalSilver, GiftPalette::crimsonGold};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    system.dropGift(300 + 50 * i, 140);
    const ParachuteGift& gift = system.gifts().back();
    EXPECT_EQ(gift.id, i + 1);
    EXPECT_EQ(gift.palette, expected[i]);
    // These three checks stand in the order of the draws: speed (42 to 54), sway phase, half size
    // (10.5 to 13). Reordering them would compare each with the wrong number.
    EXPECT_FLOAT_EQ(gift.vy, 42 + 12 * rng.nextFloat());
    EXPECT_FLOAT_EQ(gift.swayPhase, 6.28f * rng.nextFloat());
    EXPECT_FLOAT_EQ(gift.halfSize, 10.5f + 2.5f * rng.nextFloat());
    EXPECT_EQ(gift.x, 300 + 50 * i);
    EXPECT_EQ(gift.anchorX, gift.x);
    EXPECT_EQ(gift.y, 140);
    EXPECT_FALSE(gift.isLanded);
    EXPECT_FALSE(gift.landedLedgeID.has_value());
    EXPECT_EQ(gift.age, 0);
    EXPECT_EQ(gift.hoverAccumulated, 0);
  }
}

TEST(SantaGifts, TheSeventhGiftEvictsTheOldestSilently) {
  SantaSleighSystem system(kSeed, 1200);
  Recorder recorder;
  recorder.install(system);
  for (int i = 0; i < 7; ++i)
    system.dropGift(100 + 100 * i, 140);
  // Six gifts is the limit. The eviction is not a pop, so it raises no event and does not count.
  ASSERT_EQ(system.gifts().size(), 6u);
  EXPECT_EQ(system.gifts().front().id, 2);
  EXPECT_EQ(system.gifts().back().id, 7);
  EXPECT_TRUE(recorder.events.empty());
  EXPECT_EQ(system.totalGiftsPopped(), 0);
}

TEST(SantaGifts, AFallingGiftSwaysAroundItsAnchor) {
  SantaSleighSystem system(kSeed, 1200);
  const SnowHeightmapManager empty;
  std::vector<BurstEmitSpec> bursts;
  system.dropGift(500, 140);
  // A copy, because the step changes the gift in place.
  const ParachuteGift before = system.gifts()[0];
  step(system, empty, 0.05f, bursts);
  const ParachuteGift& after = system.gifts()[0];
  EXPECT_FLOAT_EQ(after.swayPhase, before.swayPhase + 3.1f * 0.05f);
  // The phase is advanced first, and x is then computed afresh from the anchor, not added to the
  // old x. So the gift stays within 18 points of 500 however long it falls.
  EXPECT_FLOAT_EQ(after.x, 500 + 18 * std::sin(after.swayPhase));
  EXPECT_FLOAT_EQ(after.y, 140 + before.vy * 0.05f);
  EXPECT_FLOAT_EQ(after.age, 0.05f);
  EXPECT_TRUE(bursts.empty());
}

TEST(SantaGifts, AGiftOverAGapRestsAboveTheBottomAndFollowsAResize) {
  SnowHeightmapManager manager;
  sync(manager,
       {windowLedge(1, 0, 300, 400, {{0, 300}}), windowLedge(2, 800, 1400, 400, {{800, 1400}})});
  SantaSleighSystem system(kSeed, 1200);
  // With a sway of 18 the gift keeps to x 532 to 568, well inside the gap between 300 and 800, so
  // neither window can catch it.
  system.dropGift(550, 140);
  settle(system, manager);
  ASSERT_TRUE(system.gifts()[0].isLanded);
  EXPECT_FALSE(system.gifts()[0].landedLedgeID.has_value());
  const float halfSize = system.gifts()[0].halfSize;
  EXPECT_FLOAT_EQ(system.gifts()[0].y + halfSize, kHeight - 3);
  std::vector<BurstEmitSpec> bursts;
  step(system, manager, 0.05f, bursts, 700);
  // The rest height follows the screen height of each step. With a half size of 12, for example, y
  // goes from 900 − 12 − 3 = 885 to 685.
  EXPECT_FLOAT_EQ(system.gifts()[0].y, 700 - halfSize - 3);
}

TEST(SantaGifts, AGiftLandsOnTheSnowOfAnExposedLedge) {
  SnowHeightmapManager manager;
  sync(manager, {windowLedge(1, 300, 800, 400, {{300, 800}})});
  // Pile a few points of snow everywhere.
  for (int round = 0; round < 40; ++round) {
    // The columns are 4 points wide and start at 300, so 302, 306 and so on up to 798 hit the
    // middle of each of the 125 columns.
    for (float x = 302; x < 800; x += 4)
      (void)manager.deposit(x, 300, 500, 1, 30);
  }
  SantaSleighSystem system(kSeed, 1200);
  system.dropGift(550, 140);
  settle(system, manager);
  const ParachuteGift& gift = system.gifts()[0];
  ASSERT_TRUE(gift.isLanded);
  EXPECT_EQ(gift.landedLedgeID, LedgeID::window(1));
  const LedgeHeightmap& ledge = manager.ledges()[0];
  // The same mapping from x to column that the landing uses: a gift at x 550 reads column
  // floor(250 / 4) = 62.
  const auto index = static_cast<std::size_t>(std::floor((gift.x - ledge.minX) / 4));
  const float depth = ledge.heights[index];
  // Without snow the next check would also pass for a gift that ignored it.
  ASSERT_GT(depth, 0);
  // Snow lifts the gift by 40 percent of its depth, at most 6 points: depth 5 gives 2, and from
  // depth 15 on the cap holds.
  EXPECT_FLOAT_EQ(gift.y, 400 - std::min(0.4f * depth, 6.0f) - gift.halfSize);
}

TEST(SantaGifts, AGiftDoesNotLandWhereTheLedgeIsCovered) {
  SnowHeightmapManager manager;
  // The ledge spans the gift's x but has no exposed stretch, so the gift falls through to the
  // bottom of the screen.
  sync(manager, {windowLedge(1, 300, 800, 400, {})});
  SantaSleighSystem system(kSeed, 1200);
  system.dropGift(550, 140);
  settle(system, manager);
  EXPECT_FALSE(system.gifts()[0].landedLedgeID.has_value());
}

// One outcome per row. With both flags false the gift keeps resting and ridesAtLedgeY holds the
// new ledge height; in the other rows that number is not read.
struct LedgeChange {
  const char* name;
  std::vector<LedgeGeometry> after;
  // What becomes of the gift resting on window 1 at x ≈ 550 (±18).
  bool vanishesInAPuff;
  bool fallsAgain;
  float ridesAtLedgeY;
};

// What decides is whether the ledge still lies under the gift. If it does but the spot is covered,
// the gift vanishes; if the ledge is gone or has moved aside, the gift drops; if only its height
// changed, the gift goes along.
TEST(SantaGifts, ARestingGiftFollowsItsLedge) {
  const std::vector<LedgeChange> cases{
      {"covered at its spot", {windowLedge(1, 300, 800, 400, {{300, 400}})}, true, false, 0},
      {"window closed", {}, false, true, 0},
      {"window moved sideways", {windowLedge(1, 900, 1400, 400, {{900, 1400}})}, false, true, 0},
      {"window moved up", {windowLedge(1, 300, 800, 250, {{300, 800}})}, false, false, 250},
      {"window moved down", {windowLedge(1, 300, 800, 600, {{300, 800}})}, false, false, 600},
  };
  for (const LedgeChange& c : cases) {
    SCOPED_TRACE(c.name);
    SnowHeightmapManager manager;
    sync(manager, {windowLedge(1, 300, 800, 400, {{300, 800}})});
    SantaSleighSystem system(kSeed, 1200);
    Recorder recorder;
    recorder.install(system);
    system.dropGift(550, 140);
    settle(system, manager);
    ASSERT_EQ(system.gifts()[0].landedLedgeID, LedgeID::window(1));
    const ParachuteGift rested = system.gifts()[0];

    sync(manager, c.after);
    std::vector<BurstEmitSpec> bursts;
    // One frame must be enough for the gift to notice the change.
    step(system, manager, kFrame, bursts);
    if (c.vanishesInAPuff) {
      EXPECT_TRUE(system.gifts().empty());
      // The puff has ten particles where a pop has 38, and it is not a pop: no event, no count.
      EXPECT_EQ(bursts.size(), 10u);
      EXPECT_TRUE(recorder.events.empty());
      EXPECT_EQ(system.totalGiftsPopped(), 0);
    } else if (c.fallsAgain) {
      ASSERT_EQ(system.gifts().size(), 1u);
      EXPECT_FALSE(system.gifts()[0].isLanded);
      EXPECT_FALSE(system.gifts()[0].landedLedgeID.has_value());
      // The frame that lets go of the gift does not move it yet; the fall continues from this
      // height in the next one.
      EXPECT_EQ(system.gifts()[0].y, rested.y);
      EXPECT_TRUE(bursts.empty());
    } else {
      ASSERT_EQ(system.gifts().size(), 1u);
      EXPECT_TRUE(system.gifts()[0].isLanded);
      // No snow was deposited here, so the gift sits directly on the edge: at ledge height 250 and
      // half size 12, y is 238.
      EXPECT_FLOAT_EQ(system.gifts()[0].y, c.ridesAtLedgeY - rested.halfSize);
    }
  }
}

TEST(SantaGifts, PuffHasTenSparklesAndFlakes) {
  SnowHeightmapManager manager;
  sync(manager, {windowLedge(1, 300, 800, 400, {{300, 800}})});
  SantaSleighSystem system(kSeed, 1200);
  system.dropGift(550, 140);
  settle(system, manager);
  // Copied before the puff, which removes the gift whose position the particles are checked
  // against.
  const ParachuteGift gift = system.gifts()[0];
  // The exposed stretch shrinks to 300 to 310, far from the gift at 532 to 568, so its spot counts
  // as covered.
  sync(manager, {windowLedge(1, 300, 800, 400, {{300, 310}})});
  std::vector<BurstEmitSpec> bursts;
  step(system, manager, kFrame, bursts);
  ASSERT_EQ(bursts.size(), 10u);
  for (std::size_t i = 0; i < bursts.size(); ++i) {
    SCOPED_TRACE(i);
    const BurstEmitSpec& s = bursts[i];
    // Indices 0, 3, 6 and 9 are sparkles, which makes four of them and six flakes.
    const bool sparkle = i % 3 == 0;
    EXPECT_EQ(s.kind, sparkle ? 1 : 0);
    EXPECT_EQ(s.color,
              sparkle ? (Float4{1.0f, 0.88f, 0.42f, 0.88f}) : (Float4{0.96f, 0.99f, 1.0f, 0.85f}));
    EXPECT_GE(s.radius, sparkle ? 3.8f : 2.2f);
    EXPECT_LE(s.radius, sparkle ? 6.0f : 4.0f);
    EXPECT_LE(std::fabs(s.x - gift.x), 6);
    EXPECT_LE(std::fabs(s.y - gift.y), 6);
    EXPECT_GE(s.lifetime, 0.45f);
    EXPECT_LE(s.lifetime, 0.9f);
  }
}

TEST(SantaGifts, GiftsDisappearSilentlyAt75Seconds) {
  SantaSleighSystem system(kSeed, 1200);
  const SnowHeightmapManager empty;
  Recorder recorder;
  recorder.install(system);
  std::vector<BurstEmitSpec> bursts;
  system.dropGift(500, 140);
  // A single long step is taken in full, so the gift is 74.9 s old afterwards. The next 0.1 brings
  // the sum to 75 in single precision, where the limit already applies.
  step(system, empty, 74.9f, bursts);
  ASSERT_EQ(system.gifts().size(), 1u);
  step(system, empty, 0.1f, bursts);
  EXPECT_TRUE(system.gifts().empty());
  EXPECT_TRUE(bursts.empty());
  EXPECT_TRUE(recorder.events.empty());
}

// The offsets are measured from the edge of the gift, not from its centre, and their sign picks
// the side. Zero means the centre on that axis.
struct HitCase {
  const char* name;
  float dx;
  float dy;
  bool pops;
};

TEST(SantaGifts, AClickPopsWithinTheSquareEnlargedBy12Points) {
  const std::vector<HitCase> cases{
      {"centre", 0, 0, true},
      {"12 beyond the right edge", 12, 0, true},
      {"13 beyond the right edge", 13, 0, false},
      {"12 beyond the top edge", 0, -12, true},
      {"13 below the bottom edge", 0, 13, false},
      {"corner of the square", 12, 12, true},
  };
  for (const HitCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A gift at the origin keeps the edge exact in single precision.
    SantaSleighSystem system(kSeed, 1200);
    system.dropGift(0, 0);
    const ParachuteGift gift = system.gifts()[0];
    // With a half size of 11, a dx of 12 gives offX 23 and a dx of −12 gives −23. The row with 12
    // on both axes shows that the reach is a square, not a circle.
    const float offX = c.dx == 0 ? 0 : (c.dx > 0 ? gift.halfSize + c.dx : -gift.halfSize + c.dx);
    const float offY = c.dy == 0 ? 0 : (c.dy > 0 ? gift.halfSize + c.dy : -gift.halfSize + c.dy);
    std::vector<BurstEmitSpec> bursts;
    EXPECT_EQ(gather(system.popGift(offX, offY, 12), bursts), c.pops);
    EXPECT_EQ(bursts.size(), c.pops ? 38u : 0u);
    EXPECT_EQ(system.totalGiftsPopped(), c.pops ? 1 : 0);
    EXPECT_EQ(system.gifts().size(), c.pops ? 0u : 1u);
  }
}

TEST(SantaGifts, OfOverlappingGiftsTheOlderPops) {
  SantaSleighSystem system(kSeed, 1200);
  Recorder recorder;
  recorder.install(system);
  system.dropGift(500, 300);
  system.dropGift(505, 302);
  std::vector<BurstEmitSpec> bursts;
  // The click hits both squares and is nearer to the centre of the second gift, so it is the age
  // that decides, not the distance.
  ASSERT_TRUE(gather(system.popGift(503, 301, 12), bursts));
  ASSERT_EQ(system.gifts().size(), 1u);
  EXPECT_EQ(system.gifts()[0].id, 2);
  ASSERT_EQ(recorder.events.size(), 1u);
  // The event carries the centre of the gift, not the point of the click.
  EXPECT_EQ(recorder.events[0].x, 500);
  EXPECT_EQ(recorder.events[0].y, 300);
  EXPECT_EQ(system.lastPoppedEvent(), recorder.events[0]);
}

// Hovers over gift 1 at (500, 300) for `frames` frames of 1/60 s; answers whether it popped.
bool hover(SantaSleighSystem& system, int frames) {
  std::vector<BurstEmitSpec> bursts;
  for (int i = 0; i < frames; ++i) {
    // The point is 4 points off the centre on each axis, inside even the smallest half size of
    // 10.5. The speed is 0 so that only the hover time can pop the gift, and the loop ends with
    // the popping frame.
    if (gather(system.handleCursor(Point{504, 296}, 0, 0, kFrame), bursts)) return true;
  }
  return false;
}

TEST(SantaGifts, HoveringPopsAfter022SecondsWithoutABreak) {
  struct HoverCase {
    const char* name;
    int firstFrames;
    bool leaveOneFrame;
    int secondFrames;
    bool pops;
  };
  // The limit lies between 13 frames (0.217 s) and 14 (0.233 s). Time adds up over separate calls,
  // so 12 + 2 frames pop, whereas one frame elsewhere clears the sum and 12 + 12 do not.
  const std::vector<HoverCase> cases{
      {"0.2 s, away, 0.2 s", 12, true, 12, false},
      {"13 frames (0.217 s)", 13, false, 0, false},
      {"14 frames (0.233 s)", 14, false, 0, true},
      {"0.2 s then 0.033 s more", 12, false, 2, true},
  };
  for (const HoverCase& c : cases) {
    SCOPED_TRACE(c.name);
    SantaSleighSystem system(kSeed, 1200);
    system.dropGift(500, 300);
    bool popped = hover(system, c.firstFrames);
    std::vector<BurstEmitSpec> bursts;
    if (c.leaveOneFrame) {
      // Far from the gift, one frame is enough to set its hover time back to zero. The pointer is
      // not moved at all if the gift has popped already.
      popped = popped || gather(system.handleCursor(Point{900, 700}, 0, 0, kFrame), bursts);
      EXPECT_EQ(system.gifts()[0].hoverAccumulated, 0);
    }
    popped = popped || hover(system, c.secondFrames);
    EXPECT_EQ(popped, c.pops);
    EXPECT_EQ(system.totalGiftsPopped(), c.pops ? 1 : 0);
  }
}

TEST(SantaGifts, HoverCountsOnlyWithAPointerAndTime) {
  SantaSleighSystem system(kSeed, 1200);
  system.dropGift(500, 300);
  std::vector<BurstEmitSpec> bursts;
  (void)hover(system, 6);
  EXPECT_GT(system.gifts()[0].hoverAccumulated, 0);
  // A frame without duration neither adds to the hover time nor clears it, unlike the missing
  // pointer below.
  EXPECT_FALSE(gather(system.handleCursor(Point{504, 296}, 0, 0, 0), bursts));
  EXPECT_FLOAT_EQ(system.gifts()[0].hoverAccumulated, 6 * kFrame) << "dt 0 adds nothing";
  EXPECT_FALSE(gather(system.handleCursor(std::nullopt, 0, 0, kFrame), bursts));
  EXPECT_EQ(system.gifts()[0].hoverAccumulated, 0) << "no pointer resets every gift";
}

TEST(SantaGifts, AHoverPopLeavesTheLaterGiftsUntouched) {
  SantaSleighSystem system(kSeed, 1200);
  system.dropGift(500, 300);
  system.dropGift(505, 300);
  std::vector<BurstEmitSpec> bursts;
  bool popped = false;
  // The pointer is over both gifts, so both gather time. On the 14th frame the first one pops and
  // ends the pass before the second is reached, which leaves that one at 13 frames.
  while (!popped)
    popped = gather(system.handleCursor(Point{502, 300}, 0, 0, kFrame), bursts);
  ASSERT_EQ(system.gifts().size(), 1u);
  // Gift 2 counted every frame but the popping one.
  EXPECT_FLOAT_EQ(system.gifts()[0].hoverAccumulated, 13 * kFrame);
}

// beyondEdge is the distance to the right of the gift's right edge; the speeds are in points per
// second.
struct SwipeCase {
  const char* name;
  double vx;
  double vy;
  float beyondEdge;
  bool pops;
};

TEST(SantaGifts, AFastPointerPopsWithin16PointsAtOnce) {
  // Both limits are inclusive: 130 points per second and 16 points. Speed is the length of the
  // vector, so 92 and 92 give about 130.1 and pop although neither reaches 130 alone. A single
  // frame is far too short for a hover pop to interfere.
  const std::vector<SwipeCase> cases{
      {"130 points per second at 16 beyond", 130, 0, 16, true},
      {"diagonal 92 + 92", 92, 92, 10, true},
      {"129 points per second", 129, 0, 10, false},
      {"fast but 17 beyond", 400, 0, 17, false},
  };
  for (const SwipeCase& c : cases) {
    SCOPED_TRACE(c.name);
    SantaSleighSystem system(kSeed, 1200);
    system.dropGift(500, 300);
    const float halfSize = system.gifts()[0].halfSize;
    std::vector<BurstEmitSpec> bursts;
    EXPECT_EQ(
        gather(system.handleCursor(Point{500 + halfSize + c.beyondEdge, 300}, c.vx, c.vy, kFrame),
               bursts),
        c.pops);
    EXPECT_EQ(bursts.size(), c.pops ? 38u : 0u);
  }
}

TEST(SantaGifts, AMissedSwipeStillRunsTheHoverStep) {
  SantaSleighSystem system(kSeed, 1200);
  system.dropGift(500, 300);
  (void)hover(system, 6);
  std::vector<BurstEmitSpec> bursts;
  // Fast enough for a swipe but out of reach. If the call ended after the missed swipe, the six
  // frames of hover time would survive; instead the hover step clears them.
  EXPECT_FALSE(gather(system.handleCursor(Point{900, 300}, 500, 0, kFrame), bursts));
  EXPECT_EQ(system.gifts()[0].hoverAccumulated, 0);
}

// The specs are 38 for each gift, so three give 114 and six, the most that can exist at once, give
// 228. The number of events stops at one.
struct PopAllCase {
  const char* name;
  int gifts;
  std::size_t specs;
  std::size_t events;
};

TEST(SantaGifts, PopAllThrowsConfettiForEachAndDeliversOneBlessing) {
  const std::vector<PopAllCase> cases{
      {"none", 0, 0, 0}, {"one", 1, 38, 1}, {"three", 3, 114, 1}, {"six", 6, 228, 1}};
  for (const PopAllCase& c : cases) {
    SCOPED_TRACE(c.name);
    SantaSleighSystem system(kSeed, 1200);
    Recorder recorder;
    recorder.install(system);
    for (int i = 0; i < c.gifts; ++i)
      system.dropGift(200 + 150 * i, 250 + 10 * i);
    std::vector<BurstEmitSpec> bursts;
    gather(system.popAll(-1), bursts);
    EXPECT_EQ(bursts.size(), c.specs);
    EXPECT_EQ(recorder.events.size(), c.events);
    EXPECT_EQ(system.totalGiftsPopped(), c.gifts);
    EXPECT_FALSE(system.hasGifts());
    if (c.events > 0) {
      // The one event takes its place from the oldest gift, while the pop count above includes
      // each gift.
      EXPECT_EQ(recorder.events[0].x, 200);
      EXPECT_EQ(recorder.events[0].y, 250);
    }
  }
}

TEST(SantaGifts, AGustPushesTheConfettiSideways) {
  SantaSleighSystem calm(kSeed, 1200);
  SantaSleighSystem gust(kSeed, 1200);
  // The same seed and the same drops give both systems identical draws, so particle i of one can
  // be compared with particle i of the other.
  for (SantaSleighSystem* system : {&calm, &gust}) {
    system->dropGift(300, 300);
    system->dropGift(600, 300);
  }
  std::vector<BurstEmitSpec> still;
  std::vector<BurstEmitSpec> pushed;
  gather(calm.popAll(0), still);
  gather(gust.popAll(-0.5f), pushed);
  ASSERT_EQ(still.size(), pushed.size());
  for (std::size_t i = 0; i < still.size(); ++i) {
    // The gust adds 85 points per second for each unit of strength: −0.5 × 85 = −42.5. It only
    // touches vx.
    EXPECT_FLOAT_EQ(pushed[i].vx, still[i].vx - 42.5f);
    EXPECT_EQ(pushed[i].vy, still[i].vy);
  }
}

TEST(SantaGifts, ConfettiFollowsItsFiveFoldPattern) {
  SantaSleighSystem system(kSeed, 1200);
  system.dropGift(500, 300);
  const ParachuteGift gift = system.gifts()[0];
  std::vector<BurstEmitSpec> bursts;
  ASSERT_TRUE(gather(system.popGift(500, 300, 0), bursts));
  ASSERT_EQ(bursts.size(), 38u);
  // What a particle looks like depends on its index modulo 5. The 38 particles make seven full
  // rounds and three more, so the first three looks appear eight times and the last two seven
  // times.
  struct Look {
    float kind;
    Float4 color;
    float minRadius;
    float maxRadius;
  };
  const Look looks[5] = {{5, {1.0f, 0.84f, 0.42f, 0.98f}, 4.8f, 7.8f},
                         {5, {0.78f, 0.24f, 0.23f, 0.98f}, 4.8f, 7.8f},
                         {1, {1.0f, 0.86f, 0.36f, 0.98f}, 5.5f, 9.5f},
                         {1, {1.0f, 0.86f, 0.36f, 0.98f}, 5.5f, 9.5f},
                         {0, {0.96f, 0.99f, 1.0f, 0.94f}, 3.2f, 5.5f}};
  for (std::size_t i = 0; i < bursts.size(); ++i) {
    SCOPED_TRACE(i);
    const BurstEmitSpec& s = bursts[i];
    const Look& look = looks[i % 5];
    EXPECT_EQ(s.kind, look.kind);
    EXPECT_EQ(s.color, look.color);
    EXPECT_GE(s.radius, look.minRadius);
    EXPECT_LE(s.radius, look.maxRadius);
    EXPECT_LE(std::fabs(s.x - gift.x), 6);
    EXPECT_LE(std::fabs(s.y - gift.y), 6);
    // The fan opens upwards; its speed is 75…295 and the lift 65.
    EXPECT_LT(s.vy, 0.25f * 295 - 65 + 1);
    EXPECT_GE(s.lifetime, 0.85f);
    EXPECT_LE(s.lifetime, 1.75f);
    EXPECT_GE(s.spin, -7.5f);
    EXPECT_LE(s.spin, 7.5f);
  }
}

TEST(SantaGifts, ConfettiDrawsInItsOrder) {
  SantaSleighSystem system(kSeed, 1200);
  system.dropGift(500, 300);
  const ParachuteGift gift = system.gifts()[0];
  // Starts where the system's generator started, so the three draws of the drop have to be skipped
  // before the confetti can be replayed.
  FastRNG rng(kSeed, 0x5A1A7A51);
  for (int i = 0; i < 3; ++i)
    (void)rng.nextFloat();  // The drop's three draws.
  std::vector<BurstEmitSpec> bursts;
  ASSERT_TRUE(gather(system.popGift(500, 300, 0), bursts));
  // One step below the single-precision π. The angle is computed from this exact value, so the
  // replay uses it as well.
  const float pi = 3.1415925f;
  // From here to the spin, the order of the lines is the order of the draws; moving one shifts the
  // later numbers.
  const float a = -pi + (pi + 0.25f) * rng.nextFloat();
  const float speed = 75 + 220 * rng.nextFloat();
  // Kept unscaled because the radius range depends on the look. Particle 0 has the first look, 4.8
  // + 3r.
  const float r = rng.nextFloat();
  const float jx = 12 * rng.nextFloat() - 6;
  const float jy = 12 * rng.nextFloat() - 6;
  const float life = 0.85f + 0.9f * rng.nextFloat();
  const float spin = -7.5f + 15 * rng.nextFloat();
  const BurstEmitSpec& s = bursts[0];
  EXPECT_FLOAT_EQ(s.x, gift.x + jx);
  EXPECT_FLOAT_EQ(s.y, gift.y + jy);
  EXPECT_FLOAT_EQ(s.vx, speed * std::cos(a));
  EXPECT_FLOAT_EQ(s.vy, speed * std::sin(a) - 65);
  EXPECT_FLOAT_EQ(s.radius, 4.8f + 3 * r);
  EXPECT_FLOAT_EQ(s.lifetime, life);
  EXPECT_FLOAT_EQ(s.spin, spin);
}

TEST(SantaGifts, PopsDealTheSystemsOwnDeckAndStoreTheEventWithoutACallback) {
  const std::uint64_t seeds[] = {kSeed, 0};
  for (std::uint64_t seed : seeds) {
    SCOPED_TRACE(seed);
    SantaSleighSystem system(seed, 1200);
    // The blessings have a generator of their own, derived from the system's seed. The draws for
    // drops and confetti therefore do not disturb their order, and each pop takes the next card.
    ChristmasBlessingDeck deck(seed ^ 0xB1E55160);
    for (int i = 0; i < 5; ++i) {
      system.dropGift(500, 300);
      std::vector<BurstEmitSpec> bursts;
      ASSERT_TRUE(gather(system.popGift(500, 300, 0), bursts));
      // No callback is installed, so the event must be stored regardless. The check also guards
      // the dereference below.
      ASSERT_TRUE(system.lastPoppedEvent().has_value());
      EXPECT_EQ(system.lastPoppedEvent()->blessing, deck.next());
    }
  }
}

TEST(SantaGifts, AMissedClickChangesNothing) {
  SantaSleighSystem system(kSeed, 1200);
  system.dropGift(500, 300);
  const ParachuteGift before = system.gifts()[0];
  std::vector<BurstEmitSpec> bursts;
  EXPECT_FALSE(gather(system.popGift(100, 100, 12), bursts));
  EXPECT_TRUE(bursts.empty());
  // Compares the whole gift, so a missed click may not alter its age or hover time either.
  EXPECT_EQ(system.gifts()[0], before);
  EXPECT_FALSE(system.lastPoppedEvent().has_value());
}

TEST(SantaGifts, TheReceiverMayActOnTheSystemDuringTheCall) {
  SantaSleighSystem system(kSeed, 1200);
  int calls = 0;
  system.onGiftPopped = [&](const GiftPoppedEvent&) {
    ++calls;
    // The popped gift is gone and the count is final when the receiver runs.
    EXPECT_EQ(system.totalGiftsPopped(), 1);
    // The gift left is the one at 600, which the click did not touch.
    EXPECT_EQ(system.gifts().size(), 1u);
    // Empties the system in the middle of popGift. That works only if popGift no longer relies on
    // its gifts once the receiver has been called.
    system.reset();
  };
  system.dropGift(300, 300);
  system.dropGift(600, 300);
  std::vector<BurstEmitSpec> bursts;
  EXPECT_TRUE(gather(system.popGift(300, 300, 0), bursts));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(system.hasGifts());
  // The reset in the receiver does not take back the confetti of the pop.
  EXPECT_EQ(bursts.size(), 38u);
}

TEST(SantaGifts, AGiftWhosePositionIsNotANumberMatchesNoLedge) {
  SnowHeightmapManager manager;
  sync(manager, {windowLedge(1, 300, 800, 400, {{300, 800}})});
  SantaSleighSystem system(kSeed, 1200);
  // At y 390 the bottom edge lies between 400.5 and 403, right at the ledge. A NaN x fails range
  // comparisons, and it must not reach the column lookup, as converting NaN to an integer is
  // undefined.
  system.dropGift(std::nanf(""), 390);
  std::vector<BurstEmitSpec> bursts;
  step(system, manager, 0.05f, bursts);
  ASSERT_EQ(system.gifts().size(), 1u);
  EXPECT_FALSE(system.gifts()[0].landedLedgeID.has_value());
}

TEST(SantaGifts, AGiftOnAHiddenDockWaitsUnseenAndComesBackAsItWas) {
  // Not const, because the test switches its visibility and syncs it again.
  LedgeGeometry dock{LedgeID::dock(1), 300, 800, 700, {{300, 800}}};
  SnowHeightmapManager manager;
  sync(manager, {dock});
  SantaSleighSystem system(kSeed, 1200);
  Recorder recorder;
  recorder.install(system);
  // One gift on the Dock, one beside it on the bottom of the screen.
  system.dropGift(550, 140);
  // Swaying between 1082 and 1118 it stays clear of the Dock, which ends at 800.
  system.dropGift(1100, 140);
  settle(system, manager);
  ASSERT_EQ(system.gifts()[0].landedLedgeID, LedgeID::dock(1));
  ASSERT_TRUE(system.gifts()[1].isLanded);
  // A copy of the resting state, against which the gift is compared while hidden and after its
  // return.
  const ParachuteGift onDock = system.gifts()[0];
  const auto drawn = [&] {
    std::vector<SpriteDrawCommand> commands;
    system.appendSpriteCommands(commands, SantaSleighSystem::SpriteParts::gifts);
    // Roomy on purpose: a full writer drops shapes, and the vertex counts could then no longer be
    // compared.
    std::vector<OverlayVertex> vertices(4096);
    OverlayVertexWriter writer(vertices);
    system.appendGeometry(writer, false, false, 0);
    return std::pair{commands.size(), writer.count};
  };
  const auto [bothSprites, bothVertices] = drawn();
  ASSERT_EQ(bothSprites, 2u);

  // A fullscreen window covers the panel: the gift on it stays as it was, unseen and out of
  // reach of clicks, the pointer and gusts, while the other still pops.
  dock.visibility = LedgeVisibility::hidden;
  // The ledge stays in the list and is only marked hidden. Left out, it would count as closed and
  // the gift would fall.
  sync(manager, {dock});
  std::vector<BurstEmitSpec> bursts;
  // Sixty frames are a full second over the gift, far beyond the 0.22 s that would pop a visible
  // one.
  for (int frame = 0; frame < 60; ++frame) {
    step(system, manager, kFrame, bursts);
    (void)gather(system.handleCursor(Point{onDock.x, onDock.y}, 0, 0, kFrame), bursts);
  }
  ASSERT_EQ(system.gifts().size(), 2u);
  EXPECT_TRUE(system.gifts()[0].isHidden);
  EXPECT_EQ(system.gifts()[0].y, onDock.y);
  EXPECT_EQ(system.gifts()[0].landedLedgeID, LedgeID::dock(1));
  EXPECT_TRUE(bursts.empty());
  const auto [hiddenSprites, hiddenVertices] = drawn();
  EXPECT_EQ(hiddenSprites, 1u);
  // Two resting gifts are drawn with equally many vertices, so hiding one halves the count.
  EXPECT_EQ(hiddenVertices, bothVertices / 2);
  EXPECT_FALSE(gather(system.popGift(onDock.x, onDock.y, 12), bursts));
  (void)gather(system.popAll(1), bursts);
  ASSERT_EQ(system.gifts().size(), 1u);
  // popAll took only the visible gift, and the one event recorded is its own.
  EXPECT_EQ(system.totalGiftsPopped(), 1);
  EXPECT_EQ(recorder.events.size(), 1u);

  // The window leaves: the gift is back where it rested.
  dock.visibility = LedgeVisibility::shown;
  sync(manager, {dock});
  // The sync alone does not show the gift again; its isHidden flag follows the ledge in the next
  // step.
  step(system, manager, kFrame, bursts);
  ASSERT_EQ(system.gifts().size(), 1u);
  EXPECT_FALSE(system.gifts()[0].isHidden);
  EXPECT_EQ(system.gifts()[0].x, onDock.x);
  EXPECT_EQ(system.gifts()[0].y, onDock.y);
  EXPECT_EQ(drawn().first, 1u);
}

}  // namespace
}  // namespace mistvale

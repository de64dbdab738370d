/*
 * Checks how a Santa sleigh system draws itself, both as vertices through an overlay writer and as
 * sprite commands, and checks the pose arithmetic of the reindeer. Helpers bring a system into a
 * known state, with a flight under way or one gift in the air or at rest, by launching or dropping
 * and then running a single update. The drawing tests then read the emitted vertices by position,
 * six to a shape, so they depend on the order in which shapes are written as well as on their
 * number. Expected poses come from a second copy of the formulas, compared exactly, and from a
 * table worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "allocation_counter/allocation_counter.h"
#include "core/scene/reindeer_gallop_pose.h"
#include "core/scene/santa_sleigh_system.h"
#include "gather_bursts.h"

namespace mistvale {
namespace {

// The fixed seed makes separately built systems repeat the same random choices, which lets a test
// compare a rightward flight with a leftward one.
constexpr std::uint64_t kSeed = 0xC0FFEE11ULL;
// One float step below the float nearest to π. Exact pose comparisons depend on this value, so
// M_PI cannot replace it.
constexpr float kPi = 3.1415925f;

// Vertices of the pieces, every shape being one quad of six vertices.
constexpr std::int64_t kTeamVertices = 3 * 32 * 6 + 2 * 6;
constexpr std::int64_t kVectorSleighVertices = 18 * 6;
constexpr std::int64_t kSleighGlowVertices = 2 * 6;

// A system whose flight has flown `seconds` in `direction`, with no gifts dropped yet.
SantaSleighSystem flying(float direction, float seconds = 0.5f) {
  SantaSleighSystem system(kSeed, 1200);
  const SnowHeightmapManager empty;
  // The bursts are gathered only to complete the update and are dropped on return; the tests use
  // the state left in the system.
  std::vector<BurstEmitSpec> bursts;
  (void)system.launchFlight(direction, 1, &empty, 1440, 900);
  (void)gather(system.update(false, empty, seconds, 1440, 900), bursts);
  return system;
}

// A system with one gift, falling or resting on the bottom of the screen.
SantaSleighSystem withGift(bool resting) {
  SantaSleighSystem system(kSeed, 1200);
  const SnowHeightmapManager empty;
  std::vector<BurstEmitSpec> bursts;
  system.dropGift(500, 200);
  (void)gather(system.update(false, empty, resting ? 20.0f : 0.1f, 1440, 900), bursts);
  return system;
}

std::vector<OverlayVertex> draw(const SantaSleighSystem& system, bool sleighSprite, bool giftSprite,
                                float time = 2) {
  // Far more room than the 696 vertices of a full vector flight, so no shape is dropped for lack
  // of space. The writer fills this buffer in place, and the resize then cuts it to what was
  // written, so the size of the result is the vertex count.
  std::vector<OverlayVertex> buffer(4096);
  OverlayVertexWriter writer(buffer);
  system.appendGeometry(writer, sleighSprite, giftSprite, time);
  buffer.resize(static_cast<std::size_t>(writer.count));
  return buffer;
}

// Rebuilds the pose independently of the constructor under test. The initial pose is only a holder
// whose fields are then overwritten. Results are compared with exact equality, so the order of the
// float operations is part of the expectation.
ReindeerGallopPose poseByFormula(int index, float phase) {
  ReindeerGallopPose pose(0, 0);
  // Each reindeer runs 1.52 ahead of the one before it: at phase 1, index 2 gives p = 1 + 3.04 =
  // 4.04.
  const float p = phase + 1.52f * static_cast<float>(index);
  // The hind legs work half a cycle away from the front ones.
  const float q = p + kPi;
  pose.bodyOffsetY = -7.2f * std::sin(p);
  pose.bodyPitch = -0.16f * std::cos(p);
  pose.neckPitch = 0.14f * std::cos(p - 0.35f);
  pose.frontNearShoulder = 0.88f * std::sin(p) - 0.1f;
  const float cn = std::cos(p + 0.25f);
  // The knee bends only while the cosine is negative and otherwise holds 0.22. At cn = -0.5 it is
  // 0.22 + 0.59 = 0.81, and the two branches meet at cn = 0, so the joint does not jump.
  pose.frontNearKnee = cn <= 0 ? 0.22f - 1.18f * cn : 0.22f;
  pose.frontFarShoulder = 0.84f * std::sin(p + 0.62f) - 0.1f;
  // Keep the two additions separate. Folding them into p + 0.87f may round differently and break
  // the exact comparison.
  const float cf = std::cos((p + 0.62f) + 0.25f);
  pose.frontFarKnee = cf <= 0 ? 0.22f - 1.15f * cf : 0.22f;
  pose.hindNearHip = 0.12f + 0.86f * std::sin(q);
  // Clamping the cosine at zero keeps the hock at -0.18 for half of the cycle and lets it bend
  // only towards more negative values, down to -1.10.
  pose.hindNearHock = -0.18f - 0.92f * std::max(0.0f, std::cos(q - 0.2f));
  pose.hindFarHip = 0.12f + 0.82f * std::sin(q + 0.58f);
  pose.hindFarHock = -0.18f - 0.88f * std::max(0.0f, std::cos((q + 0.58f) - 0.2f));
  return pose;
}

// One row of the gait table, holding only the two joints that switch between straight and bent.
struct PoseCase {
  const char* name;
  int index;
  float phase;
  float frontNearKnee;
  float hindNearHock;
};

TEST(ReindeerGallopPose, FollowsTheGaitTable) {
  const std::vector<PoseCase> cases{
      // At phase 0 the front knee is straight (cos 0.25 > 0) and so is the hock.
      {"start of stride", 0, 0, 0.22f, -0.18f},
      // Half a stride on, the front knee bends: 0.22 − 1.18 × cos(π + 0.25).
      {"half stride", 0, kPi, 0.22f + 1.18f * std::cos(0.25f), -0.18f - 0.92f * std::cos(0.2f)},
      // p = 1 + 3.04: the knee bends (cos 4.29 < 0) and the hock too (cos(p + π − 0.2) > 0).
      {"lead reindeer", 2, 1, 0.22f - 1.18f * std::cos(4.29f),
       -0.18f - 0.92f * std::cos(4.04f + kPi - 0.2f)},
      // p = 6.02: the front leg reaches forward straight and the hock is straight.
      {"middle reindeer", 1, 4.5f, 0.22f, -0.18f},
  };
  for (const PoseCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ReindeerGallopPose pose(c.index, c.phase);
    // The formula is checked exactly, while the hand-worked values below allow 1e-5 because they
    // group the operations differently. For the lead reindeer they come to about 0.704 for the
    // knee and -0.885 for the hock.
    EXPECT_EQ(pose, poseByFormula(c.index, c.phase));
    EXPECT_NEAR(pose.frontNearKnee, c.frontNearKnee, 1e-5f);
    EXPECT_NEAR(pose.hindNearHock, c.hindNearHock, 1e-5f);
  }
}

TEST(ReindeerGallopPose, UsesTheSinglePrecisionPi) {
  const ReindeerGallopPose pose(0, 0);
  // At phase 0 the sine is taken at π itself, where its tiny result depends on the last bit of the
  // constant: about 1.5e-7 here and about -0.9e-7 for the rounded M_PI. Near 0.12 a float is fine
  // enough to keep the two sums apart.
  EXPECT_EQ(pose.hindNearHip, 0.12f + 0.86f * std::sin(3.1415925f));
  EXPECT_NE(pose.hindNearHip, 0.12f + 0.86f * std::sin(static_cast<float>(M_PI)));
}

TEST(ReindeerGallopPose, TheReindeerNeverGallopInStep) {
  for (float phase : {0.0f, 0.7f, 3.0f, 11.4f}) {
    SCOPED_TRACE(phase);
    // The index acts only as a phase offset, so a later reindeer equals the first one at a shifted
    // phase, bit for bit.
    EXPECT_EQ(ReindeerGallopPose(1, phase), ReindeerGallopPose(0, phase + 1.52f));
    EXPECT_EQ(ReindeerGallopPose(2, phase), ReindeerGallopPose(0, phase + 1.52f * 2));
    EXPECT_NE(ReindeerGallopPose(1, phase), ReindeerGallopPose(0, phase));
    EXPECT_NE(ReindeerGallopPose(2, phase), ReindeerGallopPose(1, phase));
  }
}

// With `flight` set, `resting` is ignored; without it, the system holds one gift and
// `sleighSprite` has no sleigh to affect.
struct CountCase {
  const char* name;
  bool flight;
  bool resting;
  bool sleighSprite;
  bool giftSprite;
  std::int64_t vertices;
};

TEST(SantaSleighDrawing, EachPictureWritesItsShapes) {
  const std::vector<CountCase> cases{
      {"vector sleigh and team", true, false, false, false, kVectorSleighVertices + kTeamVertices},
      {"sleigh image: glows and team", true, false, true, false,
       kSleighGlowVertices + kTeamVertices},
      {"falling vector gift", false, false, false, false, 5 * 6 + 5 * 6},
      {"resting vector gift", false, true, false, false, 6 + 5 * 6},
      {"falling gift image: parachute", false, false, false, true, 5 * 6},
      {"resting gift image: shadow and glow", false, true, false, true, 2 * 6},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SantaSleighSystem system = c.flight ? flying(1) : withGift(c.resting);
    // Confirms that the helper reached the intended state, so that a wrong count points to the
    // drawing and not to the setup.
    ASSERT_EQ(system.hasActiveFlight(), c.flight);
    if (!c.flight) {
      ASSERT_EQ(system.gifts()[0].isLanded, c.resting);
    }
    std::vector<OverlayVertex> buffer(4096);
    OverlayVertexWriter writer(buffer);
    system.appendGeometry(writer, c.sleighSprite, c.giftSprite, 1.5f);
    EXPECT_EQ(writer.count, c.vertices);
  }
}

TEST(SantaSleighDrawing, NothingToDrawWritesNothing) {
  const SantaSleighSystem system(kSeed, 1200);
  EXPECT_TRUE(draw(system, false, false).empty());
  std::vector<SpriteDrawCommand> commands;
  system.appendSpriteCommands(commands, SantaSleighSystem::SpriteParts::sleighAndGifts);
  EXPECT_TRUE(commands.empty());
}

// Whether every vertex of `a` has a mirror image in `b` about the vertical lines through the
// two flights' x.
bool mirrors(std::span<const OverlayVertex> a, float ax, std::span<const OverlayVertex> b,
             float bx) {
  for (const OverlayVertex& v : a) {
    bool found = false;
    for (const OverlayVertex& w : b) {
      if (std::fabs((v.position.x - ax) + (w.position.x - bx)) < 2e-3f &&
          std::fabs(v.position.y - w.position.y) < 2e-3f) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

TEST(SantaSleighDrawing, ARightToLeftFlightMirrorsEveryShape) {
  for (bool sleighSprite : {false, true}) {
    SCOPED_TRACE(sleighSprite);
    const SantaSleighSystem right = flying(1);
    const SantaSleighSystem left = flying(-1);
    // Heights are compared directly, not relative to the flight, so both flights must be at the
    // same y before the shapes can match.
    ASSERT_EQ(right.activeFlight()->y, left.activeFlight()->y);
    const auto r = draw(right, sleighSprite, false);
    const auto l = draw(left, sleighSprite, false);
    ASSERT_EQ(r.size(), l.size());
    const float rx = right.activeFlight()->x;
    const float lx = left.activeFlight()->x;
    // Shapes are paired by position in the output, so both directions must write them in the same
    // order. Colour and params are compared on the first vertex of each quad.
    for (std::size_t shape = 0; shape < r.size() / 6; ++shape) {
      SCOPED_TRACE(shape);
      const std::span<const OverlayVertex> rs(r.data() + 6 * shape, 6);
      const std::span<const OverlayVertex> ls(l.data() + 6 * shape, 6);
      EXPECT_TRUE(mirrors(rs, rx, ls, lx));
      EXPECT_EQ(rs[0].color, ls[0].color);
      EXPECT_EQ(rs[0].params, ls[0].params);
    }
  }
}

TEST(SantaSleighDrawing, TheVectorSleighStandsWhereTheImageWould) {
  const SantaSleighSystem system = flying(1);
  const ActiveSantaFlight& flight = *system.activeFlight();
  std::vector<SpriteDrawCommand> commands;
  system.appendSpriteCommands(commands, SantaSleighSystem::SpriteParts::sleigh);
  ASSERT_EQ(commands.size(), 1u);
  // The image's pivot serves as the reference point for the vector sleigh, which keeps the two
  // pictures interchangeable. It trails the flight's x by 84 and bobs by up to 2.4 with the
  // gallop.
  const Float2 origin = commands[0].pivot;
  EXPECT_FLOAT_EQ(origin.x, flight.x - 84);
  EXPECT_FLOAT_EQ(origin.y, flight.y + 2.4f * std::sin(0.52f * flight.gallopPhase));
  const auto vertices = draw(system, false, false);
  // The first shape is the sleigh's glow, centred 4 scaled points above the origin.
  EXPECT_EQ(vertices[0].params.x, 1);
  // Vertices 0 and 4 are taken as opposite corners of the quad, so their midpoint is its centre.
  const float centerX = (vertices[0].position.x + vertices[4].position.x) / 2;
  const float centerY = (vertices[0].position.y + vertices[4].position.y) / 2;
  EXPECT_NEAR(centerX, origin.x, 1e-3f);
  EXPECT_NEAR(centerY, origin.y - 4 * 1.18f, 1e-3f);
  // The reindeer gallop ahead of it: the lead's nose is the last shape, over 120 points on.
  const OverlayVertex& nose = vertices[vertices.size() - 1];
  EXPECT_GT(nose.position.x, flight.x + 120);
}

TEST(SantaSleighDrawing, TheLeadReindeersNoseGlowsRed) {
  const SantaSleighSystem system = flying(1);
  const auto vertices = draw(system, true, false, 0);
  // Guards the subtractions below, which would wrap around on an unsigned size if fewer than two
  // quads were written.
  ASSERT_GE(vertices.size(), 12u);
  const OverlayVertex& glow = vertices[vertices.size() - 12];
  const OverlayVertex& nose = vertices[vertices.size() - 6];
  // The glow's pulse at time 0, giving an alpha of 0.62 + 0.26 × 0.72 = 0.8072. Another draw time
  // would need another value.
  const float n = 0.72f;
  EXPECT_EQ(glow.params, (Float4{1, 2.2f, 0, 0}));
  EXPECT_EQ(glow.color, (Float4{1.0f, 0.16f, 0.18f, 0.62f + 0.26f * n}));
  EXPECT_EQ(nose.color, (Float4{1.0f, 0.24f, 0.22f, 0.99f}));
  EXPECT_EQ(nose.params.x, 4);
}

struct SleighCommandCase {
  const char* name;
  float direction;
  bool flipX;
};

TEST(SantaSleighDrawing, SleighSpriteCommand) {
  const std::vector<SleighCommandCase> cases{{"left to right", 1, false},
                                             {"right to left", -1, true}};
  for (const SleighCommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SantaSleighSystem system = flying(c.direction, 2);
    const ActiveSantaFlight& flight = *system.activeFlight();
    std::vector<SpriteDrawCommand> commands;
    system.appendSpriteCommands(commands, SantaSleighSystem::SpriteParts::sleighAndGifts);
    // Gifts were asked for too, so a single command also shows that none has been dropped after
    // two seconds of flight.
    ASSERT_EQ(commands.size(), 1u);
    const SpriteDrawCommand& s = commands[0];
    EXPECT_EQ(s.kind, MistvaleSpriteKind::santaSleigh);
    EXPECT_EQ(s.size, (Float2{99.852f, 89.748f}));
    EXPECT_EQ(s.anchor, (Float2{0.5f, 0.5f}));
    EXPECT_EQ(s.flipX, c.flipX);
    EXPECT_EQ(s.tint, (Float4{1, 1, 1, 1}));
    EXPECT_EQ(s.warmGlow, 0.06f);
    EXPECT_EQ(s.uvRange, (Float2{0, 0.314f}));
    // The share of the path already flown. Absolute values make it run from 0 to 1 in both
    // directions, leaving `direction` alone to flip the sign of the tilt, which stays within 0.032
    // + 0.048 = 0.08.
    const float progress =
        std::fabs(flight.x - flight.startX) / std::fabs(flight.endX - flight.startX);
    EXPECT_FLOAT_EQ(s.rotation, c.direction * (0.032f * std::cos(0.52f * flight.gallopPhase) +
                                               0.048f * std::cos(progress * 2.4f * kPi)));
  }
}

struct GiftCommandCase {
  const char* name;
  bool resting;
};

TEST(SantaSleighDrawing, GiftSpriteCommandsHaveOneSizeAndSitOnTheBoxBottom) {
  for (const GiftCommandCase& c :
       std::vector<GiftCommandCase>{{"falling", false}, {"resting", true}}) {
    SCOPED_TRACE(c.name);
    const SantaSleighSystem system = withGift(c.resting);
    const ParachuteGift& gift = system.gifts()[0];
    std::vector<SpriteDrawCommand> commands;
    // Asking for the sleigh alone must skip the gift. The same vector is reused below, so its size
    // of one covers both calls.
    system.appendSpriteCommands(commands, SantaSleighSystem::SpriteParts::sleigh);
    EXPECT_TRUE(commands.empty()) << "no flight, no gifts asked";
    system.appendSpriteCommands(commands, SantaSleighSystem::SpriteParts::gifts);
    ASSERT_EQ(commands.size(), 1u);
    const SpriteDrawCommand& s = commands[0];
    EXPECT_EQ(s.kind, MistvaleSpriteKind::giftBox);
    // Y grows downwards, so adding the half size gives the bottom edge of the box.
    EXPECT_EQ(s.pivot, (Float2{gift.x, gift.y + gift.halfSize}));
    EXPECT_EQ(s.size, (Float2{26.25f, 32}));
    EXPECT_EQ(s.anchor, (Float2{0.5f, 0.96f}));
    // A falling gift swings by up to 0.13 with its sway phase; a resting one stands upright.
    EXPECT_EQ(s.rotation, c.resting ? 0 : 0.13f * std::sin(gift.swayPhase));
    EXPECT_FALSE(s.flipX);
    EXPECT_EQ(s.warmGlow, 0.03f);
    EXPECT_EQ(s.uvRange, (Float2{0, 1}));
  }
}

TEST(SantaSleighDrawing, AGiftImageGetsAShadowWhenRestingAndAParachuteWhenFalling) {
  const SantaSleighSystem resting = withGift(true);
  const auto r = draw(resting, false, true);
  ASSERT_EQ(r.size(), 12u);
  const ParachuteGift& rg = resting.gifts()[0];
  EXPECT_EQ(r[0].params.x, 4) << "shadow ellipse";
  // The shadow is centred one point below the bottom edge of the box.
  EXPECT_FLOAT_EQ((r[0].position.y + r[4].position.y) / 2, rg.y + rg.halfSize + 1);
  EXPECT_EQ(r[6].params.x, 1) << "glow";

  const SantaSleighSystem falling = withGift(false);
  const auto f = draw(falling, false, true);
  ASSERT_EQ(f.size(), 30u);
  // The first three quads are lines, marked by 0 in params.x, and the canopy follows as the fourth
  // quad, at vertex 18.
  for (int line = 0; line < 3; ++line)
    EXPECT_EQ(f[static_cast<std::size_t>(6 * line)].params.x, 0);
  EXPECT_EQ(f[18].color, (Float4{0.97f, 0.94f, 0.87f, 0.92f})) << "canopy";
  // Smaller y is higher, so the whole parachute stays more than 20 points above the bottom of the
  // box.
  for (const OverlayVertex& v : f)
    EXPECT_LT(v.position.y, falling.gifts()[0].y + falling.gifts()[0].halfSize - 20);
}

TEST(SantaSleighDrawing, TheVectorBoxFollowsTheGiftsSizeAndPalette) {
  const SantaSleighSystem system = withGift(true);
  const ParachuteGift& gift = system.gifts()[0];
  const auto v = draw(system, false, false);
  ASSERT_EQ(v.size(), 36u);
  // Glow, then the box: corner A of an axis-aligned rect lies at the centre minus the half
  // size.
  EXPECT_EQ(v[0].color, withAlpha(ribbonColor(gift.palette).rgb(), v[0].color.w));
  EXPECT_EQ(v[6].color, boxColor(gift.palette));
  EXPECT_FLOAT_EQ(v[6].position.x, gift.x - gift.halfSize);
  EXPECT_FLOAT_EQ(v[6].position.y, gift.y - gift.halfSize);
}

TEST(SantaSleighDrawing, AFullWriterDropsWholeShapesAndNeverWritesPastItsCapacity) {
  const SantaSleighSystem system = flying(1);
  // Capacities 0 and 5 hold no quad, 100 holds at most 16 quads (96 vertices), and 697 is one more
  // than the 696 of the whole drawing.
  for (std::int64_t capacity : {0, 5, 100, 697}) {
    SCOPED_TRACE(capacity);
    // The buffer is larger than every capacity tried and than the full drawing, so a write past
    // the limit lands on a sentinel and is detected instead of leaving the buffer.
    std::vector<OverlayVertex> buffer(800);
    const OverlayVertex sentinel{{-7, -7}, {-7, -7}, {-7, -7, -7, -7}, {-7, -7, -7, -7}};
    std::fill(buffer.begin(), buffer.end(), sentinel);
    OverlayVertexWriter writer(buffer.data(), capacity);
    system.appendGeometry(writer, false, false, 1);
    EXPECT_LE(writer.count, capacity);
    EXPECT_EQ(writer.count % 6, 0);
    for (std::size_t i = static_cast<std::size_t>(writer.count); i < buffer.size(); ++i)
      ASSERT_EQ(buffer[i], sentinel) << i;
  }
  // One vertex short of a quad at the end: nothing more is written.
  std::vector<OverlayVertex> buffer(800);
  OverlayVertexWriter writer(buffer.data(), 5);
  system.appendGeometry(writer, true, true, 1);
  EXPECT_EQ(writer.count, 0);
}

TEST(SantaSleighDrawing, DrawingAllocatesNothing) {
  SantaSleighSystem system = flying(1, 4);
  // These gifts are dropped after the last update, so they are drawn exactly where they were
  // placed, together with whatever the flight shows.
  system.dropGift(300, 300);
  system.dropGift(600, 880);
  std::vector<OverlayVertex> buffer(4096);
  std::vector<SpriteDrawCommand> commands;
  // Reserved before counting starts, and clear() keeps the capacity, so appending stays free of
  // allocations as long as a frame needs no more than 16 commands.
  commands.reserve(16);
  const std::int64_t before = testing::allocationCount();
  for (int frame = 0; frame < 100; ++frame) {
    OverlayVertexWriter writer(buffer);
    // The remainders by 2 and 3 go through all four combinations of image and vector drawing every
    // six frames, and the time changes with each frame.
    system.appendGeometry(writer, frame % 2 == 0, frame % 3 == 0, 0.1f * static_cast<float>(frame));
    commands.clear();
    system.appendSpriteCommands(commands, SantaSleighSystem::SpriteParts::sleighAndGifts);
  }
  EXPECT_EQ(testing::allocationCount() - before, 0);
}

}  // namespace
}  // namespace mistvale

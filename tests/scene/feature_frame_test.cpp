/*
 * Checks the records that feature systems return from their calls: the bursts to emit and an
 * optional sound cue. A record describes one call, so nothing from an earlier shake or pop may
 * show up in it. The tree tests also pin down that the bursts stay at one address and that
 * repeated calls allocate nothing. The sleigh tests tie bursts, cue and remaining gifts together,
 * so that a miss produces none of the effects of a hit.
 */
#include "core/scene/feature_frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "allocation_counter/allocation_counter.h"
#include "core/scene/christmas_tree_system.h"
#include "core/scene/santa_sleigh_system.h"

namespace mistvale {
namespace {

constexpr std::uint64_t kSeed = 0xfeedf00d;

// A frame without wind or pointer, so that whatever a record holds comes from the tree itself.
ChristmasTreeSystem::FrameInputs quietFrame(float time) {
  return {.pointerX = 0,
          .pointerY = 0,
          .pointerAbsent = true,
          .dt = 1.0f / 60,
          .density = 0.5f,
          .wind = 0,
          .pointerVX = 0,
          .pointerVY = 0,
          .time = time};
}

TEST(FeatureFrame, ARecordHoldsOnlyTheBurstsOfItsOwnCall) {
  ChristmasTreeSystem tree(kSeed, 1440, 900);
  tree.setBranchSnowDepth(1);
  const FeatureFrame shaken = tree.shake(1, 1.6f);
  ASSERT_FALSE(shaken.bursts.empty());
  EXPECT_FALSE(shaken.cue.has_value());
  // A quiet frame after the shake lets no snow fall: its record does not carry the shake's.
  const FeatureFrame quiet = tree.update(quietFrame(0));
  EXPECT_TRUE(quiet.bursts.empty());
  EXPECT_FALSE(quiet.cue.has_value());
}

TEST(FeatureFrame, RecordsReuseTheirStorageAndAllocateNothing) {
  ChristmasTreeSystem tree(kSeed, 1440, 900);
  tree.setBranchSnowDepth(1);
  // This first shake also serves as the warm-up: it runs before the allocation count is read, so
  // storage set up here is not counted.
  const BurstEmitSpec* storage = tree.shake(1, 1.6f).bursts.data();
  const std::int64_t before = mistvale::testing::allocationCount();
  for (int i = 0; i < 240; ++i) {
    (void)tree.update(quietFrame(static_cast<float>(i) / 60));
    // Puts the depth back to 1 so that every shake starts from the same value, whatever the
    // previous round left.
    tree.setBranchSnowDepth(1);
    const FeatureFrame shaken = tree.shake(i % 2 == 0 ? 1.0f : -1.0f, 1.6f);
    ASSERT_FALSE(shaken.bursts.empty());
    EXPECT_EQ(shaken.bursts.data(), storage);
  }
  EXPECT_EQ(mistvale::testing::allocationCount() - before, 0);
}

TEST(FeatureFrame, PopsRingTheBellsOnlyWhenAGiftPopped) {
  struct Case {
    const char* name;
    double x, y;
    bool pops;
  };
  const Case cases[] = {
      {"on the gift", 550, 140, true},
      {"far from it", 1200, 700, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh system per case, because a popped gift would be gone for the next one.
    SantaSleighSystem system(kSeed, 1200);
    system.dropGift(550, 140);
    const FeatureFrame pop = system.popGift(c.x, c.y, 8);
    EXPECT_EQ(pop.cue, c.pops ? std::optional(WinterSoundEffect::sleighBells) : std::nullopt);
    EXPECT_EQ(pop.bursts.empty(), !c.pops);
    EXPECT_EQ(system.hasGifts(), !c.pops);
  }
}

TEST(FeatureFrame, PoppingEveryGiftRingsOnlyWhenThereWereGifts) {
  SantaSleighSystem system(kSeed, 1200);
  // Runs before any gift is dropped, so it covers the empty sleigh.
  const FeatureFrame none = system.popAll(1);
  EXPECT_TRUE(none.bursts.empty());
  EXPECT_FALSE(none.cue.has_value());
  system.dropGift(300, 140);
  system.dropGift(700, 140);
  const FeatureFrame both = system.popAll(-1);
  EXPECT_FALSE(both.bursts.empty());
  EXPECT_EQ(both.cue, std::optional(WinterSoundEffect::sleighBells));
  EXPECT_FALSE(system.hasGifts());
}

}  // namespace
}  // namespace mistvale

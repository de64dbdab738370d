// Santa's sleigh as the screen's simulation drives it: the automatic surprise counts the
// simulation's scene time, and a gift popped by the pointer reaches the simulation's
// callbacks.

#include <gtest/gtest.h>

#include <vector>

#include "core/scene/snow_simulation.h"
#include "snow_simulation_test_access.h"

namespace mistvale {
namespace {

SnowSimulation makeScene() {
  SnowSettings settings = quietSettings();
  settings.density = 0;
  settings.accumulationEnabled = false;
  settings.santaAutoSurpriseEnabled = true;
  return SnowSimulation(settings, scene_seeds::forDisplay(7), std::nullopt, 1440, 900);
}

TEST(SantaSleighInTheScene, ComesByItselfAfter1200SecondsAndItsGiftsPopUnderThePointer) {
  SnowSimulation scene = makeScene();
  int bells = 0;
  std::vector<GiftPoppedEvent> events;
  scene.onSoundEffect = [&](WinterSoundEffect effect) {
    if (effect == WinterSoundEffect::sleighBells) ++bells;
  };
  scene.setOnGiftPopped([&](const GiftPoppedEvent& event) { events.push_back(event); });

  // Frames of 3 seconds count as 0.05 seconds each.
  for (int frame = 0; frame < 23'800; ++frame)
    scene.step({.dt = 3});
  EXPECT_FALSE(scene.santaSleigh().hasActiveFlight());
  EXPECT_NEAR(scene.santaSleigh().surpriseElapsed(), 1190, 0.5f);
  EXPECT_EQ(bells, 0);
  for (int frame = 0; frame < 400 && !scene.santaSleigh().hasActiveFlight(); ++frame)
    scene.step({.dt = 0.05f});
  ASSERT_TRUE(scene.santaSleigh().hasActiveFlight());
  EXPECT_EQ(bells, 1);

  // Follow the first gift with a still pointer until it pops by hovering.
  for (int frame = 0; frame < 400 && !scene.santaSleigh().hasGifts(); ++frame)
    scene.step({.dt = 0.05f});
  ASSERT_TRUE(scene.santaSleigh().hasGifts());
  const int bellsBeforePop = bells;
  for (int frame = 0; frame < 30 && events.empty(); ++frame) {
    const ParachuteGift& gift = scene.santaSleigh().gifts()[0];
    scene.step({.x = gift.x, .y = gift.y, .cursorAbsent = false, .dt = 1.0f / 60});
  }
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(scene.santaSleigh().totalGiftsPopped(), 1);
  EXPECT_EQ(scene.santaSleigh().lastPoppedEvent(), events[0]);
  EXPECT_GE(bells, bellsBeforePop + 1);
}

}  // namespace
}  // namespace mistvale

#include "core/sound/winter_sound_mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "allocation_counter/allocation_counter.h"
#include "core/sound/winter_sound_synthesizer.h"

namespace mistvale {
namespace {

using Effect = WinterSoundEffect;

// The mixer is large (the synthesized effects); one per test.
std::unique_ptr<WinterSoundMixer> makeMixer() {
  return std::make_unique<WinterSoundMixer>();
}

TEST(WinterSoundMixer, OneCueRendersTheEffectAtTheOutputVolumeThenSilence) {
  auto mixer = makeMixer();
  const std::vector<float> effect =
      WinterSoundSynthesizer::samples(Effect::snowballThump, WinterSoundMixer::kSampleRate);
  ASSERT_TRUE(mixer->enqueue(Effect::snowballThump));
  // Blocks of an odd size, so that the effect ends inside one.
  std::vector<float> rendered;
  std::vector<float> block(1000);
  while (rendered.size() < effect.size() + 3000) {
    mixer->render(block);
    rendered.insert(rendered.end(), block.begin(), block.end());
  }
  for (std::size_t i = 0; i < effect.size(); ++i)
    ASSERT_FLOAT_EQ(rendered[i], effect[i] * WinterSoundMixer::kVolume) << "sample " << i;
  for (std::size_t i = effect.size(); i < rendered.size(); ++i)
    ASSERT_EQ(rendered[i], 0.0f) << "sample " << i;
  EXPECT_FALSE(mixer->voiceEffect(0).has_value());
}

// The output is fed only while the mixer is not silent: from the moment a cue is queued until
// the render that writes the last sample of the last voice.
TEST(WinterSoundMixer, IsSilentUntilACueIsQueuedAndAgainOnceEveryVoiceHasEnded) {
  auto mixer = makeMixer();
  EXPECT_TRUE(mixer->isSilent());
  ASSERT_TRUE(mixer->enqueue(Effect::icicleShatter));
  ASSERT_TRUE(mixer->enqueue(Effect::sleighBells));
  EXPECT_FALSE(mixer->isSilent());
  const std::size_t longest =
      WinterSoundSynthesizer::samples(Effect::sleighBells, WinterSoundMixer::kSampleRate).size();
  std::vector<float> block(1000);
  std::size_t rendered = 0;
  int silentRenders = 0;
  while (rendered < longest + 2 * block.size()) {
    const bool silentBefore = mixer->isSilent();
    mixer->render(block);
    rendered += block.size();
    const bool wroteSound =
        std::any_of(block.begin(), block.end(), [](float sample) { return sample != 0.0f; });
    // A render that found the mixer silent wrote only silence.
    if (silentBefore) {
      ++silentRenders;
      EXPECT_FALSE(wroteSound) << "after " << rendered << " samples";
    }
    // The mixer is silent again exactly once the longest effect has been written.
    EXPECT_EQ(mixer->isSilent(), rendered >= longest) << "after " << rendered << " samples";
  }
  EXPECT_GT(silentRenders, 0);
  // A reset mixer is silent too.
  ASSERT_TRUE(mixer->enqueue(Effect::snowcatPurr));
  mixer->reset();
  EXPECT_TRUE(mixer->isSilent());
}

TEST(WinterSoundMixer, CuesTakeTheVoicesInTurnAndTheFifthCutsOffTheFirst) {
  auto mixer = makeMixer();
  std::vector<float> block(64);
  struct Step {
    Effect cue;
    std::optional<Effect> voices[4];
  };
  const Step steps[] = {
      {Effect::sleighBells, {Effect::sleighBells, {}, {}, {}}},
      {Effect::snowcatPurr, {Effect::sleighBells, Effect::snowcatPurr, {}, {}}},
      {Effect::icicleShatter,
       {Effect::sleighBells, Effect::snowcatPurr, Effect::icicleShatter, {}}},
      {Effect::snowballThump,
       {Effect::sleighBells, Effect::snowcatPurr, Effect::icicleShatter, Effect::snowballThump}},
      {Effect::icicleShatter,
       {Effect::icicleShatter, Effect::snowcatPurr, Effect::icicleShatter, Effect::snowballThump}},
  };
  for (std::size_t s = 0; s < std::size(steps); ++s) {
    SCOPED_TRACE(s);
    ASSERT_TRUE(mixer->enqueue(steps[s].cue));
    mixer->render(block);
    for (int v = 0; v < WinterSoundMixer::kVoiceCount; ++v)
      EXPECT_EQ(mixer->voiceEffect(v), steps[s].voices[v]) << "voice " << v;
  }
  // The fifth cue restarted voice 0: the next block holds the new icicle's second block, not
  // the bells' sixth; the purr is in its fifth block, the first icicle in its fourth and the
  // thump in its third.
  mixer->render(block);
  const auto icicle = mixer->samples(Effect::icicleShatter);
  const auto purr = mixer->samples(Effect::snowcatPurr);
  const auto thump = mixer->samples(Effect::snowballThump);
  for (std::size_t i = 0; i < block.size(); ++i) {
    const float expected =
        (icicle[64 + i] + purr[4 * 64 + i] + icicle[3 * 64 + i] + thump[2 * 64 + i]) *
        WinterSoundMixer::kVolume;
    ASSERT_NEAR(block[i], expected, 1e-6) << "sample " << i;
  }
}

TEST(WinterSoundMixer, FourOverlappingCuesAddUpBelowTheCeiling) {
  auto mixer = makeMixer();
  for (int i = 0; i < WinterSoundMixer::kVoiceCount; ++i)
    ASSERT_TRUE(mixer->enqueue(Effect::sleighBells));
  const auto bells = mixer->samples(Effect::sleighBells);
  std::vector<float> out(bells.size());
  mixer->render(out);
  float peak = 0.0f;
  float singlePeak = 0.0f;
  for (std::size_t i = 0; i < out.size(); ++i) {
    ASSERT_NEAR(out[i], 4.0f * bells[i] * WinterSoundMixer::kVolume, 1e-6) << "sample " << i;
    peak = std::max(peak, std::fabs(out[i]));
    singlePeak = std::max(singlePeak, std::fabs(bells[i]) * WinterSoundMixer::kVolume);
  }
  EXPECT_NEAR(peak, 4.0f * singlePeak, 1e-6);
  EXPECT_LT(peak, WinterSoundMixer::kCeiling);
}

TEST(WinterSoundMixer, AFullQueueDropsTheNewCue) {
  auto mixer = makeMixer();
  for (std::size_t i = 0; i < WinterSoundMixer::kQueueCapacity; ++i)
    ASSERT_TRUE(mixer->enqueue(Effect::snowballThump)) << i;
  EXPECT_FALSE(mixer->enqueue(Effect::sleighBells));
  std::vector<float> block(32);
  mixer->render(block);
  // Sixteen cues on four voices: the last four are playing, all thumps.
  for (int v = 0; v < WinterSoundMixer::kVoiceCount; ++v)
    EXPECT_EQ(mixer->voiceEffect(v), Effect::snowballThump);
  EXPECT_TRUE(mixer->enqueue(Effect::sleighBells));
}

TEST(WinterSoundMixer, ResetSilencesTheVoicesAndDropsQueuedCues) {
  auto mixer = makeMixer();
  std::vector<float> block(128);
  ASSERT_TRUE(mixer->enqueue(Effect::sleighBells));
  mixer->render(block);
  ASSERT_TRUE(mixer->enqueue(Effect::snowcatPurr));
  mixer->reset();
  mixer->render(block);
  EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](float s) { return s == 0.0f; }));
  for (int v = 0; v < WinterSoundMixer::kVoiceCount; ++v)
    EXPECT_FALSE(mixer->voiceEffect(v).has_value());
}

TEST(WinterSoundMixer, RenderingAllocatesNothing) {
  auto mixer = makeMixer();
  std::vector<float> block(1024);
  mixer->render(block);
  const auto before = testing::allocationCount();
  for (int round = 0; round < 50; ++round) {
    for (const Effect effect : EnumCases<Effect>::values)
      (void)mixer->enqueue(effect);
    mixer->render(block);
  }
  EXPECT_EQ(testing::allocationCount(), before);
}

}  // namespace
}  // namespace mistvale

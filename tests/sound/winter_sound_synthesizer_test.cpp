/*
 * Checks the synthesized winter sounds against a second implementation of their formulas.
 * reference() recomputes an effect in double precision, and the tests compare the synthesizer's
 * floats with it: over the whole length with a loose tolerance, and at chosen icicle samples with
 * a tighter one. Tables hold the expected lengths, first samples and minimum peaks. A change to a
 * formula, seed or duration in the synthesizer has to be repeated here.
 */
#include "core/sound/winter_sound_synthesizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace mistvale {
namespace {

constexpr double kRate = 44100.0;

// The effects' formulas again, in double precision and written independently of the
// synthesizer, so that every sample can be checked with a tolerance (libm's single-precision
// functions differ between platforms).
struct ReferenceNoise {
  // The arithmetic wraps at 2^32, which is part of the sequence; a wider type would give other
  // values.
  std::uint32_t state;
  double next() {
    state = state * 1664525u + 1013904223u;
    // Drops the low 8 bits and scales the other 24 to the range from -1 to just below 1: 0 gives
    // -1 and 8388608 gives 0.
    return static_cast<double>(state >> 8) / 16777216.0 * 2.0 - 1.0;
  }
};

double ramp(double x) {
  return std::min(x, 1.0);
}

// Noise state and low-pass memory carry over between samples, so the loop must start at 0 and skip
// nothing. Sample i does not depend on `count`, so a test can ask for just the beginning of an
// effect.
std::vector<double> reference(WinterSoundEffect effect, std::size_t count) {
  const double twoPi = 2.0 * M_PI;
  std::vector<double> out(count);
  ReferenceNoise noise{0};
  double filtered = 0.0;
  switch (effect) {
    case WinterSoundEffect::icicleShatter: noise.state = 471604821u; break;
    case WinterSoundEffect::snowballThump: noise.state = 1510717969u; break;
    case WinterSoundEffect::snowcatPurr: noise.state = 3295674641u; break;
    case WinterSoundEffect::sleighBells: break;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kRate;
    double s = 0.0;
    switch (effect) {
      case WinterSoundEffect::icicleShatter: {
        const double partials[4][3] = {
            {2680, 0, 14}, {3520, 0.015, 16}, {4940, 0.032, 18}, {6280, 0.055, 22}};
        for (const auto& p : partials) {
          // A partial counts time from its own onset, so its sine starts at phase 0 and ramp(),
          // which has no lower bound, gets no negative value.
          if (t < p[1]) continue;
          const double d = t - p[1];
          s += std::sin(twoPi * p[0] * d) * std::exp(-d * p[2]) * ramp(d / 0.003) * 0.14;
        }
        if (t < 0.05) s += std::exp(-65 * t) * noise.next() * 0.08;
        break;
      }
      case WinterSoundEffect::snowballThump: {
        const double tone = std::sin(twoPi * (115 * std::exp(-9 * t) + 42) * t);
        // One-pole low-pass: the weights add up to 1, so the result stays within the noise's
        // range. It advances even at t = 0, where the ramp mutes it.
        filtered = 0.84 * filtered + 0.16 * noise.next();
        s = tone * std::exp(-22 * t) * 0.34 + ramp(t / 0.008) * filtered * std::exp(-19 * t) * 0.28;
        break;
      }
      case WinterSoundEffect::snowcatPurr: {
        // Half a sine over 0.36 s, the length of the purr: 0 at the start, 1 at 0.18 s and about 0
        // again at the end.
        const double envelope = std::sin(ramp(t / 0.36) * M_PI);
        const double wobble = 0.72 + 0.28 * std::sin(twoPi * 14 * t);
        const double tone = 0.18 * std::sin(twoPi * 78 * t) + 0.07 * std::sin(twoPi * 156 * t);
        filtered = 0.88 * filtered + 0.12 * noise.next();
        s = (wobble * tone + 0.1 * filtered) * envelope;
        break;
      }
      case WinterSoundEffect::sleighBells: {
        const double bells[5][2] = {
            {2349, 0.11}, {2960, 0.10}, {3520, 0.09}, {4698, 0.07}, {5588, 0.05}};
        double tone = 0.0;
        for (const auto& b : bells)
          tone += b[1] * std::sin(twoPi * b[0] * t);
        double envelope = std::exp(-11 * t) * ramp(t / 0.004);
        // The second strike, 0.85 as strong, adds to what is left of the first. Only the envelope
        // rises again; the sines run on without restarting.
        if (t > 0.11) envelope += std::exp(-10 * (t - 0.11)) * ramp((t - 0.11) / 0.004) * 0.85;
        s = tone * envelope;
        break;
      }
    }
    out[i] = std::clamp(s, -0.85, 0.85);
  }
  return out;
}

struct CountCase {
  WinterSoundEffect effect;
  double sampleRate;
  std::size_t count;
};
constexpr CountCase kCountCases[] = {
    {WinterSoundEffect::icicleShatter, kRate, 14994},
    {WinterSoundEffect::snowballThump, kRate, 7938},
    {WinterSoundEffect::snowcatPurr, kRate, 15876},
    {WinterSoundEffect::sleighBells, kRate, 18522},
    // Durations in double precision times the rate, truncated.
    {WinterSoundEffect::icicleShatter, 48000, 16320},
    {WinterSoundEffect::sleighBells, 48000, 20160},
    // Less than one sample: nothing at all.
    {WinterSoundEffect::icicleShatter, 2, 0},
    {WinterSoundEffect::sleighBells, 2, 0},
    {WinterSoundEffect::icicleShatter, 3, 1},
    {WinterSoundEffect::snowballThump, 3, 0},
    {WinterSoundEffect::snowcatPurr, 0, 0},
};

TEST(WinterSoundSynthesizer, SampleCountIsTheDurationTimesTheRateTruncated) {
  for (const auto& c : kCountCases) {
    SCOPED_TRACE(std::string(rawValue(c.effect)) + " at " + std::to_string(c.sampleRate));
    EXPECT_EQ(WinterSoundSynthesizer::samples(c.effect, c.sampleRate).size(), c.count);
  }
}

TEST(WinterSoundSynthesizer, EverySampleFollowsTheEffectsFormula) {
  for (const WinterSoundEffect effect : EnumCases<WinterSoundEffect>::values) {
    SCOPED_TRACE(rawValue(effect));
    const std::vector<float> samples = WinterSoundSynthesizer::samples(effect, kRate);
    const std::vector<double> expected = reference(effect, samples.size());
    // Keeping just the largest error gives one failure per effect, with its position, instead of
    // thousands. Lengths are not checked here, since the reference copies the samples' length.
    double worst = 0.0;
    std::size_t worstAt = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const double error = std::fabs(samples[i] - expected[i]);
      if (error > worst) {
        worst = error;
        worstAt = i;
      }
    }
    EXPECT_LT(worst, 2e-3) << "sample " << worstAt;
  }
}

struct SpotCase {
  WinterSoundEffect effect;
  std::size_t index;
  float value;
};
// The first sample: only the icicle's noise sounds at once (0.08 times the first noise value
// of its seed, about 0.658); the other effects open with an attack or an envelope at 0.
constexpr SpotCase kSpotCases[] = {
    {WinterSoundEffect::icicleShatter, 0, 0.0526547f},
    {WinterSoundEffect::snowballThump, 0, 0.0f},
    {WinterSoundEffect::snowcatPurr, 0, 0.0f},
    {WinterSoundEffect::sleighBells, 0, 0.0f},
};

TEST(WinterSoundSynthesizer, FirstSamples) {
  for (const auto& c : kSpotCases) {
    SCOPED_TRACE(rawValue(c.effect));
    EXPECT_NEAR(WinterSoundSynthesizer::samples(c.effect, kRate).at(c.index), c.value, 1e-5);
  }
}

struct LevelCase {
  WinterSoundEffect effect;
  float minimumPeak;
};
constexpr LevelCase kLevelCases[] = {
    {WinterSoundEffect::icicleShatter, 0.25f},
    {WinterSoundEffect::snowballThump, 0.3f},
    {WinterSoundEffect::snowcatPurr, 0.2f},
    {WinterSoundEffect::sleighBells, 0.35f},
};

TEST(WinterSoundSynthesizer, EachEffectIsAudibleAndStaysWithinItsPeak) {
  for (const auto& c : kLevelCases) {
    SCOPED_TRACE(rawValue(c.effect));
    const std::vector<float> samples = WinterSoundSynthesizer::samples(c.effect, kRate);
    float peak = 0.0f;
    for (const float s : samples)
      peak = std::max(peak, std::fabs(s));
    EXPECT_GE(peak, c.minimumPeak);
    EXPECT_LE(peak, WinterSoundSynthesizer::kPeak);
  }
}

TEST(WinterSoundSynthesizer, IcicleNoiseEndsAtFiftyMillisecondsAndTheLastPartialStartsLate) {
  const std::vector<float> samples =
      WinterSoundSynthesizer::samples(WinterSoundEffect::icicleShatter, kRate);
  // Around the end of the noise (sample 2205 is t = 0.05 s, the first without noise) and the
  // onset of the last partial (sample 2426 is the first after 0.055 s), closer than the
  // whole-effect tolerance.
  const std::vector<double> expected = reference(WinterSoundEffect::icicleShatter, 2500);
  // Sample 600 still has the first partial alone, as the second starts at 0.015 s, or sample
  // 661.5. At sample 2205 the noise could still reach 0.0031, so noise running on too long can
  // exceed this tolerance.
  for (const std::size_t i : {1u, 100u, 600u, 2204u, 2205u, 2206u, 2425u, 2426u}) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(samples[i], expected[i], 2e-4);
  }
}

// Compared exactly, without a tolerance: noise or filter state kept from one call to the next
// would show up here.
TEST(WinterSoundSynthesizer, TheSameEffectTwiceGivesIdenticalSamples) {
  for (const WinterSoundEffect effect : EnumCases<WinterSoundEffect>::values) {
    SCOPED_TRACE(rawValue(effect));
    EXPECT_EQ(WinterSoundSynthesizer::samples(effect, kRate),
              WinterSoundSynthesizer::samples(effect, kRate));
  }
}

// The process must die with a message containing "sample rate". A rate of 0 is not an error: the
// count table expects an empty result for it.
TEST(WinterSoundSynthesizerDeathTest, ANegativeOrEndlessRateIsAProgrammingError) {
  EXPECT_DEATH((void)WinterSoundSynthesizer::samples(WinterSoundEffect::sleighBells, -1.0),
               "sample rate");
  EXPECT_DEATH((void)WinterSoundSynthesizer::samples(WinterSoundEffect::sleighBells, INFINITY),
               "sample rate");
}

}  // namespace
}  // namespace mistvale

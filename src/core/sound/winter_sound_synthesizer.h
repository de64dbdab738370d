#pragma once

#include <cstdint>
#include <vector>

#include "core/vocabulary/winter_sound_effect.h"

namespace mistvale {

// Computes the four winter sound effects from sines, exponential envelopes and a seeded noise
// generator. Pure: the same effect and sample rate always give the same samples, since every
// noise sequence starts from a fixed seed on each call. The backend calls it once per effect
// when it is built; nothing is computed while playing.
class WinterSoundSynthesizer {
public:
  // Every sample lies within -kPeak ... kPeak; a louder sum is clipped, not scaled.
  static constexpr float kPeak = 0.85f;

  // The effect's length in seconds.
  [[nodiscard]] static double duration(WinterSoundEffect effect);
  // The number of samples at `sampleRate`: the duration times the rate, truncated.
  // `sampleRate` must be finite and not negative.
  [[nodiscard]] static std::int64_t sampleCount(WinterSoundEffect effect, double sampleRate);
  // One channel of 32-bit float samples at `sampleRate` hertz; empty when the effect covers
  // less than one sample.
  [[nodiscard]] static std::vector<float> samples(WinterSoundEffect effect, double sampleRate);
};

}  // namespace mistvale

/*
 * Each effect is a formula of time, evaluated sample by sample into a buffer. samples() sizes the
 * buffer from the effect's duration and picks the effect function, which passes its formula to
 * fill() for sampling and clamping. Noise and filter state live in locals of the effect functions
 * and advance as the formula is called, so the result depends on fill() going through the samples
 * once and in order.
 */
#include "core/sound/winter_sound_synthesizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/base/assert.h"

namespace mistvale {
namespace {

// Both one unit in the last place below the nearest single-precision value, as the effects
// were tuned with them.
constexpr float kTwoPi = 6.283185f;
constexpr float kPi = 3.1415925f;

// Onset is in seconds and decay is a rate per second: a decay of 14 brings a partial down to about
// 37% after 1/14 s, roughly 71 ms.
struct IciclePartial {
  float frequency;
  float onset;
  float decay;
};
// Four high partials entering one after another, each with a 3 ms attack.
constexpr std::array<IciclePartial, 4> kIciclePartials{{
    {2680.0f, 0.0f, 14.0f},
    {3520.0f, 0.015f, 16.0f},
    {4940.0f, 0.032f, 18.0f},
    {6280.0f, 0.055f, 22.0f},
}};

struct BellPartial {
  float frequency;
  float gain;
};
// The gains add up to 0.42, which bounds the tone before the envelope is applied.
constexpr std::array<BellPartial, 5> kBellPartials{{
    {2349.0f, 0.11f},
    {2960.0f, 0.10f},
    {3520.0f, 0.09f},
    {4698.0f, 0.07f},
    {5588.0f, 0.05f},
}};

constexpr std::uint32_t kIcicleSeed = 471604821u;
constexpr std::uint32_t kThumpSeed = 1510717969u;
constexpr std::uint32_t kPurrSeed = 3295674641u;

// A linear congruential generator yielding values in -1 ... 1.
class NoiseGenerator {
public:
  explicit NoiseGenerator(std::uint32_t seed) : state_(seed) {}
  float next() {
    state_ = state_ * 1664525u + 1013904223u;
    // Dropping the low 8 bits removes the generator's least random ones and leaves 24, which a
    // float holds exactly. Scaled by 2^-24 they span 0 up to just below 1, so 8388608 gives 0.5
    // and then 0, and 1 itself is never reached.
    return static_cast<float>(state_ >> 8) * (1.0f / 16777216.0f) * 2.0f - 1.0f;
  }

private:
  std::uint32_t state_;
};

float clampSample(float s) {
  if (s >= WinterSoundSynthesizer::kPeak) return WinterSoundSynthesizer::kPeak;
  return std::max(s, -WinterSoundSynthesizer::kPeak);
}

// Fills `out` with `formula(t)` for each sample time t, clamped.
template <typename Formula>
void fill(std::vector<float>& out, double sampleRate, Formula&& formula) {
  const float rate = static_cast<float>(sampleRate);
  // Time is computed from the index rather than summed up, so rounding errors do not build up over
  // the buffer.
  for (std::size_t i = 0; i < out.size(); ++i) {
    const float t = static_cast<float>(i) / rate;
    out[i] = clampSample(formula(t));
  }
}

void icicleShatter(std::vector<float>& out, double sampleRate) {
  std::array<float, kIciclePartials.size()> angular{};
  for (std::size_t k = 0; k < kIciclePartials.size(); ++k)
    angular[k] = kTwoPi * kIciclePartials[k].frequency;
  NoiseGenerator noise(kIcicleSeed);
  fill(out, sampleRate, [&](float t) {
    float s = 0.0f;
    for (std::size_t k = 0; k < kIciclePartials.size(); ++k) {
      const IciclePartial& partial = kIciclePartials[k];
      if (partial.onset > t) continue;
      // Phase, decay and attack all count from the partial's own onset, so it enters at zero
      // without a click; 1.5 ms later the attack factor is 0.5.
      const float d = t - partial.onset;
      s += std::sin(angular[k] * d) * (std::exp(-d * partial.decay) * std::min(d / 0.003f, 1.0f)) *
           0.14f;
    }
    // A 50 ms burst of noise under the partials.
    if (t < 0.05f) s += std::exp(-65.0f * t) * noise.next() * 0.08f;
    return s;
  });
}

void snowballThump(std::vector<float>& out, double sampleRate) {
  NoiseGenerator noise(kThumpSeed);
  float lowPassed = 0.0f;
  fill(out, sampleRate, [&](float t) {
    // The falling frequency multiplies t directly; no phase is accumulated.
    const float tone = std::sin(kTwoPi * (115.0f * std::exp(-9.0f * t) + 42.0f) * t);
    // The weights add up to 1, so the filtered noise stays within the range of the raw noise. The
    // filter steps once per sample, not per unit of time, so another sample rate shifts its cutoff
    // and changes the timbre.
    lowPassed = 0.84f * lowPassed + 0.16f * noise.next();
    return tone * std::exp(-22.0f * t) * 0.34f +
           std::min(t / 0.008f, 1.0f) * lowPassed * std::exp(-19.0f * t) * 0.28f;
  });
}

void snowcatPurr(std::vector<float>& out, double sampleRate) {
  NoiseGenerator noise(kPurrSeed);
  float lowPassed = 0.0f;
  fill(out, sampleRate, [&](float t) {
    // Half a sine arch: zero at the start, full at 0.18 s and almost zero at 0.36 s. That matches
    // the length in duration(); a shorter one would cut the purr off while it is still audible.
    const float envelope = std::sin(std::min(t / 0.36f, 1.0f) * kPi);
    // 14 Hz wobble over 78 and 156 Hz partials (2π times each, as single-precision constants).
    const float wobble = 0.72f + 0.28f * std::sin(t * 87.964592f);
    const float tone = 0.18f * std::sin(t * 490.08844f) + 0.07f * std::sin(t * 980.17688f);
    lowPassed = 0.88f * lowPassed + 0.12f * noise.next();
    return (wobble * tone + 0.1f * lowPassed) * envelope;
  });
}

void sleighBells(std::vector<float>& out, double sampleRate) {
  std::array<float, kBellPartials.size()> angular{};
  for (std::size_t k = 0; k < kBellPartials.size(); ++k)
    angular[k] = kTwoPi * kBellPartials[k].frequency;
  fill(out, sampleRate, [&](float t) {
    float tone = 0.0f;
    for (std::size_t k = 0; k < kBellPartials.size(); ++k)
      tone += kBellPartials[k].gain * std::sin(angular[k] * t);
    // Struck twice, each strike with a 4 ms attack.
    float envelope = std::exp(-11.0f * t) * std::min(t / 0.004f, 1.0f);
    // Only the envelope is struck again; the sines run on with their phase. The first strike still
    // stands at about 0.30 here, so the second adds to its tail instead of replacing it.
    if (t > 0.11f) {
      const float d = t - 0.11f;
      envelope += std::exp(-10.0f * d) * std::min(d / 0.004f, 1.0f) * 0.85f;
    }
    return tone * envelope;
  });
}

}  // namespace

double WinterSoundSynthesizer::duration(WinterSoundEffect effect) {
  switch (effect) {
    case WinterSoundEffect::icicleShatter: return 0.34;
    case WinterSoundEffect::snowballThump: return 0.18;
    case WinterSoundEffect::snowcatPurr: return 0.36;
    case WinterSoundEffect::sleighBells: return 0.42;
  }
  return 0.0;
}

std::int64_t WinterSoundSynthesizer::sampleCount(WinterSoundEffect effect, double sampleRate) {
  MV_ASSERT(
      std::isfinite(sampleRate) && sampleRate >= 0.0,
      "WinterSoundSynthesizer::sampleCount(): the sample rate must be finite and not negative");
  const double count = duration(effect) * sampleRate;
  // The limit lies just below 2^63, about 9.22e18, beyond which the cast to a signed 64-bit
  // integer would be undefined.
  MV_ASSERT(count < 9.2e18, "WinterSoundSynthesizer::sampleCount(): too many samples");
  // The cast drops a partial sample at the end: 0.34 s at 11025 Hz is 3748.5, which gives 3748.
  return static_cast<std::int64_t>(count);
}

std::vector<float> WinterSoundSynthesizer::samples(WinterSoundEffect effect, double sampleRate) {
  const std::int64_t count = sampleCount(effect, sampleRate);
  std::vector<float> out(static_cast<std::size_t>(count), 0.0f);
  if (out.empty()) return out;
  switch (effect) {
    case WinterSoundEffect::icicleShatter: icicleShatter(out, sampleRate); break;
    case WinterSoundEffect::snowballThump: snowballThump(out, sampleRate); break;
    case WinterSoundEffect::snowcatPurr: snowcatPurr(out, sampleRate); break;
    case WinterSoundEffect::sleighBells: sleighBells(out, sampleRate); break;
  }
  return out;
}

}  // namespace mistvale

/*
 * Cues become sound here by adding up sample buffers computed in advance. enqueue() puts a cue in
 * the ring queue, the next render() hands it to a voice, and that voice then only moves a position
 * through its effect's buffer until the end. The buffers are filled in the constructor and only
 * read afterwards, so reading them needs no synchronization.
 */
#include "core/sound/winter_sound_mixer.h"

#include <algorithm>

#include "core/base/assert.h"
#include "core/sound/winter_sound_synthesizer.h"

namespace mistvale {

// 4 × 0.85 × 0.28 is 0.952, so the clamp in render() leaves even a full mix undistorted.
static_assert(WinterSoundMixer::kVoiceCount * WinterSoundSynthesizer::kPeak *
                      WinterSoundMixer::kVolume <
                  WinterSoundMixer::kCeiling,
              "four voices at full level must stay below the ceiling");

WinterSoundMixer::WinterSoundMixer() {
  for (const WinterSoundEffect effect : EnumCases<WinterSoundEffect>::values)
    buffers_[static_cast<std::size_t>(effect)] =
        WinterSoundSynthesizer::samples(effect, kSampleRate);
}

bool WinterSoundMixer::enqueue(WinterSoundEffect effect) {
  const std::uint32_t tail = tail_.load(std::memory_order_relaxed);
  const std::uint32_t head = head_.load(std::memory_order_acquire);
  // Both counters run on without wrapping at the queue size, and the unsigned difference stays
  // right across overflow: tail 2 and head 4294967295 leave 3 waiting. Slot order survives too,
  // because 16 divides 2^32.
  if (tail - head >= kQueueCapacity) return false;
  queue_[tail % kQueueCapacity] = effect;
  tail_.store(tail + 1, std::memory_order_release);
  return true;
}

void WinterSoundMixer::startVoice(WinterSoundEffect effect) {
  Voice& voice = voices_[static_cast<std::size_t>(nextVoice_)];
  voice.effect = effect;
  voice.position = 0;
  nextVoice_ = (nextVoice_ + 1) % kVoiceCount;
}

void WinterSoundMixer::render(std::span<float> out) {
  std::uint32_t head = head_.load(std::memory_order_relaxed);
  const std::uint32_t tail = tail_.load(std::memory_order_acquire);
  for (; head != tail; ++head)
    startVoice(queue_[head % kQueueCapacity]);
  // Stored only after the slots were read: enqueue() may overwrite them as soon as it sees the new
  // head.
  head_.store(head, std::memory_order_release);

  std::fill(out.begin(), out.end(), 0.0f);
  for (Voice& voice : voices_) {
    if (!voice.effect) continue;
    const std::vector<float>& samples = buffers_[static_cast<std::size_t>(*voice.effect)];
    // A playing voice's position is below the buffer size, since a voice that reaches the end is
    // cleared below, so this subtraction cannot wrap.
    const std::size_t count = std::min(out.size(), samples.size() - voice.position);
    const float* source = samples.data() + voice.position;
    for (std::size_t i = 0; i < count; ++i)
      out[i] += source[i];
    voice.position += count;
    if (voice.position >= samples.size()) voice.effect.reset();
  }
  for (float& sample : out)
    sample = std::clamp(sample * kVolume, -kCeiling, kCeiling);
}

bool WinterSoundMixer::isSilent() const {
  for (const Voice& voice : voices_) {
    if (voice.effect) return false;
  }
  return head_.load(std::memory_order_relaxed) == tail_.load(std::memory_order_acquire);
}

void WinterSoundMixer::reset() {
  head_.store(tail_.load(std::memory_order_acquire), std::memory_order_release);
  for (Voice& voice : voices_)
    voice = Voice{};
  nextVoice_ = 0;
}

std::span<const float> WinterSoundMixer::samples(WinterSoundEffect effect) const {
  return buffers_[static_cast<std::size_t>(effect)];
}

std::optional<WinterSoundEffect> WinterSoundMixer::voiceEffect(int index) const {
  MV_ASSERT(index >= 0 && index < kVoiceCount, "WinterSoundMixer::voiceEffect(): no such voice");
  return voices_[static_cast<std::size_t>(index)].effect;
}

}  // namespace mistvale

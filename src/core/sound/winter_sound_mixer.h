#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/vocabulary/winter_sound_effect.h"

namespace mistvale {

// Plays the four synthesized effects on four voices into one mono float signal, scaled to
// the output volume. The effects are synthesized once, when the mixer is made.
//
// Two threads use it: the main thread queues cues with enqueue(), and the audio thread fills
// the output with render(). They meet only in a fixed-size single-producer single-consumer
// queue of atomics: render() takes no lock and allocates nothing, so the audio thread never
// waits for the main thread. reset() is for the owner while no render() can run.
class WinterSoundMixer {
public:
  static constexpr double kSampleRate = 44100.0;
  static constexpr int kVoiceCount = 4;
  // The output volume: every voice is scaled by it, so four voices at the synthesizer's peak
  // stay below the ceiling.
  static constexpr float kVolume = 0.28f;
  // No output sample goes beyond it.
  static constexpr float kCeiling = 1.0f;
  // Cues waiting for the next render; more are dropped (a render takes them every few ms).
  static constexpr std::size_t kQueueCapacity = 16;

  WinterSoundMixer();

  // Main thread: queues a cue for the next render. False when the queue is full and the cue
  // was dropped.
  bool enqueue(WinterSoundEffect effect);
  // Audio thread: starts the queued cues, each on the next voice in turn (cutting off what
  // that voice played), and writes the mix of every voice into `out`.
  void render(std::span<float> out);
  // Audio thread: whether the next render() would write only silence: no voice sounds and no
  // cue waits.
  [[nodiscard]] bool isSilent() const;
  // Silences every voice and drops the queued cues. Only while render() cannot run.
  void reset();

  // The synthesized samples of one effect.
  [[nodiscard]] std::span<const float> samples(WinterSoundEffect effect) const;
  // The effect voice `index` plays, none when it is silent. Only while render() cannot run.
  [[nodiscard]] std::optional<WinterSoundEffect> voiceEffect(int index) const;

private:
  struct Voice {
    std::optional<WinterSoundEffect> effect;
    std::size_t position = 0;
  };

  void startVoice(WinterSoundEffect effect);

  std::array<std::vector<float>, EnumCases<WinterSoundEffect>::values.size()> buffers_;

  // The cue queue: the main thread writes slots and advances `tail_`; the audio thread reads
  // them and advances `head_`.
  std::array<WinterSoundEffect, kQueueCapacity> queue_{};
  std::atomic<std::uint32_t> head_{0};
  std::atomic<std::uint32_t> tail_{0};

  // Audio thread only.
  std::array<Voice, kVoiceCount> voices_{};
  int nextVoice_ = 0;
};

}  // namespace mistvale

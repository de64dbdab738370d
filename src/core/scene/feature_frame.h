#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "core/scene/burst_emit_spec.h"
#include "core/vocabulary/winter_sound_effect.h"

namespace mistvale {

// What one call of a feature system produced: the burst particles it requests, in order, and
// the sound cue it raises. The simulation emits the bursts first, then raises the cue. The
// bursts are the system's own storage and stay valid until its next producing call.
struct FeatureFrame {
  std::span<const BurstEmitSpec> bursts;
  std::optional<WinterSoundEffect> cue;
};

// A feature system's storage for the bursts of its latest producing call: reserved once and
// rewritten in place, so that a frame allocates nothing. A rare larger call grows it once and
// it keeps that storage.
class FeatureBurstBuffer {
public:
  static constexpr std::size_t kCapacity = 512;

  FeatureBurstBuffer() { list_.reserve(kCapacity); }
  FeatureBurstBuffer(const FeatureBurstBuffer& other) : FeatureBurstBuffer() {
    list_.assign(other.list_.begin(), other.list_.end());
  }
  FeatureBurstBuffer& operator=(const FeatureBurstBuffer& other) {
    list_.assign(other.list_.begin(), other.list_.end());
    return *this;
  }
  FeatureBurstBuffer(FeatureBurstBuffer&&) noexcept = default;
  FeatureBurstBuffer& operator=(FeatureBurstBuffer&&) noexcept = default;
  ~FeatureBurstBuffer() = default;

  // Empties the list for a new call and hands it to the code that fills it.
  std::vector<BurstEmitSpec>& restart() {
    list_.clear();
    return list_;
  }
  // The record of the call: the bursts gathered since restart() and the cue.
  [[nodiscard]] FeatureFrame frame(std::optional<WinterSoundEffect> cue = std::nullopt) const {
    return {list_, cue};
  }
  // The record of a call whose bursts are dropped (nothing happened after all).
  [[nodiscard]] static FeatureFrame nothing() { return {}; }

private:
  std::vector<BurstEmitSpec> list_;
};

}  // namespace mistvale

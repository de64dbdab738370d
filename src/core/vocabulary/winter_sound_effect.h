#pragma once

#include <array>
#include <string_view>

#include "core/base/enum_cases.h"

namespace mistvale {

// The sound cues the scene raises through the simulation's onSoundEffect callback; the
// sound service rate-limits and plays them. The raw value is the case name.
enum class WinterSoundEffect { icicleShatter, snowballThump, snowcatPurr, sleighBells };

template <>
struct EnumCases<WinterSoundEffect> {
  static constexpr std::array values{
      WinterSoundEffect::icicleShatter, WinterSoundEffect::snowballThump,
      WinterSoundEffect::snowcatPurr, WinterSoundEffect::sleighBells};
};

[[nodiscard]] std::string_view rawValue(WinterSoundEffect effect);

}  // namespace mistvale

#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "core/base/enum_cases.h"

namespace mistvale {

// The scene objects that may be drawn from a bitmap image instead of vector shapes. The raw
// value is an integer; kinds key maps and sets by it.
enum class MistvaleSpriteKind : int { santaSleigh = 0, snowcat = 1, snowman = 2, giftBox = 3 };

template <>
struct EnumCases<MistvaleSpriteKind> {
  static constexpr std::array values{MistvaleSpriteKind::santaSleigh, MistvaleSpriteKind::snowcat,
                                     MistvaleSpriteKind::snowman, MistvaleSpriteKind::giftBox};
};

[[nodiscard]] constexpr int rawValue(MistvaleSpriteKind kind) {
  return static_cast<int>(kind);
}

// The kind with the given raw value; none outside 0…3.
[[nodiscard]] constexpr std::optional<MistvaleSpriteKind> spriteKindFromRawValue(int raw) {
  for (MistvaleSpriteKind kind : EnumCases<MistvaleSpriteKind>::values) {
    if (rawValue(kind) == raw) return kind;
  }
  return std::nullopt;
}

// The image file looked for in the sprite folder.
[[nodiscard]] std::string_view fileName(MistvaleSpriteKind kind);

// Width over height of the image; most sprites are sized as height × this.
[[nodiscard]] float aspectRatio(MistvaleSpriteKind kind);

}  // namespace mistvale

#pragma once

#include <cstdint>

#include "core/scene/mistvale_sprite_kind.h"

namespace mistvale {

// A set of sprite kinds as a plain value: the kinds whose images the atlas can draw, handed
// to the scene every frame without allocating.
class SpriteKindSet {
public:
  constexpr SpriteKindSet() = default;

  [[nodiscard]] constexpr bool contains(MistvaleSpriteKind kind) const {
    return (bits_ & bit(kind)) != 0;
  }
  constexpr void insert(MistvaleSpriteKind kind) { bits_ |= bit(kind); }
  constexpr void erase(MistvaleSpriteKind kind) { bits_ &= static_cast<std::uint8_t>(~bit(kind)); }
  [[nodiscard]] constexpr bool empty() const { return bits_ == 0; }

  friend constexpr bool operator==(SpriteKindSet, SpriteKindSet) = default;

private:
  static constexpr std::uint8_t bit(MistvaleSpriteKind kind) {
    return static_cast<std::uint8_t>(1u << rawValue(kind));
  }

  std::uint8_t bits_ = 0;
};

}  // namespace mistvale

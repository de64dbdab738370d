#pragma once

#include <cstdint>
#include <initializer_list>

#include "core/scene/mistvale_sprite_kind.h"

namespace mistvale {

// The sprite kinds whose images the renderer's atlas found, as a small bit set. The writers
// ask it every frame, so it is a plain value with no storage of its own.
class SpriteKindSet {
public:
  constexpr SpriteKindSet() = default;
  constexpr SpriteKindSet(std::initializer_list<MistvaleSpriteKind> kinds) {
    for (MistvaleSpriteKind kind : kinds)
      insert(kind);
  }

  // Every kind.
  static constexpr SpriteKindSet all() {
    return {MistvaleSpriteKind::santaSleigh, MistvaleSpriteKind::snowcat,
            MistvaleSpriteKind::snowman, MistvaleSpriteKind::giftBox};
  }

  constexpr void insert(MistvaleSpriteKind kind) { bits_ |= bit(kind); }
  [[nodiscard]] constexpr bool contains(MistvaleSpriteKind kind) const {
    return (bits_ & bit(kind)) != 0;
  }
  [[nodiscard]] constexpr bool empty() const { return bits_ == 0; }

  friend constexpr bool operator==(SpriteKindSet, SpriteKindSet) = default;

private:
  static constexpr std::uint8_t bit(MistvaleSpriteKind kind) {
    return static_cast<std::uint8_t>(1u << rawValue(kind));
  }

  std::uint8_t bits_ = 0;
};

}  // namespace mistvale

#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/base/enum_cases.h"
#include "core/base/vector_types.h"
#include "core/scene/ledge_id.h"

namespace mistvale {

// The colours of a gift box and its ribbon; the raw value is an unsigned 8-bit number.
enum class GiftPalette : std::uint8_t { crimsonGold = 0, emeraldGold = 1, royalSilver = 2 };

template <>
struct EnumCases<GiftPalette> {
  static constexpr std::array values{GiftPalette::crimsonGold, GiftPalette::emeraldGold,
                                     GiftPalette::royalSilver};
};

[[nodiscard]] constexpr std::uint8_t rawValue(GiftPalette palette) {
  return static_cast<std::uint8_t>(palette);
}

// The palette with the given raw value; none from 3 on.
[[nodiscard]] constexpr std::optional<GiftPalette> giftPaletteFromRawValue(std::uint8_t raw) {
  for (GiftPalette palette : EnumCases<GiftPalette>::values) {
    if (rawValue(palette) == raw) return palette;
  }
  return std::nullopt;
}

// Straight RGBA.
[[nodiscard]] Float4 boxColor(GiftPalette palette);
[[nodiscard]] Float4 ribbonColor(GiftPalette palette);

// A gift dropped by Santa's sleigh: falling under its parachute, or resting on snow, on the
// Dock or at the bottom of the screen. Screen-local points, y down.
struct ParachuteGift {
  // 1, 2, 3, … over the life of the Santa system.
  int id = 0;
  // Centre of the box.
  float x = 0;
  float y = 0;
  // The x it was dropped at; the sway swings around it.
  float anchorX = 0;
  // Falling speed, points per second downwards.
  float vy = 0;
  // Phase of the sideways sway, radians.
  float swayPhase = 0;
  // Half the side of the square box.
  float halfSize = 0;
  GiftPalette palette = GiftPalette::crimsonGold;
  bool isLanded = false;
  // The ledge it rests on; none while falling or resting on the bottom of the screen.
  std::optional<LedgeID> landedLedgeID;
  // Whether that ledge is hidden under a window in front of it: the gift then waits there as it
  // is, neither drawn nor popped, until the ledge shows again.
  bool isHidden = false;
  // Seconds since it was dropped.
  float age = 0;
  // Seconds the pointer has stayed over it without a break.
  float hoverAccumulated = 0;

  // Whether (x, y) lies in the square around the box enlarged by `margin`.
  [[nodiscard]] bool contains(float px, float py, float margin) const;

  friend constexpr bool operator==(const ParachuteGift&, const ParachuteGift&) = default;
};

}  // namespace mistvale

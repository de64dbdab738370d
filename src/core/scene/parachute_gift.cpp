/*
 * Maps a palette to the fixed colours of a gift's box and ribbon, and tests whether a point falls
 * in the square around the box.
 */
#include "core/scene/parachute_gift.h"

#include <cmath>

namespace mistvale {

Float4 boxColor(GiftPalette palette) {
  switch (palette) {
    case GiftPalette::crimsonGold: return {0.88f, 0.15f, 0.22f, 0.98f};
    case GiftPalette::emeraldGold: return {0.12f, 0.66f, 0.36f, 0.98f};
    case GiftPalette::royalSilver: return {0.18f, 0.44f, 0.88f, 0.98f};
  }
  // Reached when the value is none of the three enumerators; it repeats crimsonGold.
  return {0.88f, 0.15f, 0.22f, 0.98f};
}

Float4 ribbonColor(GiftPalette palette) {
  switch (palette) {
    case GiftPalette::crimsonGold: return {1.0f, 0.84f, 0.34f, 0.98f};
    case GiftPalette::emeraldGold: return {1.0f, 0.82f, 0.32f, 0.98f};
    case GiftPalette::royalSilver: return {0.94f, 0.97f, 1.0f, 0.98f};
  }
  return {1.0f, 0.84f, 0.34f, 0.98f};
}

bool ParachuteGift::contains(float px, float py, float margin) const {
  // With halfSize 10 and margin 4, exactly 14 away still counts.
  return std::fabs(px - x) <= halfSize + margin && std::fabs(py - y) <= halfSize + margin;
}

}  // namespace mistvale

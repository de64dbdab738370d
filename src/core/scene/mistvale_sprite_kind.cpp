/*
 * Gives each sprite kind its image file name and its proportions through two switches, which both
 * need a new case when a kind is added.
 */
#include "core/scene/mistvale_sprite_kind.h"

namespace mistvale {

std::string_view fileName(MistvaleSpriteKind kind) {
  switch (kind) {
    case MistvaleSpriteKind::santaSleigh: return "santa_sleigh.png";
    case MistvaleSpriteKind::snowcat: return "snowcat.png";
    case MistvaleSpriteKind::snowman: return "snowman.png";
    case MistvaleSpriteKind::giftBox: return "gift_box.png";
  }
  // Reached only by a value that is none of the enumerators, such as a cast integer.
  return "santa_sleigh.png";
}

float aspectRatio(MistvaleSpriteKind kind) {
  // The shipped images' pixel proportions; the feature systems size their sprites by them.
  switch (kind) {
    case MistvaleSpriteKind::santaSleigh: return 3.5432527f;
    case MistvaleSpriteKind::snowcat: return 2.7234042f;
    case MistvaleSpriteKind::snowman: return 0.810546875f;
    case MistvaleSpriteKind::giftBox: return 0.8203125f;
  }
  return 1.0f;
}

}  // namespace mistvale

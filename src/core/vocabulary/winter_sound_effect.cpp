/*
 * Turns a sound effect into its case name; a value outside the four cases leaves the switch and
 * yields "icicleShatter".
 */
#include "core/vocabulary/winter_sound_effect.h"

namespace mistvale {

std::string_view rawValue(WinterSoundEffect effect) {
  switch (effect) {
    case WinterSoundEffect::icicleShatter: return "icicleShatter";
    case WinterSoundEffect::snowballThump: return "snowballThump";
    case WinterSoundEffect::snowcatPurr: return "snowcatPurr";
    case WinterSoundEffect::sleighBells: return "sleighBells";
  }
  return "icicleShatter";
}

}  // namespace mistvale

/*
 * Turns light effects into stored and displayed text and reads stored text back; a string it does
 * not recognise gives a usable effect, not an error.
 */
#include "core/settings/light_effect_mode.h"

namespace mistvale {

std::string_view rawValue(LightEffectMode mode) {
  switch (mode) {
    case LightEffectMode::breathe: return "breathe";
    case LightEffectMode::twinkle: return "twinkle";
    case LightEffectMode::chase: return "chase";
    case LightEffectMode::warmWave: return "warmWave";
  }
  return "breathe";
}

std::string_view displayName(LightEffectMode mode) {
  switch (mode) {
    case LightEffectMode::breathe: return "Breathe";
    case LightEffectMode::twinkle: return "Twinkle";
    case LightEffectMode::chase: return "Chase";
    case LightEffectMode::warmWave: return "Warm Wave";
  }
  return "Breathe";
}

LightEffectMode lightEffectModeFromStored(std::string_view stored) {
  if (auto current = fromRawValue<LightEffectMode>(stored)) return *current;
  // Not a current raw value, so the lookup above misses it; the next save writes "warmWave"
  // instead.
  if (stored == "rainbowWave") return LightEffectMode::warmWave;
  return LightEffectMode::breathe;
}

}  // namespace mistvale

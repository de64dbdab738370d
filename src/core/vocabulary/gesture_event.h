#pragma once

#include <variant>

#include "core/base/vector_types.h"

namespace mistvale {

// Points and velocities are in the mirrored camera image's normalised space: 0…1 on both
// axes, origin at the bottom-left, y up. A screen places a point at
// (x × width, (1 − y) × height) in its top-left local coordinates.

// The first hand in view swept sideways; directionX is ±1, strength 0.75…2.2.
struct WindGustGesture {
  float directionX = 0;
  float strength = 0;
  friend constexpr bool operator==(const WindGustGesture&, const WindGustGesture&) = default;
};

// A held fist froze the snow (true), or the freeze ended (false).
struct FreezeChangedGesture {
  bool isFrozen = false;
  friend constexpr bool operator==(const FreezeChangedGesture&,
                                   const FreezeChangedGesture&) = default;
};

// A fist held while frozen opened into a palm; charge 0.35…1.
struct BlizzardBurstGesture {
  float charge = 0;
  friend constexpr bool operator==(const BlizzardBurstGesture&,
                                   const BlizzardBurstGesture&) = default;
};

// A pinch is held: its midpoint and a charge growing 0…1 over 0.55 s.
struct SnowballAimGesture {
  Float2 normalizedPoint;
  float charge = 0;
  friend constexpr bool operator==(const SnowballAimGesture&, const SnowballAimGesture&) = default;
};

// The pinch opened: the last pinch point and the throw velocity (units per second).
struct SnowballTossGesture {
  Float2 normalizedOrigin;
  Float2 velocity;
  friend constexpr bool operator==(const SnowballTossGesture&,
                                   const SnowballTossGesture&) = default;
};

// An index finger points: its tip.
struct FrostWipeGesture {
  Float2 normalizedPoint;
  friend constexpr bool operator==(const FrostWipeGesture&, const FrostWipeGesture&) = default;
};

struct PeaceFireworksAuroraGesture {
  friend constexpr bool operator==(const PeaceFireworksAuroraGesture&,
                                   const PeaceFireworksAuroraGesture&) = default;
};

struct HeartSnowRainGesture {
  friend constexpr bool operator==(const HeartSnowRainGesture&,
                                   const HeartSnowRainGesture&) = default;
};

// An aim ended without a throw.
struct SnowballCancelledGesture {
  friend constexpr bool operator==(const SnowballCancelledGesture&,
                                   const SnowballCancelledGesture&) = default;
};

struct EasterEggBurstGesture {
  friend constexpr bool operator==(const EasterEggBurstGesture&,
                                   const EasterEggBurstGesture&) = default;
};

// A recognised air gesture, delivered on the main thread. Two events are equal when they
// hold the same case with equal payloads, so a payload holding NaN never equals anything.
using GestureEvent =
    std::variant<WindGustGesture, FreezeChangedGesture, BlizzardBurstGesture, SnowballAimGesture,
                 SnowballTossGesture, FrostWipeGesture, PeaceFireworksAuroraGesture,
                 HeartSnowRainGesture, SnowballCancelledGesture, EasterEggBurstGesture>;

}  // namespace mistvale

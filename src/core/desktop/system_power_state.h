#pragma once

namespace mistvale {

// The power and sleep conditions the render policy watches. Name the conditions that hold
// when making one: `SystemPowerState{.isLowPowerMode = true}`.
struct SystemPowerState {
  friend bool operator==(const SystemPowerState&, const SystemPowerState&) = default;

  // The system announced that it is going to sleep and has not woken yet.
  bool isSystemAsleep = false;
  // The displays went to sleep and have not woken yet.
  bool isDisplayAsleep = false;
  // The system's power-saving mode is on.
  bool isLowPowerMode = false;
  // The computer draws its power from its battery.
  bool isOnBattery = false;
};

}  // namespace mistvale

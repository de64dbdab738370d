#pragma once

namespace mistvale {

// The power and sleep conditions the render policy watches.
struct SystemPowerState {
  SystemPowerState() = default;
  SystemPowerState(bool isSystemAsleep, bool isDisplayAsleep, bool isLowPowerMode, bool isOnBattery)
      : isSystemAsleep(isSystemAsleep),
        isDisplayAsleep(isDisplayAsleep),
        isLowPowerMode(isLowPowerMode),
        isOnBattery(isOnBattery) {}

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

#pragma once

#include <functional>

#include "core/desktop/power_event_source.h"
#include "core/desktop/system_power_state.h"

namespace mistvale {

// Keeps the SystemPowerState up to date from the platform's power and sleep events and
// reports every change once. Lives on the main thread. Without an event source it keeps its
// initial state: nothing asleep, no power-saving mode, not on battery.
class PowerAndFullscreenMonitor {
public:
  using PowerStateCallback = std::function<void(const SystemPowerState&)>;

  // Reads the power-saving mode and the power source from `source` (which may be null and
  // must otherwise outlive the monitor); observes nothing yet.
  explicit PowerAndFullscreenMonitor(PowerEventSource* source);
  // Stops observing and drops both callbacks.
  ~PowerAndFullscreenMonitor();
  PowerAndFullscreenMonitor(const PowerAndFullscreenMonitor&) = delete;
  PowerAndFullscreenMonitor& operator=(const PowerAndFullscreenMonitor&) = delete;

  // Stops first, so starting twice never registers twice, then observes the source.
  void start();
  // Stops observing; no event changes the state afterwards.
  void stop();

  [[nodiscard]] const SystemPowerState& powerState() const { return powerState_; }

  // True exactly when the source reports that a battery provides power.
  [[nodiscard]] static bool readIsOnBattery(const PowerEventSource* source);

  // The handlers of the source's events; each reports through onPowerStateChanged only when
  // the state changed.
  void handleWillSleep();
  void handleDidWake();
  void handleScreensDidSleep();
  void handleScreensDidWake();
  void handlePowerModeChange();
  void handlePowerSourceChange();

  // Called with the complete new state after every change.
  PowerStateCallback onPowerStateChanged;
  // Called after every system wake and every display wake, changed or not.
  std::function<void()> onSystemWake;

private:
  void handle(PowerEvent event);
  void update(const SystemPowerState& next);

  PowerEventSource* source_;
  SystemPowerState powerState_;
  bool isObserving_ = false;
};

}  // namespace mistvale

#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/desktop/active_space_source.h"
#include "core/desktop/system_power_state.h"
#include "core/desktop/tracked_window.h"

namespace mistvale {

// The parts of the power and fullscreen monitor that the application state uses. Main thread.
class PowerMonitoring {
 public:
  using PowerStateCallback = std::function<void(const SystemPowerState&)>;
  virtual ~PowerMonitoring() = default;

  [[nodiscard]] virtual const SystemPowerState& powerState() const = 0;
  // Called on the main thread after every change of the power state.
  virtual void setOnPowerStateChanged(PowerStateCallback callback) = 0;
  virtual void start() = 0;
  virtual void stop() = 0;
};

// The parts of the window tracker that the application state uses. Each operation hands
// its work to the tracker's own thread and returns at once.
class WindowTracking {
 public:
  using UpdateCallback = std::function<void(const std::vector<TrackedWindow>&)>;
  virtual ~WindowTracking() = default;

  // Polls at once and then every poll interval; `onUpdate` runs on the main thread, only for
  // a changed snapshot.
  virtual void start(double primaryScreenHeight, UpdateCallback onUpdate) = 0;
  virtual void updatePrimaryScreenHeight(double height) = 0;
  // An immediate poll whose result is delivered even when unchanged.
  virtual void refresh() = 0;
  virtual void setPollInterval(double seconds) = 0;
  // Stops polling and drops the callback.
  virtual void stop() = 0;
};

}  // namespace mistvale

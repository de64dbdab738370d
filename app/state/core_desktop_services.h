#pragma once

#include "app/state/desktop_services.h"
#include "core/base/executor.h"
#include "core/desktop/power_and_fullscreen_monitor.h"
#include "core/desktop/power_event_source.h"
#include "core/desktop/window_list_source.h"
#include "core/desktop/window_tracker.h"

namespace mistvale {

// The power and fullscreen monitor of the desktop core behind the application's interface.
class CorePowerMonitor final : public PowerMonitoring {
 public:
  // `source` may be null (nothing is observed) and must otherwise outlive the monitor.
  explicit CorePowerMonitor(PowerEventSource* source) : monitor_(source) {}

  [[nodiscard]] const SystemPowerState& powerState() const override {
    return monitor_.powerState();
  }
  void setOnPowerStateChanged(PowerStateCallback callback) override {
    monitor_.onPowerStateChanged = std::move(callback);
  }
  void start() override { monitor_.start(); }
  void stop() override { monitor_.stop(); }

 private:
  PowerAndFullscreenMonitor monitor_;
};

// The window tracker of the desktop core behind the application's interface.
class CoreWindowTracker final : public WindowTracking {
 public:
  // The source and the executor must outlive the tracker.
  CoreWindowTracker(std::int32_t excludedPID, double pollInterval, WindowListSource& source,
                    Executor& mainExecutor)
      : tracker_(excludedPID, pollInterval, source, mainExecutor) {}

  void start(double primaryScreenHeight, UpdateCallback onUpdate) override {
    tracker_.start(primaryScreenHeight, std::move(onUpdate));
  }
  void updatePrimaryScreenHeight(double height) override {
    tracker_.updatePrimaryScreenHeight(height);
  }
  void refresh() override { tracker_.refresh(); }
  void setPollInterval(double seconds) override { tracker_.setPollInterval(seconds); }
  void stop() override { tracker_.stop(); }

 private:
  WindowTracker tracker_;
};

}  // namespace mistvale

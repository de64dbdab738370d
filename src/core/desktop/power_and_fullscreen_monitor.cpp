/*
 * Folds sleep, wake and power events into one state and notifies the owner when it changes. Events
 * arrive through the handler given to the source, are dispatched by kind, and each handler edits a
 * copy of the state that a single update step compares, stores and reports. Mode and battery
 * events carry no value, so their handlers ask the source again.
 */
#include "core/desktop/power_and_fullscreen_monitor.h"

namespace mistvale {

PowerAndFullscreenMonitor::PowerAndFullscreenMonitor(PowerEventSource* source)
    : source_(source),
      powerState_{.isLowPowerMode = source != nullptr && source->isLowPowerModeEnabled(),
                  .isOnBattery = readIsOnBattery(source)} {}

PowerAndFullscreenMonitor::~PowerAndFullscreenMonitor() {
  stop();
  onPowerStateChanged = nullptr;
  onSystemWake = nullptr;
}

void PowerAndFullscreenMonitor::start() {
  stop();
  if (source_ == nullptr) return;
  // The source stops delivering before the monitor goes away (the destructor stops it), so
  // the handler may refer to the monitor directly.
  source_->start([this](PowerEvent event) { handle(event); });
  // Events are dropped until this flag is set, including one delivered from inside the source's
  // start call.
  isObserving_ = true;
}

void PowerAndFullscreenMonitor::stop() {
  if (!isObserving_) return;
  source_->stop();
  isObserving_ = false;
}

bool PowerAndFullscreenMonitor::readIsOnBattery(const PowerEventSource* source) {
  if (source == nullptr) return false;
  const std::optional<PowerSourceKind> kind = source->providingPowerSource();
  // An absent kind compares unequal, so a platform without information counts as not on battery.
  return kind == PowerSourceKind::batteryPower;
}

void PowerAndFullscreenMonitor::handle(PowerEvent event) {
  // A source that delivers one last event while it is being stopped changes nothing.
  if (!isObserving_) return;
  switch (event) {
    case PowerEvent::willSleep: handleWillSleep(); return;
    case PowerEvent::didWake: handleDidWake(); return;
    case PowerEvent::screensDidSleep: handleScreensDidSleep(); return;
    case PowerEvent::screensDidWake: handleScreensDidWake(); return;
    case PowerEvent::powerModeChanged: handlePowerModeChange(); return;
    case PowerEvent::powerSourceChanged: handlePowerSourceChange(); return;
  }
}

void PowerAndFullscreenMonitor::handleWillSleep() {
  SystemPowerState next = powerState_;
  next.isSystemAsleep = true;
  update(next);
}

void PowerAndFullscreenMonitor::handleDidWake() {
  SystemPowerState next = powerState_;
  next.isSystemAsleep = false;
  // A system wake clears display sleep too, so one event ends both. A display wake that follows
  // leaves the state unchanged but still calls onSystemWake.
  next.isDisplayAsleep = false;
  update(next);
  if (onSystemWake) onSystemWake();
}

void PowerAndFullscreenMonitor::handleScreensDidSleep() {
  SystemPowerState next = powerState_;
  next.isDisplayAsleep = true;
  update(next);
}

void PowerAndFullscreenMonitor::handleScreensDidWake() {
  SystemPowerState next = powerState_;
  next.isDisplayAsleep = false;
  update(next);
  if (onSystemWake) onSystemWake();
}

void PowerAndFullscreenMonitor::handlePowerModeChange() {
  if (source_ == nullptr) return;
  SystemPowerState next = powerState_;
  next.isLowPowerMode = source_->isLowPowerModeEnabled();
  update(next);
}

void PowerAndFullscreenMonitor::handlePowerSourceChange() {
  if (source_ == nullptr) return;
  SystemPowerState next = powerState_;
  next.isOnBattery = readIsOnBattery(source_);
  update(next);
}

void PowerAndFullscreenMonitor::update(const SystemPowerState& next) {
  if (next == powerState_) return;
  // Stored before the callback runs, so powerState() already returns the new value inside it.
  powerState_ = next;
  if (onPowerStateChanged) onPowerStateChanged(powerState_);
}

}  // namespace mistvale

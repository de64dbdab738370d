/*
 * Ties long-lived platform objects to the service interfaces the application asks for. The factory
 * owns none of the four objects it is constructed with: it hands them on to the power monitor, the
 * window tracker and the gesture engine, and asks the overlay platform for the controller. The
 * caller becomes the sole owner of what a make method returns.
 */
#pragma once

#include "app/overlay/qt_overlay_platform.h"
#include "app/state/app_service_factory.h"
#include "core/base/executor.h"
#include "core/desktop/power_event_source.h"
#include "core/desktop/window_list_source.h"

namespace mistvale {

// Creates the application's services over the platform implementations it is given.
class PlatformServiceFactory final : public AppServiceFactory {
public:
  // `powerEvents` may be null; the other references must outlive the services.
  PlatformServiceFactory(PowerEventSource* powerEvents, WindowListSource& windowList,
                         Executor& mainExecutor, QtOverlayPlatform& overlayPlatform)
      : powerEvents_(powerEvents),
        windowList_(windowList),
        mainExecutor_(mainExecutor),
        overlayPlatform_(overlayPlatform) {}

  [[nodiscard]] std::unique_ptr<PowerMonitoring> makePowerMonitor() override;
  [[nodiscard]] std::unique_ptr<WindowTracking> makeWindowTracker(std::int32_t excludedPID,
                                                                  double pollInterval) override;
  [[nodiscard]] std::unique_ptr<GestureCaptureControlling> makeGestureEngine() override;
  [[nodiscard]] std::unique_ptr<OverlayControlling> makeOverlayController(
      const SnowSettings& settings, const SystemPowerState& powerState,
      ResolvedLanguage language) override;
  [[nodiscard]] std::unique_ptr<WinterAudioBackend> makeAudioBackend() override;

private:
  // A pointer where its neighbours are references, because null is accepted and reaches the power
  // monitor unchecked.
  PowerEventSource* powerEvents_;
  WindowListSource& windowList_;
  Executor& mainExecutor_;
  QtOverlayPlatform& overlayPlatform_;
};

}  // namespace mistvale

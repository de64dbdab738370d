#pragma once

#include <cstdint>
#include <memory>

#include "app/state/desktop_services.h"
#include "core/gestures/gesture_capture_controlling.h"
#include "core/overlay/overlay_controlling.h"
#include "core/sound/winter_audio_backend.h"

namespace mistvale {

// Creates the long-lived services that the application state owns. The application state
// calls each method once, in the order in which they are declared here, so the composition
// root decides which implementations run and tests can watch the order; gesture engines
// alone are made later, one for each start of air gestures.
class AppServiceFactory {
public:
  virtual ~AppServiceFactory() = default;

  // The monitor reads the current power state at once and observes nothing until started.
  [[nodiscard]] virtual std::unique_ptr<PowerMonitoring> makePowerMonitor() = 0;
  // A tracker that leaves out nothing by itself and does not poll until started.
  [[nodiscard]] virtual std::unique_ptr<WindowTracking> makeWindowTracker(std::int32_t excludedPID,
                                                                          double pollInterval) = 0;
  // A fresh camera gesture engine, made each time air gestures start; it touches no camera
  // until it is started. Called on the main thread, never while the state is created.
  [[nodiscard]] virtual std::unique_ptr<GestureCaptureControlling> makeGestureEngine() = 0;
  // A controller that creates no overlay until it is started.
  [[nodiscard]] virtual std::unique_ptr<OverlayControlling> makeOverlayController(
      const SnowSettings& settings, const SystemPowerState& powerState,
      ResolvedLanguage language) = 0;

  // The sound engine's factory: a fresh, unstarted audio output each time it is called, which
  // is whenever sound may play and no output runs (not once, unlike the services above).
  [[nodiscard]] virtual std::unique_ptr<WinterAudioBackend> makeAudioBackend() = 0;
};

}  // namespace mistvale

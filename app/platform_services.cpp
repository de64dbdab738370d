#include "app/platform_services.h"

#include <QCoreApplication>

#include "app/state/core_desktop_services.h"
#include "core/handpose/hand_pose_analysis.h"
#include "platform/camera/camera_gesture_engine_factory.h"
#include "platform/sound/pulse_winter_audio_backend.h"

namespace mistvale {

std::unique_ptr<PowerMonitoring> PlatformServiceFactory::makePowerMonitor() {
  return std::make_unique<CorePowerMonitor>(powerEvents_);
}

std::unique_ptr<WindowTracking> PlatformServiceFactory::makeWindowTracker(std::int32_t excludedPID,
                                                                          double pollInterval) {
  return std::make_unique<CoreWindowTracker>(excludedPID, pollInterval, windowList_, mainExecutor_);
}

// The default camera through Qt Multimedia; without one the engine reports the missing camera
// and the air-gesture switch turns itself off with that message.
std::unique_ptr<GestureCaptureControlling> PlatformServiceFactory::makeGestureEngine() {
  return makeCameraGestureEngine(
      mainExecutor_,
      handPoseModelDirectories(QCoreApplication::applicationDirPath().toStdString()));
}

std::unique_ptr<OverlayControlling> PlatformServiceFactory::makeOverlayController(
    const SnowSettings& settings, const SystemPowerState& powerState, ResolvedLanguage language) {
  return overlayPlatform_.makeController(settings, powerState, language);
}

std::unique_ptr<WinterAudioBackend> PlatformServiceFactory::makeAudioBackend() {
  // The user's default sound server, found as libpulse finds it ($PULSE_SERVER, the runtime
  // folder); never spawned.
  return std::make_unique<PulseWinterAudioBackend>();
}

}  // namespace mistvale

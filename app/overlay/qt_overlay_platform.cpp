/*
 * Gathers the desktop services the overlay controller runs on and hands them to it in one bundle.
 * The constructor probes the GPU and logs the compositor's state; WatchedCompositing relays later
 * compositor changes to the installed handler.
 */
#include "app/overlay/qt_overlay_platform.h"

#include "app/overlay/gl_device_probe.h"
#include "core/base/log.h"

namespace mistvale {

// device_ is declared before factory_, so the probe has finished when the factory reads it.
// Without a probed device the factory gets a default GraphicsDevice, while makeController still
// passes on the empty optional.
QtOverlayPlatform::QtOverlayPlatform(Executor& mainExecutor, const Clock& clock)
    : mainExecutor_(mainExecutor),
      clock_(clock),
      device_(probeGraphicsDevice()),
      factory_(device_.value_or(GraphicsDevice{}), clock, &compositor_) {
  if (device_) {
    logDebug("QtOverlayPlatform: OpenGL renderer " + device_->renderer +
             (device_->isLowPower ? " (software, low-power rates)" : ""));
  }
  // The connection below reacts only to later signals, so the starting state is checked here.
  if (!compositor_.isCompositing()) logWarning(kNoCompositorMessage);
  QObject::connect(&compositor_, &CompositorWatcher::compositingChanged, &compositor_,
                   [](bool compositing) {
                     if (compositing) {
                       logInfo("QtOverlayPlatform: a compositing manager runs; the overlays show.");
                     } else {
                       logWarning(kNoCompositorMessage);
                     }
                   });
}

QtOverlayPlatform::WatchedCompositing::WatchedCompositing(CompositorWatcher& watcher)
    : watcher_(watcher) {
  // The signal's value is dropped, since the handler takes no argument; isCompositing() asks the
  // watcher directly.
  QObject::connect(&watcher_, &CompositorWatcher::compositingChanged, &watcher_, [this](bool) {
    if (handler_) handler_();
  });
}

std::unique_ptr<OverlayWindowController> QtOverlayPlatform::makeController(
    const SnowSettings& settings, const SystemPowerState& powerState, ResolvedLanguage language) {
  return std::make_unique<OverlayWindowController>(
      OverlayPlatform{screens_, factory_, mainExecutor_, clock_, pointer_, modifiers_, dock_,
                      applications_, activity_, compositing_, timers_, device_},
      settings, powerState, language);
}

}  // namespace mistvale

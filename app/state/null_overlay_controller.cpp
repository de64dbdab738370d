/*
 * Keeps the state handed to the constructor and, on start, passes the stored height to the
 * callback.
 */
#include "app/state/null_overlay_controller.h"

#include "core/base/log.h"

namespace mistvale {

NullOverlayController::NullOverlayController(const SnowSettings& settings,
                                             const SystemPowerState& powerState,
                                             ResolvedLanguage language, double primaryScreenHeight)
    : settings_(settings),
      powerState_(powerState),
      language_(language),
      primaryScreenHeight_(primaryScreenHeight) {}

void NullOverlayController::start() {
  logDebug("OverlayController::start(): overlays started");
  // The callback has to be set before start(), as AppState::start() does, because the height is
  // reported here and not again later.
  if (onPrimaryScreenHeightChanged) onPrimaryScreenHeightChanged(primaryScreenHeight_);
}

void NullOverlayController::shutdown() {
  logDebug("OverlayController::shutdown(): overlays removed");
}

}  // namespace mistvale

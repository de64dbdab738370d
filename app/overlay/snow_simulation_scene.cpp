/*
 * Forwards each update's top ledges to the simulation and stores the remaining geometry.
 */
#include "app/overlay/snow_simulation_scene.h"

namespace mistvale {

void SnowSimulationScene::updateLedges(std::span<const LedgeGeometry> tops,
                                       std::span<const WindowBottomLedge> bottoms,
                                       std::span<const Rect> windowRects) {
  simulation_.syncLedges(tops);
  // Spans own nothing, so the elements are copied to outlive the call.
  bottoms_.assign(bottoms.begin(), bottoms.end());
  windowRects_.assign(windowRects.begin(), windowRects.end());
}

}  // namespace mistvale

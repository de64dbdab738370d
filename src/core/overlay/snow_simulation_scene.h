#pragma once

#include "core/overlay/overlay_scene.h"
#include "core/scene/snow_simulation.h"

namespace mistvale {

// Hands the render-state pass's Dock and window ledges to one screen's SnowSimulation, which
// keeps them (lastDockLedge(), trackedWindowRects()). Main thread only.
class SnowSimulationScene final : public OverlayScene {
public:
  // The simulation must outlive the adapter.
  explicit SnowSimulationScene(SnowSimulation& simulation) : simulation_(simulation) {}

  void updateDockLedge(const std::optional<DockLedge>& ledge) override {
    simulation_.updateDockLedge(ledge);
  }
  void updateLedges(std::span<const LedgeGeometry> tops, std::span<const WindowBottomLedge> bottoms,
                    std::span<const Rect> windowRects) override {
    simulation_.updateLedges(tops, bottoms, windowRects);
  }

private:
  SnowSimulation& simulation_;
};

}  // namespace mistvale

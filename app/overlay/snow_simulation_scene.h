#pragma once

#include <optional>
#include <vector>

#include "app/overlay/overlay_scene.h"
#include "core/scene/snow_simulation.h"

namespace mistvale {

// Hands the render-state pass's ledges to one screen's SnowSimulation. The simulation takes
// the snow ledges (window tops and the Dock) today; the Dock ledge itself, the bottom edges
// and the window rectangles have no receiver in it yet, so this keeps the latest of each for
// the simulation to take over once it can. Main thread only.
class SnowSimulationScene final : public OverlayScene {
public:
  // The simulation must outlive the adapter.
  explicit SnowSimulationScene(SnowSimulation& simulation) : simulation_(simulation) {}

  void updateDockLedge(const std::optional<DockLedge>& ledge) override { dockLedge_ = ledge; }
  void updateLedges(std::span<const LedgeGeometry> tops, std::span<const WindowBottomLedge> bottoms,
                    std::span<const Rect> windowRects) override;

  [[nodiscard]] const std::optional<DockLedge>& dockLedge() const { return dockLedge_; }
  [[nodiscard]] const std::vector<WindowBottomLedge>& bottomLedges() const { return bottoms_; }
  [[nodiscard]] const std::vector<Rect>& windowRects() const { return windowRects_; }

private:
  SnowSimulation& simulation_;
  std::optional<DockLedge> dockLedge_;
  std::vector<WindowBottomLedge> bottoms_;
  std::vector<Rect> windowRects_;
};

}  // namespace mistvale

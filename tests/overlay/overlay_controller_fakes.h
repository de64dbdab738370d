#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/desktop/screen_source.h"
#include "core/overlay/screen_overlay.h"
#include "core/scene/snow_simulation.h"
#include "heads_up_fakes.h"
#include "overlay_fakes.h"

namespace mistvale::testing {

// An overlay with a real scene and fake window, view, ledge receiver and, when asked for,
// heads-up panels; it records its geometry updates and whether it was retired. It starts off
// screen, as a new overlay does until the controller shows it.
class FakeScreenOverlay final : public ScreenOverlay {
public:
  FakeScreenOverlay(const ScreenDescriptor& screen, const SnowSettings& settings, bool withHeadsUp)
      : withHeadsUp_(withHeadsUp),
        simulation_(settings, screen.displayID, screen, screen.frame.width, screen.frame.height) {
    surface_.visible = false;
  }

  OverlaySurface& surface() override { return surface_; }
  OverlayInputSurface& input() override { return input_; }
  SnowSimulation& simulation() override { return simulation_; }
  HeadsUpDisplay* headsUp() override { return withHeadsUp_ ? &headsUp_ : nullptr; }
  void installCallbacks(OverlayCallbacks installed) override { callbacks = std::move(installed); }
  void relayout(const ScreenDescriptor& screen, const CoordinateConverter&) override {
    relayouts.push_back(screen);
  }
  void retire() override {
    surface_.paused = true;
    surface_.visible = false;
    retired = true;
  }

  FakeOverlaySurface surface_;
  FakeOverlayInput input_;
  FakeHeadsUpDisplay headsUp_;
  OverlayCallbacks callbacks;
  std::vector<ScreenDescriptor> relayouts;
  bool retired = false;

private:
  bool withHeadsUp_;
  SnowSimulation simulation_;
};

// Makes fake overlays and remembers the last one made for each display number.
class FakeOverlayFactory final : public ScreenOverlayFactory {
public:
  explicit FakeOverlayFactory(bool withHeadsUp = false) : withHeadsUp_(withHeadsUp) {}

  std::unique_ptr<ScreenOverlay> makeOverlay(const ScreenDescriptor& screen,
                                             const CoordinateConverter&,
                                             const SnowSettings& settings) override {
    ++made;
    auto overlay = std::make_unique<FakeScreenOverlay>(screen, settings, withHeadsUp_);
    last[screen.displayID] = overlay.get();
    return overlay;
  }

  int made = 0;
  std::map<std::uint32_t, FakeScreenOverlay*> last;

private:
  bool withHeadsUp_;
};

// A screen `width` × `height` at `x` on the desktop's top row, with a 24-point bar at its top.
inline PlatformScreen platformScreen(std::uint32_t number, double x, double width, double height) {
  PlatformScreen screen;
  screen.displayNumber = number;
  screen.frame = Rect{x, 0, width, height};
  screen.visibleFrame = Rect{x, 0, width, height - 24};
  return screen;
}

}  // namespace mistvale::testing

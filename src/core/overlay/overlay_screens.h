#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "core/desktop/coordinate_converter.h"
#include "core/desktop/screen_descriptor.h"
#include "core/overlay/screen_overlay.h"

namespace mistvale {

// The overlay controller's overlays, exactly one per connected screen, keyed by display
// number. A kept screen keeps its overlay and with it its scene and piled snow; a vanished
// screen loses its overlay for good; a new one gets a fresh overlay. Main thread only.
class OverlayScreens {
public:
  struct Entry {
    ScreenDescriptor screen;
    std::unique_ptr<ScreenOverlay> overlay;
  };

  // What the owner does with each new overlay right after it is made, before anything else
  // reaches it: its hooks.
  using Wiring = std::function<void(ScreenOverlay& overlay, std::uint32_t displayID)>;

  // Brings the overlays in line with `screens` (in the platform's order) and returns the
  // converter built over them. Vanished screens' overlays are retired and released first;
  // then each kept screen's overlay follows its new geometry and each new screen's overlay is
  // made and wired, to come on the screen with its first render plan. A screen whose overlay cannot
  // be made stays without one until the next rebuild. New scenes run `settings`. Two screens with
  // one display number share one overlay, placed on the later.
  CoordinateConverter rebuild(std::span<const ScreenDescriptor> screens,
                              ScreenOverlayFactory& factory, const SnowSettings& settings,
                              const Wiring& wire = {});

  // Retires and releases every overlay.
  void removeAll();

  // The screens of the overlays, in the order of their display numbers, as the render-state
  // pass plans them.
  [[nodiscard]] std::vector<ScreenDescriptor> screens() const;

  [[nodiscard]] const std::map<std::uint32_t, Entry>& entries() const { return entries_; }
  [[nodiscard]] bool empty() const { return entries_.empty(); }
  [[nodiscard]] std::size_t size() const { return entries_.size(); }

private:
  std::map<std::uint32_t, Entry> entries_;
};

}  // namespace mistvale

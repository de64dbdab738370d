#pragma once

#include <memory>

#include "app/overlay/overlay_scene.h"
#include "app/overlay/overlay_surface.h"
#include "core/desktop/coordinate_converter.h"
#include "core/desktop/screen_descriptor.h"

namespace mistvale {

// One screen's overlay as the platform builds it: the window covering the screen, the view
// that fills it, the renderer with the screen's scene and the heads-up views. Releasing it
// releases all of them. Main thread only.
class ScreenOverlay {
public:
  virtual ~ScreenOverlay() = default;

  [[nodiscard]] virtual OverlaySurface& surface() = 0;
  [[nodiscard]] virtual OverlayScene& scene() = 0;

  // Follows a kept screen's new geometry: the window to the frame, the view and its drawable to
  // the frame's size, the renderer's screen and converter, the scene's size and string lights,
  // and the heads-up views' layout.
  virtual void relayout(const ScreenDescriptor& screen, const CoordinateConverter& converter) = 0;

  // Pauses the view and takes the window off the screen before the overlay is released.
  virtual void retire() = 0;
};

// Builds the overlay of one screen. Main thread only.
class ScreenOverlayFactory {
public:
  virtual ~ScreenOverlayFactory() = default;

  // The overlay of `screen`, not yet shown; none when its renderer cannot be built, which the
  // factory has logged.
  [[nodiscard]] virtual std::unique_ptr<ScreenOverlay> makeOverlay(
      const ScreenDescriptor& screen, const CoordinateConverter& converter) = 0;
};

}  // namespace mistvale

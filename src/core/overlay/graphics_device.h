#pragma once

#include <string>

namespace mistvale {

// The GPU every overlay renders with, as probed once at start-up.
struct GraphicsDevice {
  // The OpenGL renderer's name.
  std::string renderer;
  // Whether the CPU draws (a software rasterizer): the overlays then draw at the low-power
  // frame rates into drawables of one pixel per point.
  bool isLowPower = false;
};

}  // namespace mistvale

#pragma once

#include <optional>

#include "core/overlay/graphics_device.h"

namespace mistvale {

// Makes an OpenGL 3.3 core context as every overlay will, and reads its renderer. None when no
// such context can be made (no usable GPU or driver). Needs a QGuiApplication; main thread.
[[nodiscard]] std::optional<GraphicsDevice> probeGraphicsDevice();

}  // namespace mistvale

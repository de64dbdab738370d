#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mistvale {

// Whether a GL_RENDERER string names a software rasterizer (Mesa's llvmpipe or softpipe, or
// its classic "Software Rasterizer"): the CPU draws, so the scene renders at the low-power
// frame rates.
[[nodiscard]] bool isSoftwareRasterizer(std::string_view glRenderer);

// The GL_RENDERER of an OpenGL context made for the probe; none when no context can be made.
// Needs a QGuiApplication; main thread only.
[[nodiscard]] std::optional<std::string> probeGLRenderer();

}  // namespace mistvale

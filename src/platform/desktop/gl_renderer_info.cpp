/*
 * Reads the renderer name from a short-lived OpenGL context on an offscreen surface, and tells by
 * substring whether such a name belongs to a CPU driver.
 */
#include "platform/desktop/gl_renderer_info.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <algorithm>
#include <cctype>

#include "core/base/graphics_driver_residency.h"

namespace mistvale {

namespace {

// Renderer names of Mesa's CPU drivers, lowercased.
constexpr std::string_view kSoftwareRasterizers[] = {"llvmpipe", "softpipe", "software rasterizer"};

}  // namespace

bool isSoftwareRasterizer(std::string_view glRenderer) {
  std::string lowered(glRenderer);
  // The lambda takes unsigned char because std::tolower is undefined for negative char values.
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::any_of(
      std::begin(kSoftwareRasterizers), std::end(kSoftwareRasterizers),
      [&](std::string_view name) { return lowered.find(name) != std::string::npos; });
}

std::optional<std::string> probeGLRenderer() {
  QOpenGLContext context;
  if (!context.create()) return std::nullopt;
  keepGraphicsDriverLoaded();
  QOffscreenSurface surface;
  // The surface takes the format the context really got, so that the two are compatible in
  // makeCurrent().
  surface.setFormat(context.format());
  surface.create();
  if (!surface.isValid() || !context.makeCurrent(&surface)) return std::nullopt;
  const auto* renderer =
      reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
  std::optional<std::string> result;
  // The string belongs to the driver, so it is copied while the context is still current; a null
  // one leaves the result empty.
  if (renderer != nullptr) result = std::string(renderer);
  context.doneCurrent();
  return result;
}

}  // namespace mistvale

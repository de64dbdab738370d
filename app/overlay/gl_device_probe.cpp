/*
 * Judges whether overlays could render here by making a throwaway context and reading its renderer
 * string. Any failed step gives nullopt, and the context itself ends with the call.
 */
#include "app/overlay/gl_device_probe.h"

#include <QOpenGLContext>
#include <utility>

#include "app/overlay/overlay_surface_format.h"
#include "core/base/graphics_driver_residency.h"
#include "platform/desktop/gl_renderer_info.h"

namespace mistvale {

std::optional<GraphicsDevice> probeGraphicsDevice() {
  QOpenGLContext context;
  context.setFormat(overlaySurfaceFormat());
  if (!context.create()) return std::nullopt;
  keepGraphicsDriverLoaded();
  // Qt may hand out an older context than asked for; the renderer needs 3.3.
  const std::pair<int, int> version = context.format().version();
  // Pairs compare the major number first, so 3.2 is refused while 4.0 passes despite its lower
  // minor.
  if (version < std::pair{3, 3} || context.isOpenGLES()) return std::nullopt;

  const std::optional<std::string> renderer = probeGLRenderer();
  if (!renderer) return std::nullopt;
  return GraphicsDevice{*renderer, isSoftwareRasterizer(*renderer)};
}

}  // namespace mistvale

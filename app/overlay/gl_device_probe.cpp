#include "app/overlay/gl_device_probe.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <utility>

#include "app/overlay/overlay_surface_format.h"
#include "platform/desktop/gl_renderer_info.h"

namespace mistvale {

std::optional<GraphicsDevice> probeGraphicsDevice() {
  QOpenGLContext context;
  context.setFormat(overlaySurfaceFormat());
  if (!context.create()) return std::nullopt;
  // Qt may hand out an older context than asked for; the renderer needs 3.3.
  const std::pair<int, int> version = context.format().version();
  if (version < std::pair{3, 3} || context.isOpenGLES()) return std::nullopt;

  QOffscreenSurface surface;
  surface.setFormat(context.format());
  surface.create();
  if (!surface.isValid() || !context.makeCurrent(&surface)) return std::nullopt;
  const auto* renderer =
      reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
  GraphicsDevice device;
  if (renderer != nullptr) device.renderer = renderer;
  device.isLowPower = isSoftwareRasterizer(device.renderer);
  context.doneCurrent();
  return device;
}

}  // namespace mistvale

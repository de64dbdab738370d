#pragma once

#include <QSurfaceFormat>

namespace mistvale {

// The surface of every overlay and of the start-up probe: an OpenGL 3.3 core context over a
// 32-bit colour buffer with alpha (which gives the window a visual the compositor blends),
// without depth or stencil, swapping without waiting for the vertical blank so that the
// screens' frame timers never wait on one another.
[[nodiscard]] inline QSurfaceFormat overlaySurfaceFormat() {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  format.setRedBufferSize(8);
  format.setGreenBufferSize(8);
  format.setBlueBufferSize(8);
  format.setAlphaBufferSize(8);
  format.setDepthBufferSize(0);
  format.setStencilBufferSize(0);
  format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  format.setSwapInterval(0);
  return format;
}

}  // namespace mistvale

/*
 * Renders frames into a renderbuffer with no window behind it: create() builds and checks the
 * framebuffer, beginFrame() binds it for drawing, present() counts and flushes the frame, and
 * readPixel() fetches one pixel as floats.
 */
#include "core/render/offscreen_framebuffer.h"

#include <string>

namespace mistvale {

Result<OffscreenFramebuffer> OffscreenFramebuffer::create(PixelSize size, Format format) {
  GlRenderbuffer color = GlRenderbuffer::create();
  GlFramebuffer framebuffer = GlFramebuffer::create();
  if (!color || !framebuffer) return makeError("OffscreenFramebuffer::create(): no GL objects");
  glBindRenderbuffer(GL_RENDERBUFFER, color.id());
  glRenderbufferStorage(GL_RENDERBUFFER, format == Format::rgba32f ? GL_RGBA32F : GL_RGBA8,
                        size.width, size.height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.id());
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color.id());
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  // Unbound before the status is tested, so success and failure both leave framebuffer 0 bound for
  // drawing and reading.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    return makeError("OffscreenFramebuffer::create(): incomplete framebuffer (status " +
                     std::to_string(status) + ")");
  }
  return OffscreenFramebuffer(size, std::move(framebuffer), std::move(color));
}

std::optional<PixelSize> OffscreenFramebuffer::beginFrame() {
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_.id());
  return size_;
}

void OffscreenFramebuffer::present() {
  ++presentCount_;
  glFlush();
}

Float4 OffscreenFramebuffer::readPixel(int x, int yFromTop) const {
  Float4 pixel;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_.id());
  // OpenGL counts rows from the bottom, so the row is flipped: at height 100, yFromTop 0 reads row
  // 99 and 99 reads row 0.
  glReadPixels(x, size_.height - 1 - yFromTop, 1, 1, GL_RGBA, GL_FLOAT, &pixel);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return pixel;
}

}  // namespace mistvale

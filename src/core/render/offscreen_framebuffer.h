#pragma once

#include "core/base/result.h"
#include "core/base/vector_types.h"
#include "core/render/gl_objects.h"
#include "core/render/snow_drawing_surface.h"

namespace mistvale {

// A framebuffer with one colour renderbuffer, drawn into without any window. A float target
// holds a single draw's result exactly, which the shader tests read back; an 8-bit target is
// what a window would get.
class OffscreenFramebuffer final : public SnowDrawingSurface {
public:
  enum class Format { rgba8, rgba32f };

  // Needs a current context; fails when the framebuffer is incomplete.
  [[nodiscard]] static Result<OffscreenFramebuffer> create(PixelSize size, Format format);

  [[nodiscard]] std::optional<PixelSize> beginFrame() override;
  void present() override;

  // The premultiplied colour of one pixel, counted from the top-left corner.
  [[nodiscard]] Float4 readPixel(int x, int yFromTop) const;
  [[nodiscard]] PixelSize size() const { return size_; }
  // How many frames were presented.
  [[nodiscard]] int presentCount() const { return presentCount_; }

private:
  OffscreenFramebuffer(PixelSize size, GlFramebuffer framebuffer, GlRenderbuffer color)
      : size_(size), framebuffer_(std::move(framebuffer)), color_(std::move(color)) {}

  PixelSize size_;
  GlFramebuffer framebuffer_;
  GlRenderbuffer color_;
  int presentCount_ = 0;
};

}  // namespace mistvale

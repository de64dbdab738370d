#pragma once

#include <cstdint>
#include <memory>

#include "core/render/gl_objects.h"
#include "core/render/snow_drawing_surface.h"

namespace mistvale {

// A rectangle of pixels, counted from the top-left corner of its image or target.
struct ImageArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  [[nodiscard]] bool isEmpty() const { return width <= 0 || height <= 0; }
};

// A picture that changes rarely drawn over every frame as one textured quad: the picture is
// uploaded into a texture when it changes, and each frame costs one draw call, pixel for
// pixel, blended as premultiplied colour. The current context must be current for every
// call and for its destruction. Main thread only.
class GlImageQuad {
public:
  // Fails when the program or a GL object cannot be made.
  [[nodiscard]] static std::unique_ptr<GlImageQuad> create();

  GlImageQuad(const GlImageQuad&) = delete;
  GlImageQuad& operator=(const GlImageQuad&) = delete;
  ~GlImageQuad() = default;

  // Takes `area` of an image of `size` pixels whose rows are `bytesPerLine` apart, each pixel
  // premultiplied blue, green, red and alpha bytes in memory order (a little-endian 32-bit
  // ARGB value). The area is clipped to the image; an empty one shows nothing.
  void upload(const std::uint8_t* pixels, PixelSize size, int bytesPerLine, ImageArea area);
  // Shows nothing until the next upload.
  void clear() { area_ = {}; }
  [[nodiscard]] bool isEmpty() const { return area_.isEmpty(); }

  // Draws the area at the same pixels of a `target` pixels large frame whose corner lies at
  // `origin` of the draw framebuffer bound now, over what is there. Unbinds its program, vertex
  // array and texture and leaves blending on: the scene's renderer sets the state it needs at every
  // frame.
  void draw(PixelSize target, PixelOffset origin = {}) const;

  // Draws once into nothing (the scissor box empty) with a picture of each kind of side, so
  // that the driver builds its code for the bound draw framebuffer's format now and not in
  // the first frame that shows a picture. Leaves every pixel as it was and shows nothing
  // until the next upload. create() does it for the framebuffer bound then.
  void prepareBoundTarget();

private:
  GlImageQuad() = default;
  // Draws the area with the scissor test as it is.
  void drawArea(PixelSize target, PixelOffset origin = {}) const;

  GlProgram program_;
  GlVertexArray array_;
  GlTexture texture_;
  GLint rectLocation_ = -1;
  ImageArea area_;
};

}  // namespace mistvale

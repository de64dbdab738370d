/*
 * Draws part of a premultiplied picture over a render target, one texel to one pixel. After
 * create() has built the GL objects, upload() clips an area and stores its pixels, and draw()
 * blends them at the same place in the target. The two share area_, which is empty when there is
 * nothing to show, so draw() then returns at once. A GL context must be current throughout.
 */
#include "core/render/gl_image_quad.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/base/log.h"

namespace mistvale {

namespace {

// The quad's four corners come from the vertex number; `rect` is its left, top, right and
// bottom edge in clip space. The texture's first row is the picture's top row.
constexpr std::string_view kVertexSource = R"glsl(#version 330 core
uniform vec4 rect;
out vec2 uv;
void main() {
  vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
  uv = corner;
  gl_Position = vec4(mix(rect.x, rect.z, corner.x), mix(rect.y, rect.w, corner.y), 0.0, 1.0);
}
)glsl";

constexpr std::string_view kFragmentSource = R"glsl(#version 330 core
uniform sampler2D picture;
in vec2 uv;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = texture(picture, uv); }
)glsl";

}  // namespace

std::unique_ptr<GlImageQuad> GlImageQuad::create() {
  Result<GlShader> vertex = GlShader::compile(GL_VERTEX_SHADER, kVertexSource);
  Result<GlShader> fragment = GlShader::compile(GL_FRAGMENT_SHADER, kFragmentSource);
  if (!vertex || !fragment) {
    logError("Mistvale OpenGL image quad: shader compilation failed: " +
             (vertex ? fragment.error().message : vertex.error().message));
    return nullptr;
  }
  Result<GlProgram> program = linkProgram(*vertex, *fragment);
  if (!program) {
    logError("Mistvale OpenGL image quad: program creation failed: " + program.error().message);
    return nullptr;
  }
  std::unique_ptr<GlImageQuad> quad(new GlImageQuad());
  quad->program_ = std::move(*program);
  quad->array_ = GlVertexArray::create();
  quad->texture_ = GlTexture::create();
  if (!quad->array_ || !quad->texture_) return nullptr;
  quad->rectLocation_ = glGetUniformLocation(quad->program_.id(), "rect");
  glUseProgram(quad->program_.id());
  // A sampler uniform holds a texture unit number; 0 matches the GL_TEXTURE0 that drawArea()
  // selects.
  glUniform1i(glGetUniformLocation(quad->program_.id(), "picture"), 0);
  glUseProgram(0);
  // The quad covers exactly the texture's pixels, so the nearest texel is the pixel itself.
  glBindTexture(GL_TEXTURE_2D, quad->texture_.id());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  quad->prepareBoundTarget();
  return quad;
}

void GlImageQuad::prepareBoundTarget() {
  if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return;
  // The driver's texture code differs with whether each side is a power of two.
  constexpr PixelSize kSizes[] = {{2, 2}, {3, 3}, {2, 3}, {3, 2}};
  constexpr std::array<std::uint8_t, 4 * 3 * 3> kZeros{};
  glEnable(GL_SCISSOR_TEST);
  // The empty scissor box discards every fragment, so these draws leave the target's pixels alone.
  glScissor(0, 0, 0, 0);
  for (const PixelSize size : kSizes) {
    upload(kZeros.data(), size, 4 * size.width, {0, 0, size.width, size.height});
    // Not draw(), which would switch the scissor test off and let the quad reach the target.
    drawArea({1, 1});
  }
  glDisable(GL_SCISSOR_TEST);
  area_ = {};
}

void GlImageQuad::upload(const std::uint8_t* pixels, PixelSize size, int bytesPerLine,
                         ImageArea area) {
  // Clips the area to the picture: in one 100 pixels wide, x = -10 with width 50 becomes left 0,
  // right 40, width 40.
  const int left = std::max(area.x, 0);
  const int top = std::max(area.y, 0);
  const int right = std::min(area.x + area.width, size.width);
  const int bottom = std::min(area.y + area.height, size.height);
  area_ = {left, top, right - left, bottom - top};
  if (pixels == nullptr || area_.isEmpty() || bytesPerLine < 4 * size.width) {
    area_ = {};
    return;
  }
  glBindTexture(GL_TEXTURE_2D, texture_.id());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Row length counts pixels, not bytes. With the two skips GL finds the area inside the full
  // picture, so `pixels` stays the picture's first byte.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, bytesPerLine / 4);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, left);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, top);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, area_.width, area_.height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
               pixels);
  // Unpack state belongs to the context, so leftovers would skew later texture uploads.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void GlImageQuad::draw(PixelSize target, PixelOffset origin) const {
  if (area_.isEmpty() || target.width <= 0 || target.height <= 0) return;
  glDisable(GL_SCISSOR_TEST);
  drawArea(target, origin);
}

void GlImageQuad::drawArea(PixelSize target, PixelOffset origin) const {
  const auto clipX = [&](int x) {
    return 2.0f * static_cast<float>(x) / static_cast<float>(target.width) - 1.0f;
  };
  // In a target 200 pixels high, y = 50 maps to 1 - 2 * 50 / 200 = 0.5. Row 0 maps to 1, the top
  // of clip space, which turns the downward rows upright.
  const auto clipY = [&](int y) {
    return 1.0f - 2.0f * static_cast<float>(y) / static_cast<float>(target.height);
  };
  glViewport(origin.x, origin.y, target.width, target.height);
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  // Premultiplied colour is added as it is, over the target scaled by 1 - alpha.
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(program_.id());
  glUniform4f(rectLocation_, clipX(area_.x), clipY(area_.y), clipX(area_.x + area_.width),
              clipY(area_.y + area_.height));
  glActiveTexture(GL_TEXTURE0);
  // A sampler object left on unit 0 would override the texture's own nearest filtering.
  glBindSampler(0, 0);
  glBindTexture(GL_TEXTURE_2D, texture_.id());
  // The core profile needs a bound vertex array to draw, even though the corners use no
  // attributes.
  glBindVertexArray(array_.id());
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
}

}  // namespace mistvale

#pragma once

#include <cstdint>
#include <span>

#include "core/base/vector_types.h"
#include "core/scene/overlay_vertex.h"

namespace mistvale {

// One corner of a quad written with OverlayVertexWriter::appendCornerQuad.
struct OverlayCorner {
  Float2 position;
  Float2 uv;
  Float4 color;

  friend constexpr bool operator==(const OverlayCorner&, const OverlayCorner&) = default;
};

// The bounded writer through which every feature system draws its overlay shapes into the
// frame's vertex buffer. The buffer belongs to the caller (the frame's mapped GPU buffer, or
// any array in tests); the writer never owns or frees it and never allocates.
//
// Every append writes all of its vertices or none: when a shape does not fit in the room
// left, nothing is written and `count` stays, so a later, smaller shape may still fit. A
// quad is six vertices over its corners A (−,−), B (+,−), C (−,+), D (+,+) — the signs are
// the corner's side along the shape's local x and y axes and also its uv — written as the
// triangles A-B-C and B-D-C.
//
// Used on the main thread inside the frame, by one caller at a time.
class OverlayVertexWriter {
public:
  OverlayVertexWriter(OverlayVertex* dst, std::int64_t capacity);
  explicit OverlayVertexWriter(std::span<OverlayVertex> buffer)
      : OverlayVertexWriter(buffer.data(), static_cast<std::int64_t>(buffer.size())) {}

  // Vertices a quad takes.
  static constexpr std::int64_t kQuadVertexCount = 6;

  // Whether `n` more vertices fit.
  [[nodiscard]] bool hasRoom(std::int64_t n) const { return n >= 0 && count <= capacity - n; }

  // Reserves `n` vertices for a shape that a caller writes itself and returns where they
  // start, or nullptr (and nothing reserved) when they do not fit. The caller must fill all
  // of them.
  [[nodiscard]] OverlayVertex* claim(std::int64_t n);

  // The vertices written so far.
  [[nodiscard]] std::span<const OverlayVertex> written() const {
    return {dst, static_cast<std::size_t>(count)};
  }

  // Axis-aligned quad with corners (centerX ± halfWidth, centerY ± halfHeight).
  void appendQuad(float centerX, float centerY, float halfWidth, float halfHeight, Float4 color,
                  Float4 params);
  // Quad turned by `angle` radians about its centre (clockwise on screen for a positive
  // angle, since y points down).
  void appendRotatedQuad(float centerX, float centerY, float halfWidth, float halfHeight,
                         float angle, Float4 color, Float4 params);
  // Quad whose local x axis is the unit vector (axisX, axisY): halfLength along it, halfWidth
  // across it. Takes no sine or cosine.
  void appendOrientedQuad(float centerX, float centerY, float halfLength, float halfWidth,
                          float axisX, float axisY, Float4 color, Float4 params);
  // Quad from four complete corners in the order A, B, C, D, sharing one params.
  void appendCornerQuad(const OverlayCorner& a, const OverlayCorner& b, const OverlayCorner& c,
                        const OverlayCorner& d, Float4 params);
  // Three vertices stored unchanged.
  void appendTriangle(const OverlayVertex& a, const OverlayVertex& b, const OverlayVertex& c);
  // Segment 2 × halfWidth thick, crisp style with the given edge softness; u runs from −1 at
  // (x0, y0) to +1 at (x1, y1). A segment 0.01 points long or shorter is skipped.
  void appendLine(float x0, float y0, float x1, float y1, float halfWidth, Float4 color,
                  float softness);
  // Circular glow halo of the given radius.
  void appendGlow(float centerX, float centerY, float radius, Float4 color, float aux);
  // Ellipse, axis-aligned when |rotation| is below 0.001 radians.
  void appendEllipse(float centerX, float centerY, float radiusX, float radiusY, Float4 color,
                     float rotation, float shade, float aux);
  // Crisp rectangle with soft edges, axis-aligned when |rotation| is below 0.001 radians.
  void appendSoftRect(float centerX, float centerY, float halfWidth, float halfHeight,
                      float rotation, Float4 color, float softness);

  // Rotations smaller than this are drawn axis-aligned, saving the sine and cosine.
  static constexpr float kAxisAlignedRotation = 0.001f;
  // Segments this short or shorter have no direction and are not drawn.
  static constexpr float kDegenerateLineLength = 0.01f;

  // First vertex of the buffer.
  OverlayVertex* dst = nullptr;
  // Number of vertices the buffer holds.
  std::int64_t capacity = 0;
  // Number of vertices written so far; 0 <= count <= capacity.
  std::int64_t count = 0;

private:
  void writeQuad(Float2 a, Float2 b, Float2 c, Float2 d, Float4 color, Float4 params);
  // The quad whose local axes are (cosine, sine) and its quarter turn.
  void writeTurnedQuad(float centerX, float centerY, float halfX, float halfY, float cosine,
                       float sine, Float4 color, Float4 params);
};

}  // namespace mistvale

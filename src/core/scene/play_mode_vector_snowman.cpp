/*
 * Draws one snowman as flat shapes appended to the overlay writer, working from back to front:
 * ground shadow, arms, body, scarf, face, hat. The figure is laid out in fixed design coordinates,
 * and a frame built once from the snowman's base, scale, squash and sway turns each design point
 * into a screen position. That frame moves points only, so every radius, half width and rotation
 * is scaled or turned separately at its call. Nothing is stored between calls.
 */
#include <algorithm>
#include <cmath>

#include "core/scene/play_mode_system.h"

namespace mistvale {

namespace {

constexpr Float4 kSnow{0.96f, 0.985f, 1.0f, 0.98f};
constexpr Float4 kCoal{0.14f, 0.16f, 0.2f, 0.96f};
constexpr Float4 kTwig{0.36f, 0.22f, 0.13f, 0.95f};
constexpr Float4 kScarfRed{0.88f, 0.14f, 0.18f, 0.98f};
constexpr Float4 kScarfShadow{0.68f, 0.08f, 0.12f, 0.98f};
constexpr Float4 kScarfStripe{1.0f, 0.84f, 0.38f, 0.85f};
constexpr Float4 kCheek{1.0f, 0.56f, 0.62f, 0.45f};
constexpr Float4 kHatCrown{0.18f, 0.2f, 0.25f, 0.98f};
// The hat sits tilted a little anticlockwise relative to the body.
constexpr float kHatTilt = -0.06f;

// Places points of the figure, designed standing on (0, 0) with negative y upwards, on the
// screen: squashed, scaled and swayed about the snowman's base.
struct SnowmanFrame {
  float baseX;
  float baseY;
  float sx;
  float sy;
  float cosine;
  float sine;

  // Scales first, then rotates, so squash acts along the snowman's own axes. (0, 0) lands on the
  // base at any angle, which keeps the feet planted; with scale 1 and an angle of 0.1, the head's
  // (0, -68) moves to about (6.8, -67.7), a lean to the right.
  [[nodiscard]] Float2 place(float px, float py) const {
    return {baseX + px * sx * cosine - py * sy * sine, baseY + px * sx * sine + py * sy * cosine};
  }
};

}  // namespace

void PlayModeSystem::appendVectorSnowman(const DesktopSnowman& snowman, OverlayVertexWriter& writer,
                                         float wind, float time) {
  const float a = snowman.wobbleAngle;
  const float s = snowman.popFactor() * snowman.scale;
  // Positive squash widens and flattens: 0.2 gives 1.11 s across and 0.91 s in height.
  const SnowmanFrame frame{snowman.baseX,
                           snowman.baseY,
                           s * (1 + 0.55f * snowman.squash),
                           s * (1 - 0.45f * snowman.squash),
                           std::cos(a),
                           std::sin(a)};
  const float sx = frame.sx;
  const float sy = frame.sy;

  const auto ellipse = [&](float px, float py, float rx, float ry, float rotation, Float4 color,
                           float shade) {
    const Float2 p = frame.place(px, py);
    writer.appendEllipse(p.x, p.y, rx, ry, color, rotation, shade, 0);
  };
  const auto line = [&](float x0, float y0, float x1, float y1, float halfWidth, Float4 color,
                        float softness) {
    const Float2 p0 = frame.place(x0, y0);
    const Float2 p1 = frame.place(x1, y1);
    writer.appendLine(p0.x, p0.y, p1.x, p1.y, halfWidth, color, softness);
  };
  const auto softRect = [&](float px, float py, float halfWidth, float halfHeight, float rotation,
                            Float4 color, float softness) {
    const Float2 p = frame.place(px, py);
    writer.appendSoftRect(p.x, p.y, halfWidth, halfHeight, rotation, color, softness);
  };

  // The shadow stays on the ground, neither swayed nor turned.
  writer.appendEllipse(snowman.baseX, snowman.baseY + 1.5f, 26 * sx, 6 * s,
                       {0.12f, 0.2f, 0.32f, 0.24f}, 0, 0, 0);
  // The arms come before the body so that the middle ball covers their inner ends.
  line(-15, -45, -34, -56, 1.8f * s, kTwig, 0.25f);
  line(-27, -52, -32, -62, 1.2f * s, kTwig, 0.25f);
  line(15, -45, 34, -58, 1.8f * s, kTwig, 0.25f);
  line(27, -54, 33, -64, 1.2f * s, kTwig, 0.25f);
  ellipse(0, -18, 22 * sx, 20 * sy, a, kSnow, 0.92f);
  ellipse(0, -45, 16.5f * sx, 15.5f * sy, a, kSnow, 0.92f);
  ellipse(0, -68, 12.8f * sx, 12.2f * sy, a, kSnow, 0.9f);
  // Small round details use s for both radii, so a squash shifts them without making them oval.
  for (float buttonY : {-38.0f, -45.0f, -52.0f}) {
    ellipse(0, buttonY, 2.1f * s, 2.1f * s, 0, kCoal, 0.3f);
  }

  // The scarf's tails swing with the snowman's own phase and lean with the wind.
  const float swing =
      3.8f * std::sin(1.4f * time + snowman.scarfPhase) + std::clamp(0.05f * wind, -6.0f, 6.0f);
  // Only the lower ends move, and swing stays within ±9.8. The absolute value lowers this tip
  // equally for a swing to either side.
  line(7, -56, 18 + 0.7f * swing, -43 + 0.25f * std::fabs(swing), 3.4f * s, kScarfShadow, 0.16f);
  line(5, -56, 12 + 0.4f * swing, -36, 3.6f * s, kScarfRed, 0.16f);
  // Drawn after the tails to cover their upper ends.
  softRect(0, -57, 13 * sx, 3.6f * sy, a, kScarfRed, 0.18f);
  softRect(0, -57, 12.2f * sx, 0.9f * sy, a, kScarfStripe, 0.1f);

  for (float eyeX : {-4.6f, 4.6f})
    ellipse(eyeX, -71, 1.8f * s, 1.8f * s, 0, kCoal, 0);
  for (float cheekX : {-7.4f, 7.4f})
    ellipse(cheekX, -67.5f, 2.4f * s, 1.6f * s, 0, kCheek, 0);
  // Negative y is up, so the lower middle dot makes a smile.
  const Float2 mouth[] = {
      {-4.2f, -64.2f}, {-2.1f, -63.1f}, {0, -62.7f}, {2.1f, -63.1f}, {4.2f, -64.2f}};
  for (const Float2& m : mouth)
    ellipse(m.x, m.y, 0.95f * s, 0.95f * s, 0, kCoal, 0);

  const Float4 noseParams{0, 0, 0, 0.05f};
  writer.appendTriangle(
      {frame.place(-0.5f, -69.6f), {0, 0}, {0.98f, 0.46f, 0.12f, 0.98f}, noseParams},
      {frame.place(-0.5f, -65.8f), {0, 0}, {0.86f, 0.34f, 0.06f, 0.98f}, noseParams},
      {frame.place(10.5f, -67.2f), {0, 0}, {1.0f, 0.62f, 0.22f, 0.98f}, noseParams});

  // The extra tilt turns each piece about its own centre, while the centres follow the body's
  // sway.
  softRect(0.5f, -79, 13.8f * sx, 2.3f * sy, a + kHatTilt, kCoal, 0.16f);
  softRect(0.2f, -87, 8.8f * sx, 7.6f * sy, a + kHatTilt, kHatCrown, 0.14f);
  softRect(0.4f, -81.8f, 8.9f * sx, 2 * sy, a + kHatTilt, kScarfRed, 0.1f);
}

}  // namespace mistvale

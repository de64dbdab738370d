/*
 * Turns the active snowcat into overlay vertices and, when its image is available, one sprite
 * command. Both paths read the same position and wheel phase and change nothing. The geometry call
 * and the sprite command must agree on availability within a frame: otherwise the plow is drawn
 * twice, or only its beam, shadow and glow appear. An absent or hidden snowcat produces no output
 * on either path.
 */
#include <cmath>

#include "core/scene/snowcat_system.h"

namespace mistvale {

// How the snowcat is drawn: over its sprite only the headlight beam, the shadow and the
// beacon's glow; without the sprite, the whole plow from shapes.

namespace {

constexpr Float4 kBeamParams{5, 0, 0, 0};

// The beacon's pulse, 0.1…1, offset per run by the beacon phase.
float beaconPulse(const ActiveSnowcat& cat, float time) {
  // The sine's factor of 4 makes one pulse last 2π/4, about 1.57 units of time.
  return 0.55f + 0.45f * std::sin(4 * time + cat.beaconPhase);
}

}  // namespace

void SnowcatSystem::appendGeometry(OverlayVertexWriter& writer, bool hasSnowcatSprite,
                                   float time) const {
  if (!activeSnowcat_ || activeSnowcat_->isHidden) return;
  if (hasSnowcatSprite) {
    appendSpriteExtras(writer, *activeSnowcat_, time);
  } else {
    appendVectorSnowcat(writer, *activeSnowcat_, time);
  }
}

void SnowcatSystem::appendSpriteExtras(OverlayVertexWriter& writer, const ActiveSnowcat& cat,
                                       float time) const {
  const float x = cat.x;
  const float y = cat.y;
  // The bob follows the wheel phase, not the clock, so the body rocks only while that phase
  // changes. appendSpriteCommand repeats this formula; the two must match, or lamp and beacon
  // slide against the image.
  const float bob = 0.55f * std::sin(1.2f * cat.wheelPhase);
  const float lamp = y + bob - 19.5f;
  // The beam's far lower corner stays on the ledge line while the body bobs.
  const Float4 beam{1.0f, 0.9f, 0.62f, 0.48f};
  writer.appendCornerQuad(
      {{x + 21, lamp - 4}, {0, -1}, beam}, {{x + 189, lamp - 30}, {1, -1}, beam},
      {{x + 21, lamp + 4.5f}, {0, 1}, beam}, {{x + 189, y + 4}, {1, 1}, beam}, kBeamParams);
  // The shadow takes y without the bob, so it stays on the ground while the body moves.
  writer.appendEllipse(x - 1.5f, y + 1.2f, 34, 4.2f, {0.04f, 0.07f, 0.12f, 0.4f}, 0, 0, 0);
  const float pulse = beaconPulse(cat, time);
  writer.appendGlow(x + 8.5f, y + bob - 33, 15 + 6 * pulse,
                    {1.0f, 0.72f, 0.22f, 0.34f + 0.24f * pulse}, 2.5f);
}

// Does not check whether the image exists; the caller does that before calling.
void SnowcatSystem::appendSpriteCommand(std::vector<SpriteDrawCommand>& commands) const {
  if (!activeSnowcat_ || activeSnowcat_->isHidden) return;
  const ActiveSnowcat& cat = *activeSnowcat_;
  SpriteDrawCommand command;
  command.kind = MistvaleSpriteKind::snowcat;
  command.pivot = {cat.x, cat.y + 0.55f * std::sin(1.2f * cat.wheelPhase)};
  // 94 points wide at the image's aspect ratio.
  command.size = {94, 34.515625f};
  command.anchor = {0.5f, 0.96f};
  command.rotation = 0;
  command.flipX = false;
  command.tint = {1, 1, 1, 1};
  command.warmGlow = 0.03f;
  command.uvRange = {0, 1};
  commands.push_back(command);
}

// Shapes are appended from back to front, beam and shadow first and the blade last, so reordering
// the calls changes what covers what.
void SnowcatSystem::appendVectorSnowcat(OverlayVertexWriter& writer, const ActiveSnowcat& cat,
                                        float time) const {
  const float x = cat.x;
  const float y = cat.y;
  // Body parts hang from this bobbing line, while the shadow and the beam's far lower corner use y
  // and stay with the ledge. The bob is larger and quicker than the sprite's, and nothing has to
  // match it because the two are alternatives.
  const float top = y + 0.85f * std::sin(1.3f * cat.wheelPhase);
  const auto rect = [&](float dx, float dy, float halfWidth, float halfHeight, Float4 color,
                        float softness) {
    writer.appendSoftRect(x + dx, top + dy, halfWidth, halfHeight, 0, color, softness);
  };
  const auto ellipse = [&](float dx, float dy, float rx, float ry, Float4 color) {
    writer.appendEllipse(x + dx, top + dy, rx, ry, color, 0, 0, 0);
  };

  const Float4 beam{1.0f, 0.91f, 0.58f, 0.56f};
  writer.appendCornerQuad({{x + 26.25f, top - 28.25f}, {0, -1}, beam},
                          {{x + 198.25f, top - 57.75f}, {1, -1}, beam},
                          {{x + 26.25f, top - 19.25f}, {0, 1}, beam},
                          {{x + 198.25f, y + 5}, {1, 1}, beam}, kBeamParams);
  writer.appendEllipse(x + 2.5f, y + 1.5f, 40, 5.625f, {0.08f, 0.12f, 0.18f, 0.3f}, 0, 0, 0);
  rect(-23.75f, -30.625f, 2.875f, 8.5f, {0.32f, 0.36f, 0.42f, 0.96f}, 0.15f);
  rect(-1.25f, -17.5f, 27.5f, 6.875f, {0.64f, 0.08f, 0.11f, 0.98f}, 0.14f);
  rect(2.5f, -28.75f, 19.375f, 9.375f, {0.9f, 0.13f, 0.16f, 0.98f}, 0.14f);
  rect(-1.25f, -17.75f, 26.875f, 1.625f, {1.0f, 0.84f, 0.36f, 0.96f}, 0.08f);
  rect(10.625f, -29.375f, 8.125f, 5.625f, {1.0f, 0.93f, 0.68f, 0.96f}, 0.12f);
  rect(-4.375f, -29.375f, 5.25f, 5.25f, {0.98f, 0.88f, 0.62f, 0.88f}, 0.12f);
  rect(2.5f, -39, 16.25f, 1.625f, {0.84f, 0.88f, 0.92f, 0.95f}, 0.1f);

  const float pulse = beaconPulse(cat, time);
  writer.appendGlow(x + 3.75f, top - 42.75f, 1.25f * (18 + 7 * pulse),
                    {1.0f, 0.68f, 0.12f, 0.42f + 0.32f * pulse}, 2.4f);
  ellipse(3.75f, -42.75f, 4.25f, 3.75f, {1.0f, 0.78f, 0.2f, 0.98f});
  writer.appendGlow(x + 26.25f, top - 23.75f, 16.25f, {1.0f, 0.95f, 0.72f, 0.72f}, 2.4f);
  ellipse(26.25f, -23.75f, 3.25f, 3.25f, {1.0f, 0.98f, 0.88f, 0.99f});

  rect(-1.25f, -7.5f, 26.25f, 6.5f, {0.14f, 0.16f, 0.2f, 0.98f}, 0.22f);
  struct Wheel {
    float centre;
    float hubOffset;
  };
  // Each wheel's hub offset, in radians, starts its dot at a different angle, so the four do not
  // turn in step.
  constexpr Wheel kWheels[] = {{-18.75f, -3}, {-6.25f, -1}, {6.25f, 1}, {17.5f, 2.8f}};
  for (const Wheel& wheel : kWheels) {
    ellipse(wheel.centre, -7.5f, 4.375f, 4.375f, {0.28f, 0.31f, 0.36f, 0.98f});
    const float turn = cat.wheelPhase + wheel.hubOffset;
    // The dot circles 1.875 points from the wheel's centre. With its own radius of 1.5 it reaches
    // 3.375, inside the wheel's 4.375, and shows the turning that a plain disc would hide.
    ellipse(wheel.centre + 1.875f * std::cos(turn), -7.5f + 1.875f * std::sin(turn), 1.5f, 1.5f,
            {0.76f, 0.8f, 0.86f, 0.96f});
  }

  writer.appendLine(x + 22.5f, top - 12.5f, x + 35, top - 8.75f, 2.75f,
                    {0.72f, 0.76f, 0.82f, 0.96f}, 0.25f);
  // The blade is a red plate with a pale strip 2.5 points further right. Both lean by the same
  // −0.26 radians, about 15 degrees, and must keep equal angles to stay parallel.
  writer.appendSoftRect(x + 38.125f, top - 13.125f, 4.5f, 13.125f, -0.26f,
                        {0.92f, 0.22f, 0.2f, 0.98f}, 0.14f);
  writer.appendSoftRect(x + 40.625f, top - 12.5f, 1.75f, 12.25f, -0.26f,
                        {0.94f, 0.97f, 1.0f, 0.96f}, 0.1f);
}

}  // namespace mistvale

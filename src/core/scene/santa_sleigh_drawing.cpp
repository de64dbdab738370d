// The drawing of SantaSleighSystem: the sleigh with Santa, its team of three galloping
// reindeer with harness and reins, and the gifts with their parachutes. Where the atlas holds
// the sleigh or gift image, the image is drawn as a sprite over these shapes and the vector
// shapes supply only what the image lacks.

#include <algorithm>
#include <cmath>

#include "core/scene/reindeer_gallop_pose.h"
#include "core/scene/santa_sleigh_system.h"

namespace mistvale {

namespace {

// π as the single-precision constant the flight's wave is tuned with.
constexpr float kPi = 3.1415925f;

// The scale of the vector sleigh and of every reindeer.
constexpr float kScale = 1.18f;
// Every line is drawn with this edge softness.
constexpr float kLineSoftness = 0.25f;

constexpr Float4 kGold{1.0f, 0.85f, 0.36f, 0.98f};
constexpr Float4 kSantaRed{0.9f, 0.12f, 0.18f, 0.98f};
constexpr Float4 kHarnessBrown{0.36f, 0.16f, 0.1f, 0.96f};
constexpr Float4 kReinGold{1.0f, 0.84f, 0.38f, 0.92f};
constexpr Float4 kCoatBrown{0.54f, 0.34f, 0.2f, 0.99f};
constexpr Float4 kFarLegBrown{0.34f, 0.2f, 0.12f, 0.98f};
constexpr Float4 kTan{0.82f, 0.72f, 0.58f, 0.94f};
constexpr Float4 kAntler{0.84f, 0.72f, 0.54f, 0.96f};
constexpr Float4 kHoof{0.14f, 0.1f, 0.08f, 0.99f};

// The sleigh image is 3.54 times as wide as high, but only its left 0.314 shows the sleigh.
constexpr Float2 kSleighSpriteSize{99.852f, 89.748f};
constexpr float kSleighSpriteUVWidth = 0.314f;
// The gift image is drawn at one size whatever the gift's size; its box bottom lies at 96 %
// of its height.
constexpr Float2 kGiftSpriteSize{26.25f, 32};

void line(OverlayVertexWriter& writer, Float2 a, Float2 b, float halfWidth, Float4 color) {
  writer.appendLine(a.x, a.y, b.x, b.y, halfWidth, color, kLineSoftness);
}

void ellipse(OverlayVertexWriter& writer, Float2 center, float radiusX, float radiusY, Float4 color,
             float rotation = 0, float shade = 0) {
  writer.appendEllipse(center.x, center.y, radiusX, radiusY, color, rotation, shade, 0);
}

void circle(OverlayVertexWriter& writer, Float2 center, float radius, Float4 color) {
  ellipse(writer, center, radius, radius, color);
}

// Where the sleigh itself is: 84 points behind the flight's x, bobbing with the gallop.
Float2 sleighOrigin(const ActiveSantaFlight& flight) {
  return {flight.x - 84 * flight.direction, flight.y + 2.4f * std::sin(0.52f * flight.gallopPhase)};
}

// The sleigh image's pitch: a small rock with the gallop and the wave of the path.
float sleighTilt(const ActiveSantaFlight& flight) {
  const float progress =
      std::fabs(flight.x - flight.startX) / std::max(std::fabs(flight.endX - flight.startX), 1.0f);
  return flight.direction * (0.032f * std::cos(0.52f * flight.gallopPhase) +
                             0.048f * std::cos(std::min(progress, 1.0f) * 2.4f * kPi));
}

// Points of the vector sleigh: (a, b) forward and down in units of the scale, mirrored with
// the direction of flight.
struct SleighFrame {
  Float2 origin;
  float d;

  [[nodiscard]] Float2 at(float a, float b) const {
    return {origin.x + kScale * a * d, origin.y + kScale * b};
  }
};

void appendVectorSleigh(OverlayVertexWriter& writer, Float2 origin, float d) {
  const SleighFrame f{origin, d};
  const float s = kScale;
  const Float2 glow = f.at(0, -4);
  writer.appendGlow(glow.x, glow.y, 60 * s, {1.0f, 0.85f, 0.42f, 0.28f}, 2.5f);
  // Runner, its curl and the struts.
  line(writer, f.at(-30, 14), f.at(26, 14), 2 * s, kGold);
  line(writer, f.at(26, 14), f.at(35, 6), 2 * s, kGold);
  line(writer, f.at(-18, 14), f.at(-14, 5), 1.6f * s, kGold);
  line(writer, f.at(12, 14), f.at(15, 5), 1.6f * s, kGold);
  // The sack and two presents.
  ellipse(writer, f.at(-14, -4), 11.5f * s, 9.5f * s, {0.64f, 0.36f, 0.18f, 0.96f}, 0, 0.35f);
  const Float2 green = f.at(-18, -11);
  writer.appendSoftRect(green.x, green.y, 4.2f * s, 4.2f * s, -0.18f * d,
                        {0.14f, 0.72f, 0.4f, 0.98f}, 0.14f);
  const Float2 blue = f.at(-10, -12);
  writer.appendSoftRect(blue.x, blue.y, 3.8f * s, 3.8f * s, 0.14f * d, {0.24f, 0.54f, 0.96f, 0.98f},
                        0.14f);
  // Santa.
  ellipse(writer, f.at(4, -5), 8 * s, 9 * s, kSantaRed);
  circle(writer, f.at(6, -15), 5.5f * s, {0.99f, 0.84f, 0.74f, 0.98f});
  ellipse(writer, f.at(9, -12.5f), 4.5f * s, 4 * s, {0.97f, 0.98f, 1.0f, 0.98f});
  line(writer, f.at(1, -18), f.at(11, -18), 2 * s, {0.98f, 0.99f, 1.0f, 0.98f});
  line(writer, f.at(6, -20), f.at(-4, -24), 3.4f * s, kSantaRed);
  circle(writer, f.at(-5, -24.5f), 2.6f * s, {0.99f, 0.99f, 1.0f, 0.99f});
  // The sleigh's body, back rest, front and trim.
  const Float2 body = f.at(-2, 3);
  writer.appendSoftRect(body.x, body.y, 24 * s, 7.2f * s, 0, kSantaRed, 0.16f);
  const Float2 back = f.at(-20, -2);
  writer.appendSoftRect(back.x, back.y, 7.5f * s, 9.5f * s, -0.22f * d, {0.55f, 0.06f, 0.1f, 0.98f},
                        0.16f);
  const Float2 front = f.at(19, 1);
  writer.appendSoftRect(front.x, front.y, 8 * s, 5.5f * s, -0.35f * d, kSantaRed, 0.16f);
  line(writer, f.at(-26, -3), f.at(24, -2), 1.5f * s, kGold);
}

// One reindeer's body frame: local points (a forward, b down) turned with the body's pitch
// and mirrored with the direction of flight.
struct ReindeerFrame {
  Float2 center;
  float d;
  float cosine;
  float sine;
  Float2 head;

  ReindeerFrame(const ActiveSantaFlight& flight, int index, const ReindeerGallopPose& pose)
      : d(flight.direction), cosine(std::cos(pose.bodyPitch)), sine(std::sin(pose.bodyPitch)) {
    constexpr float kSpacing[3] = {4, 62, 120};
    center = {flight.x + kSpacing[index] * kScale * d, flight.y + (4 + pose.bodyOffsetY) * kScale};
    head = local(16.8f + 6 * pose.neckPitch, -14.2f);
  }

  [[nodiscard]] Float2 local(float a, float b) const {
    return {center.x + kScale * d * (a * cosine - b * sine),
            center.y + kScale * (a * sine + b * cosine)};
  }
  // A point of the head, placed from the head's base without the body's turn.
  [[nodiscard]] Float2 headPart(float u, float v) const {
    return {head.x + kScale * u * d, head.y + kScale * v};
  }
};

// A leg from its attach point: upper part, lower part and hoof. An angle of 0 points straight
// down; a positive one swings the leg forwards.
void appendLeg(OverlayVertexWriter& writer, Float2 joint, float d, float upperAngle,
               float lowerAngle, float upper, float lower, float halfWidth, Float4 color) {
  const Float2 knee{joint.x + std::sin(upperAngle) * upper * d,
                    joint.y + std::cos(upperAngle) * upper};
  const float footAngle = upperAngle - lowerAngle;
  const Float2 foot{knee.x + std::sin(footAngle) * lower * d, knee.y + std::cos(footAngle) * lower};
  line(writer, joint, knee, halfWidth, color);
  line(writer, knee, foot, 0.78f * halfWidth, color);
  ellipse(writer, foot, 0.95f * halfWidth, 0.75f * halfWidth, kHoof);
}

// A strap hanging between two points, sagging by `sag` at its middle.
void appendSaggingLine(OverlayVertexWriter& writer, Float2 from, Float2 to, float sag,
                       float halfWidth, Float4 color) {
  const Float2 middle{(from.x + to.x) / 2, (from.y + to.y) / 2 + sag};
  line(writer, from, middle, halfWidth, color);
  line(writer, middle, to, halfWidth, color);
}

void appendReindeerTeam(OverlayVertexWriter& writer, const ActiveSantaFlight& flight,
                        Float2 sleighAnchor, Float2 driverAnchor, float time) {
  const float s = kScale;
  const float d = flight.direction;
  Float2 traceFrom = sleighAnchor;
  Float2 reinFrom = driverAnchor;
  Float2 leadHead;
  for (int i = 0; i < 3; ++i) {
    const ReindeerGallopPose pose(i, flight.gallopPhase);
    const ReindeerFrame r(flight, i, pose);
    const float pitch = d * pose.bodyPitch;

    appendSaggingLine(writer, traceFrom, r.local(1, 1.5f), 3 * s, 1.05f * s, kHarnessBrown);
    appendSaggingLine(writer, reinFrom, r.local(21, -14.5f), 4.5f * s, 0.75f * s, kReinGold);
    appendLeg(writer, r.local(-9, 3.2f), d, pose.hindFarHip, pose.hindFarHock, 10.8f * s, 10.6f * s,
              1.85f * s, kFarLegBrown);
    appendLeg(writer, r.local(8.5f, 3), d, pose.frontFarShoulder, pose.frontFarKnee, 10.6f * s,
              10.4f * s, 1.75f * s, kFarLegBrown);
    ellipse(writer, r.local(-14.5f, -2.5f), 3.4f * s, 2.2f * s, kTan, -0.4f * d);
    ellipse(writer, r.center, 14.5f * s, 6.4f * s, kCoatBrown, pitch, 0.48f);
    ellipse(writer, r.local(2, 2.8f), 10 * s, 3.1f * s, kTan, pitch);
    line(writer, r.local(1, -5.8f), r.local(1, 5.5f), 2 * s, kHarnessBrown);
    circle(writer, r.local(1, -1.5f), 1.5f * s, kReinGold);
    circle(writer, r.local(1, 2.5f), 1.5f * s, kReinGold);
    line(writer, r.local(9.5f, -2), r.head, 4.1f * s, kCoatBrown);
    line(writer, r.local(10.5f, -3.5f), r.local(13.5f, -6.5f), 2.1f * s,
         {0.84f, 0.14f, 0.18f, 0.98f});
    circle(writer, r.local(12.2f, -5.2f), 1.7f * s, kReinGold);
    ellipse(writer, r.headPart(3.6f, -0.6f), 6.4f * s, 3.6f * s, kCoatBrown, 0.14f * d, 0.35f);
    ellipse(writer, r.headPart(-1.2f, -4.2f), 2.8f * s, 1.3f * s, kFarLegBrown, -0.75f * d);
    // Antlers: the beam, its top and three tines.
    line(writer, r.headPart(0.5f, -3), r.headPart(-2.5f, -10.5f), 1.25f * s, kAntler);
    line(writer, r.headPart(-2.5f, -10.5f), r.headPart(-1, -17.5f), 1.05f * s, kAntler);
    line(writer, r.headPart(-2.5f, -10.5f), r.headPart(2.3f, -14.1f), 0.95f * s, kAntler);
    line(writer, r.headPart(-2.5f, -10.5f), r.headPart(-6.7f, -15.3f), 0.9f * s, kAntler);
    line(writer, r.headPart(-1, -17.5f), r.headPart(2.2f, -19.9f), 0.85f * s, kAntler);
    appendLeg(writer, r.local(-8, 3.6f), d, pose.hindNearHip, pose.hindNearHock, 11.4f * s, 11 * s,
              2.05f * s, kCoatBrown);
    appendLeg(writer, r.local(9.5f, 3.4f), d, pose.frontNearShoulder, pose.frontNearKnee, 11.2f * s,
              10.8f * s, 1.95f * s, kCoatBrown);

    traceFrom = r.local(7, 1);
    reinFrom = r.local(21, -14.5f);
    leadHead = r.headPart(10, -0.1f);
  }
  // The lead reindeer's glowing nose.
  const float n = 0.72f + 0.28f * std::sin(7.4f * time);
  writer.appendGlow(leadHead.x, leadHead.y, s * (18 + 6.5f * n),
                    {1.0f, 0.16f, 0.18f, 0.62f + 0.26f * n}, 2.2f);
  circle(writer, leadHead, 2.8f * s, {1.0f, 0.24f, 0.22f, 0.99f});
}

// Shadow and glow of a resting gift image, or the parachute above a falling one.
void appendGiftAroundSprite(OverlayVertexWriter& writer, const ParachuteGift& gift, float time) {
  const float x = gift.x;
  const float bottom = gift.y + gift.halfSize;
  if (gift.isLanded) {
    const float q = 0.5f + 0.5f * std::sin(1.7f * static_cast<float>(gift.id) + 3 * time);
    ellipse(writer, {x, bottom + 1}, 14, 3.2f, {0.06f, 0.09f, 0.14f, 0.34f});
    writer.appendGlow(x, bottom - 14.4f, 24, {1.0f, 0.86f, 0.52f, 0.14f + 0.12f * q}, 2.6f);
    return;
  }
  const float tilt = 0.13f * std::sin(gift.swayPhase);
  const float canopyX = x - 26 * std::sin(tilt);
  constexpr Float4 kCord{0.94f, 0.9f, 0.82f, 0.58f};
  line(writer, {x - 9, bottom - 24.96f}, {canopyX - 14.5f, bottom - 43.96f}, 0.65f, kCord);
  line(writer, {x + 9, bottom - 24.96f}, {canopyX + 14.5f, bottom - 43.96f}, 0.65f, kCord);
  line(writer, {x, bottom - 26.96f}, {canopyX, bottom - 44.96f}, 0.6f, kCord);
  ellipse(writer, {canopyX, bottom - 46.96f}, 17.5f, 9.5f, {0.97f, 0.94f, 0.87f, 0.92f}, tilt,
          0.32f);
  ellipse(writer, {canopyX, bottom - 48.16f}, 7.2f, 8.2f, {0.72f, 0.22f, 0.24f, 0.94f}, tilt,
          0.22f);
}

// The whole gift in vector shapes: glow or parachute, box, ribbon and bow.
void appendVectorGift(OverlayVertexWriter& writer, const ParachuteGift& gift, float time) {
  const float x = gift.x;
  const float y = gift.y;
  const float h = gift.halfSize;
  const float top = y - h;
  const Float4 box = boxColor(gift.palette);
  const Float4 ribbon = ribbonColor(gift.palette);
  const float tilt = gift.isLanded ? 0 : 0.14f * std::sin(gift.swayPhase);
  if (gift.isLanded) {
    const float q = 0.5f + 0.5f * std::sin(1.7f * static_cast<float>(gift.id) + 3.4f * time);
    writer.appendGlow(x, y, 2.1f * h, withAlpha(ribbon.rgb(), 0.16f + 0.14f * q), 2.6f);
  } else {
    const float canopyX = x - 26 * std::sin(tilt);
    constexpr Float4 kCord{0.92f, 0.94f, 0.98f, 0.62f};
    line(writer, {x - 0.65f * h, top}, {canopyX - 14, top - 16}, 0.75f, kCord);
    line(writer, {x + 0.65f * h, top}, {canopyX + 14, top - 16}, 0.75f, kCord);
    line(writer, {x, top}, {canopyX, top - 17}, 0.7f, kCord);
    ellipse(writer, {canopyX, top - 18}, 16.5f, 9.5f, {0.98f, 0.96f, 0.92f, 0.92f}, tilt, 0.3f);
    ellipse(writer, {canopyX, top - 19.5f}, 7.5f, 8.2f, box, tilt, 0.2f);
  }
  writer.appendSoftRect(x, y, h, h, tilt, box, 0.12f);
  writer.appendSoftRect(x, y, 0.24f * h, 1.02f * h, tilt, ribbon, 0.08f);
  writer.appendSoftRect(x, y, 1.02f * h, 0.24f * h, tilt, ribbon, 0.08f);
  ellipse(writer, {x - 4.2f, top - 2.2f}, 4.2f, 2.6f, ribbon, tilt - 0.35f);
  ellipse(writer, {x + 4.2f, top - 2.2f}, 4.2f, 2.6f, ribbon, tilt + 0.35f);
}

}  // namespace

void SantaSleighSystem::appendGeometry(OverlayVertexWriter& writer, bool hasSleighSprite,
                                       bool hasGiftSprite, float time) const {
  if (activeFlight_) {
    const ActiveSantaFlight& flight = *activeFlight_;
    const float d = flight.direction;
    const Float2 o = sleighOrigin(flight);
    if (hasSleighSprite) {
      const float h = 0.82f + 0.18f * std::sin(5.2f * time);
      writer.appendGlow(o.x - 18 * d, o.y + 6, 40 * h, {1.0f, 0.8f, 0.38f, 0.32f * h}, 2.5f);
      writer.appendGlow(o.x + 34 * d, o.y - 2, 32 * h, {1.0f, 0.88f, 0.54f, 0.3f * h}, 2.4f);
      appendReindeerTeam(writer, flight, {o.x + 38 * d, o.y - 2}, {o.x + 18 * d, o.y - 20}, time);
    } else {
      appendVectorSleigh(writer, o, d);
      appendReindeerTeam(writer, flight, {o.x + kScale * 24 * d, o.y},
                         {o.x + kScale * 12 * d, o.y - kScale * 12}, time);
    }
  }
  for (const ParachuteGift& gift : gifts_) {
    if (gift.isHidden) continue;
    if (hasGiftSprite) {
      appendGiftAroundSprite(writer, gift, time);
    } else {
      appendVectorGift(writer, gift, time);
    }
  }
}

void SantaSleighSystem::appendSpriteCommands(std::vector<SpriteDrawCommand>& commands,
                                             SpriteParts parts) const {
  const bool includeSleigh = parts != SpriteParts::gifts;
  const bool includeGifts = parts != SpriteParts::sleigh;
  if (includeSleigh && activeFlight_) {
    SpriteDrawCommand sleigh;
    sleigh.kind = MistvaleSpriteKind::santaSleigh;
    sleigh.pivot = sleighOrigin(*activeFlight_);
    sleigh.size = kSleighSpriteSize;
    sleigh.anchor = {0.5f, 0.5f};
    sleigh.rotation = sleighTilt(*activeFlight_);
    sleigh.flipX = activeFlight_->direction < 0;
    sleigh.tint = {1, 1, 1, 1};
    sleigh.warmGlow = 0.06f;
    sleigh.uvRange = {0, kSleighSpriteUVWidth};
    commands.push_back(sleigh);
  }
  if (!includeGifts) return;
  for (const ParachuteGift& gift : gifts_) {
    if (gift.isHidden) continue;
    SpriteDrawCommand box;
    box.kind = MistvaleSpriteKind::giftBox;
    box.pivot = {gift.x, gift.y + gift.halfSize};
    box.size = kGiftSpriteSize;
    box.anchor = {0.5f, 0.96f};
    box.rotation = gift.isLanded ? 0 : 0.13f * std::sin(gift.swayPhase);
    box.flipX = false;
    box.tint = {1, 1, 1, 1};
    box.warmGlow = 0.03f;
    box.uvRange = {0, 1};
    commands.push_back(box);
  }
}

}  // namespace mistvale

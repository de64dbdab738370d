#include "core/scene/reindeer_gallop_pose.h"

#include <algorithm>
#include <cmath>

namespace mistvale {

namespace {

// π as the single-precision constant the gallop is tuned with.
constexpr float kPi = 3.1415925f;

// A knee bends only while its leg swings back (the cosine is not positive).
float knee(float reach, float c) {
  return c <= 0 ? 0.22f - reach * c : 0.22f;
}

}  // namespace

ReindeerGallopPose::ReindeerGallopPose(int reindeerIndex, float phase) {
  const float p = phase + 1.52f * static_cast<float>(reindeerIndex);
  const float q = p + kPi;
  bodyOffsetY = -7.2f * std::sin(p);
  bodyPitch = -0.16f * std::cos(p);
  neckPitch = 0.14f * std::cos(p - 0.35f);
  frontNearShoulder = 0.88f * std::sin(p) - 0.1f;
  frontNearKnee = knee(1.18f, std::cos(p + 0.25f));
  frontFarShoulder = 0.84f * std::sin(p + 0.62f) - 0.1f;
  frontFarKnee = knee(1.15f, std::cos((p + 0.62f) + 0.25f));
  hindNearHip = 0.12f + 0.86f * std::sin(q);
  hindNearHock = -0.18f - 0.92f * std::max(0.0f, std::cos(q - 0.2f));
  hindFarHip = 0.12f + 0.82f * std::sin(q + 0.58f);
  hindFarHock = -0.18f - 0.88f * std::max(0.0f, std::cos((q + 0.58f) - 0.2f));
}

}  // namespace mistvale

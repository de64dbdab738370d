#include <algorithm>
#include <cmath>

#include "core/scene/play_mode_system.h"

namespace mistvale {

// The snowmen of play mode: creating them, touching them, their spring step and drawing.

DesktopSnowman PlayModeSystem::addSnowman(float baseX, float baseY) {
  if (snowmen_.size() >= static_cast<std::size_t>(kMaxSnowmen)) snowmen_.erase(snowmen_.begin());
  DesktopSnowman snowman;
  snowman.id = nextSnowmanID_++;
  snowman.baseX = baseX;
  snowman.baseY = baseY;
  snowman.scale = 1.12f;
  snowman.wobbleAngle = 0;
  // A new snowman pops in swaying and bouncing.
  snowman.wobbleVelocity = 3.2f;
  snowman.squash = -0.14f;
  snowman.squashVelocity = 1.8f;
  snowman.scarfPhase = 6.28f * nextRandom();
  snowman.spawnProgress = 0;
  snowmen_.push_back(snowman);
  return snowman;
}

void PlayModeSystem::stepSnowmen(float dt, float wind) {
  for (DesktopSnowman& snowman : snowmen_) {
    snowman.wobbleVelocity += (-52 * snowman.wobbleAngle - 4.6f * snowman.wobbleVelocity) * dt;
    snowman.squashVelocity += (-68 * snowman.squash - 5.4f * snowman.squashVelocity) * dt;
    snowman.scarfPhase += (2.6f + 0.025f * std::fabs(wind)) * dt;
    snowman.spawnProgress = std::min(1.0f, snowman.spawnProgress + 3.8f * dt);
    snowman.squash = std::clamp(snowman.squash + snowman.squashVelocity * dt, -0.22f, 0.24f);
    snowman.wobbleAngle =
        std::clamp(snowman.wobbleAngle + snowman.wobbleVelocity * dt, -0.42f, 0.42f);
  }
}

// Snowmen are not built further yet: the operations below touch, build and draw nothing.

DesktopSnowman PlayModeSystem::buildSnowman(std::optional<float>, const SnowHeightmapManager&,
                                            float, float, std::vector<BurstEmitSpec>&) {
  return DesktopSnowman{};
}

bool PlayModeSystem::pokeSnowman(float, float, std::vector<BurstEmitSpec>&) {
  return false;
}

void PlayModeSystem::brushSnowmen(double, double, bool, double, double, float,
                                  std::vector<BurstEmitSpec>&) {}

void PlayModeSystem::nudgeSnowman(int, float, float, std::vector<BurstEmitSpec>&) {}

void PlayModeSystem::applyGust(float, float, std::vector<BurstEmitSpec>&) {}

void PlayModeSystem::appendSpriteCommands(std::vector<SpriteDrawCommand>&) const {}

void PlayModeSystem::makeSnowmanPuffs(const DesktopSnowman&, int, float,
                                      std::vector<BurstEmitSpec>&) {}

void PlayModeSystem::kickSnowman(DesktopSnowman&, float, float, float, int,
                                 std::vector<BurstEmitSpec>&) {}

void PlayModeSystem::appendVectorSnowman(const DesktopSnowman&, OverlayVertexWriter&, float,
                                         float) {}

}  // namespace mistvale

#include "core/scene/christmas_tree_system.h"

#include <algorithm>
#include <cmath>

#include "core/base/vector_types.h"

namespace mistvale {

namespace {

constexpr std::uint64_t kZeroSeedFallback = 0xC41571A5;

}  // namespace

ChristmasTreeSystem::ChristmasTreeSystem(std::uint64_t seed, double screenWidth,
                                         double screenHeight)
    : currentPlacement_(placement(screenWidth, screenHeight, std::nullopt)),
      rngState_(seed != 0 ? seed : kZeroSeedFallback) {}

ChristmasTreeSystem::Placement ChristmasTreeSystem::placement(
    double screenWidth, double screenHeight, const std::optional<DockLedge>& dock) {
  // Screens smaller than 320 points are treated as 320 so that the tree keeps a sane size.
  const float width = static_cast<float>(std::max(320.0, screenWidth));
  const float height = static_cast<float>(std::max(320.0, screenHeight));
  const float d = std::min(std::max(0.205f * height, 148.0f), 192.0f);
  const float m = 0.36f * d;

  if (!dock) return {width - m - 26, height - 8, d, m};
  switch (dock->placement) {
    case DockPlacement::left: return {width - m - 24, height - 8, d, m};
    case DockPlacement::right:
      return {std::max(m + 24, static_cast<float>(dock->minX) - m - 18), height - 8, d, m};
    case DockPlacement::bottom: break;
  }

  const float dockMinX = static_cast<float>(dock->minX);
  const float dockMaxX = static_cast<float>(dock->maxX);
  const float space = width - dockMaxX;
  if (space >= 2 * m + 18) {
    return {std::min(dockMaxX + m + 16, width - m - 18), height - 6, d, m};
  }
  if (space >= 76) {
    // Squeezed beside the Dock: the tree shrinks to the room there, down to 58 %, and its
    // half width never exceeds the room.
    const float room = std::max((space - 10) / 2, 24.0f);
    const float k = room >= m ? 1.0f : std::max(room / m, 0.58f);
    return {dockMaxX + space / 2, height - 6, d * k, std::min(m * k, room)};
  }
  // No room beside the Dock: the tree stands on it, shrunk to 82 %, 8 points in from its
  // right end, and never reaches higher than 48 points from the top of the screen.
  return {std::max(dockMinX + 0.82f * m + 8, dockMaxX - 0.82f * m - 8),
          std::max(0.82f * d + 48, static_cast<float>(dock->topY) - 1), 0.82f * d, 0.82f * m};
}

void ChristmasTreeSystem::updatePlacement(double screenWidth, double screenHeight,
                                          const std::optional<DockLedge>& dock) {
  currentPlacement_ = placement(screenWidth, screenHeight, dock);
}

bool ChristmasTreeSystem::contains(double x, double y) const {
  const Placement& p = currentPlacement_;
  const double top = static_cast<double>(p.baseY) - p.height - 14;
  if (!(top <= y && y <= static_cast<double>(p.baseY) + 4)) return false;
  const double t = p.height < 1 ? y - top : (y - top) / p.height;
  const double f = t < 1 ? 0.24 + 0.84 * std::max(t, 0.0) : 1.08;
  return std::fabs(x - static_cast<double>(p.baseX)) <= p.maxHalfWidth * f + 10;
}

void ChristmasTreeSystem::setBranchSnowDepth(float depth) {
  branchSnowDepth_ = clamp01(depth);
}

// Snow on the branches, swaying, shaking and drawing are not built yet: the stubs below
// change nothing and produce no particles or shapes.

void ChristmasTreeSystem::update(bool, double, double, bool, float, float, float, double, double,
                                 float, std::vector<BurstEmitSpec>&) {}

void ChristmasTreeSystem::shake(float, float, std::vector<BurstEmitSpec>&) {}

void ChristmasTreeSystem::dropAllSnow(std::vector<BurstEmitSpec>&) {}

void ChristmasTreeSystem::appendGeometry(OverlayVertexWriter&, float) const {}

}  // namespace mistvale

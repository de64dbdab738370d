#pragma once

#include <cstdint>
#include <vector>

#include "core/scene/ledge_geometry.h"
#include "core/scene/snow_heightmap_manager.h"
#include "core/scene/window_bottom_ledge.h"

// Small desktops for the play-mode, snowman and snowcat tests: ledges built through the
// heightmap manager's own sync and snow piled through its own deposit.
namespace mistvale::testing {

inline SnowHeightmapManager bareDesktop() {
  return SnowHeightmapManager{};
}

// Re-syncs the manager with its present ledges plus one more, each fully exposed.
inline void addLedge(SnowHeightmapManager& heightmaps, LedgeID id, float minX, float maxX,
                     float y) {
  std::vector<LedgeGeometry> geometries;
  for (const LedgeHeightmap& ledge : heightmaps.ledges()) {
    geometries.push_back({ledge.id, ledge.minX, ledge.maxX, ledge.y, {{ledge.minX, ledge.maxX}}});
  }
  geometries.push_back({id, minX, maxX, y, {{minX, maxX}}});
  std::vector<ShedParticleSpec> shed;
  heightmaps.sync(geometries, 0, shed);
}

inline void addWindowLedge(SnowHeightmapManager& heightmaps, std::int64_t window, float minX,
                           float maxX, float y) {
  addLedge(heightmaps, LedgeID::window(window), minX, maxX, y);
}

inline SnowHeightmapManager windowLedge(std::int64_t window, float minX, float maxX, float y) {
  SnowHeightmapManager heightmaps;
  addWindowLedge(heightmaps, window, minX, maxX, y);
  return heightmaps;
}

// The Dock of display 1.
inline SnowHeightmapManager dockLedge(float minX, float maxX, float y) {
  SnowHeightmapManager heightmaps;
  addLedge(heightmaps, LedgeID::dock(1), minX, maxX, y);
  return heightmaps;
}

// Piles snow up to about `depth` points on every ledge at height y between minX and maxX.
inline void pileSnow(SnowHeightmapManager& heightmaps, float minX, float maxX, float y,
                     float depth) {
  for (int pass = 0; pass < 8; ++pass) {
    for (float x = minX + 2; x < maxX; x += 4) {
      (void)heightmaps.deposit(x, 0, y + 1000, depth, depth);
    }
  }
}

// Drops `amount` points of snow in total on the ledge under x (a Dock takes 1.35 times
// what it is given, so Dock amounts are divided by that first). x must lie at least one
// bucket away from both ends.
inline void dropSnow(SnowHeightmapManager& heightmaps, float x, float amount) {
  for (const LedgeHeightmap& ledge : heightmaps.ledges()) {
    if (ledge.minX + 4 <= x && x <= ledge.maxX - 4) {
      const float given =
          ledge.id.isDock() ? amount / SnowHeightmapManager::kDockDepositFactor : amount;
      (void)heightmaps.deposit(x, 0, ledge.y + 1000, given, 1000);
      return;
    }
  }
}

inline float snowTotal(const SnowHeightmapManager& heightmaps, LedgeID id) {
  float total = 0;
  if (const LedgeHeightmap* ledge = heightmaps.ledge(id)) {
    for (float h : ledge->heights)
      total += h;
  }
  return total;
}

inline WindowBottomLedge windowBottom(std::int64_t window, float minX, float maxX, float y) {
  return {window, minX, maxX, y, {{minX, maxX}}};
}

}  // namespace mistvale::testing

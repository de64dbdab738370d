#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/scene/fast_rng.h"
#include "core/scene/scene_particles.h"

namespace mistvale {

class SnowHeightmapManager;

// The per-frame values the flake loop needs, computed once by the frame step.
struct FlakeStepInputs {
  bool pointerSweeps = false;
  bool depositAllowed = false;
  float wind = 0;
  float horizontalEasing = 0;
  float verticalEasing = 0;
  float pointerX = 0;
  float pointerY = 0;
  float reach = 0;
  float reachSquared = 0;
  float pointerVX = 0;
  float pointerVY = 0;
  float dt = 0;
  float sdt = 0;
  float width = 0;
  float height = 0;
  float maxDepth = 0;
};

// The ambient snowfall: a pool of flakes made once at its full size, of which the first
// `activeCount` fall, and the landing rows that tell the flake loop where a pile could be
// met. Flakes never die: one that lands or leaves the bottom is remade above the top from the
// scene's generator. Main thread only; nothing allocates after construction except a resize.
class AmbientSnowfall {
public:
  static constexpr int kMaxFlakes = 3072;
  // The depth layer of flake i is entry i mod 20 (9 far, 7 mid, 4 near), so every prefix of
  // the pool, and with it every active count, mixes the layers in about that proportion.
  static constexpr std::array<std::uint8_t, 20> kLayerPattern{0, 1, 0, 2, 1, 0, 1, 0, 2, 0,
                                                              1, 0, 1, 2, 0, 1, 0, 1, 2, 0};

  enum class Placement { scattered, aboveTop };

  struct LayerCounts {
    int far = 0;
    int mid = 0;
    int near = 0;
  };

  // Scatters the whole pool over the screen, drawing from `generator`.
  AmbientSnowfall(int activeCount, FastRNG& generator, double width, double height);

  // A new flake of `layer` from `generator`: anywhere over the height when scattered (the
  // pool at start), else just above the top edge (a recycled flake).
  static AmbientFlake makeFlake(std::uint8_t layer, Placement placement, FastRNG& generator,
                                double width, double height);

  // Clamped to the pool.
  void setActiveCount(int count);
  // Stretches every flake from the old size to the new one and re-sizes the landing rows.
  void resize(double oldWidth, double oldHeight, double width, double height);
  // Moves the active flakes; a flake that lands deposits on the piles and is remade.
  void update(const FlakeStepInputs& in, double seconds, SnowHeightmapManager& heightmaps,
              FastRNG& generator);

  [[nodiscard]] int activeAmbientCount() const { return activeAmbientCount_; }
  [[nodiscard]] std::span<const AmbientFlake> ambient() const { return ambient_; }
  // How many of the active flakes belong to each layer.
  [[nodiscard]] LayerCounts activeLayerCounts() const;

private:
  friend struct SnowSimulationTestAccess;

  // Sizes the landing rows for the screen's height; only the size changes allocate.
  void sizeLandingRows(double height);
  // Marks the rows of the screen in which a falling object could meet a pile this frame.
  void markLandingRows(const SnowHeightmapManager& heightmaps, float maxDepth);
  // Whether an object falling from yFrom to yTo crosses a marked row.
  [[nodiscard]] bool mayLand(float yFrom, float yTo) const;
  [[nodiscard]] std::size_t landingRow(float y) const;

  std::vector<AmbientFlake> ambient_;
  int activeAmbientCount_ = 0;
  // One entry per band of landing-row height from above the top to below the bottom; sized
  // with the screen, rewritten every frame.
  std::vector<std::uint8_t> landingRows_;
};

}  // namespace mistvale

#pragma once

#include <optional>
#include <span>
#include <vector>

#include "core/scene/ledge_geometry.h"
#include "core/scene/ledge_id.h"
#include "core/scene/shed_particle_spec.h"

namespace mistvale {

// The snow on one ledge: a row of buckets `bucketWidth` points wide starting at `minX`, each
// holding the depth of snow above the ledge. Bucket i spans minX + i × bucketWidth to
// minX + (i + 1) × bucketWidth (the last may reach past maxX); the snow surface above it lies
// at y − heights[i].
//
// Invariants: heights and exposedMask have the same length, the bucket count
// max(1, ⌈max(maxX − minX, 0) / bucketWidth⌉); heights are never negative; covered buckets
// hold 0 after every relaxation and reshape.
//
// Nothing here draws random numbers: the variety of shed particles comes from small integer
// hashes of the bucket index, so the same snow sheds the same way every time. Operations that
// shed snow append their particles to a caller-owned list and never allocate beyond it.
struct LedgeHeightmap {
  // Ledges wider than this many buckets, or with a coordinate beyond kMaxCoordinate, are not
  // real on-screen surfaces: the manager ignores them rather than size a map from them.
  static constexpr int kMaxBucketCount = 1 << 16;
  static constexpr float kMaxCoordinate = 1.0e6f;

  // A new, empty ledge. The bucket width is raised to at least 1 and maxX to at least minX.
  // Without intervals every bucket is exposed; with them, see makeExposedMask.
  LedgeHeightmap(LedgeID id, float minX, float maxX, float y, float bucketWidth,
                 std::optional<std::span<const ExposedInterval>> exposedIntervals);

  // Whether a ledge with these ends and this y can be held: every value finite, none beyond
  // kMaxCoordinate, and no more than kMaxBucketCount buckets.
  [[nodiscard]] static bool isUsableGeometry(float minX, float maxX, float y, float bucketWidth);

  // max(1, ⌈max(maxX − minX, 0) / bucketWidth⌉), kept within 1…kMaxBucketCount even for
  // values out of contract.
  [[nodiscard]] static int bucketCountFor(float minX, float maxX, float bucketWidth);

  // Fills `mask` with `count` entries: bucket i is exposed when its centre lies within some
  // interval, both ends included. No intervals give an all-covered mask. Reuses the storage
  // of `mask`.
  static void makeExposedMask(int count, std::span<const ExposedInterval> intervals, float minX,
                              float bucketWidth, std::vector<bool>& mask);

  // The bucket under x; none unless minX <= x <= maxX.
  [[nodiscard]] std::optional<int> bucketIndex(float x) const;
  // False for an index out of range, else the mask entry.
  [[nodiscard]] bool isExposed(int index) const;
  [[nodiscard]] float bucketCenterX(int index) const;
  [[nodiscard]] int bucketCount() const { return static_cast<int>(heights.size()); }
  [[nodiscard]] float totalSnow() const;

  // Adds snow around x: a quarter of `amount` to each neighbour and half to the bucket under
  // x, each exposed target capped at maxDepth. Returns whether any height rose.
  bool deposit(float x, float amount, float maxDepth);

  // Smooths the pile into drifts: clears covered buckets, caps exposed ones at maxDepth when
  // given, rounds the ends of every run of exposed buckets and then lets snow slide between
  // neighbours whose difference exceeds maxSlope, max(iterations, 1) times.
  void relax(int iterations, std::optional<float> maxDepth, float maxSlope);

  // Digs into the snow around (px, py) moving at (vx, vy), taking at least 0.8 points (or the
  // whole thinner column) from every touched column. Appends the dislodged snow to `out` and
  // returns whether anything was dug.
  bool carve(float px, float py, float radius, float vx, float vy, float strength,
             std::vector<ShedParticleSpec>& out);

  // Appends up to maxCount particles for `fraction` of the snow, spread evenly along the
  // ledge. The heights are not changed.
  void shedParticles(int maxCount, float fraction, float vx0, float vy0,
                     std::vector<ShedParticleSpec>& out) const;

  // Knocks a share of the snow off every bucket deeper than 1.2 points towards `direction`,
  // appending particles for the even buckets while fewer than maxCount were appended.
  void shake(int maxCount, float direction, float strength, std::vector<ShedParticleSpec>& out);

  // Drops the whole pile almost straight down as up to maxCount particles.
  void shedAll(int maxCount, std::vector<ShedParticleSpec>& out);

  // Moves and resizes the ledge to `geometry`, shedding what a move spills, what falls off a
  // shortened end and what a newly covered bucket held; appends at most `budget` particles.
  void reshape(const LedgeGeometry& geometry, int budget, std::vector<ShedParticleSpec>& out);

  friend bool operator==(const LedgeHeightmap&, const LedgeHeightmap&) = default;

  LedgeID id;
  float bucketWidth;
  float minX;
  float maxX;
  float y;
  std::vector<float> heights;
  std::vector<bool> exposedMask;
};

}  // namespace mistvale

#pragma once

#include <optional>
#include <span>
#include <vector>

#include "core/scene/ledge_geometry.h"
#include "core/scene/ledge_heightmap.h"
#include "core/scene/ledge_id.h"
#include "core/scene/shed_particle_spec.h"

namespace mistvale {

// The snow on every ledge of one screen, one LedgeHeightmap per LedgeID. Each simulation
// owns one manager and uses it on the main thread, inside a frame step or a command.
//
// The ledges are kept in ascending LedgeID order (window ledges by window number, then the
// Dock), so iteration, the ledge that takes a deposit where two overlap and the order of shed
// particles are the same for the same desktop from launch to launch.
//
// A ledge handed in as hidden (a window in front of it covers its surface) is set aside with
// its pile as it is: it is not among ledges(), so nothing draws it, deposits on it, carves or
// shakes it, and the pile comes back unchanged when the ledge shows again. Snow on a hidden
// ledge that goes away, or that the user clears, vanishes without particles, since they would
// fall over the window that hides it.
//
// Operations that shed snow append their particles to a caller-owned list; maxShed caps how
// many one call appends, and snow beyond the cap disappears without particles. The per-frame
// operations (deposit, carve, relaxAll) never allocate.
class SnowHeightmapManager {
public:
  static constexpr float kDefaultBucketWidth = 4;
  // How deep above a ledge a carve still reaches, in points, beyond its radius.
  static constexpr float kCarveReach = 34;
  // Slope beyond which relaxation lets snow slide to the neighbour, points per bucket.
  static constexpr float kRelaxMaxSlope = 1.4f;
  // A Dock ledge catches this much more snow than a window ledge.
  static constexpr float kDockDepositFactor = 1.35f;

  explicit SnowHeightmapManager(float bucketWidth = kDefaultBucketWidth);

  // The shown ledges in ascending LedgeID order.
  [[nodiscard]] std::span<const LedgeHeightmap> ledges() const { return ledges_; }
  // The hidden ledges, their piles kept, in ascending LedgeID order.
  [[nodiscard]] std::span<const LedgeHeightmap> hiddenLedges() const { return hiddenLedges_; }
  // The shown ledge with the given identifier, if there is one.
  [[nodiscard]] const LedgeHeightmap* ledge(LedgeID id) const;
  // Whether the ledge with the given identifier exists and is hidden.
  [[nodiscard]] bool isHidden(LedgeID id) const;
  // Bucket width of new ledges, points.
  [[nodiscard]] float bucketWidth() const { return bucketWidth_; }

  // Brings the ledges in line with the desktop: reshapes the ones named again, creates empty
  // ones for new identifiers and sheds and forgets the ones not named. A ledge named hidden is
  // set aside as it is; named shown again, it comes back and is reshaped to its geometry. A
  // geometry that is not finite, lies absurdly far away or is absurdly wide is ignored as if it
  // were not named.
  void sync(std::span<const LedgeGeometry> geometries, int maxShed,
            std::vector<ShedParticleSpec>& out);
  // Sheds every ledge's snow and forgets every ledge, hidden ones included.
  void removeAll(int maxShed, std::vector<ShedParticleSpec>& out);
  // Sheds every ledge's snow and keeps the empty ledges; hidden ones are emptied too.
  void shedAllKeepLedges(int maxShed, std::vector<ShedParticleSpec>& out);
  // Shakes every ledge; every one is thinned, particles stop at maxShed.
  void shake(int maxShed, float direction, float strength, std::vector<ShedParticleSpec>& out);
  // One relaxation pass on every ledge with piles capped at maxDepth.
  void relaxAll(float maxDepth);
  // Digs into every ledge around (px, py); no cap on the particles.
  void carve(float px, float py, float radius, float vx, float vy, float strength,
             std::vector<ShedParticleSpec>& out);
  // Lets a falling object at x = px that moved from pyPrevious to py land on the first ledge
  // whose snow surface it reached this frame. Returns that surface's y as it was before the
  // deposit, or none when the object landed nowhere.
  [[nodiscard]] std::optional<float> deposit(float px, float pyPrevious, float py, float amount,
                                             float maxDepth);

private:
  // Moves the ledge `id` from one list to the other, both kept in LedgeID order; returns where
  // it now lies in `to`, or to.end() when `from` has no such ledge.
  static std::vector<LedgeHeightmap>::iterator moveLedge(LedgeID id,
                                                         std::vector<LedgeHeightmap>& from,
                                                         std::vector<LedgeHeightmap>& to);
  // Drops the ledges of `list` whose identifiers the sync under way did not name, first
  // handing each to `drop`.
  template <typename Drop>
  void dropUnseen(std::vector<LedgeHeightmap>& list, Drop drop);

  float bucketWidth_;
  std::vector<LedgeHeightmap> ledges_;
  std::vector<LedgeHeightmap> hiddenLedges_;
  // The identifiers named by the sync under way; kept to reuse its storage.
  std::vector<LedgeID> seenScratch_;
};

}  // namespace mistvale

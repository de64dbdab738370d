#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/desktop/geometry.h"
#include "core/scene/burst_emit_spec.h"
#include "core/scene/christmas_blessing_deck.h"
#include "core/scene/gift_popped_event.h"
#include "core/scene/overlay_vertex_writer.h"
#include "core/scene/parachute_gift.h"
#include "core/scene/snow_heightmap_manager.h"
#include "core/scene/sprite_draw_command.h"

namespace mistvale {

// Santa's sleigh crossing the screen.
struct ActiveSantaFlight {
  // Most gifts one flight drops.
  static constexpr int kMaxDrops = 3;

  // Horizontal position of the flight; the sleigh is drawn 84 points behind it.
  float x = 0;
  // Vertical position, y down.
  float y = 0;
  // The height around which the flight waves.
  float baseY = 0;
  // +1 flies left to right, −1 right to left (any value above 0 counts as left to right).
  float direction = 1;
  // Points per second.
  float speed = 0;
  float startX = 0;
  float endX = 0;
  // Phase of the reindeer's gallop, radians.
  float gallopPhase = 0;
  // The x positions at which gifts are dropped, in the order the flight reaches them: the
  // first dropCheckpointCount entries.
  std::array<float, kMaxDrops> dropCheckpointsX{};
  int dropCheckpointCount = 0;
  // How many checkpoints have been passed.
  int droppedCount = 0;

  [[nodiscard]] std::span<const float> dropCheckpoints() const {
    return std::span<const float>(dropCheckpointsX)
        .first(static_cast<std::size_t>(dropCheckpointCount));
  }

  friend constexpr bool operator==(const ActiveSantaFlight&, const ActiveSantaFlight&) = default;
};

// Santa's reindeer sleigh on one screen: its flights (on command, or by itself after a stretch
// of scene time while the setting allows it), the parachute gifts it drops and their popping,
// the blessings they hand out, and the drawing of sleigh, team and gifts. Owned by the
// screen's simulation; main thread only. Particles are appended to caller-owned lists and the
// gift list has a fixed capacity, so nothing allocates per frame.
class SantaSleighSystem {
public:
  static constexpr float kDefaultAutoSurpriseInterval = 1200;
  static constexpr int kMaxGifts = 6;
  // Seconds the pointer must stay over a gift to pop it.
  static constexpr float kHoverPopSeconds = 0.22f;
  // Seconds after which an unpopped gift disappears.
  static constexpr float kGiftLifetime = 75;

  // A zero seed takes the system's own constant; the interval is raised to at least 1
  // second. The blessing deck is seeded from the same seed.
  SantaSleighSystem(std::uint64_t seed, float autoSurpriseInterval);

  // Starts a flight at once, replacing any flight under way (whose undropped gifts are never
  // dropped). Without a direction or gift count the system draws them. Answers the flight.
  ActiveSantaFlight launchFlight(std::optional<float> direction, std::optional<int> giftCount,
                                 const SnowHeightmapManager* heightmaps, double width,
                                 double height);
  // One frame: the automatic surprise, the flight, then the gifts. dt is the frame's scaled
  // time step. Appends stardust and puffs to `bursts`; returns whether to ring the bells.
  bool update(bool autoSurpriseEnabled, const SnowHeightmapManager& heightmaps, float dt,
              double width, double height, std::vector<BurstEmitSpec>& bursts);
  // Drops the flight and every gift at once; timers, counters, deck and generator stay.
  void reset();

  // Gifts.

  // Drops a new gift at (x, y), silently removing the oldest when six exist.
  void dropGift(float x, float y);
  // Pops the oldest gift whose square, enlarged by `radius`, contains the point; appends its
  // burst. Returns whether one popped.
  bool popGift(double x, double y, float radius, std::vector<BurstEmitSpec>& bursts);
  // Hover and swipe popping by the pointer (none when it is not over this screen); dt is the
  // frame's clamped time step, not slowed by a freeze. Returns whether one popped.
  bool handleCursor(std::optional<Point> cursor, double vx, double vy, float dt,
                    std::vector<BurstEmitSpec>& bursts);
  // Pops every gift, pushing the confetti in `push`'s direction; one event for the first.
  void popAll(float push, std::vector<BurstEmitSpec>& bursts);

  // Drawing.

  // Appends the sleigh and its team (when a flight is active) and then every gift.
  void appendGeometry(OverlayVertexWriter& writer, bool hasSleighSprite, bool hasGiftSprite,
                      float time) const;
  // Appends the sleigh sprite and the gift sprites that are asked for.
  void appendSpriteCommands(std::vector<SpriteDrawCommand>& commands, bool includeSleigh,
                            bool includeGifts) const;

  [[nodiscard]] bool hasActiveFlight() const { return activeFlight_.has_value(); }
  [[nodiscard]] bool hasGifts() const { return !gifts_.empty(); }
  [[nodiscard]] const std::optional<ActiveSantaFlight>& activeFlight() const {
    return activeFlight_;
  }
  [[nodiscard]] std::span<const ParachuteGift> gifts() const { return gifts_; }
  [[nodiscard]] float autoSurpriseInterval() const { return autoSurpriseInterval_; }
  [[nodiscard]] float surpriseElapsed() const { return surpriseElapsed_; }
  [[nodiscard]] int totalGiftsPopped() const { return totalGiftsPopped_; }
  [[nodiscard]] const std::optional<GiftPoppedEvent>& lastPoppedEvent() const {
    return lastPoppedEvent_;
  }
  [[nodiscard]] int nextGiftID() const { return nextGiftID_; }

  // Called on every pop, synchronously; installed through the simulation. Whoever installs
  // it holds its owner weakly.
  std::function<void(const GiftPoppedEvent&)> onGiftPopped;

private:
  float autoSurpriseInterval_;
  std::optional<ActiveSantaFlight> activeFlight_;
  // Oldest first; at most kMaxGifts.
  std::vector<ParachuteGift> gifts_;
  float surpriseElapsed_ = 0;
  int totalGiftsPopped_ = 0;
  ChristmasBlessingDeck blessingDeck_;
  std::optional<GiftPoppedEvent> lastPoppedEvent_;
  int nextGiftID_ = 1;
  float stardustAccumulator_ = 0;
  std::uint64_t rngState_;
};

}  // namespace mistvale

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
#include "core/scene/fast_rng.h"
#include "core/scene/feature_frame.h"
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
  // +1 flies left to right, −1 right to left. A launch stores only these two values.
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
  // Scene seconds between two stardust particles of a flight.
  static constexpr float kStardustPeriod = 0.016f;
  // How far a gift's box may be from the pointer and still pop: on a swipe, and while the
  // pointer hovers over it.
  static constexpr float kSwipePopMargin = 16;
  static constexpr float kHoverPopMargin = 15;
  // Pointer speed, points per second, from which passing over a gift pops it at once.
  static constexpr double kSwipePopSpeed = 130;
  // Particles of one gift's confetti and of one gift's snow puff.
  static constexpr int kConfettiCount = 38;
  static constexpr int kPuffCount = 10;

  // A zero seed takes the system's own constant; the interval is raised to at least 1
  // second. The blessing deck is seeded from the same seed.
  SantaSleighSystem(std::uint64_t seed, float autoSurpriseInterval);

  // Starts a flight at once, replacing any flight under way (whose undropped gifts are never
  // dropped), and restarts the automatic surprise's count. Without a direction or gift count
  // the system draws them; a given direction counts only by its sign (above 0 flies left to
  // right), a given count is clamped to 1…3. Gifts are aimed at the Dock and the widest window
  // ledges of `heightmaps`, the rest spread over the screen. Answers the flight.
  ActiveSantaFlight launchFlight(std::optional<float> direction, std::optional<int> giftCount,
                                 const SnowHeightmapManager* heightmaps, double width,
                                 double height);
  // One frame: the automatic surprise, the flight, then the gifts. dt is the frame's scaled
  // time step. Answers the stardust and puffs, and sleighBells when the bells ring.
  FeatureFrame update(bool autoSurpriseEnabled, const SnowHeightmapManager& heightmaps, float dt,
                      double width, double height);
  // Drops the flight and every gift at once; timers, counters, deck and generator stay.
  void reset();

  // Gifts.

  // Drops a new gift at (x, y), silently removing the oldest when six exist.
  void dropGift(float x, float y);
  // The pops below report each popped gift through onGiftPopped last of all, after the gift
  // list, the counters and the bursts are final.

  // Pops the oldest gift whose square, enlarged by `radius`, contains the point; answers its
  // burst and sleighBells when one popped, else nothing.
  FeatureFrame popGift(double x, double y, float radius);
  // Hover and swipe popping by the pointer (none when it is not over this screen); dt is the
  // frame's clamped time step, not slowed by a freeze. Answers as popGift.
  FeatureFrame handleCursor(std::optional<Point> cursor, double vx, double vy, float dt);
  // Pops every gift, pushing the confetti in `push`'s direction; one event for the first.
  // Answers the confetti, and sleighBells when there was any.
  FeatureFrame popAll(float push);

  // Drawing.

  // Appends the sleigh and its team (when a flight is active) and then every gift.
  void appendGeometry(OverlayVertexWriter& writer, bool hasSleighSprite, bool hasGiftSprite,
                      float time) const;
  // Which sprites appendSpriteCommands adds.
  enum class SpriteParts { sleigh, gifts, sleighAndGifts };
  // Appends the sleigh sprite (while a flight is active) and the gift sprites that are asked
  // for.
  void appendSpriteCommands(std::vector<SpriteDrawCommand>& commands, SpriteParts parts) const;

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

  // Called on every pop, synchronously, from inside the pop: within SnowSimulation::step (hover
  // and swipe pops), a click, the hover command or a wind gust. Installed through the
  // simulation; whoever installs it holds its owner weakly. The receiver must not destroy the
  // simulation, nor replace or clear this callback, during the call: the system is still on
  // the call stack. Defer such work to a later turn of the event loop.
  std::function<void(const GiftPoppedEvent&)> onGiftPopped;

private:
  // The forms behind the records: each appends to the caller's list and answers its flag.
  bool update(bool autoSurpriseEnabled, const SnowHeightmapManager& heightmaps, float dt,
              double width, double height, std::vector<BurstEmitSpec>& bursts);
  bool popGift(double x, double y, float radius, std::vector<BurstEmitSpec>& bursts);
  bool handleCursor(std::optional<Point> cursor, double vx, double vy, float dt,
                    std::vector<BurstEmitSpec>& bursts);
  void popAll(float push, std::vector<BurstEmitSpec>& bursts);

  // The bursts of the latest record.
  FeatureBurstBuffer frameBursts_;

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
  FastRNG rng_;
  // The window ledges a launch aims at, widest first; kept to reuse its storage.
  std::vector<const LedgeHeightmap*> windowLedgeScratch_;

  // One stardust particle behind the flight at (x, y).
  void appendStardust(const ActiveSantaFlight& flight, float x, float y,
                      std::vector<BurstEmitSpec>& bursts);
  // Moves, lands, lifts and ages every gift; appends the puffs of gifts whose resting spot
  // was covered.
  void stepGifts(const SnowHeightmapManager& heightmaps, float dt, float height,
                 std::vector<BurstEmitSpec>& bursts);
  // Removes the gift at `index`, counts it, appends its confetti and reports it.
  void popGiftAt(std::size_t index, std::vector<BurstEmitSpec>& bursts);
  void confettiBurst(const ParachuteGift& gift, float push, std::vector<BurstEmitSpec>& bursts);
  void puffBurst(const ParachuteGift& gift, std::vector<BurstEmitSpec>& bursts);
  // Deals the next blessing for the gift, stores the event and reports it.
  void deliverBlessing(const ParachuteGift& gift);
};

}  // namespace mistvale

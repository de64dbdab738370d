#include <algorithm>
#include <cmath>

#include "core/scene/snow_simulation.h"

namespace mistvale {

namespace {

// A pointer position that is not finite cannot name a place on the screen; the piles index
// their buckets with it, so such a command is ignored rather than passed on.
bool isFinitePoint(double x, double y) {
  return std::isfinite(x) && std::isfinite(y);
}

}  // namespace

void SnowSimulation::applySettings(const SnowSettings& settings) {
  installSettings(settings);
}

void SnowSimulation::installSettings(const SnowSettings& settings) {
  // Every pile falls as at most this many particles when accumulation is switched off.
  constexpr int kMaxShedOnAccumulationOff = 160;
  const bool accumulationWasOn = settings_.accumulationEnabled;
  const bool iciclesWereOn = settings_.iciclesEnabled;

  settings_ = settings;
  snowfall_.setActiveCount(settings_.targetAmbientCount());

  if (accumulationWasOn && !settings_.accumulationEnabled) {
    heightmaps_.removeAll(kMaxShedOnAccumulationOff, shedScratch_);
    emitShedScratch();
  }
  if (iciclesWereOn && !settings_.iciclesEnabled) {
    icicles_.knockAll(0);
    icicles_.clearTrackedWindows();
  }
}

void SnowSimulation::cancelInteractions() {
  effects_.thaw();
  particles_.cancelAim();
}

void SnowSimulation::updateDockLedge(const std::optional<DockLedge>& ledge) {
  if (ledge == lastDockLedge_) return;
  lastDockLedge_ = ledge;
  christmasTree_.updatePlacement(screenSize_.width, screenSize_.height, lastDockLedge_);
}

void SnowSimulation::updateLedges(std::span<const LedgeGeometry> ledges,
                                  std::span<const WindowBottomLedge> bottomLedges,
                                  std::span<const Rect> windowRects) {
  syncLedges(ledges);
  // The list keeps its storage; it grows only when more windows are tracked than ever before.
  trackedWindowRects_.assign(windowRects.begin(), windowRects.end());
  icicles_.syncLedges(bottomLedges, settings_.accumulationEnabled && settings_.iciclesEnabled);
}

void SnowSimulation::summonSnowcat() {
  snowcat_.summon(heightmaps_, static_cast<float>(screenSize_.width),
                  static_cast<float>(screenSize_.height));
  raise(WinterSoundEffect::snowcatPurr);
}

void SnowSimulation::summonSanta() {
  santaSleigh_.launchFlight(std::nullopt, std::nullopt, &heightmaps_, screenSize_.width,
                            screenSize_.height);
  raise(WinterSoundEffect::sleighBells);
}

void SnowSimulation::clearSnowmen() {
  playMode_.clearPlacedSnowballsAndSnowmen();
}

void SnowSimulation::clearAllSnow() {
  constexpr int kMaxShedOnClear = 180;
  heightmaps_.shedAllKeepLedges(kMaxShedOnClear, shedScratch_);
  emitShedScratch();
  playMode_.clearPlacedSnowballsAndSnowmen();
  play(christmasTree_.dropAllSnow());
}

void SnowSimulation::spawnSnowman(std::optional<float> x) {
  // A place that is not a finite number leaves the choice to play mode.
  if (x && !std::isfinite(*x)) x.reset();
  play(playMode_.buildSnowman(x, heightmaps_, static_cast<float>(screenSize_.width),
                              static_cast<float>(screenSize_.height)));
}

void SnowSimulation::setPlayModeState(const PlayModeSwitches& state) {
  const auto [sticky, optionHeld, forceOff] = state;
  if (forceOff) {
    playMode_.deactivate();
    return;
  }
  if (!sticky && !optionHeld && playMode_.rollingSnowball()) {
    // The ball is let go where it is, carried by its own rolling velocity.
    const RollingSnowball ball = *playMode_.rollingSnowball();
    play(playMode_.releaseRollingSnowball(heightmaps_, ball.x, ball.y, screenSize_));
  }
  playMode_.setStickyPlayMode(sticky);
  playMode_.setHoldOptionActive(optionHeld);
}

void SnowSimulation::handleClick(double x, double y) {
  if (!isFinitePoint(x, y)) return;
  // A gift hanging in front of a snowman or the tree takes the click first.
  constexpr float kGiftClickRadius = 12;
  if (popGiftWithin(x, y, kGiftClickRadius)) return;
  const auto fx = static_cast<float>(x);
  const auto fy = static_cast<float>(y);
  if (const FeatureFrame poke = playMode_.pokeSnowman(fx, fy); poke.cue) {
    play(poke);
    return;
  }
  if (settings_.christmasTreeEnabled && christmasTree_.contains(x, y)) {
    constexpr float kClickShakeStrength = 1.15f;
    shakeTree(1, kClickShakeStrength);
    raise(WinterSoundEffect::sleighBells);
    return;
  }
  playMode_.beginRolling(fx, fy);
}

void SnowSimulation::dragInPlayMode(double x, double y, float dt) {
  if (!isFinitePoint(x, y) || !std::isfinite(dt)) return;
  play(
      playMode_.dragRollingSnowball(heightmaps_, static_cast<float>(x), static_cast<float>(y), dt));
}

void SnowSimulation::releaseInPlayMode(double x, double y) {
  if (!isFinitePoint(x, y)) return;
  play(playMode_.releaseRollingSnowball(heightmaps_, static_cast<float>(x), static_cast<float>(y),
                                        screenSize_));
}

void SnowSimulation::popGiftUnderCursor(double x, double y) {
  if (!isFinitePoint(x, y)) return;
  constexpr float kGiftHoverRadius = 8;
  popGiftWithin(x, y, kGiftHoverRadius);
}

bool SnowSimulation::popGiftWithin(double x, double y, float radius) {
  const FeatureFrame pop = santaSleigh_.popGift(x, y, radius);
  play(pop);
  return pop.cue.has_value();
}

void SnowSimulation::shakeTree(float direction, float strength) {
  if (!settings_.christmasTreeEnabled) return;
  play(christmasTree_.shake(direction, strength));
}

}  // namespace mistvale

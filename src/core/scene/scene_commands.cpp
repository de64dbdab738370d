/*
 * Turns commands from outside the frame loop into changes on the shared scene parts, holding no
 * state beyond the reference to them. When piles shed snow, they fill a shared scratch list that
 * is emitted straight after. Ledge changes go to the piles first and then to whatever stands on
 * them, since the second step reads the result of the first. Pointer input with non-finite numbers
 * is dropped, and a click is offered to one part after another until one takes it.
 */
#include "core/scene/scene_commands.h"

#include <algorithm>
#include <cmath>

namespace mistvale {

namespace {

// A pointer position that is not finite cannot name a place on the screen; the piles index
// their buckets with it, so such a command is ignored rather than passed on.
bool isFinitePoint(double x, double y) {
  return std::isfinite(x) && std::isfinite(y);
}

}  // namespace

void SceneCommands::applySettings(const SnowSettings& settings) {
  // Every pile falls as at most this many particles when accumulation is switched off.
  constexpr int kMaxShedOnAccumulationOff = 160;
  // The old switches are read before the record is overwritten, since only a change from on to off
  // sheds snow or knocks icicles. Read afterwards, they would equal the new values and neither
  // branch would run. Applying the same "off" settings twice therefore sheds once.
  const bool accumulationWasOn = parts_.settings.accumulationEnabled;
  const bool iciclesWereOn = parts_.settings.iciclesEnabled;

  parts_.settings = settings;
  parts_.snowfall.setActiveCount(parts_.settings.targetAmbientCount());

  if (accumulationWasOn && !parts_.settings.accumulationEnabled) {
    parts_.heightmaps.removeAll(kMaxShedOnAccumulationOff, parts_.shedScratch);
    parts_.emitShedScratch();
  }
  if (iciclesWereOn && !parts_.settings.iciclesEnabled) {
    parts_.icicles.knockAll(0);
    parts_.icicles.clearTrackedWindows();
  }
}

void SceneCommands::cancelInteractions() {
  parts_.timedEffects.thaw();
  parts_.particles.cancelAim();
}

void SceneCommands::updateDockLedge(const std::optional<DockLedge>& ledge) {
  // Two absent Docks also compare equal, so repeated reports of an unchanged desktop end here. The
  // new ledge has to be stored before followLedges, which reads it from the parts.
  if (ledge == parts_.lastDockLedge) return;
  parts_.lastDockLedge = ledge;
  parts_.christmasTree.updatePlacement(parts_.screenSize.width, parts_.screenSize.height,
                                       parts_.lastDockLedge);
  followLedges();
}

void SceneCommands::syncLedges(std::span<const LedgeGeometry> ledges) {
  // At most this many particles fall when the desktop changes.
  constexpr int kMaxShed = 140;
  if (parts_.settings.accumulationEnabled) {
    parts_.heightmaps.sync(ledges, kMaxShed, parts_.shedScratch);
  } else if (!parts_.heightmaps.ledges().empty() || !parts_.heightmaps.hiddenLedges().empty()) {
    // Reached only while a shown or hidden ledge remains, so later syncs with accumulation off
    // skip the removal.
    parts_.heightmaps.removeAll(kMaxShed, parts_.shedScratch);
  }
  parts_.emitShedScratch();
  followLedges();
}

void SceneCommands::followLedges() {
  const std::optional<DockLedge>& dock = parts_.lastDockLedge;
  // Without a Dock the condition is false, so the tree is not hidden on its account. Call this
  // only after the piles are up to date, because they decide whether the Dock's ledge is hidden.
  parts_.christmasTree.setDockHidden(dock &&
                                     parts_.heightmaps.isHidden(LedgeID::dock(dock->displayID)));
  parts_.playMode.followDockVisibility(parts_.heightmaps);
}

void SceneCommands::updateLedges(std::span<const LedgeGeometry> ledges,
                                 std::span<const WindowBottomLedge> bottomLedges,
                                 std::span<const Rect> windowRects) {
  syncLedges(ledges);
  // The list keeps its storage; it grows only when more windows are tracked than ever before.
  parts_.trackedWindowRects.assign(windowRects.begin(), windowRects.end());
  parts_.icicles.syncLedges(bottomLedges,
                            parts_.settings.accumulationEnabled && parts_.settings.iciclesEnabled);
}

void SceneCommands::summonSnowcat() {
  parts_.snowcat.summon(parts_.heightmaps, static_cast<float>(parts_.screenSize.width),
                        static_cast<float>(parts_.screenSize.height));
  parts_.raise(WinterSoundEffect::snowcatPurr);
}

void SceneCommands::summonSanta() {
  // With neither direction nor gift count given, the sleigh system draws both. It answers the
  // flight rather than a cue, so the bells are raised separately.
  parts_.santaSleigh.launchFlight(std::nullopt, std::nullopt, &parts_.heightmaps,
                                  parts_.screenSize.width, parts_.screenSize.height);
  parts_.raise(WinterSoundEffect::sleighBells);
}

void SceneCommands::clearSnowmen() {
  parts_.playMode.clearPlacedSnowballsAndSnowmen();
}

void SceneCommands::clearAllSnow() {
  constexpr int kMaxShedOnClear = 180;
  parts_.heightmaps.shedAllKeepLedges(kMaxShedOnClear, parts_.shedScratch);
  parts_.emitShedScratch();
  parts_.playMode.clearPlacedSnowballsAndSnowmen();
  parts_.play(parts_.christmasTree.dropAllSnow());
}

void SceneCommands::spawnSnowman(std::optional<float> x) {
  // A place that is not a finite number leaves the choice to play mode.
  if (x && !std::isfinite(*x)) x.reset();
  parts_.play(parts_.playMode.buildSnowman(x, parts_.heightmaps,
                                           static_cast<float>(parts_.screenSize.width),
                                           static_cast<float>(parts_.screenSize.height)));
}

void SceneCommands::setPlayModeState(const PlayModeSwitches& state) {
  // The names bind by position, so altHeld is the record's optionHeld; reordering the fields would
  // silently swap the switches.
  const auto [sticky, altHeld, forceOff] = state;
  if (forceOff) {
    parts_.playMode.deactivate();
    return;
  }
  // The release comes before the switches are stored. With both off and a ball at (300, 500), it
  // is released at that very point; with either one on, it keeps rolling.
  if (!sticky && !altHeld && parts_.playMode.rollingSnowball()) {
    // The ball is let go where it is, carried by its own rolling velocity.
    const RollingSnowball ball = *parts_.playMode.rollingSnowball();
    parts_.play(parts_.playMode.releaseRollingSnowball(parts_.heightmaps, ball.x, ball.y,
                                                       parts_.screenSize));
  }
  parts_.playMode.setStickyPlayMode(sticky);
  parts_.playMode.setHoldOptionActive(altHeld);
}

void SceneCommands::handleClick(double x, double y) {
  if (!isFinitePoint(x, y)) return;
  // A gift hanging in front of a snowman or the tree takes the click first.
  constexpr float kGiftClickRadius = 12;
  if (popGiftWithin(x, y, kGiftClickRadius)) return;
  const auto fx = static_cast<float>(x);
  const auto fy = static_cast<float>(y);
  // A cue marks a hit. Without one the frame is discarded and the click moves on to the tree.
  if (const FeatureFrame poke = parts_.playMode.pokeSnowman(fx, fy); poke.cue) {
    parts_.play(poke);
    return;
  }
  if (parts_.settings.christmasTreeEnabled && !parts_.christmasTree.isHidden() &&
      parts_.christmasTree.contains(x, y)) {
    constexpr float kClickShakeStrength = 1.15f;
    parts_.shakeTree(1, kClickShakeStrength);
    parts_.raise(WinterSoundEffect::sleighBells);
    return;
  }
  parts_.playMode.beginRolling(fx, fy);
}

void SceneCommands::dragInPlayMode(double x, double y, float dt) {
  if (!isFinitePoint(x, y) || !std::isfinite(dt)) return;
  parts_.play(parts_.playMode.dragRollingSnowball(parts_.heightmaps, static_cast<float>(x),
                                                  static_cast<float>(y), dt));
}

void SceneCommands::releaseInPlayMode(double x, double y) {
  if (!isFinitePoint(x, y)) return;
  parts_.play(parts_.playMode.releaseRollingSnowball(parts_.heightmaps, static_cast<float>(x),
                                                     static_cast<float>(y), parts_.screenSize));
}

void SceneCommands::popGiftUnderCursor(double x, double y) {
  if (!isFinitePoint(x, y)) return;
  // Smaller than the click's 12: a pointer 10 points beside a gift's square pops it by clicking
  // but not by this command.
  constexpr float kGiftHoverRadius = 8;
  popGiftWithin(x, y, kGiftHoverRadius);
}

bool SceneCommands::popGiftWithin(double x, double y, float radius) {
  // The gift callback runs inside popGift, so its receiver is called before the confetti is
  // emitted below. A miss yields a frame without a cue, which becomes false.
  const FeatureFrame pop = parts_.santaSleigh.popGift(x, y, radius);
  parts_.play(pop);
  return pop.cue.has_value();
}

}  // namespace mistvale

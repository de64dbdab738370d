// Play mode, input routing and the heads-up displays of the overlay controller.

#include <string>
#include <variant>

#include "core/localization/mistvale_strings.h"
#include "core/overlay/overlay_window_controller.h"
#include "core/overlay/play_mode_interaction.h"
#include "core/scene/play_mode_focus_policy.h"
#include "core/scene/snow_simulation.h"

namespace mistvale {

namespace {

// One screen's scene as the gesture relay reaches it: through its overlay, except for the
// frost wipe, whose answer comes from the scene.
class OverlayGestureTarget final : public GestureSceneTarget {
public:
  OverlayGestureTarget(ScreenOverlay& overlay, Size screenSize)
      : overlay_(overlay), screenSize_(screenSize) {}

  [[nodiscard]] Size screenSize() const override { return screenSize_; }
  void handleGesture(const GestureEvent& event) override {
    overlay_.apply(scene_command::Gesture{event});
  }
  bool wipeFrost(double x, double y, float radius) override {
    return overlay_.simulation().effects().wipeFrost(x, y, radius);
  }
  void cancelInteractions() override { overlay_.apply(scene_command::CancelInteractions{}); }

private:
  // Borrowed from the overlay set. Targets are built anew for each relay call, so overlays
  // replaced between two calls leave no stale reference here.
  ScreenOverlay& overlay_;
  Size screenSize_;
};

// The scenes of every overlay, for one relay call; `targets` keeps them alive meanwhile.
std::vector<GestureSceneTarget*> gestureTargets(const OverlayScreens& overlays,
                                                std::vector<OverlayGestureTarget>& targets) {
  targets.clear();
  targets.reserve(overlays.size());
  for (const auto& [id, entry] : overlays.entries()) {
    targets.emplace_back(*entry.overlay,
                         Size{entry.screen.frame.absWidth(), entry.screen.frame.absHeight()});
  }
  std::vector<GestureSceneTarget*> pointers;
  pointers.reserve(targets.size());
  // Addresses are taken in a second pass, once `targets` has stopped growing; taken while it was
  // being filled, they would rest on the reserve above being large enough.
  for (OverlayGestureTarget& target : targets)
    pointers.push_back(&target);
  return pointers;
}

}  // namespace

bool OverlayWindowController::isPlayModeActive() const {
  return playMode_.isActive(settings_.holdOptionForPlayMode);
}

// Takes a fresh snapshot of the overlays. Paused screens stay in the list with their flag set, so
// the interaction plan has an entry for them too and takes the mouse away from them.
std::vector<PlayModeScreenCandidate> OverlayWindowController::playModeScreenCandidates() const {
  std::vector<PlayModeScreenCandidate> candidates;
  candidates.reserve(overlays_.size());
  for (const auto& [id, entry] : overlays_.entries()) {
    candidates.push_back(PlayModeScreenCandidate{id, entry.screen.frame, entry.screen.isPrimary,
                                                 entry.overlay->isPaused()});
  }
  return candidates;
}

// Worked out from the pointer's position on every call and not stored, so two calls can name
// different screens if the pointer moved in between.
std::optional<std::uint32_t> OverlayWindowController::focusDisplayID() const {
  return PlayModeFocusPolicy::preferredDisplayID(playModeScreenCandidates(),
                                                 platform_.pointer.pointerLocation());
}

// Callers that pass `forceOff` first end play mode in `playMode_`: `plan.active`, which is
// reported at the end, comes from that state and not from the request.
void OverlayWindowController::refreshInteraction(InteractionRequest request) {
  const PlayModeInteractionPlan plan = planPlayModeInteraction(
      playMode_, settings_.holdOptionForPlayMode, playModeScreenCandidates(),
      platform_.pointer.pointerLocation(), request);
  const std::string_view badgeText = MistvaleStrings{language_}.text(plan.badgeKey);

  for (const PlayModeScreenInteraction& screen : plan.screens) {
    ScreenOverlay* overlay = overlayFor(screen.displayID);
    if (overlay == nullptr) continue;
    overlay->apply(screen);
    // An overlay may have no heads-up display. Where there is one, the badge is set or cleared on
    // every pass, so it leaves the old screen when the focus moves.
    if (HeadsUpDisplay* headsUp = overlay->headsUp()) {
      headsUp->setBadge(screen.showsBadge ? std::optional(badgeText) : std::nullopt);
    }
  }

  // Comes after the loop, so the screen has already been told that it may have the keyboard before
  // it takes it. The focus screen can be paused, and then no window takes the keyboard.
  if (plan.activateScreen) {
    if (ScreenOverlay* overlay = overlayFor(*plan.activateScreen);
        overlay != nullptr && !overlay->isPaused())
      overlay->takeKeyFocus();
  }

  // The callback runs last, when the overlays already match the new state, and only when
  // `takePlayModeChange` hands back a value.
  if (const std::optional<bool> change = playMode_.takePlayModeChange(plan.active)) {
    if (onPlayModeChanged) onPlayModeChanged(*change);
  }
}

void OverlayWindowController::setStickyPlayMode(bool on) {
  // The focus screen is read before the state changes. The result decides whether the refresh may
  // also move the keyboard to an overlay.
  const bool activate = playMode_.setStickyPlayMode(on, focusDisplayID());
  refreshInteraction({.activate = activate});
}

void OverlayWindowController::endPlayModeForPopover() {
  playMode_.endPlayMode();
  refreshInteraction({.forceOff = true});
}

void OverlayWindowController::pollOptionKey() {
  const double now = platform_.clock.now();
  // The lambda reads the modifiers only when the state asks for them, so a poll that comes too
  // early costs no keyboard query. The overlays are refreshed only on a change, since this runs
  // for every drawn frame.
  const bool changed = playMode_.pollOptionKey(now, settings_.holdOptionForPlayMode, [this] {
    const KeyboardModifiers keys = platform_.modifiers.currentModifiers();
    // Read only while the setting allows the hold.
    return PlayModeFocusPolicy::isOptionHoldActive(
        {.altDown = keys.alt,
         .shiftDown = keys.shift,
         .controlDown = keys.control,
         .superDown = keys.meta,
         .keyPressedWithAlt = keys.keyPressedWithAlt,
         .holdOptionForPlayMode = settings_.holdOptionForPlayMode});
  });
  if (changed) refreshInteraction();
}

void OverlayWindowController::handleEscape() {
  // The state ends first; the refresh then plans from it and tells the scenes to stop at once.
  playMode_.endPlayMode();
  refreshInteraction({.forceOff = true});
}

ScreenOverlay* OverlayWindowController::targetOverlay() const {
  if (const std::optional<std::uint32_t> focus = focusDisplayID()) {
    if (ScreenOverlay* overlay = overlayFor(*focus)) return overlay;
  }
  // Reached when no focus screen is named or when it has no overlay. With no primary screen among
  // the overlays either, the first entry is used.
  for (const auto& [id, entry] : overlays_.entries()) {
    if (entry.screen.isPrimary) return entry.overlay.get();
  }
  const auto& entries = overlays_.entries();
  return entries.empty() ? nullptr : entries.begin()->second.overlay.get();
}

void OverlayWindowController::applyToTarget(const SceneCommand& command) {
  if (ScreenOverlay* overlay = targetOverlay()) overlay->apply(command);
}

void OverlayWindowController::buildSnowman() {
  applyToTarget(scene_command::BuildSnowman{});
}

void OverlayWindowController::summonSnowcat() {
  applyToTarget(scene_command::SummonSnowcat{});
}

void OverlayWindowController::summonSanta() {
  applyToTarget(scene_command::SummonSanta{});
}

void OverlayWindowController::forwardPlayModePointer(std::uint32_t displayID,
                                                     const SceneCommand& command) {
  // Tested for each event, so a drag or release that arrives after play mode ended is dropped as
  // well. The overlay is looked up by number because a rebuild may have removed it.
  if (!isPlayModeActive()) return;
  if (ScreenOverlay* overlay = overlayFor(displayID)) overlay->apply(command);
}

void OverlayWindowController::setGestureHUDActive(bool on) {
  // Must outlive the relay call: the pointers passed to it lead into this vector.
  std::vector<OverlayGestureTarget> targets;
  gestureHUD_.setActive(on, gestureTargets(overlays_, targets));
}

void OverlayWindowController::setGestureHandDetected(bool detected) {
  gestureHUD_.setHandDetected(detected);
}

void OverlayWindowController::handleGestureEvent(const GestureEvent& event) {
  std::vector<OverlayGestureTarget> targets;
  gestureHUD_.handleEvent(event,
                          settings_.frostVignetteEnabled ? FrostCorners::on : FrostCorners::off,
                          gestureTargets(overlays_, targets));
}

void OverlayWindowController::refreshGestureHUD() {
  const std::optional<std::string_view> text = gestureHUD_.refreshedPillText(language_);
  // The pill shows on the play-mode focus screen, whether or not play mode is on.
  const std::optional<std::uint32_t> focus = text ? focusDisplayID() : std::nullopt;
  // Visits every overlay, not just the focus screen, to clear a pill left elsewhere. With screens
  // 1 and 2 and the focus on 2, screen 2 gets the text and screen 1 gets none; without a text both
  // are cleared.
  for (const auto& [id, entry] : overlays_.entries()) {
    HeadsUpDisplay* headsUp = entry.overlay->headsUp();
    if (headsUp == nullptr) continue;
    const bool shows = text && focus == id && !entry.overlay->isPaused();
    headsUp->setPill(shows ? text : std::nullopt);
  }
}

void OverlayWindowController::showBlessing(const ChristmasBlessing& blessing,
                                           std::uint32_t displayID) {
  // A gift that pops on a paused screen, or on one whose overlay is gone, shows no card.
  ScreenOverlay* overlay = overlayFor(displayID);
  if (overlay == nullptr || overlay->isPaused()) return;
  // Nothing is drawn here directly: the card state's `onChange`, set in the constructor, leads to
  // `syncBlessingCards`.
  blessingCard_.show(blessing, displayID);
}

void OverlayWindowController::syncBlessingCards() {
  const std::optional<ChristmasBlessing>& blessing = blessingCard_.activeBlessing();
  const std::optional<std::uint32_t> shown = blessingCard_.shownDisplay();
  for (const auto& [id, entry] : overlays_.entries()) {
    HeadsUpDisplay* headsUp = entry.overlay->headsUp();
    if (headsUp == nullptr) continue;
    // An empty `shown` equals no display number, so every card is hidden then.
    if (!blessing || shown != id) {
      headsUp->setCard(std::nullopt);
      continue;
    }
    // The text is built anew on each call, which is how a card already showing follows a change of
    // language.
    std::string title(blessing->icon);
    title += "  ";
    title += blessing->localizedTitle(language_);
    // The card keeps a function instead of a fixed alpha, so its opacity follows the clock without
    // another sync. The function uses the controller, which owns the overlays holding the card.
    headsUp->setCard(HeadsUpCard{std::move(title),
                                 std::string(blessing->localizedMessage(language_)),
                                 [this] { return blessingCard_.alpha(platform_.clock.now()); }});
  }
}

// The shutdown calls this before it removes the overlays, so a refresh set off by either reset
// still finds them.
void OverlayWindowController::resetHeadsUp() {
  gestureHUD_.reset();
  blessingCard_.reset();
}

}  // namespace mistvale

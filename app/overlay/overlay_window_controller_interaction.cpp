// Play mode, input routing and the heads-up displays of the overlay controller: which screen
// has the focus, which overlays take the mouse and the keyboard, the Alt-key poll, Esc and P,
// the mouse forwarding to the scenes, the gesture relay and the gesture and blessing displays.
// The play-mode badge, the gesture pill and the blessing card are not drawn yet: the
// operations that show them keep the state they need and change nothing on screen.

#include <variant>

#include "app/overlay/overlay_window_controller.h"
#include "core/scene/play_mode_focus_policy.h"
#include "core/scene/snow_simulation.h"

namespace mistvale {

namespace {

// The time between two reads of the modifier keys, seconds.
constexpr double kOptionPollInterval = 0.05;
// The radius of the corner-frost wipe of a pointing finger, points.
constexpr float kFrostWipeRadius = 96;

}  // namespace

bool OverlayWindowController::isPlayModeActive() const {
  return isStickyPlayMode_ || (settings_.holdOptionForPlayMode && isOptionKeyHeld_);
}

std::vector<PlayModeScreenCandidate> OverlayWindowController::playModeScreenCandidates() const {
  std::vector<PlayModeScreenCandidate> candidates;
  candidates.reserve(overlays_.size());
  for (const auto& [id, entry] : overlays_.entries()) {
    candidates.push_back(PlayModeScreenCandidate{id, entry.screen.frame, entry.screen.isPrimary,
                                                 entry.overlay->surface().isPaused()});
  }
  return candidates;
}

std::optional<std::uint32_t> OverlayWindowController::focusDisplayID() const {
  return PlayModeFocusPolicy::preferredDisplayID(playModeScreenCandidates(),
                                                 platform_.pointer.pointerLocation());
}

void OverlayWindowController::refreshInteraction(bool activate, bool forceOff) {
  const bool sticky = isStickyPlayMode_;
  const bool held = settings_.holdOptionForPlayMode && isOptionKeyHeld_;
  const bool active = sticky || held;
  const std::optional<std::uint32_t> focus = focusDisplayID();

  for (const auto& [id, entry] : overlays_.entries()) {
    ScreenOverlay& overlay = *entry.overlay;
    overlay.simulation().setPlayModeState(sticky, held, forceOff);
    const bool paused = overlay.surface().isPaused();
    const bool interactive = active && !paused;
    OverlayInputSurface& input = overlay.input();
    if (input.ignoresMouseEvents() == interactive) input.setIgnoresMouseEvents(!interactive);
    if (input.isMouseTrackingEnabled() != interactive) input.setMouseTrackingEnabled(interactive);
    // Held play mode never lets a window take the keyboard.
    const bool keyFocus = sticky && !paused && focus == id;
    if (input.allowsKeyFocus() != keyFocus) input.setAllowsKeyFocus(keyFocus);
  }

  if (activate && sticky && focus) {
    if (ScreenOverlay* overlay = overlayFor(*focus); overlay && !overlay->surface().isPaused())
      overlay->input().takeKeyFocus();
  }

  if (active != lastReportedPlayMode_) {
    lastReportedPlayMode_ = active;
    if (onPlayModeChanged) onPlayModeChanged(active);
  }
}

void OverlayWindowController::setStickyPlayMode(bool on) {
  const bool was = isStickyPlayMode_;
  isStickyPlayMode_ = on;
  if (!on) isOptionKeyHeld_ = false;
  const std::optional<std::uint32_t> focus = focusDisplayID();
  refreshInteraction(PlayModeFocusPolicy::shouldActivateFocusScreen(was, on, focus), false);
}

void OverlayWindowController::endPlayModeForPopover() {
  isOptionKeyHeld_ = false;
  isStickyPlayMode_ = false;
  refreshInteraction(false, true);
}

void OverlayWindowController::pollOptionKey() {
  if (settings_.holdOptionForPlayMode) {
    // Every screen's frame calls the poll; the shared time keeps the reads to one per interval.
    const double now = platform_.clock.now();
    if (!(now - lastOptionPollTime_ >= kOptionPollInterval)) return;
    lastOptionPollTime_ = now;
    const KeyboardModifiers keys = platform_.modifiers.currentModifiers();
    const bool pressed = PlayModeFocusPolicy::isOptionHoldActive(keys.alt, keys.shift, keys.control,
                                                                 keys.meta, true);
    if (pressed == isOptionKeyHeld_) return;
    isOptionKeyHeld_ = pressed;
  } else {
    if (!isOptionKeyHeld_) return;
    isOptionKeyHeld_ = false;
  }
  refreshInteraction(false, false);
}

void OverlayWindowController::handleEscape() {
  isOptionKeyHeld_ = false;
  isStickyPlayMode_ = false;
  refreshInteraction(false, true);
}

ScreenOverlay* OverlayWindowController::targetOverlay() const {
  if (const std::optional<std::uint32_t> focus = focusDisplayID()) {
    if (ScreenOverlay* overlay = overlayFor(*focus)) return overlay;
  }
  for (const auto& [id, entry] : overlays_.entries()) {
    if (entry.screen.isPrimary) return entry.overlay.get();
  }
  const auto& entries = overlays_.entries();
  return entries.empty() ? nullptr : entries.begin()->second.overlay.get();
}

SnowSimulation* OverlayWindowController::targetSimulation() {
  ScreenOverlay* overlay = targetOverlay();
  return overlay != nullptr ? &overlay->simulation() : nullptr;
}

void OverlayWindowController::summonSnowcatUnderMouse() {
  // The P key reaches an overlay only while its window has the keyboard, which sticky play
  // mode arranges, so play mode is not tested here.
  if (ScreenOverlay* overlay = targetOverlay()) overlay->simulation().summonSnowcat();
}

void OverlayWindowController::forwardMouseDown(std::uint32_t displayID, Point point) {
  if (!isPlayModeActive()) return;
  if (ScreenOverlay* overlay = overlayFor(displayID))
    overlay->simulation().handleClick(point.x, point.y);
}

void OverlayWindowController::handlePlayModeDrag(std::uint32_t displayID, Point point, float dt) {
  if (!isPlayModeActive()) return;
  if (ScreenOverlay* overlay = overlayFor(displayID))
    overlay->simulation().dragInPlayMode(point.x, point.y, dt);
}

void OverlayWindowController::forwardMouseUp(std::uint32_t displayID, Point point) {
  if (!isPlayModeActive()) return;
  if (ScreenOverlay* overlay = overlayFor(displayID))
    overlay->simulation().releaseInPlayMode(point.x, point.y);
}

void OverlayWindowController::forwardMouseMoved(std::uint32_t displayID, Point point) {
  if (!isPlayModeActive()) return;
  if (ScreenOverlay* overlay = overlayFor(displayID))
    overlay->simulation().popGiftUnderCursor(point.x, point.y);
}

void OverlayWindowController::setGestureHUDActive(bool on) {
  isGestureHUDEnabled_ = on;
  if (!on) {
    isHandDetected_ = false;
    // Stops a freeze, its charge and an aimed snowball on every screen.
    for (const auto& [id, entry] : overlays_.entries())
      entry.overlay->simulation().cancelInteractions();
  }
  refreshGestureHUD();
}

void OverlayWindowController::setGestureHandDetected(bool detected) {
  // A disabled indicator keeps its hand flag off.
  if (isGestureHUDEnabled_) isHandDetected_ = detected;
  refreshGestureHUD();
}

void OverlayWindowController::handleGestureEvent(const GestureEvent& event) {
  if (const auto* wipe = std::get_if<FrostWipeGesture>(&event)) {
    if (!settings_.frostVignetteEnabled) return;
    for (const auto& [id, entry] : overlays_.entries()) {
      const Rect& frame = entry.screen.frame;
      const float flippedY = 1.0f - wipe->normalizedPoint.y;
      entry.overlay->simulation().wipeFrost(frame.width * wipe->normalizedPoint.x,
                                            frame.height * flippedY, kFrostWipeRadius);
    }
    return;
  }
  // The gesture pill shows the event once the heads-up views exist.
  for (const auto& [id, entry] : overlays_.entries())
    entry.overlay->simulation().handleGesture(event);
}

void OverlayWindowController::refreshGestureHUD() {
  // The gesture pill is drawn over the focus screen once the heads-up views exist.
}

void OverlayWindowController::showBlessing(const ChristmasBlessing& blessing,
                                           std::uint32_t displayID) {
  // A gift that pops on a paused screen, or on one whose overlay is gone, shows no card.
  ScreenOverlay* overlay = overlayFor(displayID);
  if (overlay == nullptr || overlay->surface().isPaused()) return;
  // The blessing card is shown here once the heads-up views exist.
  static_cast<void>(blessing);
}

}  // namespace mistvale

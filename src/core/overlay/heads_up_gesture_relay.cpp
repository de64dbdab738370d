/*
 * Routes gesture events to the pill's model and to the scenes. What the pill is to show goes
 * through indicate(), which updates the model, refreshes, then starts the timer whose callback
 * expires the model and refreshes again.
 */
#include "core/overlay/heads_up_gesture_relay.h"

#include <algorithm>

#include "core/localization/mistvale_strings.h"

namespace mistvale {

// The y axis is flipped: (0.25, 0.25) on a 1000 by 800 screen gives (250, 600).
Point gesturePointOnScreen(Float2 normalizedPoint, Size size) {
  const float flippedY = 1.0f - normalizedPoint.y;
  return {size.width * static_cast<double>(normalizedPoint.x),
          size.height * static_cast<double>(flippedY)};
}

double gestureHUDExpiryDelay(double expiresAt, double now) {
  return std::max(expiresAt - now + kGestureHUDExpiryGrace, kGestureHUDMinExpiryDelay);
}

void GestureHUDRelay::setActive(bool on, std::span<GestureSceneTarget* const> scenes) {
  state_.setEnabled(on);
  if (!on) {
    expiryTimer_.cancel();
    for (GestureSceneTarget* scene : scenes)
      scene->cancelInteractions();
  }
  refresh();
}

void GestureHUDRelay::setHandDetected(bool detected) {
  state_.setHandDetected(detected);
  refresh();
}

void GestureHUDRelay::handleEvent(const GestureEvent& event, FrostCorners frostCorners,
                                  std::span<GestureSceneTarget* const> scenes) {
  if (const auto* wipe = std::get_if<FrostWipeGesture>(&event)) {
    if (frostCorners == FrostCorners::off) return;
    bool wiped = false;
    for (GestureSceneTarget* scene : scenes) {
      const Point p = gesturePointOnScreen(wipe->normalizedPoint, scene->screenSize());
      // Every screen wipes, so no short-circuit here.
      wiped = scene->wipeFrost(p.x, p.y, kFrostWipeRadius) || wiped;
    }
    if (wiped) indicate(event);
    return;
  }
  indicate(event);
  for (GestureSceneTarget* scene : scenes)
    scene->handleGesture(event);
}

void GestureHUDRelay::indicate(const GestureEvent& event) {
  const double now = clock_.now();
  state_.apply(event, now, kIndicationDuration);
  refresh();
  scheduleExpiry(now);
}

void GestureHUDRelay::scheduleExpiry(double now) {
  if (!state_.transientEvent) return;
  expiryTimer_.start(gestureHUDExpiryDelay(state_.transientExpiresAt, now), [this] {
    state_.expire(clock_.now());
    refresh();
  });
}

// Expires the model itself, since a repaint may come before the timer fires. It must not call
// refresh(): an onRefresh handler that asks for this text would then re-enter without end.
std::optional<std::string_view> GestureHUDRelay::refreshedPillText(ResolvedLanguage language) {
  const double now = clock_.now();
  state_.expire(now);
  return MistvaleStrings{language}.gestureHUDLabel(state_.visibleKind(now));
}

void GestureHUDRelay::reset() {
  // Cancelled first, so no pending callback refreshes the pills after the shutdown; onRefresh is
  // not called here either.
  expiryTimer_.cancel();
  state_ = {};
}

}  // namespace mistvale

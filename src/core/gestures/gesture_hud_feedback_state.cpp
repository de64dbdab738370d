/*
 * Keeps what the gesture pill knows and reduces it to the one thing to show. apply() turns events
 * into two lasting flags, frozen and pinching, and one timed indication, and visibleKind() ranks
 * these by priority. Everything but switching on or off is ignored while disabled, so events that
 * arrive late cannot bring back cleared state.
 */
#include "core/gestures/gesture_hud_feedback_state.h"

#include <type_traits>

namespace mistvale {

void GestureHUDFeedbackState::setEnabled(bool enabled) {
  isEnabled = enabled;
  // Enabling again while already enabled keeps the current flags and indication.
  if (enabled) return;
  isHandDetected = false;
  isFrozen = false;
  isPinching = false;
  transientEvent.reset();
  transientExpiresAt = 0;
}

void GestureHUDFeedbackState::setHandDetected(bool detected) {
  // A hand reported while disabled is not remembered; it has to be reported again after enabling.
  if (isEnabled) isHandDetected = detected;
}

void GestureHUDFeedbackState::apply(const GestureEvent& event, double now, double duration) {
  if (!isEnabled) return;
  // There is a single slot, so a new indication replaces the old one and restarts the time: at
  // 20.0 with a duration of 1.5 it lasts until 21.5.
  const auto show = [&](GestureHUDFeedbackKind kind, double lasting) {
    transientEvent = kind;
    transientExpiresAt = now + lasting;
  };
  std::visit(
      [&](const auto& payload) {
        using Case = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<Case, WindGustGesture>) {
          show(GestureHUDFeedbackKind::windGust, duration);
        } else if constexpr (std::is_same_v<Case, FreezeChangedGesture>) {
          if (payload.isFrozen) {
            isFrozen = true;
            // Aiming outranks frozen in visibleKind(), so a pinch flag left set would show the aim
            // once this indication ends.
            isPinching = false;
            show(GestureHUDFeedbackKind::snowFrozen, duration);
          } else {
            isFrozen = false;
            show(GestureHUDFeedbackKind::snowResumed, kSnowResumedDuration);
          }
        } else if constexpr (std::is_same_v<Case, BlizzardBurstGesture>) {
          isFrozen = false;
          isPinching = false;
          // The state machine may send a thaw and a blizzard from the same frame; applied in that
          // order, the blizzard replaces the thaw's indication at once.
          show(GestureHUDFeedbackKind::blizzardBurst, duration);
        } else if constexpr (std::is_same_v<Case, SnowballAimGesture>) {
          // An aim clears any indication so that the pill shows the aim at once.
          isPinching = true;
          transientEvent.reset();
          transientExpiresAt = 0;
        } else if constexpr (std::is_same_v<Case, SnowballTossGesture>) {
          isPinching = false;
          show(GestureHUDFeedbackKind::snowballToss, duration);
        } else if constexpr (std::is_same_v<Case, FrostWipeGesture>) {
          // A wipe renews its own indication but never cuts another live one short.
          const bool mayShow = !transientEvent ||
                               *transientEvent == GestureHUDFeedbackKind::frostWipe ||
                               now >= transientExpiresAt;
          // If fireworks show until 12.0, a wipe at 11.5 is dropped, while one at 12.0 shows until
          // 12.9 even if expire() has not run yet.
          if (mayShow) show(GestureHUDFeedbackKind::frostWipe, kFrostWipeDuration);
        } else if constexpr (std::is_same_v<Case, PeaceFireworksAuroraGesture>) {
          show(GestureHUDFeedbackKind::peaceFireworksAurora, duration);
        } else if constexpr (std::is_same_v<Case, HeartSnowRainGesture>) {
          show(GestureHUDFeedbackKind::heartSnowRain, duration);
        } else if constexpr (std::is_same_v<Case, SnowballCancelledGesture>) {
          // No indication is shown for a cancelled aim; a live one stays, otherwise the pill falls
          // back to frozen, hand ready or hidden.
          isPinching = false;
        } else {
          // A new event type without its own branch fails to compile here instead of showing as a
          // holiday burst.
          static_assert(std::is_same_v<Case, EasterEggBurstGesture>);
          show(GestureHUDFeedbackKind::holidayBurst, duration);
        }
      },
      event);
}

void GestureHUDFeedbackState::expire(double now) {
  if (transientEvent && now >= transientExpiresAt) transientEvent.reset();
}

GestureHUDFeedbackKind GestureHUDFeedbackState::visibleKind(double now) const {
  if (!isEnabled) return GestureHUDFeedbackKind::hidden;
  // The expiry is tested here as well, so the answer is right even before expire() runs; both
  // treat the exact expiry time as over.
  if (transientEvent && now < transientExpiresAt) return *transientEvent;
  if (isPinching) return GestureHUDFeedbackKind::snowballAim;
  if (isFrozen) return GestureHUDFeedbackKind::snowFrozen;
  if (isHandDetected) return GestureHUDFeedbackKind::handReady;
  return GestureHUDFeedbackKind::hidden;
}

}  // namespace mistvale

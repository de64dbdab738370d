#pragma once

#include <optional>

#include "core/vocabulary/gesture_event.h"
#include "core/vocabulary/gesture_hud_feedback_kind.h"

namespace mistvale {

// The model behind the air-gesture pill: whether gestures run, whether a hand is in view,
// whether the snow is frozen or a snowball is being aimed, and which short-lived indication
// shows until when. A plain value without timers: the caller passes the time (seconds of
// uptime) and schedules its own refresh at the expiry. Main thread only.
struct GestureHUDFeedbackState {
  // How long a thaw and a frost wipe show, whatever duration the caller passes.
  static constexpr double kSnowResumedDuration = 1.2;
  static constexpr double kFrostWipeDuration = 0.9;

  bool isEnabled = false;
  bool isHandDetected = false;
  bool isFrozen = false;
  bool isPinching = false;
  std::optional<GestureHUDFeedbackKind> transientEvent;
  double transientExpiresAt = 0;

  // Switching off forgets the hand, both flags and the indication.
  void setEnabled(bool enabled);
  // Only while enabled.
  void setHandDetected(bool detected);
  // Updates the flags and the indication for one event; nothing while disabled.
  void apply(const GestureEvent& event, double now, double duration);
  // Drops an indication whose time has come (its expiry time stays).
  void expire(double now);
  // What the pill shows at `now`.
  [[nodiscard]] GestureHUDFeedbackKind visibleKind(double now) const;

  friend bool operator==(const GestureHUDFeedbackState&, const GestureHUDFeedbackState&) = default;
};

}  // namespace mistvale

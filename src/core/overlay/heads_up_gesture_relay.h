#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "core/base/clock.h"
#include "core/desktop/geometry.h"
#include "core/gestures/gesture_hud_feedback_state.h"
#include "core/overlay/heads_up_timer.h"
#include "core/settings/app_language.h"
#include "core/vocabulary/gesture_event.h"

namespace mistvale {

// One screen's scene as the gesture relay reaches it.
class GestureSceneTarget {
public:
  virtual ~GestureSceneTarget() = default;
  // The screen's size in points.
  [[nodiscard]] virtual Size screenSize() const = 0;
  // Lets the scene react to a recognised gesture (never a frost wipe).
  virtual void handleGesture(const GestureEvent& event) = 0;
  // Wipes the corner frost at a local point (top-left, y down); whether anything was wiped.
  virtual bool wipeFrost(double x, double y, float radius) = 0;
  // Ends a freeze and an aimed snowball, as when air gestures stop.
  virtual void cancelInteractions() = 0;
};

// Whether the corner frost setting is on, which decides whether a frost wipe does anything.
enum class FrostCorners : bool { off, on };

// Carries air-gesture events to the gesture pill's model and to every screen's scene, and keeps
// the pill's expiry pending. The controller owns one; it repaints the pills whenever
// onRefresh is called. Main thread only.
class GestureHUDRelay {
public:
  // How long an indication shows (a thaw and a frost wipe keep their own shorter times).
  static constexpr double kIndicationDuration = 1.6;
  // The frost a pointing finger wipes, in points around the mapped point.
  static constexpr float kFrostWipeRadius = 96;

  // Both must outlive the relay; the timer runs the pill's expiry.
  GestureHUDRelay(const Clock& clock, OneShotTimer& expiryTimer)
      : clock_(clock), expiryTimer_(expiryTimer) {}
  GestureHUDRelay(const GestureHUDRelay&) = delete;
  GestureHUDRelay& operator=(const GestureHUDRelay&) = delete;

  // Air gestures run (on) or stopped: stopping clears the model, drops the pending expiry and
  // ends every scene's gesture interactions. Refreshes the pill.
  void setActive(bool on, std::span<GestureSceneTarget* const> scenes);
  // Records whether the camera sees a hand (only while active) and refreshes the pill.
  void setHandDetected(bool detected);
  // A frost wipe wipes every screen's frost at the finger's mapped point while corner frost is
  // on, and shows in the pill only when some screen had frost there; every other event shows in
  // the pill and reaches every scene.
  void handleEvent(const GestureEvent& event, FrostCorners frostCorners,
                   std::span<GestureSceneTarget* const> scenes);

  // Drops an indication whose time has come and returns the pill's text at the clock's time in
  // `language`; none while the pill is hidden.
  [[nodiscard]] std::optional<std::string_view> refreshedPillText(ResolvedLanguage language);

  // Stops the expiry and forgets everything (the shutdown).
  void reset();

  [[nodiscard]] const GestureHUDFeedbackState& state() const { return state_; }

  // Asks the controller to refresh the pills.
  std::function<void()> onRefresh;

private:
  void indicate(const GestureEvent& event);
  void scheduleExpiry(double now);
  void refresh() const {
    if (onRefresh) onRefresh();
  }

  const Clock& clock_;
  OneShotTimer& expiryTimer_;
  GestureHUDFeedbackState state_;
};

// Where a normalised camera point lands on a screen of `size` (top-left, y down). The flip is
// formed in single precision, the products in double.
[[nodiscard]] Point gesturePointOnScreen(Float2 normalizedPoint, Size size);

// How long after its expiry the pill's indication is refreshed away, and the shortest delay
// before that refresh, seconds.
inline constexpr double kGestureHUDExpiryGrace = 0.05;
inline constexpr double kGestureHUDMinExpiryDelay = 0.2;

// The delay after which the pill's indication is refreshed away: a little after its expiry,
// and never sooner than the shortest delay.
[[nodiscard]] double gestureHUDExpiryDelay(double expiresAt, double now);

}  // namespace mistvale

#pragma once

namespace mistvale {

// The time step of a play-mode drag, measured between the view's mouse events. A mouse-up
// leaves the clock alone, so the first drag of a press measures from that press's mouse-down.
class OverlayDragClock {
public:
  // The step of the first drag after the view was made, seconds.
  static constexpr float kFirstStep = 1.0f / 60.0f;
  // A drag after a long pause moves as if 0.1 s had passed; two events with one timestamp as
  // if 4 ms had.
  static constexpr float kMaxStep = 0.1f;
  static constexpr float kMinStep = 0.004f;

  // A button went down at `timestamp` (seconds).
  void mouseDown(double timestamp) { lastTimestamp_ = timestamp; }
  // The mouse moved with the button down at `timestamp`; returns the clamped step.
  [[nodiscard]] float drag(double timestamp);

  // The timestamp of the last mouse-down or drag; 0 before the first.
  [[nodiscard]] double lastTimestamp() const { return lastTimestamp_; }

private:
  double lastTimestamp_ = 0;
};

}  // namespace mistvale

#pragma once

namespace mistvale {

// The timing curves of the heads-up fades: cubic Bézier easing from (0, 0) to (1, 1) through
// two control points, as animation systems commonly define ease-in and ease-out.
struct HeadsUpEasing {
  double x1 = 0;
  double y1 = 0;
  double x2 = 1;
  double y2 = 1;

  // The eased progress for a linear progress t; t is clamped to 0…1.
  [[nodiscard]] double progress(double t) const;

  static constexpr HeadsUpEasing easeIn() { return {0.42, 0, 1, 1}; }
  static constexpr HeadsUpEasing easeOut() { return {0, 0, 0.58, 1}; }
};

// An opacity fading from one value to another over a time span (seconds of uptime).
struct HeadsUpFade {
  double startTime = 0;
  double duration = 0;
  double fromAlpha = 0;
  double toAlpha = 0;
  HeadsUpEasing easing;

  // The opacity at `now`: fromAlpha before the start, toAlpha from the end on.
  [[nodiscard]] double alpha(double now) const;
  // Whether the fade has reached its end at `now`.
  [[nodiscard]] bool isFinished(double now) const { return now >= startTime + duration; }
};

}  // namespace mistvale

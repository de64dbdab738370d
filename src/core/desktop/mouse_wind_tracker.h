#pragma once

#include <optional>

#include "core/base/clock.h"
#include "core/desktop/geometry.h"
#include "core/desktop/pointer_location_source.h"

namespace mistvale {

// Measures the pointer's smoothed velocity from its successive positions, for the wind that
// flakes near the pointer feel. One per application; main thread only.
class MouseWindTracker {
public:
  // One measurement.
  struct Sample {
    Sample() = default;
    // Computes speed as the length of the velocity.
    Sample(Point globalPoint, Vector velocity);

    friend bool operator==(const Sample&, const Sample&) = default;

    // The pointer in the desktop's global space (points, y up).
    Point globalPoint;
    // Smoothed velocity in points per second, y growing downwards like a screen's local space.
    Vector velocity;
    // The length of velocity, points per second.
    double speed = 0;
  };

  // The cap on a single measured speed, points per second.
  static constexpr double kMaxSpeed = 2400;

  // Both must outlive the tracker.
  MouseWindTracker(const PointerLocationSource& pointer, const Clock& clock);

  // Reads the pointer and measures it at `timestamp` (seconds of uptime).
  Sample sample(double timestamp);
  // Reads the pointer and measures it at the clock's current uptime.
  Sample sample();
  // Measures the pointer at `globalPoint` at `timestamp`.
  Sample update(Point globalPoint, double timestamp);
  // Forgets the previous position and the velocity.
  void reset();

private:
  const PointerLocationSource& pointer_;
  const Clock& clock_;
  std::optional<Point> lastGlobalPoint_;
  std::optional<double> lastTimestamp_;
  Vector smoothedVelocity_;
};

}  // namespace mistvale

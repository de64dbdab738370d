#include "core/desktop/mouse_wind_tracker.h"

#include <cmath>

namespace mistvale {
namespace {

// Steps outside this range say nothing about the pointer's speed: too short to measure, or
// so long that the pointer has stopped in between.
constexpr double kMinStep = 0.001;
constexpr double kMaxStep = 0.25;
// The weight of the new measurement in the smoothed velocity.
constexpr double kSmoothing = 0.45;

}  // namespace

MouseWindTracker::Sample::Sample(Point globalPoint, Vector velocity)
    : globalPoint(globalPoint), velocity(velocity), speed(std::hypot(velocity.dx, velocity.dy)) {}

MouseWindTracker::MouseWindTracker(const PointerLocationSource& pointer, const Clock& clock)
    : pointer_(pointer), clock_(clock) {}

MouseWindTracker::Sample MouseWindTracker::sample(double timestamp) {
  return update(pointer_.pointerLocation(), timestamp);
}

MouseWindTracker::Sample MouseWindTracker::sample() {
  return sample(clock_.now());
}

MouseWindTracker::Sample MouseWindTracker::update(Point globalPoint, double timestamp) {
  const double step = lastTimestamp_ ? timestamp - *lastTimestamp_ : 0;
  if (lastGlobalPoint_ && lastTimestamp_ && step > kMinStep && step < kMaxStep) {
    // The screen's local y grows downwards, so the vertical component is turned over.
    Vector raw{(globalPoint.x - lastGlobalPoint_->x) / step,
               -(globalPoint.y - lastGlobalPoint_->y) / step};
    const double rawSpeed = std::hypot(raw.dx, raw.dy);
    if (rawSpeed > kMaxSpeed) {
      const double scale = kMaxSpeed / rawSpeed;
      raw = Vector{raw.dx * scale, raw.dy * scale};
    }
    smoothedVelocity_ = Vector{kSmoothing * raw.dx + (1 - kSmoothing) * smoothedVelocity_.dx,
                               kSmoothing * raw.dy + (1 - kSmoothing) * smoothedVelocity_.dy};
  } else {
    smoothedVelocity_ = Vector{};
  }
  lastGlobalPoint_ = globalPoint;
  lastTimestamp_ = timestamp;
  return Sample(globalPoint, smoothedVelocity_);
}

void MouseWindTracker::reset() {
  lastGlobalPoint_.reset();
  lastTimestamp_.reset();
  smoothedVelocity_ = Vector{};
}

}  // namespace mistvale

#pragma once

#include "core/base/clock.h"
#include "core/desktop/mouse_wind_tracker.h"

namespace mistvale {

// The pointer sample that every screen's frame loop takes once per frame. The tracker measures
// at most once every 8 ms for all screens together, so screens drawn within those 8 ms share
// one sample and the velocity is not measured over tiny steps. Main thread only.
class SharedMouseSample {
public:
  // The shortest time between two measurements, seconds.
  static constexpr double kRefreshInterval = 0.008;

  // Both must outlive the sample.
  SharedMouseSample(MouseWindTracker& tracker, const Clock& clock)
      : tracker_(tracker), clock_(clock) {}

  // The current sample: measured afresh when more than 8 ms have passed since the last
  // measurement, else the last one. Before the first measurement it is the pointer at the
  // origin at rest.
  const MouseWindTracker::Sample& sample();

  [[nodiscard]] double lastSampleTime() const { return lastSampleTime_; }

private:
  MouseWindTracker& tracker_;
  const Clock& clock_;
  double lastSampleTime_ = 0;
  MouseWindTracker::Sample cached_{Point{0, 0}, Vector{0, 0}};
};

}  // namespace mistvale

#include "core/overlay/heads_up_fade.h"

#include <cmath>

namespace mistvale {

namespace {

// The halvings that find the curve's parameter for a time: far below a pixel's worth of
// opacity.
constexpr int kBisectionSteps = 40;

// One coordinate of the curve at parameter s for control values a and b.
double bezier(double a, double b, double s) {
  const double inv = 1 - s;
  return 3 * inv * inv * s * a + 3 * inv * s * s * b + s * s * s;
}

}  // namespace

double HeadsUpEasing::progress(double t) const {
  if (!(t > 0)) return 0;
  if (t >= 1) return 1;
  // x(s) rises monotonically for control x values in 0…1, so bisection finds the parameter
  // whose x is t.
  double lo = 0;
  double hi = 1;
  for (int i = 0; i < kBisectionSteps; ++i) {
    const double mid = (lo + hi) * 0.5;
    if (bezier(x1, x2, mid) < t) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return bezier(y1, y2, (lo + hi) * 0.5);
}

double HeadsUpFade::alpha(double now) const {
  if (!(duration > 0) || now >= startTime + duration) return toAlpha;
  if (now <= startTime) return fromAlpha;
  const double eased = easing.progress((now - startTime) / duration);
  return fromAlpha + (toAlpha - fromAlpha) * eased;
}

}  // namespace mistvale

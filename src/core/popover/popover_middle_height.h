#pragma once

#include <optional>

namespace mistvale {

// The popover's fixed measures, in points.
struct PopoverFrameMetrics {
  static constexpr double kPopoverWidth = 338;
  // The largest height cap.
  static constexpr double kMaxHeightCap = 660;
  // The part of the cap that the header, the footer and the two dividers take.
  static constexpr double kChromeHeight = 104;
  // The middle part is never capped below this.
  static constexpr double kSmallestMiddleHeight = 240;
};

// How tall the popover's scrolling middle part is. Under a height cap it starts at the
// largest height the cap allows and then follows the measured height of its content, up to
// that largest height; a new measurement counts only when it is positive and differs from
// the stored one by more than half a point, so that rounding cannot make it flicker. Without
// a cap the middle part is as tall as its content and nothing is measured.
class PopoverMiddleHeight {
public:
  // The largest middle part under the popover's height cap.
  [[nodiscard]] static double maxMiddleHeight(double maxPopoverHeight);

  explicit PopoverMiddleHeight(std::optional<double> maxPopoverHeight = std::nullopt)
      : maxPopoverHeight_(maxPopoverHeight) {}

  // A new cap; the measured height stays.
  void setMaxPopoverHeight(std::optional<double> maxPopoverHeight) {
    maxPopoverHeight_ = maxPopoverHeight;
  }
  [[nodiscard]] std::optional<double> maxPopoverHeight() const { return maxPopoverHeight_; }

  // The content reports its height (padding included). Returns whether the stored height
  // changed. Ignored without a cap.
  bool report(double height);
  // The last height stored; 0 before the first.
  [[nodiscard]] double measuredMiddleHeight() const { return measuredMiddleHeight_; }
  // The scroll area's height under the cap; absent without a cap (the content's own height).
  [[nodiscard]] std::optional<double> areaHeight() const;

private:
  std::optional<double> maxPopoverHeight_;
  double measuredMiddleHeight_ = 0;
};

}  // namespace mistvale

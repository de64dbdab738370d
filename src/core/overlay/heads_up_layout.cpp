#include "core/overlay/heads_up_layout.h"

#include <algorithm>
#include <cmath>

namespace mistvale {

namespace {

// A measured length that is not a finite, non-negative number (a font that failed to load)
// counts as nothing, so no NaN reaches a frame.
double measured(double length) {
  return std::isfinite(length) && length > 0 ? length : 0;
}

// std::round rounds halves away from zero.
double rounded(double value) {
  return std::round(value);
}

double ceiled(double value) {
  return std::ceil(measured(value));
}

// The label's frame in a panel of `panelWidth` × `panelHeight` with `inset` on either side,
// centred vertically.
Rect labelFrame(double labelHeight, double panelWidth, double panelHeight, double inset) {
  const double lh = ceiled(labelHeight);
  return {inset, rounded((panelHeight - lh) * 0.5), panelWidth - 2 * inset, lh};
}

// The badge and the pill keep to one line 96 points below the top, never closer than 36
// points to the bottom.
double headsUpLineY(double boundsHeight) {
  return std::max(rounded(boundsHeight - 96), 36.0);
}

}  // namespace

HeadsUpPanelLayout layoutBadge(Size label, Size bounds) {
  const double lw = ceiled(label.width);
  const double w = std::max(std::min(lw + 32, std::max(bounds.width - 64, 320.0)), 320.0);
  const double x = rounded((bounds.width - w) * 0.5);
  const double y = headsUpLineY(bounds.height);
  return {{x, y, w, heads_up::kBadgeHeight},
          labelFrame(label.height, w, heads_up::kBadgeHeight, 16)};
}

HeadsUpPanelLayout layoutGesturePill(Size label, Size bounds) {
  const double w = std::max(std::min(ceiled(label.width) + 26, 240.0), 96.0);
  const double x = std::max(rounded(bounds.width - w - 24), 20.0);
  const double y = headsUpLineY(bounds.height);
  return {{x, y, w, heads_up::kPillHeight}, labelFrame(label.height, w, heads_up::kPillHeight, 12)};
}

namespace {

double cardMaxWidth(Size bounds) {
  return std::min(std::max(bounds.width - 80, 280.0), 430.0);
}

}  // namespace

double blessingMessageWidth(Size bounds) {
  return cardMaxWidth(bounds) - 36;
}

BlessingCardLayout layoutBlessingCard(Size title, Size message, bool badgeVisible, Size bounds) {
  const double maxW = cardMaxWidth(bounds);
  const double cardW =
      std::min(std::max(std::max(ceiled(title.width), ceiled(message.width)) + 38, 250.0), maxW);
  const double titleH = std::max(ceiled(title.height), 15.0);
  const double msgH = std::max(std::min(ceiled(message.height) + 4, 42.0), 18.0);
  const double cardH = titleH + msgH + 28;
  const double top = badgeVisible ? heads_up::kCardTopWithBadge : heads_up::kCardTopWithoutBadge;
  const double x = rounded((bounds.width - cardW) * 0.5);
  const double y = std::max(rounded(bounds.height - top - cardH), 48.0);
  return {{x, y, cardW, cardH},
          {18, cardH - titleH - 11, cardW - 36, titleH},
          {18, 12, cardW - 36, msgH}};
}

}  // namespace mistvale

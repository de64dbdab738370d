#include "core/overlay/heads_up_layout.h"

#include <algorithm>
#include <cmath>

namespace mistvale {

namespace {

// The badge and the pill keep to one line this far below the top, never closer than the
// floor to the bottom, points.
constexpr double kHeadsUpLineDrop = 96;
constexpr double kHeadsUpLineFloor = 36;

// The badge: its label's inset on either side and the padding around the label, its narrowest
// width and the margin it keeps from the overlay's sides.
constexpr double kBadgeLabelInset = 16;
constexpr double kBadgeLabelPadding = 32;
constexpr double kBadgeMinWidth = 320;
constexpr double kBadgeSideMargin = 32;

// The gesture pill: its label's inset and padding, its width range, and its distance from the
// right edge with the smallest left margin it keeps.
constexpr double kPillLabelInset = 12;
constexpr double kPillLabelPadding = 26;
constexpr double kPillMinWidth = 96;
constexpr double kPillMaxWidth = 240;
constexpr double kPillRightMargin = 24;
constexpr double kPillMinX = 20;

// The blessing card: the margin it keeps from the overlay's sides and its width range, its
// texts' inset on either side, the padding its texts' width gets, the title's smallest height,
// the message's height range and extra line room, the card's vertical padding, the title's and
// the message's distance from the card's top and bottom, and the card's lowest position.
constexpr double kCardSideMargin = 40;
constexpr double kCardMinMaxWidth = 280;
constexpr double kCardMaxWidth = 430;
constexpr double kCardMinWidth = 250;
constexpr double kCardTextInset = 18;
constexpr double kCardTextPadding = 38;
constexpr double kCardTitleMinHeight = 15;
constexpr double kCardMessageExtraHeight = 4;
constexpr double kCardMessageMinHeight = 18;
constexpr double kCardMessageMaxHeight = 42;
constexpr double kCardVerticalPadding = 28;
constexpr double kCardTitleTopInset = 11;
constexpr double kCardMessageBottomInset = 12;
constexpr double kCardMinY = 48;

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

// The badge and the pill keep to one line below the top.
double headsUpLineY(double boundsHeight) {
  return std::max(rounded(boundsHeight - kHeadsUpLineDrop), kHeadsUpLineFloor);
}

}  // namespace

HeadsUpPanelLayout layoutBadge(Size label, Size bounds) {
  const double lw = ceiled(label.width);
  const double w = std::max(std::min(lw + kBadgeLabelPadding,
                                     std::max(bounds.width - 2 * kBadgeSideMargin, kBadgeMinWidth)),
                            kBadgeMinWidth);
  const double x = rounded((bounds.width - w) * 0.5);
  const double y = headsUpLineY(bounds.height);
  return {{x, y, w, heads_up::kBadgeHeight},
          labelFrame(label.height, w, heads_up::kBadgeHeight, kBadgeLabelInset)};
}

HeadsUpPanelLayout layoutGesturePill(Size label, Size bounds) {
  const double w =
      std::max(std::min(ceiled(label.width) + kPillLabelPadding, kPillMaxWidth), kPillMinWidth);
  const double x = std::max(rounded(bounds.width - w - kPillRightMargin), kPillMinX);
  const double y = headsUpLineY(bounds.height);
  return {{x, y, w, heads_up::kPillHeight},
          labelFrame(label.height, w, heads_up::kPillHeight, kPillLabelInset)};
}

namespace {

double cardMaxWidth(Size bounds) {
  return std::min(std::max(bounds.width - 2 * kCardSideMargin, kCardMinMaxWidth), kCardMaxWidth);
}

}  // namespace

double blessingMessageWidth(Size bounds) {
  return cardMaxWidth(bounds) - 2 * kCardTextInset;
}

BlessingCardLayout layoutBlessingCard(Size title, Size message, BadgeVisibility badge,
                                      Size bounds) {
  const double maxW = cardMaxWidth(bounds);
  const double widestText = std::max(ceiled(title.width), ceiled(message.width));
  const double cardW = std::min(std::max(widestText + kCardTextPadding, kCardMinWidth), maxW);
  const double titleH = std::max(ceiled(title.height), kCardTitleMinHeight);
  const double msgH =
      std::max(std::min(ceiled(message.height) + kCardMessageExtraHeight, kCardMessageMaxHeight),
               kCardMessageMinHeight);
  const double cardH = titleH + msgH + kCardVerticalPadding;
  const double top = badge == BadgeVisibility::shown ? heads_up::kCardTopWithBadge
                                                     : heads_up::kCardTopWithoutBadge;
  const double x = rounded((bounds.width - cardW) * 0.5);
  const double y = std::max(rounded(bounds.height - top - cardH), kCardMinY);
  const double textW = cardW - 2 * kCardTextInset;
  return {{x, y, cardW, cardH},
          {kCardTextInset, cardH - titleH - kCardTitleTopInset, textW, titleH},
          {kCardTextInset, kCardMessageBottomInset, textW, msgH}};
}

}  // namespace mistvale

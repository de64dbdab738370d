/*
 * Checks the size and place of the badge, the gesture pill and the blessing card, worked out from
 * measured text sizes and the overlay's size alone. The tables hold whole expected frames, and a
 * row's name tells which limit it reaches. Frames are compared exactly, so the expected numbers
 * already include rounding to whole points. Some tests flip a frame to top-left space to state its
 * distance from the top.
 */
#include "core/overlay/heads_up_layout.h"

#include <gtest/gtest.h>

#include <limits>

namespace mistvale {
namespace {

constexpr Size kLaptop{1440, 900};

struct PanelCase {
  const char* name;
  Size label;
  Size bounds;
  Rect panel;
};

// Frames with the origin at the overlay's bottom-left, y up.
constexpr PanelCase kBadgeCases[] = {
    {"short label keeps the minimum width", {288, 14}, kLaptop, {560, 804, 320, 30}},
    {"tiny label", {10, 14}, kLaptop, {560, 804, 320, 30}},
    {"long label grows the badge", {400.2, 14}, kLaptop, {504, 804, 433, 30}},
    {"label wider than the screen allows", {2000, 14}, kLaptop, {32, 804, 1376, 30}},
    {"short screen", {288, 14}, {800, 100}, {240, 36, 320, 30}},
};

// The width is the label plus 32, rounded up, at least 320 and at most the screen less 64: 400.2 +
// 32 gives 433, and 2000 is cut to 1440 − 64 = 1376. The bottom edge lies 96 below the screen's
// top, 900 − 96 = 804, but never under 36, which is where the 100-high screen puts it.
TEST(HeadsUpLayout, BadgeSitsAtTheTopCentre) {
  for (const PanelCase& c : kBadgeCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(layoutBadge(c.label, c.bounds).panel, c.panel);
  }
}

constexpr PanelCase kPillCases[] = {
    {"eighty points of label", {80, 14}, kLaptop, {1310, 804, 106, 26}},
    {"small label keeps the minimum", {20, 14}, kLaptop, {1320, 804, 96, 26}},
    {"long label is capped", {500, 14}, kLaptop, {1176, 804, 240, 26}},
    {"narrow short screen", {80, 14}, {100, 50}, {20, 36, 106, 26}},
};

// The width is the label plus 26, kept between 96 and 240, and the right margin is 24: 1440 − 24 −
// 106 = 1310. On the 100-wide screen that would be −30, so x stops at 20.
TEST(HeadsUpLayout, PillSitsAtTheTopRight) {
  for (const PanelCase& c : kPillCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(layoutGesturePill(c.label, c.bounds).panel, c.panel);
  }
}

// A height of 13.2 is rounded up to 14 and then centred: (30 − 14) / 2 = 8 in the badge and (26 −
// 14) / 2 = 6 in the pill.
TEST(HeadsUpLayout, LabelsAreCentredInTheirPanels) {
  EXPECT_EQ(layoutBadge({288, 13.2}, kLaptop).label, (Rect{16, 8, 288, 14}));
  EXPECT_EQ(layoutGesturePill({80, 13.2}, kLaptop).label, (Rect{12, 6, 82, 14}));
}

// The 96 points reach to the badge's bottom edge: 66 to its top, and 30 of height.
TEST(HeadsUpLayout, BadgeIsNinetySixPointsBelowTheTopInTopLeftSpace) {
  const Rect badge = flippedToTopLeft(layoutBadge({288, 14}, kLaptop).panel, kLaptop.height);
  EXPECT_EQ(badge, (Rect{560, 66, 320, 30}));
}

struct CardCase {
  const char* name;
  Size title;
  Size message;
  BadgeVisibility badge;
  Size bounds;
  Rect card;
};

const CardCase kCardCases[] = {
    // Title 15 (its minimum) + message 18 (its minimum) + 28 = 61 high.
    {"small texts, no badge",
     {100, 12},
     {150, 10},
     BadgeVisibility::hidden,
     kLaptop,
     {595, 653, 250, 61}},
    {"small texts, with the badge",
     {100, 12},
     {150, 10},
     BadgeVisibility::shown,
     kLaptop,
     {595, 633, 250, 61}},
    // Two lines of message: 34 + 4 = 38.
    {"two lines", {180, 15}, {360.5, 34}, BadgeVisibility::hidden, kLaptop, {521, 633, 399, 81}},
    // A message taller than two lines counts 42.
    {"too long a message",
     {180, 15},
     {394, 80},
     BadgeVisibility::hidden,
     kLaptop,
     {505, 629, 430, 85}},
    {"narrow screen",
     {180, 15},
     {394, 34},
     BadgeVisibility::hidden,
     {320, 900},
     {20, 633, 280, 81}},
    {"short screen", {100, 12}, {150, 10}, BadgeVisibility::shown, {1440, 200}, {595, 48, 250, 61}},
};

// The card's width stays between 250 and 430, and the 320-wide screen holds it to 280. Its top
// edge is fixed, so a taller card reaches further down: 714 − 61 = 653, but 714 − 81 = 633. On the
// 200-high screen the bottom edge stops at 48.
TEST(HeadsUpLayout, CardHangsBelowTheBadgePlace) {
  for (const CardCase& c : kCardCases) {
    SCOPED_TRACE(c.name);
    const BlessingCardLayout layout = layoutBlessingCard(c.title, c.message, c.badge, c.bounds);
    EXPECT_EQ(layout.card, c.card);
  }
}

TEST(HeadsUpLayout, CardTopIsFixedBelowTheScreenTop) {
  for (const BadgeVisibility badge : {BadgeVisibility::hidden, BadgeVisibility::shown}) {
    const Rect card =
        flippedToTopLeft(layoutBlessingCard({100, 12}, {150, 10}, badge, kLaptop).card, 900);
    // A shown badge pushes the card 20 points down.
    EXPECT_EQ(card.y, badge == BadgeVisibility::shown ? 206 : 186);
  }
}

TEST(HeadsUpLayout, CardTextsFillTheCardInsideItsMargins) {
  const BlessingCardLayout layout =
      layoutBlessingCard({180, 15}, {360.5, 34}, BadgeVisibility::hidden, kLaptop);
  // From the top: 11 of margin, 15 of title, 5 of gap, 38 of message and 12 of margin make 81. The
  // margins and the gap are the 28 in the card's height. The width is 399 less 18 on each side.
  EXPECT_EQ(layout.title, (Rect{18, 81 - 15 - 11, 363, 15}));
  EXPECT_EQ(layout.message, (Rect{18, 12, 363, 38}));
}

TEST(HeadsUpLayout, MessageIsMeasuredWithinTheCardsTextWidth) {
  // The widest card, 430, less 36 of side margins. The 244 below likewise belongs to a card 280
  // wide.
  EXPECT_EQ(blessingMessageWidth(kLaptop), 394);
  EXPECT_EQ(blessingMessageWidth({300, 900}), 244);
}

TEST(HeadsUpLayout, UnmeasurableTextCountsAsNothing) {
  // NaN equals nothing, not even itself, so one that slipped into a frame would fail these
  // comparisons.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(layoutBadge({nan, nan}, kLaptop), layoutBadge({0, 0}, kLaptop));
  EXPECT_EQ(layoutBlessingCard({nan, 1}, {nan, nan}, BadgeVisibility::hidden, kLaptop),
            layoutBlessingCard({0, 1}, {0, 0}, BadgeVisibility::hidden, kLaptop));
}

}  // namespace
}  // namespace mistvale

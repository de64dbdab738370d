#pragma once

#include "core/desktop/geometry.h"

namespace mistvale {

// Where the three heads-up panels sit on an overlay, from the measured sizes of their texts.
//
// The frames are worked out with the origin at the bottom-left of the overlay and y up (a
// panel's labels relative to the panel's own bottom-left), the way the panels' positions are
// defined; flippedToTopLeft() turns a frame into the painter's top-left, y-down space. Sizes
// are points; positions are rounded half away from zero. Pure functions.

// The play-mode badge (at the top centre) or the gesture pill (at the same height, at the
// right) and the frame of its one label.
struct HeadsUpPanelLayout {
  Rect panel;
  Rect label;

  friend constexpr bool operator==(const HeadsUpPanelLayout&, const HeadsUpPanelLayout&) = default;
};

// The blessing card below the badge's place and its title and message.
struct BlessingCardLayout {
  Rect card;
  Rect title;
  Rect message;

  friend constexpr bool operator==(const BlessingCardLayout&, const BlessingCardLayout&) = default;
};

namespace heads_up {

inline constexpr double kBadgeHeight = 30;
inline constexpr double kPillHeight = 26;
// The card's top edge below the overlay's top, and further down while the badge shows.
inline constexpr double kCardTopWithoutBadge = 186;
inline constexpr double kCardTopWithBadge = 206;
// The message's measuring box is as wide as the card's text and this high.
inline constexpr double kMessageMeasureHeight = 60;

}  // namespace heads_up

// `label` is the badge text's natural size; `bounds` the overlay's size.
[[nodiscard]] HeadsUpPanelLayout layoutBadge(Size label, Size bounds);
[[nodiscard]] HeadsUpPanelLayout layoutGesturePill(Size label, Size bounds);

// The width within which the card's message is measured (and wrapped).
[[nodiscard]] double blessingMessageWidth(Size bounds);
// Whether the play-mode badge shows above a blessing card, which then sits lower.
enum class BadgeVisibility : bool { hidden, shown };

// `title` is the title's natural size; `message` the message's size measured wrapped within
// blessingMessageWidth().
[[nodiscard]] BlessingCardLayout layoutBlessingCard(Size title, Size message, BadgeVisibility badge,
                                                    Size bounds);

// The same rectangle in a container of `containerHeight` with its origin at the top-left and y
// down.
[[nodiscard]] constexpr Rect flippedToTopLeft(const Rect& rect, double containerHeight) {
  const Rect r = rect.standardized();
  return {r.x, containerHeight - r.y - r.height, r.width, r.height};
}

}  // namespace mistvale

#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "core/base/clock.h"
#include "core/overlay/heads_up_fade.h"
#include "core/overlay/heads_up_timer.h"
#include "core/scene/christmas_blessing.h"

namespace mistvale {

// The blessing card of a popped gift: which blessing shows, on which one screen, and its
// opacity over time. A pop fades the card in on that screen (taking it off any other), 4.5 s
// after the last pop it fades out, and when the fade-out has finished the card is hidden and
// the blessing forgotten. The painter asks alpha() on every frame. Main thread only.
class BlessingCardState {
public:
  static constexpr double kFadeInDuration = 0.28;
  static constexpr double kShowDuration = 4.5;
  static constexpr double kFadeOutDuration = 0.45;
  // Below this opacity a finished fade-out hides the card.
  static constexpr double kHiddenAlpha = 0.05;

  // Both must outlive this object; the timer runs the dismissal and the fade-out's end.
  BlessingCardState(const Clock& clock, OneShotTimer& timer) : clock_(clock), timer_(timer) {}
  BlessingCardState(const BlessingCardState&) = delete;
  BlessingCardState& operator=(const BlessingCardState&) = delete;

  // A gift popped on `displayID`. The caller has checked that the screen has an overlay that
  // is not paused. A card already showing on that screen fades in from its current opacity.
  void show(const ChristmasBlessing& blessing, std::uint32_t displayID);

  // Hides the card at once and forgets the blessing, with nothing pending (the shutdown).
  void reset();

  [[nodiscard]] const std::optional<ChristmasBlessing>& activeBlessing() const {
    return activeBlessing_;
  }
  // The screen whose card shows, if any.
  [[nodiscard]] std::optional<std::uint32_t> shownDisplay() const { return shownDisplay_; }
  // The card's opacity at `now`; 0 while no card shows.
  [[nodiscard]] double alpha(double now) const;
  [[nodiscard]] bool isFadingOut() const { return fadingOut_; }

  // Called whenever the card appears, moves, starts fading out or disappears.
  std::function<void()> onChange;

private:
  void startFadeOut();
  void finishFadeOut(std::uint64_t generation);
  void changed() const {
    if (onChange) onChange();
  }

  const Clock& clock_;
  OneShotTimer& timer_;
  std::optional<ChristmasBlessing> activeBlessing_;
  std::optional<std::uint32_t> shownDisplay_;
  HeadsUpFade fade_;
  bool fadingOut_ = false;
  // Raised by every pop, so that the end of an older card's fade-out never hides or forgets
  // the card of a newer pop.
  std::uint64_t generation_ = 0;
};

}  // namespace mistvale

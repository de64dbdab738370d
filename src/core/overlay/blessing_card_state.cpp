/*
 * Takes the card through fade-in, hold and fade-out with one timer, which first waits for the
 * fade-out's start and then for its end. Opacity is not stepped: each phase stores a fade, and
 * alpha() computes the value for the time it is given.
 */
#include "core/overlay/blessing_card_state.h"

namespace mistvale {

void BlessingCardState::show(const ChristmasBlessing& blessing, std::uint32_t displayID) {
  const double now = clock_.now();
  timer_.cancel();
  ++generation_;
  // The card of another screen goes at once; only one card shows at a time.
  const double startAlpha = shownDisplay_ == displayID ? alpha(now) : 0.0;
  // The starting opacity had to be taken before this point, because alpha() reads the display and
  // the fade that are replaced below.
  activeBlessing_ = blessing;
  shownDisplay_ = displayID;
  fadingOut_ = false;
  fade_ = {.startTime = now,
           .duration = kFadeInDuration,
           .fromAlpha = startAlpha,
           .toAlpha = 1,
           .easing = HeadsUpEasing::easeOut()};
  // Counted from the pop, so it includes the fade-in: 4.5 s less 0.28 s leaves 4.22 s at full
  // opacity.
  timer_.start(kShowDuration, [this] { startFadeOut(); });
  changed();
}

void BlessingCardState::reset() {
  timer_.cancel();
  ++generation_;
  activeBlessing_.reset();
  shownDisplay_.reset();
  fadingOut_ = false;
  fade_ = {};
  changed();
}

double BlessingCardState::alpha(double now) const {
  return shownDisplay_ ? fade_.alpha(now) : 0.0;
}

void BlessingCardState::startFadeOut() {
  if (!shownDisplay_) return;
  const double now = clock_.now();
  // The old fade is still in place while fromAlpha is computed, so the new one continues from the
  // opacity on screen.
  fade_ = {.startTime = now,
           .duration = kFadeOutDuration,
           .fromAlpha = fade_.alpha(now),
           .toAlpha = 0,
           .easing = HeadsUpEasing::easeIn()};
  fadingOut_ = true;
  const std::uint64_t generation = generation_;
  timer_.start(kFadeOutDuration, [this, generation] { finishFadeOut(generation); });
  changed();
}

void BlessingCardState::finishFadeOut(std::uint64_t generation) {
  // A newer pop has shown its own card meanwhile: that card and its blessing stay.
  if (generation != generation_ || !shownDisplay_) return;
  if (!(alpha(clock_.now()) < kHiddenAlpha)) return;
  activeBlessing_.reset();
  shownDisplay_.reset();
  fadingOut_ = false;
  changed();
}

}  // namespace mistvale

/*
 * Picks the popover header's dot and text from one view state. The tests return early, so their
 * order is the priority: a paused state with play mode on shows the pause reason.
 */
#include "core/popover/popover_status_line.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/localization/mistvale_strings.h"

namespace mistvale {

PopoverStatusLine PopoverStatusLine::make(const MenuBarPopoverViewState& viewState) {
  const MistvaleStrings strings{viewState.resolvedLanguage};
  if (viewState.pauseReason) {
    return {PopoverStatusDot::paused,
            std::string(strings.pauseReasonLabel(*viewState.pauseReason))};
  }
  if (viewState.isPlayModeActive) {
    return {PopoverStatusDot::playMode,
            std::string(strings.text(MistvaleStringKey::statusPlayModeHint))};
  }
  // The frame rate is a small number; the clamp only keeps a corrupt value printable.
  const auto fps = std::clamp<std::int64_t>(viewState.activeFPS, std::numeric_limits<int>::min(),
                                            std::numeric_limits<int>::max());
  // With a 32-bit int the cast cannot wrap: 5,000,000,000 arrives here as 2,147,483,647.
  return {PopoverStatusDot::running, strings.activeFPSStatus(static_cast<int>(fps))};
}

}  // namespace mistvale

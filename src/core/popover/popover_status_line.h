#pragma once

#include <string>

#include "core/popover/menu_bar_popover_view_state.h"

namespace mistvale {

// The colour role of the header's status dot.
enum class PopoverStatusDot {
  // Some pause reason holds every screen (orange).
  paused,
  // Play mode is on (cyan).
  playMode,
  // The scene runs (green).
  running,
};

// The header's status line: the dot and the text beside it. A pause reason wins over play
// mode, which wins over the frame rate.
struct PopoverStatusLine {
  PopoverStatusDot dot = PopoverStatusDot::running;
  std::string text;

  [[nodiscard]] static PopoverStatusLine make(const MenuBarPopoverViewState& viewState);

  friend bool operator==(const PopoverStatusLine&, const PopoverStatusLine&) = default;
};

}  // namespace mistvale

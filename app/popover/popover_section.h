#pragma once

#include <QWidget>
#include <functional>

#include "app/popover/popover_appearance.h"
#include "core/popover/menu_bar_popover_actions.h"
#include "core/popover/menu_bar_popover_view_state.h"
#include "core/popover/settings_binding.h"

namespace mistvale {

// What one rendering of the popover hands to each of its parts. The references live only
// for the call; a part keeps what its controls need until the next rendering replaces it.
struct PopoverRendering {
  const MenuBarPopoverViewState& viewState;
  const SettingsBinding& settings;
  const MenuBarPopoverActions& actions;
  const PopoverAppearance& appearance;
};

// A Boolean of the content view's own state (an expanded group), which outlives every
// rendering: the part that shows the group reads it and writes it when the user expands or
// collapses the group.
struct PopoverViewFlag {
  std::function<bool()> get;
  std::function<void(bool)> set;
};

// One part of the popover (its header, a section of the middle, the footer). A part never
// changes what it shows by itself: its controls call an action or write through the
// settings binding, and it shows the result when the next rendering arrives.
class PopoverSection : public QWidget {
  Q_OBJECT

public:
  using QWidget::QWidget;

  virtual void present(const PopoverRendering& rendering) = 0;
};

}  // namespace mistvale

#pragma once

#include <QHBoxLayout>
#include <QWidget>
#include <optional>
#include <vector>

#include "app/popover/popover_appearance.h"
#include "app/popover/popover_section.h"
#include "core/popover/menu_bar_popover_actions.h"
#include "core/popover/menu_bar_popover_view_state.h"
#include "core/popover/settings_binding.h"

namespace mistvale {

class PopoverHeaderView;
class PopoverMiddleArea;

// Which of the content view's collapsible groups start expanded.
struct PopoverExpandedGroups {
  bool showSystemOptions = false;
  bool showGestureGuide = false;
};

// The whole content of the popover: a column of fixed width holding the header, a divider,
// the middle part with every settings section (scrolling under the height cap), a second
// divider and the footer. It holds no application data: each rendering hands it the view
// state, the settings binding and the actions, which it passes to its parts. Only its own
// view state lives on between renderings: which groups are expanded, and the middle part's
// measured height. Main thread only.
class MenuBarPopoverContentView final : public QWidget {
  Q_OBJECT

public:
  static constexpr int popoverWidth = 338;

  // The tallest the popover may grow on a screen whose usable area is `visibleHeight`.
  [[nodiscard]] static double maxPopoverHeightForVisibleHeight(double visibleHeight);

  MenuBarPopoverContentView(const PopoverAppearance& appearance, PopoverExpandedGroups expanded,
                            QWidget* parent = nullptr);

  // Shows a new state. `maxPopoverHeight` absent: the middle part is as tall as its
  // content and does not scroll.
  void present(const MenuBarPopoverViewState& viewState, const SettingsBinding& settings,
               const MenuBarPopoverActions& actions, std::optional<double> maxPopoverHeight);
  // Repaints every part in another appearance, with the last state rendered.
  void setAppearance(const PopoverAppearance& appearance);
  [[nodiscard]] const PopoverAppearance& appearance() const { return appearance_; }

  // The sections of the middle part and the footer's controls, in order.
  void addMiddleSection(PopoverSection* section);
  void addFooterItem(PopoverSection* item);

  // Every control the keyboard reaches, in reading order (the order of their layouts: top to
  // bottom, and left to right within a row), visible or not; Tab and Shift+Tab follow it.
  [[nodiscard]] std::vector<QWidget*> keyboardControls() const;

  [[nodiscard]] PopoverHeaderView* header() const { return header_; }
  [[nodiscard]] PopoverMiddleArea* middle() const { return middle_; }
  [[nodiscard]] QWidget* footer() const { return footer_; }

  // The view's own state: whether the system and power group and the air-gesture guide
  // are expanded.
  [[nodiscard]] bool showSystemOptions() const { return showSystemOptions_; }
  void setShowSystemOptions(bool shown) { showSystemOptions_ = shown; }
  [[nodiscard]] bool showGestureGuide() const { return showGestureGuide_; }
  void setShowGestureGuide(bool shown) { showGestureGuide_ = shown; }
  // The same two values as the parts that show the groups read and write them.
  [[nodiscard]] PopoverViewFlag systemOptionsFlag();
  [[nodiscard]] PopoverViewFlag gestureGuideFlag();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void renderParts();
  // Chains the keyboard controls for Tab in reading order.
  void orderKeyboardFocus();

  PopoverAppearance appearance_;
  bool showSystemOptions_;
  bool showGestureGuide_;
  PopoverHeaderView* header_;
  PopoverMiddleArea* middle_;
  QWidget* footer_;
  QHBoxLayout* footerLayout_;
  // A hairline around everything, drawn above the parts.
  QWidget* outline_;
  // Every part in the order they are rendered: header, dividers, sections, footer items.
  std::vector<PopoverSection*> parts_;
  // The last rendering's inputs, replaced by the next one.
  MenuBarPopoverViewState viewState_;
  SettingsBinding settings_;
  MenuBarPopoverActions actions_;
};

}  // namespace mistvale

#pragma once

#include <array>
#include <functional>

#include "app/popover/popover_push_button.h"
#include "app/popover/popover_section.h"
#include "app/popover/popover_switch_row.h"

namespace mistvale {

// The desktop toys and effects section: the title with the Clear Snow button, then seven
// switches for the scene's optional features. No switch writes the settings: each shows its
// field and a flip asks the application state through its action.
class PopoverToysEffectsSection final : public PopoverSection {
  Q_OBJECT

public:
  enum Row {
    windowSnow,
    christmasTree,
    holdForPlayMode,
    santaSurprise,
    frost,
    cursorTrail,
    winterSounds,
  };
  static constexpr std::size_t kRowCount = 7;

  explicit PopoverToysEffectsSection(QWidget* parent = nullptr);

  void present(const PopoverRendering& rendering) override;

  [[nodiscard]] QLabel* title() const { return title_; }
  [[nodiscard]] PopoverPushButton* clearSnowButton() const { return clearSnow_; }
  [[nodiscard]] PopoverSwitchRow* row(Row row) const {
    return rows_[static_cast<std::size_t>(row)];
  }

private:
  QLabel* title_;
  PopoverPushButton* clearSnow_;
  std::array<PopoverSwitchRow*, kRowCount> rows_{};
  std::array<std::function<void(bool)>, kRowCount> onFlip_;
  std::function<void()> onClearAllSnow_;
};

}  // namespace mistvale

#pragma once

#include <array>
#include <functional>

#include "app/popover/popover_disclosure.h"
#include "app/popover/popover_push_button.h"
#include "app/popover/popover_section.h"
#include "app/popover/popover_switch_row.h"
#include "app/popover/popover_wrapped_text.h"

namespace mistvale {

// The System & Power group, collapsed under a disclosure control: pause in fullscreen, the
// low-power throttle and restoring the wallpaper on quit write their settings through the
// binding; Launch at Login asks the application state and shows what it reports, with the
// notice it gives when the login item cannot be changed. The group's expansion is the
// content view's own and survives every rendering.
class PopoverSystemSection final : public PopoverSection {
  Q_OBJECT

public:
  enum Row { pauseInFullscreen, lowPowerThrottle, restoreWallpaperOnQuit, launchAtLogin };

  PopoverSystemSection(PopoverViewFlag showOptions, QWidget* parent = nullptr);

  void present(const PopoverRendering& rendering) override;

  [[nodiscard]] PopoverDisclosure* disclosure() const { return disclosure_; }
  [[nodiscard]] QWidget* options() const { return options_; }
  [[nodiscard]] PopoverSwitchRow* row(Row row) const {
    return rows_[static_cast<std::size_t>(row)];
  }
  [[nodiscard]] PopoverWrappedText* notice() const { return notice_; }

private:
  void showOptions(bool shown);

  PopoverViewFlag showOptions_;
  PopoverDisclosure* disclosure_;
  QWidget* options_;
  std::array<PopoverSwitchRow*, 4> rows_{};
  PopoverWrappedText* notice_;
  SettingsBinding settings_;
  std::function<void(bool)> onSetLaunchAtLogin_;
  QColor labelColor_;
};

// The footer's Quit button, at the trailing end of the footer.
class PopoverQuitButton final : public PopoverSection {
  Q_OBJECT

public:
  explicit PopoverQuitButton(QWidget* parent = nullptr);

  void present(const PopoverRendering& rendering) override;
  [[nodiscard]] PopoverPushButton* button() const { return button_; }

private:
  PopoverPushButton* button_;
  std::function<void()> onQuit_;
};

}  // namespace mistvale

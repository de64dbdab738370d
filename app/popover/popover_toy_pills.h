#pragma once

#include <QAbstractButton>
#include <QMenu>
#include <array>
#include <functional>

#include "app/popover/popover_section.h"
#include "core/localization/mistvale_string_key.h"

namespace mistvale {

// One toy pill: a symbol above a short title on a rounded ground, filled with the accent
// while selected. The whole pill is the click target.
class PopoverPillButton final : public QAbstractButton {
  Q_OBJECT

public:
  PopoverPillButton(const QString& symbol, QWidget* parent = nullptr);

  void applyState(const QString& title, bool selected, const PopoverAppearance& appearance);
  [[nodiscard]] bool isSelectedPill() const { return selected_; }
  [[nodiscard]] const QString& symbol() const { return symbol_; }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString symbol_;
  bool selected_ = false;
  std::optional<PopoverAppearance> appearance_;
};

// The first block of the middle part: four pills of equal width that start the desktop
// toys, Play Mode, Snowman, Snowcat and Santa. The Play Mode pill shows whether play mode is
// on; the Snowman pill alone has a context menu, whose one entry clears the snowmen.
class PopoverToyPills final : public PopoverSection {
  Q_OBJECT

public:
  enum Pill { playMode, snowman, snowcat, santa };

  explicit PopoverToyPills(QWidget* parent = nullptr);

  void present(const PopoverRendering& rendering) override;

  [[nodiscard]] PopoverPillButton* pill(Pill pill) const {
    return pills_[static_cast<std::size_t>(pill)];
  }
  // The Snowman pill's context menu.
  [[nodiscard]] QMenu* snowmanMenu() const { return snowmanMenu_; }

private:
  std::array<PopoverPillButton*, 4> pills_{};
  QMenu* snowmanMenu_;
  QAction* clearSnowmen_;
  // The current rendering's callbacks, one per pill, and the menu entry's.
  std::array<std::function<void()>, 4> onClick_;
  std::function<void()> onClearSnowmen_;
};

}  // namespace mistvale

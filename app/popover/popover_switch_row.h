#pragma once

#include <QLabel>
#include <QWidget>

#include "app/popover/popover_appearance.h"
#include "app/popover/popover_switch.h"

namespace mistvale {

// A titled switch: the title on one line, a flexible space of at least `minimumGap` points,
// then the switch.
class PopoverSwitchRow final : public QWidget {
  Q_OBJECT

public:
  explicit PopoverSwitchRow(int minimumGap, QWidget* parent = nullptr);

  void applyState(const QString& title, bool on, const PopoverAppearance& appearance);
  [[nodiscard]] QLabel* title() const { return title_; }
  [[nodiscard]] PopoverSwitch* toggle() const { return switch_; }

private:
  QLabel* title_;
  PopoverSwitch* switch_;
};

}  // namespace mistvale

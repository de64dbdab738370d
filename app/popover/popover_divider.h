#pragma once

#include "app/popover/popover_section.h"

namespace mistvale {

// A hairline between two parts of the popover, in the label colour at low opacity.
class PopoverDivider final : public PopoverSection {
  Q_OBJECT

public:
  // `horizontalPadding` is left clear on both sides of the line.
  explicit PopoverDivider(int horizontalPadding, QWidget* parent = nullptr);

  void present(const PopoverRendering& rendering) override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  int horizontalPadding_;
  QColor color_;
};

}  // namespace mistvale

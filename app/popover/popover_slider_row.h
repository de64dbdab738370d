#pragma once

#include <QLabel>
#include <QWidget>

#include "app/popover/popover_appearance.h"
#include "app/popover/popover_controls.h"
#include "app/popover/popover_slider.h"

namespace mistvale {

// A titled slider with its value beside it: the title (of a fixed width, or its natural
// one when `titleWidth` is 0), the slider taking the width left and the value label in a
// frame of its own fixed width, trailing-aligned with digits of equal width, so that the
// slider keeps its length as the number changes.
struct PopoverSliderRowStyle {
  double titleSize = kPopoverCaptionSize;
  bool secondaryTitle = false;
  int titleWidth = 0;
  int spacing = 8;
  int valueWidth = 38;
};

class PopoverSliderRow final : public QWidget {
  Q_OBJECT

public:
  PopoverSliderRow(double minimum, double maximum, PopoverSliderRowStyle style,
                   QWidget* parent = nullptr);

  void applyState(const QString& title, double value, const QString& valueText,
                  const PopoverAppearance& appearance);
  [[nodiscard]] QLabel* title() const { return title_; }
  [[nodiscard]] PopoverSlider* slider() const { return slider_; }
  [[nodiscard]] QLabel* valueLabel() const { return value_; }

private:
  PopoverSliderRowStyle style_;
  QLabel* title_;
  PopoverSlider* slider_;
  QLabel* value_;
};

}  // namespace mistvale

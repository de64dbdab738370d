#pragma once

#include <QSlider>
#include <functional>
#include <optional>

#include "app/popover/popover_appearance.h"

namespace mistvale {

// A continuous slider of the mini size over [minimum, maximum]. Each move by the user
// reports the new value; a value arriving from the state is shown unless the user is
// dragging the handle, so that a drag is never pulled back by its own echo.
//
// It sits in a scrolling column, and a wheel turned to scroll must never change a value on
// the way: while the column can scroll the wheel always passes on and scrolls it, focused
// slider or not. Only where nothing scrolls does the wheel move a slider, and only a focused
// one (a click or Tab) under the pointer. A drag, a click on the groove and the keys move it
// too: the arrow keys by a hundredth of its range, Page Up and Down by a tenth, Home and End
// to its ends.
class PopoverSlider final : public QSlider {
  Q_OBJECT

public:
  PopoverSlider(double minimum, double maximum, QWidget* parent = nullptr);

  void applyState(double value, const PopoverAppearance& appearance);
  [[nodiscard]] double currentValue() const;
  // The value of a slider position; positions run 0…kSteps.
  [[nodiscard]] double valueAt(int position) const;

  static constexpr int kSteps = 1000;
  static constexpr int kKeyStep = kSteps / 100;
  static constexpr int kPageStep = kSteps / 10;
  std::function<void(double)> onChange;

protected:
  void wheelEvent(QWheelEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  double minimum_;
  double maximum_;
  std::optional<PopoverAppearance> appearance_;
};

}  // namespace mistvale

#pragma once

#include <QAbstractButton>
#include <functional>

#include "app/popover/popover_appearance.h"

namespace mistvale {

// An on/off switch of the mini size. It shows the value it was last given and never flips
// itself: a click (or Space or Enter) only reports the value asked for, and the switch moves
// when the next state says so. It is checkable, so that assistive technology reads its state;
// the checked state is always the value drawn.
class PopoverSwitch final : public QAbstractButton {
  Q_OBJECT

public:
  explicit PopoverSwitch(QWidget* parent = nullptr);

  void applyState(bool on, const PopoverAppearance& appearance);
  [[nodiscard]] bool isOn() const { return on_; }
  [[nodiscard]] QSize sizeHint() const override;

  // Called with the value asked for on every click.
  std::function<void(bool)> onFlip;

protected:
  void paintEvent(QPaintEvent* event) override;
  // The state changes only with the next applyState().
  void nextCheckState() override {}

private:
  bool on_ = false;
  QColor onColor_;
  QColor offColor_;
};

}  // namespace mistvale

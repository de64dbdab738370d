/*
 * Paints a line one pixel high, inset on both sides, in a faint tint of the primary colour that
 * present() takes from the rendering.
 */
#include "app/popover/popover_divider.h"

#include <QPainter>

namespace mistvale {

PopoverDivider::PopoverDivider(int horizontalPadding, QWidget* parent)
    : PopoverSection(parent), horizontalPadding_(horizontalPadding) {
  setFixedHeight(1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PopoverDivider::present(const PopoverRendering& rendering) {
  const QColor color = PopoverAppearance::withOpacity(rendering.appearance.primary, 0.12);
  // Repaints only when the tint has changed.
  if (color == color_) return;
  color_ = color;
  update();
}

void PopoverDivider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect().adjusted(horizontalPadding_, 0, -horizontalPadding_, 0), color_);
}

}  // namespace mistvale

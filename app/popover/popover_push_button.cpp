/*
 * Sets the button's font, size and keyboard handling once, and leaves its colours to
 * applyAppearance(), which writes the style sheet and draws the symbol. setSymbol() only stores a
 * name, so it has to come before the applyAppearance() that is to draw it.
 */
#include "app/popover/popover_push_button.h"

#include <cmath>

#include "app/popover/popover_controls.h"
#include "app/popover/popover_symbols.h"

namespace mistvale {

PopoverPushButton::PopoverPushButton(PopoverButtonStyle style, double fontSize, QWidget* parent)
    : QPushButton(parent), style_(style) {
  setFont(popoverFont(font(), fontSize, QFont::Medium));
  setCursor(Qt::PointingHandCursor);
  acceptPopoverKeyboard(this);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  const int symbolSize = static_cast<int>(std::lround(fontSize));
  setIconSize(QSize(symbolSize, symbolSize));
}

void PopoverPushButton::applyAppearance(const PopoverAppearance& appearance) {
  // The first call gets past this, as the optional is still empty.
  if (appearance_ == appearance) return;
  appearance_ = appearance;
  setStyleSheet(popoverButtonStyleSheet(appearance, style_));
  if (!symbol_.isEmpty()) {
    const QColor tint =
        style_ == PopoverButtonStyle::prominent ? QColor(Qt::white) : appearance.primary;
    // The disabled state gets its own fainter pixmap.
    QIcon icon(popoverSymbol(symbol_, iconSize().width(), tint, devicePixelRatioF()));
    icon.addPixmap(
        popoverSymbol(symbol_, iconSize().width(),
                      PopoverAppearance::withOpacity(appearance.primary, 0.3), devicePixelRatioF()),
        QIcon::Disabled);
    setIcon(icon);
  }
}

}  // namespace mistvale

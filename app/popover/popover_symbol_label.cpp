/*
 * Shows a symbol and a text side by side in one colour. The text is set on each call, while the
 * symbol is rendered again only when the colour differs from the last one.
 */
#include "app/popover/popover_symbol_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <cmath>

#include "app/popover/popover_controls.h"
#include "app/popover/popover_symbols.h"

namespace mistvale {

PopoverSymbolLabel::PopoverSymbolLabel(const QString& symbol, double fontSize, QFont::Weight weight,
                                       QWidget* parent)
    : QWidget(parent),
      symbol_(symbol),
      fontSize_(fontSize),
      icon_(new QLabel(this)),
      text_(new QLabel(this)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(5);
  // The icon's square is one larger than the font size, rounded: 10.5 gives 11.5, hence 12.
  const int size = static_cast<int>(std::lround(fontSize + 1));
  icon_->setFixedSize(size, size);
  text_->setFont(popoverFont(font(), fontSize, weight));
  row->addWidget(icon_, 0, Qt::AlignVCenter);
  row->addWidget(text_, 0, Qt::AlignVCenter);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PopoverSymbolLabel::applyState(const QString& title, const QColor& color) {
  text_->setText(title);
  // color_ starts invalid, so the first valid colour gets past this test and draws the icon.
  if (color == color_) return;
  color_ = color;
  setPopoverTextColor(text_, color);
  icon_->setPixmap(popoverSymbol(symbol_, icon_->width(), color, devicePixelRatioF()));
}

}  // namespace mistvale

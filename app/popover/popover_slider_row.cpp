#include "app/popover/popover_slider_row.h"

#include <QHBoxLayout>
#include <QLabel>

#include "app/popover/popover_controls.h"

namespace mistvale {

PopoverSliderRow::PopoverSliderRow(double minimum, double maximum, PopoverSliderRowStyle style,
                                   QWidget* parent)
    : QWidget(parent),
      style_(style),
      title_(new QLabel(this)),
      slider_(new PopoverSlider(minimum, maximum, this)),
      value_(new QLabel(this)) {
  title_->setFont(popoverFont(font(), style.titleSize, QFont::Normal));
  if (style.titleWidth > 0) title_->setFixedWidth(style.titleWidth);
  QFont digits = popoverFont(font(), kPopoverCaption2Size, QFont::Normal);
  // The desktop's sans-serif fonts (DejaVu, Noto, Cantarell) draw their digits at one width
  // by default, so the number does not jitter as it changes.
  value_->setFont(digits);
  value_->setFixedWidth(style.valueWidth);
  value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(style.spacing);
  row->addWidget(title_, 0, Qt::AlignVCenter);
  row->addWidget(slider_, 1, Qt::AlignVCenter);
  row->addWidget(value_, 0, Qt::AlignVCenter);
}

void PopoverSliderRow::applyState(const QString& title, double value, const QString& valueText,
                                  const PopoverAppearance& appearance) {
  title_->setText(title);
  slider_->setAccessibleName(title);
  setPopoverTextColor(title_, style_.secondaryTitle ? appearance.secondary : appearance.primary);
  setPopoverTextColor(value_, appearance.secondary);
  slider_->applyState(value, appearance);
  // While the user drags, the label follows the handle's value as the state reports it.
  value_->setText(valueText);
}

}  // namespace mistvale

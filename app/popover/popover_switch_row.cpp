/*
 * Puts a title and a switch on one line and hands each new state to both. Flips do not pass
 * through the row: whoever needs them sets onFlip on the switch returned by toggle().
 */
#include "app/popover/popover_switch_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>

#include "app/popover/popover_controls.h"

namespace mistvale {

PopoverSwitchRow::PopoverSwitchRow(int minimumGap, QWidget* parent)
    : QWidget(parent), title_(new QLabel(this)), switch_(new PopoverSwitch(this)) {
  title_->setFont(popoverFont(font(), kPopoverCaptionSize, QFont::Normal));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  // With no layout spacing the spacer is the whole gap, so minimumGap is exact.
  row->setSpacing(0);
  row->addWidget(title_, 0, Qt::AlignVCenter);
  row->addSpacerItem(new QSpacerItem(minimumGap, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
  row->addWidget(switch_, 0, Qt::AlignVCenter);
}

void PopoverSwitchRow::applyState(const QString& title, bool on,
                                  const PopoverAppearance& appearance) {
  title_->setText(title);
  switch_->setAccessibleName(title);
  setPopoverTextColor(title_, appearance.primary);
  switch_->applyState(on, appearance);
}

}  // namespace mistvale

#include "app/popover/popover_middle_area.h"

#include <QEvent>
#include <QScrollBar>
#include <QStyle>
#include <cmath>

#include "app/popover/popover_section.h"

namespace mistvale {

PopoverMiddleArea::PopoverMiddleArea(int width, QWidget* parent)
    : QScrollArea(parent), width_(width), column_(new QWidget), columnLayout_(new QVBoxLayout) {
  setObjectName("popover-middle");
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(false);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setFixedWidth(width);
  viewport()->setAutoFillBackground(false);
  column_->setAutoFillBackground(false);

  columnLayout_->setContentsMargins(14, 10, 14, 10);
  columnLayout_->setSpacing(10);
  columnLayout_->setAlignment(Qt::AlignTop);
  column_->setLayout(columnLayout_);
  setWidget(column_);
  column_->installEventFilter(this);
  measure();
}

void PopoverMiddleArea::addSection(PopoverSection* section) {
  columnLayout_->addWidget(section);
  measure();
}

void PopoverMiddleArea::setMaxPopoverHeight(std::optional<double> maxPopoverHeight) {
  height_.setMaxPopoverHeight(maxPopoverHeight);
  setVerticalScrollBarPolicy(maxPopoverHeight ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  measure();
}

int PopoverMiddleArea::columnWidth() const {
  return width_ - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

bool PopoverMiddleArea::eventFilter(QObject* watched, QEvent* event) {
  if (watched == column_ && event->type() == QEvent::LayoutRequest) measure();
  return QScrollArea::eventFilter(watched, event);
}

void PopoverMiddleArea::measure() {
  const int width = columnWidth();
  const int contentHeight = columnLayout_->hasHeightForWidth()
                                ? columnLayout_->totalHeightForWidth(width)
                                : columnLayout_->totalSizeHint().height();
  column_->resize(width, contentHeight);
  height_.report(contentHeight);
  const auto areaHeight = height_.areaHeight();
  const int height = areaHeight ? static_cast<int>(std::lround(*areaHeight)) : contentHeight;
  if (height != this->height() || minimumHeight() != height) setFixedHeight(height);
}

}  // namespace mistvale

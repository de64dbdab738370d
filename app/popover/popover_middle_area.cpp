#include "app/popover/popover_middle_area.h"

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QScrollBar>
#include <cmath>

#include "app/popover/popover_focus_ring.h"
#include "app/popover/popover_section.h"

namespace mistvale {
namespace {

// The space kept between a control or notice brought into view and the area's edge.
constexpr int kRevealMargin = 10;

}  // namespace

void setVisibleInView(QWidget* widget, bool visible, bool changed) {
  const bool appears = visible && (widget->isHidden() || changed);
  widget->setVisible(visible);
  if (!appears) return;
  for (QWidget* parent = widget->parentWidget(); parent != nullptr;
       parent = parent->parentWidget()) {
    if (auto* area = qobject_cast<PopoverMiddleArea*>(parent)) {
      area->reveal(widget);
      return;
    }
  }
}

PopoverMiddleArea::PopoverMiddleArea(int width, QWidget* parent)
    : QScrollArea(parent),
      width_(width),
      column_(new QWidget),
      columnLayout_(new QVBoxLayout),
      indicator_(new QScrollBar(Qt::Vertical, this)) {
  setObjectName("popover-middle");
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(false);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setFixedWidth(width);
  // The keyboard goes from control to control; the area itself takes no focus.
  setFocusPolicy(Qt::NoFocus);
  viewport()->setAutoFillBackground(false);
  column_->setAutoFillBackground(false);

  columnLayout_->setContentsMargins(14, 10, 14, 10);
  columnLayout_->setSpacing(10);
  columnLayout_->setAlignment(Qt::AlignTop);
  column_->setLayout(columnLayout_);
  setWidget(column_);
  column_->installEventFilter(this);

  // The indicator mirrors the area's own (hidden) vertical scroll bar both ways, so the
  // wheel, the keyboard and a drag on the indicator all move the same value.
  indicator_->setObjectName("popover-scroll-indicator");
  indicator_->setCursor(Qt::ArrowCursor);
  indicator_->setStyleSheet(
      "QScrollBar:vertical { background: transparent; width: 7px; margin: 2px 1px 2px 0; }"
      "QScrollBar::handle:vertical { background: rgba(128,128,128,150); border-radius: 3px;"
      " min-height: 24px; }"
      "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
      "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }");
  QScrollBar* own = verticalScrollBar();
  connect(own, &QScrollBar::rangeChanged, this, [this](int minimum, int maximum) {
    indicator_->setRange(minimum, maximum);
    indicator_->setPageStep(verticalScrollBar()->pageStep());
    placeIndicator();
  });
  connect(own, &QScrollBar::valueChanged, indicator_, &QScrollBar::setValue);
  connect(indicator_, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
  indicator_->setFocusPolicy(Qt::NoFocus);
  indicator_->hide();
  // A control that takes the keyboard focus scrolls into view, whichever way the focus came
  // (Tab from the header above, Shift+Tab from the footer below). One the mouse clicks stays
  // where it is, under the pointer.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now != nullptr && column_->isAncestorOf(now) && PopoverFocusRing::keyboardInUse())
      ensureWidgetVisible(now, 0, kRevealMargin);
  });
  measure();
}

void PopoverMiddleArea::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  placeIndicator();
}

void PopoverMiddleArea::placeIndicator() {
  const bool scrolls = verticalScrollBar()->maximum() > 0;
  indicator_->setVisible(scrolls);
  if (!scrolls) return;
  constexpr int kIndicatorWidth = 7;
  indicator_->setGeometry(width() - kIndicatorWidth, 0, kIndicatorWidth, height());
  indicator_->setPageStep(verticalScrollBar()->pageStep());
  indicator_->raise();
}

void PopoverMiddleArea::addSection(PopoverSection* section) {
  columnLayout_->addWidget(section);
  measure();
}

void PopoverMiddleArea::setMaxPopoverHeight(std::optional<double> maxPopoverHeight) {
  height_.setMaxPopoverHeight(maxPopoverHeight);
  measure();
}

int PopoverMiddleArea::columnWidth() const {
  return width_;
}

bool PopoverMiddleArea::eventFilter(QObject* watched, QEvent* event) {
  if (watched == column_ && event->type() == QEvent::LayoutRequest) measure();
  return QScrollArea::eventFilter(watched, event);
}

void PopoverMiddleArea::reveal(QWidget* widget) {
  if (!isVisible() || !column_->isAncestorOf(widget)) return;
  pendingReveal_ = widget;
}

void PopoverMiddleArea::revealPending() {
  QWidget* widget = pendingReveal_;
  pendingReveal_ = nullptr;
  if (widget == nullptr || !widget->isVisible()) return;
  ensureWidgetVisible(widget, 0, kRevealMargin);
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
  // The column and the area have their new sizes and the scroll range follows them; the
  // widget to reveal is placed once the events of this layout pass have run.
  if (pendingReveal_ != nullptr)
    QMetaObject::invokeMethod(this, &PopoverMiddleArea::revealPending, Qt::QueuedConnection);
}

}  // namespace mistvale

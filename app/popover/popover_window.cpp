#include "app/popover/popover_window.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace mistvale {
namespace {

// The gap between the anchor and the popover.
constexpr int kAnchorGap = 4;
// A toggle request arriving this soon after an outside click that closed the popover is
// that same click reaching the tray item. A person cannot click twice this quickly on
// purpose, and the tray host delivers its activation well within it.
constexpr qint64 kSameClickWindowMs = 300;

}  // namespace

PopoverSide popoverSide(const QRect& anchor, const QSize& size, const QRect& available) {
  const int below = anchor.bottom() + 1 + kAnchorGap;
  return below + size.height() > available.bottom() + 1 ? PopoverSide::above : PopoverSide::below;
}

QPoint popoverPosition(const QRect& anchor, const QSize& size, const QRect& available,
                       PopoverSide side) {
  int x = anchor.center().x() - size.width() / 2;
  int y = side == PopoverSide::below ? anchor.bottom() + 1 + kAnchorGap
                                     : anchor.top() - kAnchorGap - size.height();
  x = std::clamp(x, available.left(),
                 std::max(available.left(), available.right() + 1 - size.width()));
  y = std::clamp(y, available.top(),
                 std::max(available.top(), available.bottom() + 1 - size.height()));
  return {x, y};
}

PopoverWindow::PopoverWindow(QWidget* rootView)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint) {
  setAttribute(Qt::WA_NoMouseReplay);
  setObjectName("popover");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The window follows its content's size, which changes with the middle part's height.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(rootView);
}

void PopoverWindow::showAt(const QRect& anchor, const QRect& available) {
  anchor_ = anchor;
  available_ = available;
  adjustSize();
  side_ = popoverSide(anchor, size(), available);
  move(popoverPosition(anchor, size(), available, side_));
  show();
  raise();
  activateWindow();
  // No control keeps the focus (and its ring) from the last time the popover was open.
  setFocus(Qt::PopupFocusReason);
}

void PopoverWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!isVisible() || available_.isEmpty()) return;
  const QPoint position = popoverPosition(anchor_, size(), available_, side_);
  if (position != pos()) move(position);
}

void PopoverWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool PopoverWindow::closedByClickOn(const QRect& anchor) const {
  if (!sinceOutsideClick_.isValid() || sinceOutsideClick_.elapsed() > kSameClickWindowMs) {
    return false;
  }
  return anchor.isEmpty() || anchor.contains(lastOutsideClick_);
}

void PopoverWindow::mousePressEvent(QMouseEvent* event) {
  if (!rect().contains(event->position().toPoint())) {
    lastOutsideClick_ = event->globalPosition().toPoint();
    sinceOutsideClick_.start();
  }
  // A popup closes itself on a press outside it.
  QWidget::mousePressEvent(event);
}

void PopoverWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  emit closed();
}

}  // namespace mistvale

/*
 * Draws and handles the clickable label of a collapsible group. The owner pushes title, state and
 * colour in through applyState, and sizeHint and paintEvent work from those stored values with the
 * same font. A click changes nothing here: it hands the opposite state to onToggle, and the mark
 * turns only when applyState is called with it.
 */
#include "app/popover/popover_disclosure.h"

#include <QPainter>
#include <QSignalBlocker>
#include <algorithm>

#include "app/popover/popover_controls.h"
#include "app/popover/popover_symbols.h"

namespace mistvale {
namespace {

// The disclosure mark.
constexpr int kChevronSize = 9;
constexpr int kChevronGap = 5;

}  // namespace

PopoverDisclosure::PopoverDisclosure(double fontSize, QFont::Weight weight, QWidget* parent)
    : QAbstractButton(parent), fontSize_(fontSize), weight_(weight) {
  setCursor(Qt::PointingHandCursor);
  acceptPopoverKeyboard(this);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (onToggle) onToggle(!expanded_);
  });
}

void PopoverDisclosure::applyState(const QString& title, bool expanded, const QColor& color) {
  const QSignalBlocker block(this);
  // An unchanged call ends here and costs neither a layout pass nor a repaint.
  if (title == text() && expanded == expanded_ && color == color_) return;
  setText(title);
  // Named in full: a screen reader would take the "&" of "System & Power" for a mnemonic.
  setAccessibleName(title);
  expanded_ = expanded;
  color_ = color;
  updateGeometry();
  update();
}

QSize PopoverDisclosure::sizeHint() const {
  const QFontMetrics metrics(popoverFont(font(), fontSize_, weight_));
  // The title starts 14 pixels in (mark 9, gap 5), the offset paintEvent uses too; a title 60 wide
  // gives 9 + 5 + 60 + 2 = 76.
  return {kChevronSize + kChevronGap + metrics.horizontalAdvance(text()) + 2,
          std::max(kChevronSize, metrics.height()) + 2};
}

void PopoverDisclosure::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPixmap chevron = popoverSymbol("chevron.right", kChevronSize, color_, devicePixelRatioF());
  painter.save();
  // With the origin at the mark's centre, the quarter turn leaves it in place; drawing from (-4.5,
  // -4.5) centres the picture there.
  painter.translate(kChevronSize / 2.0, height() / 2.0);
  if (expanded_) painter.rotate(90);
  painter.drawPixmap(QPointF(-kChevronSize / 2.0, -kChevronSize / 2.0), chevron);
  painter.restore();
  painter.setPen(color_);
  painter.setFont(popoverFont(font(), fontSize_, weight_));
  painter.drawText(rect().adjusted(kChevronSize + kChevronGap, 0, 0, 0),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
  drawFocusRing(painter, *this, QRectF(rect()), 4);
}

}  // namespace mistvale

/*
 * Draws a row of equal segments and turns clicks and keys into a segment index for onSelect. The
 * picker never moves its own selection: labels, selected index and colours come in through
 * applyState(), and input is only reported. Painting and hit testing both use segmentRect(), so a
 * click lands on the segment that is seen there.
 */
#include "app/popover/popover_segmented_picker.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "app/popover/popover_controls.h"
#include "app/popover/popover_focus_ring.h"

namespace mistvale {
namespace {

// The mini segmented picker.
constexpr int kPickerHeight = 18;
constexpr qreal kPickerRadius = 5;

}  // namespace

PopoverSegmentedPicker::PopoverSegmentedPicker(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  PopoverFocusRing::watch();
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PopoverSegmentedPicker::applyState(const std::vector<QString>& labels, int selected,
                                        const PopoverAppearance& appearance) {
  // A repeated state needs no repaint.
  if (labels == labels_ && selected == selected_ && appearance_ == appearance) return;
  labels_ = labels;
  selected_ = selected;
  appearance_ = appearance;
  // A screen reader names the picker by its accessible name and reads the choice made.
  const auto shown = static_cast<std::size_t>(selected);
  // An index outside the labels, such as -1 for no selection, leaves the description empty.
  setAccessibleDescription(selected >= 0 && shown < labels.size() ? labels[shown] : QString());
  update();
}

// Both edges are computed from the full width, so rounding leaves no gap or overlap. At width 100
// with three segments the edges are 0, 33, 66 and 100, and the last segment is one pixel wider.
// The count is at least 1 to avoid dividing by zero without labels.
QRect PopoverSegmentedPicker::segmentRect(int index) const {
  const int count = std::max<int>(1, static_cast<int>(labels_.size()));
  const int left = width() * index / count;
  const int right = width() * (index + 1) / count;
  return {left, 0, right - left, height()};
}

QSize PopoverSegmentedPicker::sizeHint() const {
  return {160, kPickerHeight};
}

void PopoverSegmentedPicker::paintEvent(QPaintEvent*) {
  // There are no colours to paint with before the first applyState().
  if (!appearance_) return;
  const PopoverAppearance& a = *appearance_;
  const bool dark = a.scheme == ColorScheme::dark;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(PopoverAppearance::withOpacity(a.primary, 0.1), 1));
  painter.setBrush(PopoverAppearance::withOpacity(a.primary, dark ? 0.08 : 0.05));
  painter.drawRoundedRect(frame, kPickerRadius, kPickerRadius);
  const QFont regular = popoverFont(font(), kPopoverCaption2Size, QFont::Normal);
  const QFont selectedFont = popoverFont(font(), kPopoverCaption2Size, QFont::Medium);
  for (int i = 0; i < static_cast<int>(labels_.size()); ++i) {
    const QRectF segment = QRectF(segmentRect(i)).adjusted(1.5, 1.5, -1.5, -1.5);
    const bool isSelected = i == selected_;
    // A line is drawn at the left edge of segment i, so it is left out when i or its left
    // neighbour is selected. With four segments and segment 1 selected, only segment 3 gets one.
    if (isSelected) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(dark ? QColor(255, 255, 255, 60) : QColor(255, 255, 255));
      painter.drawRoundedRect(segment, kPickerRadius - 1.5, kPickerRadius - 1.5);
    } else if (i > 0 && i - 1 != selected_) {
      // A hairline between two segments that are not selected.
      painter.setPen(QPen(PopoverAppearance::withOpacity(a.primary, 0.12), 1));
      painter.drawLine(QPointF(segmentRect(i).left() + 0.5, 4),
                       QPointF(segmentRect(i).left() + 0.5, height() - 4));
    }
    // The branches above leave another pen behind, or none, so the text sets its own.
    painter.setPen(a.primary);
    drawFittedText(painter, segment.adjusted(3, 0, -3, 0), labels_[static_cast<std::size_t>(i)],
                   isSelected ? selectedFont : regular, Qt::AlignCenter, 0.85);
  }
  drawFocusRing(painter, *this, QRectF(rect()), kPickerRadius);
}

void PopoverSegmentedPicker::keyPressEvent(QKeyEvent* event) {
  const int count = static_cast<int>(labels_.size());
  int target = selected_;
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up: target = selected_ - 1; break;
    case Qt::Key_Right:
    case Qt::Key_Down: target = selected_ + 1; break;
    case Qt::Key_Home: target = 0; break;
    case Qt::Key_End: target = count - 1; break;
    default: QWidget::keyPressEvent(event); return;
  }
  // Accepted even when the selection cannot move, so an arrow key at the first or last segment
  // does not go on to the parent.
  event->accept();
  // Nothing selected yet: the first arrow picks an end.
  if (selected_ < 0)
    target =
        event->key() == Qt::Key_Left || event->key() == Qt::Key_Up || event->key() == Qt::Key_End
            ? count - 1
            : 0;
  // The keys stop at the ends instead of wrapping round. This also covers a picker without labels,
  // where the target is -1 or 0 and the count is 0.
  if (target < 0 || target >= count || target == selected_) return;
  if (onSelect) onSelect(target);
}

// The place of the release decides, not that of the press; a release outside the picker reports
// nothing. Unlike the keys, a click also reports the segment already selected.
void PopoverSegmentedPicker::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  for (int i = 0; i < static_cast<int>(labels_.size()); ++i) {
    if (segmentRect(i).contains(event->position().toPoint())) {
      if (onSelect) onSelect(i);
      return;
    }
  }
}

}  // namespace mistvale

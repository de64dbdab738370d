/*
 * Maps a range of doubles onto the whole-number positions of a QSlider and back. User moves arrive
 * as valueChanged and leave through onChange as a value of the range; applyState() goes the other
 * way and blocks the signal, so showing a state is not reported as a move.
 */
#include "app/popover/popover_slider.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/popover/popover_controls.h"
#include "app/popover/popover_focus_ring.h"

namespace mistvale {
namespace {

// The mini slider.
constexpr int kSliderHeight = 14;

// Whether `widget` lies in a scroll area whose content is taller than the area.
bool isInScrollingArea(const QWidget& widget) {
  // The bar's range is tested rather than its visibility, because an area such as
  // PopoverMiddleArea scrolls while its own bar stays hidden. The search goes on past areas that
  // have nothing to scroll.
  for (const QWidget* parent = widget.parentWidget(); parent != nullptr;
       parent = parent->parentWidget()) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(parent);
    if (area == nullptr) continue;
    const QScrollBar* bar = area->verticalScrollBar();
    if (bar->maximum() > bar->minimum()) return true;
  }
  return false;
}

}  // namespace

PopoverSlider::PopoverSlider(double minimum, double maximum, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), minimum_(minimum), maximum_(maximum) {
  setRange(0, kSteps);
  setSingleStep(kKeyStep);
  setPageStep(kPageStep);
  // A click focuses it too.
  setFocusPolicy(Qt::StrongFocus);
  PopoverFocusRing::watch();
  setFixedHeight(kSliderHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  connect(this, &QSlider::valueChanged, this, [this](int position) {
    if (onChange) onChange(valueAt(position));
  });
}

// Over 0.2 to 1.0, position 500 gives 0.6 and one step is 0.0008.
double PopoverSlider::valueAt(int position) const {
  return minimum_ + (maximum_ - minimum_) * static_cast<double>(position) / kSteps;
}

double PopoverSlider::currentValue() const {
  return valueAt(value());
}

void PopoverSlider::wheelEvent(QWheelEvent* event) {
  if (!hasFocus() || isInScrollingArea(*this)) {
    // Ignored, the event goes on to the scrolling column.
    event->ignore();
    return;
  }
  QSlider::wheelEvent(event);
}

void PopoverSlider::paintEvent(QPaintEvent* event) {
  QSlider::paintEvent(event);
  if (!PopoverFocusRing::isShownOn(*this)) return;
  QPainter painter(this);
  drawFocusRing(painter, *this, QRectF(rect()), height() / 2.0);
}

void PopoverSlider::applyState(double value, const PopoverAppearance& appearance) {
  // The colours are updated before the drag check below, so a change of appearance shows even
  // during a drag.
  if (appearance_ != appearance) {
    appearance_ = appearance;
    const QColor groove = PopoverAppearance::withOpacity(appearance.primary, 0.15);
    setStyleSheet(QString("QSlider::groove:horizontal { height: 3px; background: %1;"
                          " border-radius: 1px; }"
                          "QSlider::sub-page:horizontal { background: %2; border-radius: 1px; }"
                          "QSlider::handle:horizontal { background: white; border: 1px solid %3;"
                          " width: 10px; height: 10px; margin: -5px 0; border-radius: 6px; }")
                      .arg(popoverCssColor(groove), popoverCssColor(appearance.accent),
                           popoverCssColor(
                               QColor(0, 0, 0, appearance.scheme == ColorScheme::dark ? 90 : 50))));
  }
  // A drag in progress owns the handle; the state catches up when it ends.
  if (isSliderDown()) return;
  // An empty range or a value that is not finite puts the handle at the left end, and values
  // outside the range are clamped to its ends. Over 0.2 to 1.0, a value of 0.5 gives the fraction
  // 0.375 and position 375.
  const double span = maximum_ - minimum_;
  const double fraction = span > 0 && std::isfinite(value) ? (value - minimum_) / span : 0;
  const int position =
      static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * static_cast<double>(kSteps)));
  // Without the block, setValue() would call onChange and write the rounded value back to the
  // settings: over 0 to 1, 0.3333 would return as 0.333.
  const QSignalBlocker block(this);
  setValue(position);
}

}  // namespace mistvale

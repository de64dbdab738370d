#include "app/popover/popover_switch.h"

#include <QPainter>
#include <QSignalBlocker>

#include "app/popover/popover_controls.h"

namespace mistvale {
namespace {

// The mini switch: a capsule with a round knob.
constexpr QSize kSwitchSize(26, 15);
constexpr int kKnobInset = 2;

}  // namespace

PopoverSwitch::PopoverSwitch(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  acceptPopoverKeyboard(this);
  setCheckable(true);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (onFlip) onFlip(!on_);
  });
  // Whatever else turns the checked state (a screen reader's toggle action, toggle() itself),
  // it only asks for the value: the state goes back to the one drawn at once.
  connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
    if (checked == on_) return;
    setChecked(on_);
    if (onFlip) onFlip(checked);
  });
}

void PopoverSwitch::applyState(bool on, const PopoverAppearance& appearance) {
  const QSignalBlocker block(this);
  // The checked state is what a screen reader hears: it follows the value drawn even when
  // nothing else changed.
  if (isChecked() != on) setChecked(on);
  const QColor offColor =
      appearance.scheme == ColorScheme::dark ? QColor(255, 255, 255, 46) : QColor(0, 0, 0, 28);
  if (on == on_ && onColor_ == appearance.accent && offColor_ == offColor) return;
  on_ = on;
  onColor_ = appearance.accent;
  offColor_ = offColor;
  update();
}

QSize PopoverSwitch::sizeHint() const {
  return kSwitchSize;
}

void PopoverSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF track = QRectF(QPointF(0, 0), QSizeF(kSwitchSize))
                           .translated((width() - kSwitchSize.width()) / 2.0,
                                       (height() - kSwitchSize.height()) / 2.0);
  const qreal radius = track.height() / 2;
  painter.setPen(Qt::NoPen);
  painter.setBrush(on_ ? onColor_ : offColor_);
  painter.drawRoundedRect(track, radius, radius);
  const qreal knob = track.height() - 2 * kKnobInset;
  const qreal x = on_ ? track.right() - kKnobInset - knob : track.left() + kKnobInset;
  const QRectF knobRect(x, track.top() + kKnobInset, knob, knob);
  painter.setBrush(QColor(0, 0, 0, 40));
  painter.drawEllipse(knobRect.translated(0, 0.5));
  painter.setBrush(isEnabled() ? QColor(Qt::white) : QColor(235, 235, 235));
  painter.drawEllipse(knobRect);
  drawFocusRing(painter, *this, track, radius, on_);
}

}  // namespace mistvale

#include "app/popover/popover_controls.h"

#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/popover/popover_focus_ring.h"

namespace mistvale {
namespace {

// Presses a focused button on Enter or Return, as Space does; one filter serves every button.
class EnterPressesButton final : public QObject {
public:
  static EnterPressesButton& shared() {
    static auto* filter = new EnterPressesButton;
    return *filter;
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (button == nullptr || !button->isEnabled() || key->isAutoRepeat()) return true;
    button->click();
    return true;
  }
};

}  // namespace

QString popoverCssColor(const QColor& c) {
  return QString("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

void acceptPopoverKeyboard(QAbstractButton* button) {
  // A click focuses it as well (without a ring), as the desktops' buttons do.
  button->setFocusPolicy(Qt::StrongFocus);
  PopoverFocusRing::watch();
  button->installEventFilter(&EnterPressesButton::shared());
}

void drawFocusRing(QPainter& painter, const QWidget& control, const QRectF& shape, qreal radius,
                   bool onAccentFill) {
  if (!PopoverFocusRing::isShownOn(control)) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  // On the popover's ground the ring is the accent; on a shape filled with the accent it is the
  // ground's colour, half a ring width inside the edge so that the accent frames it: it stands out
  // from the fill exactly as much as an accent ring does from the ground.
  const QPalette& palette = control.palette();
  painter.setPen(
      QPen(palette.color(onAccentFill ? QPalette::Window : QPalette::Highlight), kFocusRingWidth));
  const qreal inset = kFocusRingWidth / 2 + (onAccentFill ? kFocusRingWidth / 2 : 0);
  painter.drawRoundedRect(shape.adjusted(inset, inset, -inset, -inset),
                          std::max(0.0, radius - inset), std::max(0.0, radius - inset));
  painter.restore();
}

QFont popoverFont(const QFont& base, double size, QFont::Weight weight) {
  QFont font = base;
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
  font.setWeight(weight);
  return font;
}

void setPopoverTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::WindowText, color);
    palette.setColor(group, QPalette::Text, color);
    palette.setColor(group, QPalette::ButtonText, color);
  }
  widget->setPalette(palette);
}

QString popoverButtonStyleSheet(const PopoverAppearance& appearance, PopoverButtonStyle style) {
  const bool dark = appearance.scheme == ColorScheme::dark;
  QColor fill = dark ? QColor(255, 255, 255, 36) : QColor(255, 255, 255);
  QColor pressed = dark ? QColor(255, 255, 255, 64) : QColor(0, 0, 0, 20);
  QColor border = dark ? QColor(255, 255, 255, 28) : QColor(0, 0, 0, 38);
  QColor text = appearance.primary;
  if (style == PopoverButtonStyle::prominent) {
    fill = appearance.accent;
    pressed = appearance.accent.darker(115);
    border = appearance.accent.darker(110);
    text = Qt::white;
  }
  const QColor disabledText = PopoverAppearance::withOpacity(appearance.primary, 0.3);
  const QColor disabledFill = PopoverAppearance::withOpacity(fill, 0.5);
  // The focus ring (while PopoverFocusRing shows it) is the border drawn twice as wide in the
  // accent, the padding one point narrower, so that the text does not move.
  return QString(
             "QPushButton { color: %1; background: %2; border: 1px solid %3;"
             " border-radius: 5px; padding: 1px 6px 1px 5px; outline: none; }"
             "QPushButton:pressed { background: %4; }"
             "QPushButton:disabled { color: %5; background: %6; }"
             "QPushButton[keyboardFocus=\"true\"] {"
             " border: 2px solid %7; padding: 0px 5px 0px 4px; }")
      .arg(popoverCssColor(text), popoverCssColor(fill), popoverCssColor(border),
           popoverCssColor(pressed), popoverCssColor(disabledText), popoverCssColor(disabledFill),
           popoverCssColor(style == PopoverButtonStyle::prominent ? appearance.accent.darker(150)
                                                                  : appearance.accent));
}

void drawFittedText(QPainter& painter, const QRectF& rect, const QString& text, QFont font,
                    Qt::Alignment alignment, double minimumScale) {
  painter.setFont(font);
  const QFontMetricsF metrics(font);
  const double width = metrics.horizontalAdvance(text);
  double scale = 1;
  if (width > rect.width() && width > 0) scale = std::max(minimumScale, rect.width() / width);
  // The text shrinks about the rectangle's centre line, so that its alignment holds.
  painter.save();
  painter.translate(rect.center());
  painter.scale(scale, scale);
  const QRectF scaled(-rect.width() / (2 * scale), -rect.height() / (2 * scale),
                      rect.width() / scale, rect.height() / scale);
  const QString shown = width * scale > rect.width()
                            ? metrics.elidedText(text, Qt::ElideRight, scaled.width())
                            : text;
  painter.drawText(scaled, static_cast<int>(alignment | Qt::TextSingleLine), shown);
  painter.restore();
}

}  // namespace mistvale

/*
 * Draws a two-part switch between Chinese and English and reports which part was clicked. The
 * switch paints the rounded ground and its border; the two buttons on top paint their labels, the
 * selected one on an accent fill. A click goes out through onSelect without moving the highlight:
 * that happens when the owner calls applyState, which passes the selection and colours on to both
 * buttons.
 */
#include "app/popover/popover_language_switch.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSignalBlocker>
#include <QtMath>

#include "app/popover/popover_controls.h"
#include "app/popover/popover_text.h"

namespace mistvale {
namespace {

constexpr qreal kFontSize = 10;
constexpr int kHorizontalPadding = 6;
constexpr qreal kVerticalPadding = 2.5;
constexpr qreal kButtonRadius = 4.5;
constexpr int kSwitchPadding = 2;
constexpr qreal kSwitchRadius = 6;
constexpr qreal kBorderWidth = 0.75;

}  // namespace

PopoverLanguageButton::PopoverLanguageButton(ResolvedLanguage language, QWidget* parent)
    : QAbstractButton(parent), language_(language) {
  setText(popoverText(shortLabel(language)));
  setCursor(Qt::PointingHandCursor);
  acceptPopoverKeyboard(this);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setObjectName(QString("language-") + QString::fromLatin1(rawValue(language)));
}

// The weight alone depends on the state, which lets sizeHint ask for the heavier font whatever is
// selected.
QFont PopoverLanguageButton::labelFont(bool selected) const {
  QFont font = this->font();
  font.setPixelSize(static_cast<int>(kFontSize));
  font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
  return font;
}

void PopoverLanguageButton::applyState(bool selected, const PopoverAppearance& appearance) {
  selected_ = selected;
  accent_ = appearance.accent;
  secondary_ = appearance.secondary;
  updateGeometry();
  update();
}

QSize PopoverLanguageButton::sizeHint() const {
  // Measured in the heavier weight, so that the switch keeps its width when the
  // highlight moves.
  const QFontMetricsF metrics(labelFont(true));
  // Padding counts on both sides and fractions round up: a label 20.3 wide gives 21 + 12 = 33, a
  // font 12 high gives 12 + 5 = 17.
  return {qCeil(metrics.horizontalAdvance(text())) + 2 * kHorizontalPadding,
          qCeil(metrics.height() + 2 * kVerticalPadding)};
}

void PopoverLanguageButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Only the selected button paints a ground; behind the other one the switch's own fill shows
  // through.
  if (selected_) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent_);
    painter.drawRoundedRect(QRectF(rect()), kButtonRadius, kButtonRadius);
  }
  painter.setFont(labelFont(selected_));
  painter.setPen(selected_ ? QColor(Qt::white) : secondary_);
  painter.drawText(rect(), Qt::AlignCenter, text());
  // Passing `selected_` tells the ring that it lies on the accent fill, where a ring in the accent
  // would not stand out.
  drawFocusRing(painter, *this, QRectF(rect()), kButtonRadius, selected_);
}

PopoverLanguageSwitch::PopoverLanguageSwitch(QWidget* parent)
    : QWidget(parent),
      chinese_(new PopoverLanguageButton(ResolvedLanguage::zhHans, this)),
      english_(new PopoverLanguageButton(ResolvedLanguage::en, this)) {
  auto* layout = new QHBoxLayout(this);
  // Leaves a rim of 2 pixels around the buttons, where the switch's fill and border stay visible
  // even beside the accent fill.
  layout->setContentsMargins(kSwitchPadding, kSwitchPadding, kSwitchPadding, kSwitchPadding);
  layout->setSpacing(0);
  layout->addWidget(chinese_);
  layout->addWidget(english_);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  for (PopoverLanguageButton* button : {chinese_, english_}) {
    // The language is reported even if it is the selected one already.
    connect(button, &QAbstractButton::clicked, this, [this, button] {
      if (onSelect) onSelect(button->language());
    });
  }
}

// A language other than zhHans yields the English button.
PopoverLanguageButton* PopoverLanguageSwitch::button(ResolvedLanguage language) const {
  return language == ResolvedLanguage::zhHans ? chinese_ : english_;
}

void PopoverLanguageSwitch::applyState(ResolvedLanguage selected,
                                       const PopoverAppearance& appearance) {
  const QSignalBlocker blockChinese(chinese_);
  const QSignalBlocker blockEnglish(english_);
  // Both buttons are set on each call, so the old highlight goes as the new one comes.
  chinese_->applyState(selected == ResolvedLanguage::zhHans, appearance);
  english_->applyState(selected == ResolvedLanguage::en, appearance);
  fill_ = PopoverAppearance::withOpacity(appearance.primary, 0.06);
  border_ = PopoverAppearance::withOpacity(appearance.primary, 0.09);
  update();
}

void PopoverLanguageSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF shape(rect());
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill_);
  painter.drawRoundedRect(shape, kSwitchRadius, kSwitchRadius);
  // The border lies inside the shape's edge.
  const qreal inset = kBorderWidth / 2;
  // A pen is centred on its path: moved in by 0.75 / 2 = 0.375, its outer edge meets the edge of
  // the shape, and the radius 6 - 0.375 = 5.625 keeps the corners parallel to the fill's.
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(border_, kBorderWidth));
  painter.drawRoundedRect(shape.adjusted(inset, inset, -inset, -inset), kSwitchRadius - inset,
                          kSwitchRadius - inset);
}

}  // namespace mistvale

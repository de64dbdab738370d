#include "app/popover/popover_controls.h"

#include <QAbstractScrollArea>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>
#include <cmath>

#include "app/popover/popover_emoji.h"
#include "app/popover/popover_focus_ring.h"
#include "app/popover/popover_symbols.h"

namespace mistvale {
namespace {

// The mini switch: a capsule with a round knob.
constexpr QSize kSwitchSize(26, 15);
constexpr int kKnobInset = 2;
// The mini segmented picker and slider.
constexpr int kPickerHeight = 18;
constexpr qreal kPickerRadius = 5;
constexpr int kSliderHeight = 14;
// The disclosure mark.
constexpr int kChevronSize = 9;
constexpr int kChevronGap = 5;

QString css(const QColor& c) {
  return QString("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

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

// Whether `widget` lies in a scroll area whose content is taller than the area.
bool isInScrollingArea(const QWidget& widget) {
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
  const QColor accent = control.palette().color(QPalette::Highlight);
  painter.setPen(QPen(onAccentFill ? accent.darker(170) : accent, kFocusRingWidth));
  const qreal inset = kFocusRingWidth / 2;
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
      .arg(css(text), css(fill), css(border), css(pressed), css(disabledText), css(disabledFill),
           css(style == PopoverButtonStyle::prominent ? appearance.accent.darker(150)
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

PopoverPushButton::PopoverPushButton(PopoverButtonStyle style, double fontSize, QWidget* parent)
    : QPushButton(parent), style_(style) {
  setFont(popoverFont(font(), fontSize, QFont::Medium));
  setCursor(Qt::PointingHandCursor);
  acceptPopoverKeyboard(this);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  const int symbolSize = static_cast<int>(std::lround(fontSize));
  setIconSize(QSize(symbolSize, symbolSize));
}

void PopoverPushButton::applyAppearance(const PopoverAppearance& appearance) {
  if (appearance_ == appearance) return;
  appearance_ = appearance;
  setStyleSheet(popoverButtonStyleSheet(appearance, style_));
  if (!symbol_.isEmpty()) {
    const QColor tint =
        style_ == PopoverButtonStyle::prominent ? QColor(Qt::white) : appearance.primary;
    QIcon icon(popoverSymbol(symbol_, iconSize().width(), tint, devicePixelRatioF()));
    icon.addPixmap(
        popoverSymbol(symbol_, iconSize().width(),
                      PopoverAppearance::withOpacity(appearance.primary, 0.3), devicePixelRatioF()),
        QIcon::Disabled);
    setIcon(icon);
  }
}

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

PopoverSegmentedPicker::PopoverSegmentedPicker(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  PopoverFocusRing::watch();
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PopoverSegmentedPicker::applyState(const std::vector<QString>& labels, int selected,
                                        const PopoverAppearance& appearance) {
  if (labels == labels_ && selected == selected_ && appearance_ == appearance) return;
  labels_ = labels;
  selected_ = selected;
  appearance_ = appearance;
  // A screen reader names the picker by its accessible name and reads the choice made.
  const auto shown = static_cast<std::size_t>(selected);
  setAccessibleDescription(selected >= 0 && shown < labels.size() ? labels[shown] : QString());
  update();
}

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
  event->accept();
  // Nothing selected yet: the first arrow picks an end.
  if (selected_ < 0)
    target =
        event->key() == Qt::Key_Left || event->key() == Qt::Key_Up || event->key() == Qt::Key_End
            ? count - 1
            : 0;
  if (target < 0 || target >= count || target == selected_) return;
  if (onSelect) onSelect(target);
}

void PopoverSegmentedPicker::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  for (int i = 0; i < static_cast<int>(labels_.size()); ++i) {
    if (segmentRect(i).contains(event->position().toPoint())) {
      if (onSelect) onSelect(i);
      return;
    }
  }
}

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
  if (appearance_ != appearance) {
    appearance_ = appearance;
    const QColor groove = PopoverAppearance::withOpacity(appearance.primary, 0.15);
    setStyleSheet(QString("QSlider::groove:horizontal { height: 3px; background: %1;"
                          " border-radius: 1px; }"
                          "QSlider::sub-page:horizontal { background: %2; border-radius: 1px; }"
                          "QSlider::handle:horizontal { background: white; border: 1px solid %3;"
                          " width: 10px; height: 10px; margin: -5px 0; border-radius: 6px; }")
                      .arg(css(groove), css(appearance.accent),
                           css(QColor(0, 0, 0, appearance.scheme == ColorScheme::dark ? 90 : 50))));
  }
  // A drag in progress owns the handle; the state catches up when it ends.
  if (isSliderDown()) return;
  const double span = maximum_ - minimum_;
  const double fraction = span > 0 && std::isfinite(value) ? (value - minimum_) / span : 0;
  const int position =
      static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * static_cast<double>(kSteps)));
  const QSignalBlocker block(this);
  setValue(position);
}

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
  return {kChevronSize + kChevronGap + metrics.horizontalAdvance(text()) + 2,
          std::max(kChevronSize, metrics.height()) + 2};
}

void PopoverDisclosure::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPixmap chevron = popoverSymbol("chevron.right", kChevronSize, color_, devicePixelRatioF());
  painter.save();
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

PopoverSymbolLabel::PopoverSymbolLabel(const QString& symbol, double fontSize, QFont::Weight weight,
                                       QWidget* parent)
    : QWidget(parent),
      symbol_(symbol),
      fontSize_(fontSize),
      icon_(new QLabel(this)),
      text_(new QLabel(this)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(5);
  const int size = static_cast<int>(std::lround(fontSize + 1));
  icon_->setFixedSize(size, size);
  text_->setFont(popoverFont(font(), fontSize, weight));
  row->addWidget(icon_, 0, Qt::AlignVCenter);
  row->addWidget(text_, 0, Qt::AlignVCenter);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PopoverSymbolLabel::applyState(const QString& title, const QColor& color) {
  text_->setText(title);
  if (color == color_) return;
  color_ = color;
  setPopoverTextColor(text_, color);
  icon_->setPixmap(popoverSymbol(symbol_, icon_->width(), color, devicePixelRatioF()));
}

PopoverWrappedText::PopoverWrappedText(double fontSize, QFont::Weight weight, int maxLines,
                                       double extraLineSpacing, QWidget* parent)
    : QWidget(parent),
      fontSize_(fontSize),
      weight_(weight),
      maxLines_(maxLines),
      extraLineSpacing_(extraLineSpacing) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

QFont PopoverWrappedText::textFont() const {
  return popoverFont(font(), fontSize_, weight_);
}

void PopoverWrappedText::applyState(const QString& text, const QColor& color) {
  if (text == text_ && color == color_) return;
  const bool relayout = text != text_;
  text_ = text;
  color_ = color;
  if (relayout) updateGeometry();
  update();
}

std::vector<PopoverWrappedText::Line> PopoverWrappedText::lines(int width) const {
  std::vector<Line> result;
  if (text_.isEmpty() || width <= 0) return result;
  const QFont font = textFont();
  const QFontMetricsF metrics(font);
  const double step = metrics.lineSpacing() + extraLineSpacing_;
  double y = 0;
  // Each paragraph (a line feed starts one) wraps at word boundaries.
  const QStringList paragraphs = text_.split(QLatin1Char('\n'));
  for (int p = 0; p < paragraphs.size(); ++p) {
    QTextLayout layout(paragraphs[p], font);
    setEmojiFormats(layout, paragraphs[p], font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      QString piece = paragraphs[p].mid(line.textStart(), line.textLength());
      if (maxLines_ > 0 && static_cast<int>(result.size()) == maxLines_ - 1) {
        // The last line allowed takes the rest of the text and ends in an ellipsis.
        const QString rest = paragraphs.mid(p).join(QLatin1Char(' '));
        const QString tail = rest.mid(line.textStart());
        const bool more = metrics.horizontalAdvance(tail) > width || p + 1 < paragraphs.size();
        piece = more ? metrics.elidedText(tail, Qt::ElideRight, width) : tail;
        result.push_back({piece.trimmed(), y});
        layout.endLayout();
        return result;
      }
      result.push_back({piece.trimmed(), y});
      y += step;
    }
    layout.endLayout();
  }
  return result;
}

int PopoverWrappedText::lineCount() const {
  return static_cast<int>(lines(width()).size());
}

int PopoverWrappedText::heightForWidth(int width) const {
  const auto count = static_cast<int>(lines(width).size());
  if (count == 0) return 0;
  const QFontMetricsF metrics(textFont());
  return static_cast<int>(
      std::ceil(count * metrics.lineSpacing() + (count - 1) * extraLineSpacing_));
}

QSize PopoverWrappedText::sizeHint() const {
  // The column is 310 points wide; a wrapped text asks for no more.
  constexpr int kNaturalWidth = 310;
  return {kNaturalWidth, heightForWidth(kNaturalWidth)};
}

QSize PopoverWrappedText::minimumSizeHint() const {
  return {0, 0};
}

void PopoverWrappedText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(textFont());
  painter.setPen(color_);
  const QFont font = textFont();
  for (const Line& line : lines(width())) {
    // Each line is laid out again on its own, so that its emoji take the colour font too.
    QTextLayout layout(line.text, font, this);
    setEmojiFormats(layout, line.text, font);
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    if (textLine.isValid()) textLine.setLineWidth(std::max(width(), 1) * 4.0);
    layout.endLayout();
    // The line's ascent is the text font's, as the line spacing counts it.
    const QFontMetricsF metrics(font);
    layout.draw(&painter, QPointF(0, line.y + metrics.ascent() -
                                         (textLine.isValid() ? textLine.ascent() : 0)));
  }
}

PopoverSliderRow::PopoverSliderRow(double minimum, double maximum, PopoverSliderRowStyle style,
                                   QWidget* parent)
    : QWidget(parent),
      style_(style),
      title_(new QLabel(this)),
      slider_(new PopoverSlider(minimum, maximum, this)),
      value_(new QLabel(this)) {
  title_->setFont(popoverFont(font(), style.titleSize, QFont::Normal));
  if (style.titleWidth > 0) title_->setFixedWidth(style.titleWidth);
  QFont digits = popoverFont(font(), kPopoverCaption2Size, QFont::Normal);
  // The desktop's sans-serif fonts (DejaVu, Noto, Cantarell) draw their digits at one width
  // by default, so the number does not jitter as it changes.
  value_->setFont(digits);
  value_->setFixedWidth(style.valueWidth);
  value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(style.spacing);
  row->addWidget(title_, 0, Qt::AlignVCenter);
  row->addWidget(slider_, 1, Qt::AlignVCenter);
  row->addWidget(value_, 0, Qt::AlignVCenter);
}

void PopoverSliderRow::applyState(const QString& title, double value, const QString& valueText,
                                  const PopoverAppearance& appearance) {
  title_->setText(title);
  slider_->setAccessibleName(title);
  setPopoverTextColor(title_, style_.secondaryTitle ? appearance.secondary : appearance.primary);
  setPopoverTextColor(value_, appearance.secondary);
  slider_->applyState(value, appearance);
  // While the user drags, the label follows the handle's value as the state reports it.
  value_->setText(valueText);
}

PopoverSwitchRow::PopoverSwitchRow(int minimumGap, QWidget* parent)
    : QWidget(parent), title_(new QLabel(this)), switch_(new PopoverSwitch(this)) {
  title_->setFont(popoverFont(font(), kPopoverCaptionSize, QFont::Normal));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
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

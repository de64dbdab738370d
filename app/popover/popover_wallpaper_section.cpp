/*
 * Shows the row of wallpaper choices and reports clicks on them. State comes in through present(),
 * which stores the two action callbacks and then hands texts, the active mark and the enabled
 * state to the title, button, cards and notice. A card keeps what it was given and draws itself
 * from that in paintEvent(), with paintArt() supplying the picture. Clicks travel the other way,
 * through the callbacks stored by the latest present(). A click does not move the active mark by
 * itself; that waits for a later present().
 */
#include "app/popover/popover_wallpaper_section.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/popover/popover_controls.h"
#include "app/popover/popover_middle_area.h"
#include "app/popover/popover_symbols.h"
#include "app/popover/popover_text.h"
#include "core/localization/mistvale_strings.h"
#include "core/popover/popover_value_labels.h"

namespace mistvale {
namespace {

// sizeHint() and paintEvent() both add up these heights: 5 + 28 + 4 + 5 makes 42 plus the height
// of the name line. A new element has to be counted in both places.
constexpr int kArtHeight = 28;
constexpr qreal kArtRadius = 5;
constexpr int kPadding = 5;
constexpr int kSpacing = 4;
constexpr qreal kCardRadius = 8;
constexpr double kNameSize = 10;

QColor rgb(double r, double g, double b, double opacity = 1) {
  return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                          static_cast<float>(opacity));
}

// Needs at least two colours, because the stops are spread over the gaps between them.
void fillVertical(QPainter& painter, const QRectF& rect, std::initializer_list<QColor> colors) {
  QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
  // A double, so that the division below keeps its fraction: three colours land at 0, 0.5 and 1.
  const auto count = static_cast<double>(colors.size() - 1);
  int i = 0;
  for (const QColor& c : colors)
    gradient.setColorAt(i++ / count, c);
  painter.fillRect(rect, gradient);
}

// A soft disc standing in for a blurred one: full colour inside, fading out over `blur`.
void drawSoftDisc(QPainter& painter, const QPointF& centre, double radius, double blur,
                  const QColor& color) {
  QRadialGradient gradient(centre, radius + blur);
  // The same colour with zero alpha, so that the edge fades without shifting its hue.
  QColor clear = color;
  clear.setAlpha(0);
  gradient.setColorAt(0, color);
  // The stop where the fade begins. For the moon, radius 3.5 and blur 3 give 3.5 / 6.5, about
  // 0.54, and the colour is gone at 6.5 from the centre.
  gradient.setColorAt(radius / (radius + blur), color);
  gradient.setColorAt(1, clear);
  painter.setPen(Qt::NoPen);
  painter.setBrush(gradient);
  painter.drawEllipse(centre, radius + blur, radius + blur);
}

// A symbol with a glow of `glow` around it, as a shadow without offset draws one.
void drawSymbol(QPainter& painter, const QString& name, int size, const QPointF& topLeft,
                const QColor& color, qreal ratio, const std::optional<QColor>& glow = {}) {
  if (glow) {
    // The halo is the symbol itself in the glow colour, drawn four times, one pixel to each side.
    // The copies are faint because they overlap, and restore() brings the former opacity back for
    // the symbol on top.
    const QPixmap halo = popoverSymbol(name, size, *glow, ratio);
    painter.save();
    painter.setOpacity(0.35);
    for (const QPointF d : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)})
      painter.drawPixmap(topLeft + d, halo);
    painter.restore();
  }
  painter.drawPixmap(topLeft, popoverSymbol(name, size, color, ratio));
}

}  // namespace

PopoverWallpaperCard::PopoverWallpaperCard(WinterWallpaperPreset preset, QWidget* parent)
    : QAbstractButton(parent), preset_(preset) {
  setCursor(Qt::PointingHandCursor);
  acceptPopoverKeyboard(this);
  // The three cards share the row equally.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  setObjectName(QString("wallpaper-") + QString::fromLatin1(rawValue(preset)));
}

// The first call gets past the comparison, since an empty appearance_ equals no appearance. Later
// calls with the same values cost no repaint. The name lives in the button's own text, from which
// sizeHint() and paintEvent() read it.
void PopoverWallpaperCard::applyState(const QString& name, bool active,
                                      const PopoverAppearance& appearance) {
  if (name == text() && active == active_ && appearance_ == appearance) return;
  setText(name);
  setAccessibleName(name);
  active_ = active;
  appearance_ = appearance;
  update();
}

// Measures with the same font that paintEvent() draws the name in, so the two have to change
// together.
QSize PopoverWallpaperCard::sizeHint() const {
  const QFontMetrics metrics(popoverFont(font(), kNameSize, QFont::Medium));
  return {metrics.horizontalAdvance(text()) + 2 * kPadding,
          2 * kPadding + kArtHeight + kSpacing + metrics.height()};
}

// The width leaves out the name, so a long translation cannot stop the cards from shrinking to
// equal shares.
QSize PopoverWallpaperCard::minimumSizeHint() const {
  return {2 * kPadding, sizeHint().height()};
}

void PopoverWallpaperCard::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  // paintEvent() fades a disabled card, so the switch has to trigger a repaint.
  if (event->type() == QEvent::EnabledChange) update();
}

// Works in coordinates relative to `art` and relies on the caller's clip to cut off what reaches
// past the rounded corners and edges. A preset without a case here would show an empty picture.
void PopoverWallpaperCard::paintArt(QPainter& painter, const QRectF& art) const {
  const qreal ratio = devicePixelRatioF();
  switch (preset_) {
    case WinterWallpaperPreset::midnightPine: {
      fillVertical(painter, art,
                   {rgb(0.04, 0.08, 0.16), rgb(0.11, 0.20, 0.34), rgb(0.06, 0.12, 0.22)});
      // The moon near the leading edge, above the middle, with its glow.
      const QPointF moon(art.left() + 8 + 3.5, art.center().y() - 5);
      drawSoftDisc(painter, moon, 3.5, 3, rgb(1, 1, 1, 0.35));
      // No pen is set here: drawSoftDisc() has left the painter without one. Otherwise the card's
      // border pen would outline the moon.
      painter.setBrush(rgb(0.94, 0.97, 1.00));
      painter.drawEllipse(moon, 3.5, 3.5);
      // Two trees standing on the bottom edge at either side.
      const QColor tree = rgb(0.05, 0.10, 0.19);
      // drawSymbol() takes the top left corner, so the symbol's size is subtracted from the
      // bottom: 28 - 1 - 10 puts this tree 17 below the top of the art.
      drawSymbol(painter, "tree.fill", 10, QPointF(art.left() + 5, art.bottom() - 1 - 10), tree,
                 ratio);
      drawSymbol(painter, "tree.fill", 11, QPointF(art.right() - 5 - 11, art.bottom() - 1 - 11),
                 tree, ratio);
      break;
    }
    case WinterWallpaperPreset::cozyCabin: {
      fillVertical(painter, art,
                   {rgb(0.04, 0.08, 0.17), rgb(0.11, 0.18, 0.31), rgb(0.14, 0.20, 0.32)});
      // The light comes before the house so that it lies behind it. Its centre is 19 below the top
      // and it reaches 11 further, to 30, so the clip trims the last 2 pixels.
      drawSoftDisc(painter, art.center() + QPointF(-2, 5), 6, 5, rgb(1.00, 0.74, 0.28, 0.55));
      drawSymbol(painter, "house.lodge.fill", 11,
                 QPointF(art.center().x() - 5.5, art.bottom() - 2 - 11), rgb(1.00, 0.88, 0.56),
                 ratio, rgb(1.00, 0.58, 0.0, 0.9));
      break;
    }
    case WinterWallpaperPreset::auroraPeaks: {
      fillVertical(painter, art,
                   {rgb(0.02, 0.05, 0.13), rgb(0.07, 0.15, 0.28), rgb(0.03, 0.08, 0.17)});
      // The aurora runs from the top trailing corner to the bottom leading one.
      QLinearGradient aurora(art.topRight(), art.bottomLeft());
      // The band is strongest halfway and vanishes at its end, where the night sky drawn before
      // shows through. The mountain follows last, to stand in front of it.
      aurora.setColorAt(0, rgb(0.48, 0.32, 0.96, 0.45));
      aurora.setColorAt(0.5, rgb(0.18, 0.94, 0.74, 0.72));
      aurora.setColorAt(1, rgb(0, 0, 0, 0));
      painter.fillRect(art, aurora);
      drawSymbol(painter, "mountain.2.fill", 11,
                 QPointF(art.center().x() - 5.5, art.bottom() - 1 - 11), rgb(0.06, 0.15, 0.25),
                 ratio);
      break;
    }
  }
}

void PopoverWallpaperCard::paintEvent(QPaintEvent*) {
  // Before the first applyState() there are no colours to paint with, so the card stays blank.
  if (!appearance_) return;
  const PopoverAppearance& a = *appearance_;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The platform's disabled look: the whole card faded.
  if (!isEnabled()) painter.setOpacity(0.5);
  const QRectF shape(rect());
  painter.setPen(Qt::NoPen);
  painter.setBrush(
      PopoverAppearance::withOpacity(active_ ? a.accent : a.primary, active_ ? 0.14 : 0.04));
  painter.drawRoundedRect(shape, kCardRadius, kCardRadius);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(
      PopoverAppearance::withOpacity(active_ ? a.accent : a.primary, active_ ? 0.65 : 0.08), 1));
  // A stroke lies half on each side of its path. Moving the path in by 0.5 keeps the one pixel
  // border inside the widget, and the radius shrinks with it to stay parallel to the ground's
  // edge.
  painter.drawRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius - 0.5,
                          kCardRadius - 0.5);

  const QRectF art(kPadding, kPadding, width() - 2 * kPadding, kArtHeight);
  QPainterPath clip;
  clip.addRoundedRect(art, kArtRadius, kArtRadius);
  // The clip holds for the picture and the badge only; it is lifted before the border and the
  // name, which lies outside the art.
  painter.save();
  painter.setClipPath(clip);
  paintArt(painter, art);
  if (active_) {
    // The badge in the art's top trailing corner, with a dark shadow around it.
    const QPointF at(art.right() - 3 - 10, art.top() + 3);
    drawSymbol(painter, "checkmark.circle.fill", 10, at, Qt::white, devicePixelRatioF(),
               QColor(0, 0, 0, 128));
  }
  painter.restore();
  const double borderWidth = active_ ? 1.5 : 0.6;
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(active_ ? a.accent : QColor(255, 255, 255, 36), borderWidth));
  // Half the width again keeps the stroke inside the art: 0.75 with radius 4.25 on the active
  // card, 0.3 with radius 4.7 on the others.
  const double inset = borderWidth / 2;
  painter.drawRoundedRect(art.adjusted(inset, inset, -inset, -inset), kArtRadius - inset,
                          kArtRadius - inset);

  // The name gets whatever height is left below the art, which at the hinted height is exactly one
  // line of its font.
  const QRectF name(kPadding, kPadding + kArtHeight + kSpacing, width() - 2 * kPadding,
                    height() - 2 * kPadding - kArtHeight - kSpacing);
  painter.setPen(a.primary);
  drawFittedText(painter, name, text(), popoverFont(font(), kNameSize, QFont::Medium),
                 Qt::AlignLeft | Qt::AlignVCenter, 0.85);
  // Ends the fade of a disabled card before the focus ring is drawn.
  painter.setOpacity(1);
  drawFocusRing(painter, *this, shape, kCardRadius);
}

PopoverWallpaperSection::PopoverWallpaperSection(QWidget* parent)
    : PopoverSection(parent),
      title_(new PopoverSymbolLabel("photo.on.rectangle.angled", kPopoverCaptionSize,
                                    QFont::DemiBold, this)),
      restore_(new PopoverPushButton(PopoverButtonStyle::bordered, 10, this)),
      notice_(new PopoverWrappedText(kPopoverCaption2Size, QFont::Normal, 2, 0, this)) {
  setObjectName("wallpaper-section");
  restore_->setSymbol("arrow.uturn.backward");
  restore_->setObjectName("restore-wallpaper");
  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(6);
  header->addWidget(title_, 0, Qt::AlignVCenter);
  header->addStretch(1);
  header->addWidget(restore_, 0, Qt::AlignVCenter);

  auto* cards = new QHBoxLayout;
  cards->setContentsMargins(0, 0, 0, 0);
  cards->setSpacing(6);
  // The order of allCases is the order on screen. It has to offer at least as many presets as
  // cards_ has places.
  for (std::size_t i = 0; i < cards_.size(); ++i) {
    const WinterWallpaperPreset preset = allCases<WinterWallpaperPreset>()[i];
    auto* card = new PopoverWallpaperCard(preset, this);
    cards->addWidget(card, 1);
    cards_[i] = card;
    // Connected once for good: the handler looks up the callback at the time of the click, so
    // present() can replace it freely. Until one is set, a click does nothing.
    connect(card, &QAbstractButton::clicked, this, [this, preset] {
      if (onSelectWallpaper_) onSelectWallpaper_(preset);
    });
  }
  connect(restore_, &QPushButton::clicked, this, [this] {
    if (onRestoreWallpaper_) onRestoreWallpaper_();
  });

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(7);
  column->addLayout(header);
  column->addLayout(cards);
  column->addWidget(notice_);
}

PopoverWallpaperCard* PopoverWallpaperSection::card(WinterWallpaperPreset preset) const {
  for (PopoverWallpaperCard* card : cards_) {
    if (card->preset() == preset) return card;
  }
  return nullptr;
}

void PopoverWallpaperSection::present(const PopoverRendering& rendering) {
  const auto& viewState = rendering.viewState;
  const auto& appearance = rendering.appearance;
  const MistvaleStrings strings{viewState.resolvedLanguage};
  onSelectWallpaper_ = rendering.actions.onSelectWallpaper;
  onRestoreWallpaper_ = rendering.actions.onRestoreWallpaper;

  title_->applyState(popoverText(strings.text(MistvaleStringKey::sectionWallpaper)),
                     appearance.primary);
  {
    // Keeps these updates from reaching listeners as signals of the button.
    const QSignalBlocker block(restore_);
    restore_->applyAppearance(appearance);
    restore_->setText(popoverText(strings.text(MistvaleStringKey::actionRestoreWallpaper)));
    restore_->setToolTip(popoverText(strings.text(MistvaleStringKey::helpRestoreWallpaper)));
    restore_->setEnabled(viewState.hasAppliedWallpaper && !viewState.isApplyingWallpaper);
  }
  for (PopoverWallpaperCard* card : cards_) {
    // Only signals are blocked, not events, so setEnabled() still reaches the card's changeEvent()
    // and repaints it.
    const QSignalBlocker block(card);
    const WinterWallpaperPreset preset = card->preset();
    card->applyState(popoverText(strings.wallpaperShortName(preset)),
                     viewState.activeWallpaper == preset, appearance);
    card->setToolTip(
        popoverText(PopoverValueLabels::wallpaperHelp(preset, viewState.resolvedLanguage)));
    card->setEnabled(!viewState.isApplyingWallpaper);
  }
  // Without a notice the section ends with the cards, without an empty line.
  const QString noticeBefore = notice_->text();
  // Without a notice the label keeps its old text while hidden, which counts as unchanged below.
  // The earlier text had to be copied, since text() returns a reference to the string that
  // applyState() overwrites.
  if (viewState.wallpaperNotice) {
    notice_->applyState(popoverText(strings.text(*viewState.wallpaperNotice)),
                        appearance.secondary);
  }
  setVisibleInView(notice_, viewState.wallpaperNotice.has_value(), notice_->text() != noticeBefore);
}

}  // namespace mistvale

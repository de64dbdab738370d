/*
 * Lets the user pick a snow theme from a grid of painted cards and tune the snow with three
 * sliders. The section creates the cards and rows once, and present() then refreshes them from one
 * snapshot of the settings. Input leaves by two routes: a clicked card calls the stored theme
 * action, while a slider writes its single field through the settings binding. Both are replaced
 * on each rendering, and the handlers read them when they run. A card paints itself entirely from
 * what applyState() last stored.
 */
#include "app/popover/popover_atmosphere_section.h"

#include <QGridLayout>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/popover/popover_controls.h"
#include "app/popover/popover_symbols.h"
#include "app/popover/popover_text.h"
#include "core/localization/mistvale_strings.h"
#include "core/popover/popover_value_labels.h"

namespace mistvale {
namespace {

constexpr int kDotSize = 9;
constexpr int kDotOverlap = 3;
constexpr int kRowSpacing = 6;
constexpr int kHorizontalPadding = 8;
constexpr int kVerticalPadding = 6;
constexpr double kDescriptionSize = 9.5;
constexpr int kCheckSize = 11;
constexpr qreal kRadius = 8;
// The Snow Depth row while snow does not pile up.
constexpr double kFadedOpacity = 0.45;

// The two swatch colours of each theme; they belong to the popover, not to the scene.
struct Swatch {
  SnowTheme theme;
  QColor first;
  QColor second;
};
// Channels run from 0 to 1.
QColor rgb(double r, double g, double b) {
  return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b));
}
Swatch swatchOf(SnowTheme theme) {
  switch (theme) {
    case SnowTheme::firstSnow: return {theme, rgb(0.94, 0.97, 1.00), rgb(0.72, 0.85, 0.98)};
    case SnowTheme::christmasGold: return {theme, rgb(1.00, 0.96, 0.86), rgb(0.96, 0.76, 0.30)};
    case SnowTheme::auroraNight: return {theme, rgb(0.45, 0.92, 0.86), rgb(0.52, 0.68, 0.98)};
    case SnowTheme::sakuraFrost: return {theme, rgb(1.00, 0.80, 0.88), rgb(0.96, 0.62, 0.75)};
  }
  // Reached only by a value outside the four cases; it gives white dots rather than no result.
  return {theme, Qt::white, Qt::white};
}

// sizeHint() and paintEvent() both take their fonts from these two helpers, so the height a card
// asks for matches the text it draws.
QFont nameFont(const QFont& base) {
  return popoverFont(base, kPopoverCaptionSize, QFont::Medium);
}
// popoverFont() rounds to whole pixels, so the 9.5 asked for here becomes 10.
QFont descriptionFont(const QFont& base) {
  return popoverFont(base, kDescriptionSize, QFont::Normal);
}

}  // namespace

PopoverThemeCard::PopoverThemeCard(SnowTheme theme, QWidget* parent)
    : QAbstractButton(parent), theme_(theme) {
  setCursor(Qt::PointingHandCursor);
  acceptPopoverKeyboard(this);
  // The width hint is ignored so that the grid's two equal column stretches decide the width and a
  // long name cannot widen its column. The height stays fixed at the hint.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  setObjectName(QString("theme-") + QString::fromLatin1(rawValue(theme)));
}

void PopoverThemeCard::applyState(const QString& name, const QString& description, bool selected,
                                  const PopoverAppearance& appearance) {
  // Skips the repaint when nothing has changed, as present() calls this for every card on every
  // rendering. appearance_ is empty until the first call, so that one always goes through.
  if (name == text() && description == description_ && selected == selected_ &&
      appearance_ == appearance)
    return;
  setText(name);
  setAccessibleName(name);
  setAccessibleDescription(description);
  description_ = description;
  selected_ = selected;
  appearance_ = appearance;
  update();
}

QSize PopoverThemeCard::sizeHint() const {
  const QFontMetrics name(nameFont(font()));
  const QFontMetrics description(descriptionFont(font()));
  // The height is padding, name, a gap of one and description: with line heights of 14 and 12 that
  // is 12 + 14 + 1 + 12 = 39. paintEvent() places its lines by the same sum, so the two must
  // change together.
  return {150, 2 * kVerticalPadding + name.height() + 1 + description.height()};
}

QSize PopoverThemeCard::minimumSizeHint() const {
  // Lets a card become very narrow, with its text elided, but never lower than its two lines need.
  return {10, sizeHint().height()};
}

// Paints from back to front: ground, outline, swatch dots, check mark, the two lines of text and
// last the focus ring, so that nothing covers the ring. Before the first applyState() there are no
// colours, and nothing is drawn.
void PopoverThemeCard::paintEvent(QPaintEvent*) {
  if (!appearance_) return;
  const PopoverAppearance& a = *appearance_;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF shape(rect());
  painter.setPen(Qt::NoPen);
  // Selection changes both the colour and its strength: accent at 0.14 against primary at 0.04 for
  // the ground, and 0.6 against 0.08 for the outline.
  painter.setBrush(
      PopoverAppearance::withOpacity(selected_ ? a.accent : a.primary, selected_ ? 0.14 : 0.04));
  painter.drawRoundedRect(shape, kRadius, kRadius);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(
      PopoverAppearance::withOpacity(selected_ ? a.accent : a.primary, selected_ ? 0.6 : 0.08), 1));
  // A pen one wide is centred on its path, so the path lies half a unit inside the edge to keep
  // the whole line within the card. The radius shrinks by the same half to stay concentric with
  // the ground.
  painter.drawRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);

  // The swatch: the second dot overlaps the first by three points.
  const Swatch swatch = swatchOf(theme_);
  const double centreY = height() / 2.0;
  double x = kHorizontalPadding;
  painter.setPen(Qt::NoPen);
  // Each step is 9 - 3 = 6, so the dots start at 8 and 14 and the pair ends at 23. The second is
  // drawn later and lies on top.
  for (const QColor& dot : {swatch.first, swatch.second}) {
    painter.setBrush(dot);
    painter.drawEllipse(QRectF(x, centreY - kDotSize / 2.0, kDotSize, kDotSize));
    x += kDotSize - kDotOverlap;
  }
  // The pair of dots is 2 × 9 - 3 = 15 wide, which puts the text at 8 + 15 + 6 = 29.
  const double textLeft = kHorizontalPadding + 2 * kDotSize - kDotOverlap + kRowSpacing;
  double textRight = width() - kHorizontalPadding;
  // Only the mark depends on the selection; the room for it is taken off the text on every card,
  // so the text is not elided differently when a card becomes selected.
  if (selected_) {
    const QPixmap check =
        popoverSymbol("checkmark.circle.fill", kCheckSize, a.accent, devicePixelRatioF());
    painter.drawPixmap(QPointF(textRight - kCheckSize, centreY - kCheckSize / 2.0), check);
  }
  // Room for the mark and the flexible space of at least two points before it.
  textRight -= kCheckSize + 2;
  const QFontMetricsF nameMetrics(nameFont(font()));
  const QFontMetricsF descriptionMetrics(descriptionFont(font()));
  const double top = kVerticalPadding;
  painter.setPen(a.primary);
  painter.setFont(nameFont(font()));
  // On a card 150 wide the text runs from 29 to 150 - 8 - 13 = 129, which leaves 100. Below a
  // width of 50 the difference would be negative, and minimumSizeHint() allows that, hence the
  // floor at zero.
  const double textWidth = std::max(0.0, textRight - textLeft);
  painter.drawText(QRectF(textLeft, top, textWidth, nameMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   nameMetrics.elidedText(text(), Qt::ElideRight, textWidth));
  painter.setPen(a.secondary);
  painter.setFont(descriptionFont(font()));
  painter.drawText(
      QRectF(textLeft, top + nameMetrics.height() + 1, textWidth, descriptionMetrics.height()),
      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
      descriptionMetrics.elidedText(description_, Qt::ElideRight, textWidth));
  drawFocusRing(painter, *this, shape, kRadius);
}

// Builds the cards, the sliders and their connections once. The opacity effect starts as null
// because it needs the Snow Depth row, which is created further down.
PopoverAtmosphereSection::PopoverAtmosphereSection(QWidget* parent)
    : PopoverSection(parent), title_(new QLabel(this)), snowDepthOpacity_(nullptr) {
  setObjectName("atmosphere-section");
  title_->setFont(popoverFont(font(), kPopoverCaptionSize, QFont::DemiBold));

  auto* grid = new QGridLayout;
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(7);
  grid->setVerticalSpacing(7);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  // Cards follow the order of the theme enumeration, filling the grid row by row: index 3 lands in
  // row 1, column 1. cards_ has four places, so the enumeration must supply at least four themes.
  for (std::size_t i = 0; i < cards_.size(); ++i) {
    const SnowTheme theme = allCases<SnowTheme>()[i];
    auto* card = new PopoverThemeCard(theme, this);
    grid->addWidget(card, static_cast<int>(i / 2), static_cast<int>(i % 2));
    cards_[i] = card;
    // The theme is captured by value because the loop variable is gone by the time of a click.
    connect(card, &QAbstractButton::clicked, this, [this, theme] {
      if (onSelectTheme_) onSelectTheme_(theme);
    });
  }

  auto* sliders = new QVBoxLayout;
  sliders->setContentsMargins(0, 0, 0, 0);
  sliders->setSpacing(5);
  const PopoverSliderRowStyle style{.titleSize = kPopoverCaptionSize,
                                    .secondaryTitle = false,
                                    .titleWidth = 72,
                                    .spacing = 8,
                                    .valueWidth = 38};
  // Rows are created in the order of the Row enumeration, whose values index rows_ here and in
  // present(). The handlers and the effect below use the rows, so this loop must come first.
  for (auto& row : rows_) {
    row = new PopoverSliderRow(0, 1, style, this);
    sliders->addWidget(row);
  }
  // Each slider changes one field inside update() instead of writing back a whole SnowSettings
  // kept from the last rendering, which could undo a change made to another field since.
  rows_[density]->slider()->onChange = [this](double value) {
    settings_.update([value](SnowSettings& s) { s.density = value; });
  };
  rows_[wind]->slider()->onChange = [this](double value) {
    settings_.update([value](SnowSettings& s) { s.wind = value; });
  };
  rows_[snowDepth]->slider()->onChange = [this](double value) {
    settings_.update([value](SnowSettings& s) { s.accumulationDepth = value; });
  };
  // The effect is installed once and belongs to the row; afterwards present() only changes its
  // opacity.
  snowDepthOpacity_ = new QGraphicsOpacityEffect(rows_[snowDepth]);
  snowDepthOpacity_->setOpacity(1.0);
  rows_[snowDepth]->setGraphicsEffect(snowDepthOpacity_);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(7);
  column->addWidget(title_);
  column->addLayout(grid);
  column->addLayout(sliders);
}

// Finds a card by its theme, and gives null if none carries it.
PopoverThemeCard* PopoverAtmosphereSection::card(SnowTheme theme) const {
  for (PopoverThemeCard* card : cards_) {
    if (card->theme() == theme) return card;
  }
  return nullptr;
}

void PopoverAtmosphereSection::present(const PopoverRendering& rendering) {
  settings_ = rendering.settings;
  onSelectTheme_ = rendering.actions.onSelectTheme;
  // One copy serves the cards, sliders and value labels, so all of them show the same moment.
  const SnowSettings settings = settings_.get();
  const ResolvedLanguage language = rendering.viewState.resolvedLanguage;
  const MistvaleStrings strings{language};
  const auto& appearance = rendering.appearance;

  title_->setText(popoverText(strings.text(MistvaleStringKey::sectionAtmosphere)));
  setPopoverTextColor(title_, appearance.secondary);
  for (PopoverThemeCard* card : cards_) {
    // Holds back the card's signals while it is updated; the blocker restores them at the end of
    // each pass.
    const QSignalBlocker block(card);
    card->applyState(popoverText(strings.themeName(card->theme())),
                     popoverText(strings.themeDescription(card->theme())),
                     settings.theme == card->theme(), appearance);
  }
  // The slider takes the raw number while the label beside it is worded separately from the whole
  // settings; the Snow Depth label also needs the language.
  rows_[density]->applyState(popoverText(strings.text(MistvaleStringKey::sliderDensity)),
                             settings.density, popoverText(PopoverValueLabels::density(settings)),
                             appearance);
  rows_[wind]->applyState(popoverText(strings.text(MistvaleStringKey::sliderWind)), settings.wind,
                          popoverText(PopoverValueLabels::wind(settings)), appearance);
  rows_[snowDepth]->applyState(
      popoverText(strings.text(MistvaleStringKey::sliderSnowDepth)), settings.accumulationDepth,
      popoverText(PopoverValueLabels::snowDepth(settings, language)), appearance);
  // Set on every rendering, so the row returns to full opacity as soon as accumulation is on
  // again.
  snowDepthOpacity_->setOpacity(settings.accumulationEnabled ? 1.0 : kFadedOpacity);
}

}  // namespace mistvale

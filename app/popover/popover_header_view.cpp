/*
 * Builds the popover's header once and then fills it from each rendering. present() stores the
 * callbacks, restyles the widgets if the appearance changed, and sets the texts, the status dot,
 * the language switch, the notice and the pause button. Clicks on the switch and the button go out
 * through the stored callbacks and alter nothing here; what they lead to shows at the next
 * present(). The status dot is a small widget of its own that repaints when its colour changes.
 */
#include "app/popover/popover_header_view.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/popover/popover_controls.h"
#include "app/popover/popover_symbols.h"
#include "app/popover/popover_text.h"
#include "core/localization/mistvale_strings.h"

namespace mistvale {
namespace {

constexpr int kIconSize = 16;
constexpr int kDotSize = 6;
constexpr int kTitleSize = 13;
constexpr int kCaptionSize = 10;
constexpr int kPauseSymbolSize = 9;

// The size is in pixels, so the text does not grow or shrink with the screen's font resolution as
// a point size would.
QFont sizedFont(const QFont& base, int pixelSize, QFont::Weight weight) {
  QFont font = base;
  font.setPixelSize(pixelSize);
  font.setWeight(weight);
  return font;
}

// Sets both text roles, so the colour holds whichever of the two the widget draws with.
void setTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  widget->setPalette(palette);
}

// A bordered button of the small size, drawn the same under every widget style.
QString pauseButtonStyle(const PopoverAppearance& appearance) {
  // In the dark scheme all three colours are white at low alpha, so the ground shows through; in
  // the light one the fill is solid white, with a faint black for the pressed state and the
  // border.
  const bool dark = appearance.scheme == ColorScheme::dark;
  const QColor fill = dark ? QColor(255, 255, 255, 36) : QColor(255, 255, 255);
  const QColor pressed = dark ? QColor(255, 255, 255, 64) : QColor(0, 0, 0, 20);
  const QColor border = dark ? QColor(255, 255, 255, 28) : QColor(0, 0, 0, 38);
  auto css = [](const QColor& c) {
    // Alpha is written from 0 to 255 like the other channels: the dark fill becomes
    // rgba(255,255,255,36).
    return QString("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
  };
  // The focus ring (while PopoverFocusRing shows it) is the border drawn twice as wide in the
  // accent, the padding one point narrower, so that the label does not move.
  return QString(
             "QPushButton { color: %1; background: %2; border: 1px solid %3;"
             " border-radius: 5px; padding: 2px 7px 2px 6px; outline: none; }"
             "QPushButton:pressed { background: %4; }"
             "QPushButton[keyboardFocus=\"true\"] {"
             " border: 2px solid %5; padding: 1px 6px 1px 5px; }")
      .arg(css(appearance.primary), css(fill), css(border), css(pressed), css(appearance.accent));
}

}  // namespace

PopoverStatusDotView::PopoverStatusDotView(QWidget* parent) : QWidget(parent) {
  setFixedSize(kDotSize, kDotSize);
}

void PopoverStatusDotView::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
}

void PopoverStatusDotView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color_);
  painter.drawEllipse(QRectF(rect()));
}

// Fonts, sizes and layouts are settled here; texts, colours and the pause icon wait for the first
// present(). The widgets are children of the header, which deletes them with itself.
PopoverHeaderView::PopoverHeaderView(QWidget* parent)
    : PopoverSection(parent),
      icon_(new QLabel(this)),
      title_(new QLabel(this)),
      statusDot_(new PopoverStatusDotView(this)),
      statusText_(new QLabel(this)),
      languageSwitch_(new PopoverLanguageSwitch(this)),
      pauseButton_(new QPushButton(this)),
      settingsNotice_(new PopoverWrappedText(kCaptionSize, QFont::Normal, 0, 0, this)) {
  setObjectName("popover-header");
  icon_->setFixedSize(kIconSize, kIconSize);
  title_->setFont(sizedFont(font(), kTitleSize, QFont::Bold));
  statusText_->setFont(sizedFont(font(), kCaptionSize, QFont::Normal));
  statusText_->setWordWrap(false);
  pauseButton_->setFont(sizedFont(font(), kCaptionSize, QFont::Medium));
  pauseButton_->setIconSize(QSize(kPauseSymbolSize, kPauseSymbolSize));
  pauseButton_->setCursor(Qt::PointingHandCursor);
  acceptPopoverKeyboard(pauseButton_);
  pauseButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

  auto* statusRow = new QHBoxLayout;
  statusRow->setContentsMargins(0, 0, 0, 0);
  statusRow->setSpacing(5);
  statusRow->addWidget(statusDot_, 0, Qt::AlignVCenter);
  statusRow->addWidget(statusText_, 0, Qt::AlignVCenter);
  statusRow->addStretch(1);

  auto* titleBlock = new QVBoxLayout;
  titleBlock->setContentsMargins(0, 0, 0, 0);
  titleBlock->setSpacing(2);
  titleBlock->addWidget(title_);
  titleBlock->addLayout(statusRow);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 14, 14, 10);
  column->setSpacing(6);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  column->addLayout(row);
  column->addWidget(settingsNotice_);
  settingsNotice_->setObjectName("popover-settings-notice");
  // Hidden until a rendering reports a failed save; while hidden it takes no room in the column.
  settingsNotice_->setVisible(false);
  row->addWidget(icon_, 0, Qt::AlignVCenter);
  row->addLayout(titleBlock, 0);
  // A flexible space of at least four points; the row's own spacing lies on either side.
  row->addSpacerItem(new QSpacerItem(4, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
  row->addWidget(languageSwitch_, 0, Qt::AlignVCenter);
  row->addWidget(pauseButton_, 0, Qt::AlignVCenter);

  // Both handlers are connected once and read the stored callback at the moment of the click, so
  // the latest present() decides what is called. Before the first one the callbacks are empty and
  // a click does nothing.
  languageSwitch_->onSelect = [this](ResolvedLanguage language) {
    if (onSelectLanguage_) onSelectLanguage_(language);
  };
  connect(pauseButton_, &QPushButton::clicked, this, [this] {
    if (onTogglePause_) onTogglePause_();
  });
}

void PopoverHeaderView::present(const PopoverRendering& rendering) {
  const QSignalBlocker blockPause(pauseButton_);
  const auto& viewState = rendering.viewState;
  const MistvaleStrings strings{viewState.resolvedLanguage};
  onSelectLanguage_ = rendering.actions.onSelectLanguage;
  onTogglePause_ = rendering.actions.onTogglePause;

  // Has to come before the pause icon below: applyAppearance clears pauseSymbol_, so the
  // comparison there finds a difference and the icon is drawn in the new colour. On the first call
  // appearance_ is empty, so the styling runs whatever the appearance is.
  if (appearance_ != rendering.appearance) applyAppearance(rendering.appearance);
  title_->setText(popoverText(strings.text(MistvaleStringKey::brandName)));

  // Dot and text are taken from the same status line, which keeps them in step.
  const auto status = PopoverStatusLine::make(viewState);
  switch (status.dot) {
    case PopoverStatusDot::paused: statusDot_->setColor(rendering.appearance.orange); break;
    case PopoverStatusDot::playMode: statusDot_->setColor(rendering.appearance.cyan); break;
    case PopoverStatusDot::running: statusDot_->setColor(rendering.appearance.green); break;
  }
  statusText_->setText(QString::fromStdString(status.text));

  languageSwitch_->applyState(viewState.resolvedLanguage, rendering.appearance);

  // The text is filled in only while the notice is needed, but the visibility is set either way,
  // so the notice goes away once the flag clears.
  if (viewState.settingsSaveFailed) {
    settingsNotice_->applyState(
        popoverText(strings.text(MistvaleStringKey::noticeSettingsNotSaved)),
        rendering.appearance.orange);
  }
  settingsNotice_->setVisible(viewState.settingsSaveFailed);
  // The button shows the action it offers, not the present state: while paused it has "play.fill"
  // and the resume label.
  const bool isPaused = rendering.settings.get().isPaused;
  const QString symbol = isPaused ? "play.fill" : "pause.fill";
  pauseButton_->setText(popoverText(
      strings.text(isPaused ? MistvaleStringKey::buttonResume : MistvaleStringKey::buttonPause)));
  // Redraws the icon only if the symbol changed or applyAppearance cleared it.
  if (symbol != pauseSymbol_) {
    pauseSymbol_ = symbol;
    pauseButton_->setIcon(
        popoverSymbol(symbol, kPauseSymbolSize, rendering.appearance.primary, devicePixelRatioF()));
  }
}

// Holds the work that depends on the appearance alone, above all the style sheet, so that
// present() can skip it while the colours stay the same.
void PopoverHeaderView::applyAppearance(const PopoverAppearance& appearance) {
  appearance_ = appearance;
  icon_->setPixmap(popoverSymbol("snowflake", kIconSize, appearance.accent, devicePixelRatioF()));
  setTextColor(title_, appearance.primary);
  setTextColor(statusText_, appearance.secondary);
  pauseButton_->setStyleSheet(pauseButtonStyle(appearance));
  // The symbol is tinted anew in the next lines of present().
  pauseSymbol_.clear();
}

}  // namespace mistvale

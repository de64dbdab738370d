/*
 * Draws the toy pills and connects them to the application's actions. Each pill paints itself from
 * the title, selection and appearance it was last given, and a click leaves its look alone: it
 * runs the callback that present() stored for that position. Selection comes back with a later
 * rendering, and only the play mode pill can receive it. The pill table, the callback array and
 * the Pill enum share one order, so a change to one needs the same change in the others.
 */
#include "app/popover/popover_toy_pills.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSignalBlocker>

#include "app/popover/popover_controls.h"
#include "app/popover/popover_symbols.h"
#include "app/popover/popover_text.h"
#include "core/localization/mistvale_strings.h"

namespace mistvale {
namespace {

constexpr int kSymbolSize = 12;
constexpr double kTitleSize = 10.5;
constexpr int kVerticalPadding = 6;
constexpr int kHorizontalPadding = 4;
constexpr int kSpacing = 3;
constexpr qreal kRadius = 8;
// A title too wide for its pill shrinks to this share of its size before it is truncated.
constexpr double kMinimumTitleScale = 0.85;

struct PillInfo {
  const char* symbol;
  MistvaleStringKey title;
  MistvaleStringKey help;
  const char* objectName;
};
// Indexed by Pill: the entry at snowman is the one that gets the context menu, and the one at
// playMode can appear selected.
constexpr PillInfo kPills[] = {
    {"hand.draw.fill", MistvaleStringKey::pillPlayMode, MistvaleStringKey::helpPlayMode,
     "pill-play-mode"},
    {"figure.stand", MistvaleStringKey::pillSnowman, MistvaleStringKey::helpSnowman,
     "pill-snowman"},
    {"car.side.fill", MistvaleStringKey::pillSnowcat, MistvaleStringKey::helpSnowcat,
     "pill-snowcat"},
    {"sparkles", MistvaleStringKey::pillSanta, MistvaleStringKey::helpSanta, "pill-santa"},
};

}  // namespace

PopoverPillButton::PopoverPillButton(const QString& symbol, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol) {
  setCursor(Qt::PointingHandCursor);
  acceptPopoverKeyboard(this);
  // The four pills share the row equally, whatever their titles.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void PopoverPillButton::applyState(const QString& title, bool selected,
                                   const PopoverAppearance& appearance) {
  // Skips the repaint when nothing differs. appearance_ is empty until the first call, so that
  // call always goes through.
  if (title == text() && selected == selected_ && appearance_ == appearance) return;
  setText(title);
  setAccessibleName(title);
  selected_ = selected;
  appearance_ = appearance;
  update();
}

QSize PopoverPillButton::sizeHint() const {
  const QFontMetrics metrics(popoverFont(font(), kTitleSize, QFont::Medium));
  // The height stacks padding, symbol, gap, title and padding: 6 + 12 + 3 + 6 makes 27 plus the
  // font's height. paintEvent() places its parts with the same constants, so the two must change
  // together.
  return {metrics.horizontalAdvance(text()) + 2 * kHorizontalPadding,
          2 * kVerticalPadding + kSymbolSize + kSpacing + metrics.height()};
}

QSize PopoverPillButton::minimumSizeHint() const {
  // Only the side padding, 8 in all, is required in width, since the title can shrink or be
  // truncated. The height cannot give way and stays that of the hint.
  return {2 * kHorizontalPadding, sizeHint().height()};
}

void PopoverPillButton::paintEvent(QPaintEvent*) {
  // Before the first applyState() there are no colours to paint with.
  if (!appearance_) return;
  const PopoverAppearance& a = *appearance_;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF shape(rect());
  painter.setPen(Qt::NoPen);
  painter.setBrush(selected_ ? a.accent : PopoverAppearance::withOpacity(a.primary, 0.05));
  painter.drawRoundedRect(shape, kRadius, kRadius);
  // The border lies wholly inside the shape's edge.
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(selected_ ? a.accent : PopoverAppearance::withOpacity(a.primary, 0.09), 1));
  // A pen of width 1 is centred on its path, so insetting by half a pixel keeps the stroke inside
  // the shape. The radius shrinks by the same half to stay concentric.
  painter.drawRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);

  const QColor ink = selected_ ? QColor(Qt::white) : a.primary;
  const QPixmap symbol = popoverSymbol(symbol_, kSymbolSize, ink, devicePixelRatioF());
  // The symbol is centred by its logical size, as the pixmap carries its own pixel ratio: a pill
  // 70 wide puts it at x = 29.
  painter.drawPixmap(QPointF((width() - kSymbolSize) / 2.0, kVerticalPadding), symbol);
  const QRectF titleRect(kHorizontalPadding, kVerticalPadding + kSymbolSize + kSpacing,
                         width() - 2 * kHorizontalPadding,
                         height() - 2 * kVerticalPadding - kSymbolSize - kSpacing);
  painter.setPen(ink);
  drawFittedText(painter, titleRect, text(), popoverFont(font(), kTitleSize, QFont::Medium),
                 Qt::AlignHCenter | Qt::AlignVCenter, kMinimumTitleScale);
  drawFocusRing(painter, *this, shape, kRadius, selected_);
}

PopoverToyPills::PopoverToyPills(QWidget* parent)
    : PopoverSection(parent), snowmanMenu_(new QMenu(this)), clearSnowmen_(nullptr) {
  setObjectName("toy-pills");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  for (std::size_t i = 0; i < pills_.size(); ++i) {
    auto* pill = new PopoverPillButton(kPills[i].symbol, this);
    pill->setObjectName(kPills[i].objectName);
    // Only the Snowman pill has a menu; a secondary click on the others opens nothing, not
    // even a menu of the popover behind them.
    pill->setContextMenuPolicy(i == snowman ? Qt::CustomContextMenu : Qt::PreventContextMenu);
    row->addWidget(pill, 1, Qt::AlignVCenter);
    pills_[i] = pill;
    // Capturing the index rather than a callback lets present() replace the action without
    // connecting again.
    connect(pill, &QAbstractButton::clicked, this, [this, i] {
      if (onClick_[i]) onClick_[i]();
    });
  }
  clearSnowmen_ = snowmanMenu_->addAction(QString());
  clearSnowmen_->setObjectName("clear-snowmen");
  connect(clearSnowmen_, &QAction::triggered, this, [this] {
    if (onClearSnowmen_) onClearSnowmen_();
  });
  // The position arrives in the pill's coordinates, while popup() expects global ones.
  connect(pills_[snowman], &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { snowmanMenu_->popup(pills_[snowman]->mapToGlobal(at)); });
}

void PopoverToyPills::present(const PopoverRendering& rendering) {
  const MistvaleStrings strings{rendering.viewState.resolvedLanguage};
  const auto& actions = rendering.actions;
  // Listed in Pill order, which decides the action each pill runs.
  onClick_ = {actions.onTogglePlayMode, actions.onBuildSnowman, actions.onSummonSnowcat,
              actions.onSummonSanta};
  onClearSnowmen_ = actions.onClearSnowmen;
  for (std::size_t i = 0; i < pills_.size(); ++i) {
    // Keeps the pill from emitting signals while its state is being written.
    const QSignalBlocker block(pills_[i]);
    const bool selected = i == playMode && rendering.viewState.isPlayModeActive;
    pills_[i]->applyState(popoverText(strings.text(kPills[i].title)), selected,
                          rendering.appearance);
    pills_[i]->setToolTip(popoverText(strings.text(kPills[i].help)));
    // Repeats the tooltip for assistive technology, which also hears the title as the name.
    pills_[i]->setAccessibleDescription(pills_[i]->toolTip());
  }
  clearSnowmen_->setText(popoverText(strings.text(MistvaleStringKey::actionClearSnowmen)));
}

}  // namespace mistvale

/*
 * Shows the camera gesture controls and passes the user's choices on to the application. The
 * constructor builds the widgets and connects them once; present() then fills them from each
 * rendering and replaces the stored callbacks. A flip of the switch or a click on a confirmation
 * button only calls such a callback, and what the section shows for it comes from a later
 * present(). The guide is the exception: showGuide() writes its flag and updates the widgets at
 * once. The confirmation box and the status block share one place in the column, and present()
 * shows exactly one of them.
 */
#include "app/popover/popover_air_gestures_section.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <utility>

#include "app/popover/popover_controls.h"
#include "app/popover/popover_middle_area.h"
#include "app/popover/popover_symbols.h"
#include "app/popover/popover_text.h"
#include "core/localization/mistvale_strings.h"
#include "core/popover/popover_value_labels.h"

namespace mistvale {
namespace {

constexpr int kDotSize = 7;
constexpr int kWarningSize = 10;
constexpr double kGuideSize = 10;
constexpr double kGuideLineSpacing = 3;
// The confirmation's ground: the fourth label colour (a tenth of the text's ink, against the
// primary label's 0.85) at 0.45 opacity.
constexpr double kQuaternary = 0.1 / 0.85;
constexpr double kBoxOpacity = 0.45;

// The confirmation's box: a rounded ground of a faint fill behind its content.
class ConfirmationBox final : public QWidget {
public:
  explicit ConfirmationBox(QWidget* parent) : QWidget(parent) {}
  // Called on each rendering, so a change of appearance reaches the box without rebuilding it;
  // update() only schedules the repaint.
  void setFill(const QColor& fill) {
    fill_ = fill;
    update();
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Without a pen the fill alone makes the shape, so no outline appears around the faint ground.
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
  }

private:
  QColor fill_;
};

}  // namespace

// The widgets created here without a parent get one when their layout is attached to
// confirmation_, statusBlock_ or guideBox_. A widget left out of those layouts would stay a
// separate top-level widget that nothing deletes.
PopoverAirGesturesSection::PopoverAirGesturesSection(PopoverViewFlag guideFlag, QWidget* parent)
    : PopoverSection(parent),
      showGuide_(std::move(guideFlag)),
      dot_(new PopoverStatusDotView(this)),
      title_(new QLabel(this)),
      switch_(new PopoverSwitch(this)),
      confirmation_(new ConfirmationBox(this)),
      prompt_(new PopoverWrappedText(kPopoverCaption2Size, QFont::Normal)),
      cancel_(new PopoverPushButton(PopoverButtonStyle::bordered, kPopoverCaptionSize)),
      enable_(new PopoverPushButton(PopoverButtonStyle::prominent, kPopoverCaptionSize)),
      statusBlock_(new QWidget(this)),
      warning_(new QLabel),
      status_(new PopoverWrappedText(kPopoverCaption2Size, QFont::Normal)),
      disclosure_(new PopoverDisclosure(kGuideSize, QFont::Medium)),
      guideBox_(new QWidget),
      guide_(new PopoverWrappedText(kGuideSize, QFont::Normal, 0, kGuideLineSpacing)) {
  setObjectName("air-gestures-section");
  dot_->setFixedSize(kDotSize, kDotSize);
  title_->setFont(popoverFont(font(), kPopoverCaptionSize, QFont::Medium));
  switch_->setObjectName("air-gestures-switch");
  cancel_->setObjectName("cancel-air-gestures");
  enable_->setObjectName("enable-camera");

  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(6);
  header->addWidget(dot_, 0, Qt::AlignVCenter);
  header->addWidget(title_, 0, Qt::AlignVCenter);
  // The stretch takes the spare width, which keeps the dot and title at the leading edge and the
  // switch at the trailing one.
  header->addStretch(1);
  header->addWidget(switch_, 0, Qt::AlignVCenter);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(8);
  buttons->addWidget(cancel_, 0, Qt::AlignVCenter);
  buttons->addStretch(1);
  buttons->addWidget(enable_, 0, Qt::AlignVCenter);
  auto* confirmation = new QVBoxLayout(confirmation_);
  confirmation->setContentsMargins(8, 8, 8, 8);
  confirmation->setSpacing(6);
  confirmation->addWidget(prompt_);
  // Attaching the row to the box's layout is what makes Cancel and Enable children of
  // confirmation_. The focus check in present() relies on that parentage through isAncestorOf().
  confirmation->addLayout(buttons);

  // The label is one pixel taller than the size the symbol is asked for and aligns it to the
  // bottom, which sets the symbol a pixel below the top of the status text beside it.
  warning_->setFixedSize(kWarningSize, kWarningSize + 1);
  warning_->setAlignment(Qt::AlignBottom | Qt::AlignHCenter);
  auto* statusLine = new QHBoxLayout;
  statusLine->setContentsMargins(0, 0, 0, 0);
  statusLine->setSpacing(4);
  statusLine->addWidget(warning_, 0, Qt::AlignTop);
  statusLine->addWidget(status_, 1, Qt::AlignTop);
  auto* guideBox = new QVBoxLayout(guideBox_);
  // The margin adds to the block's spacing of 5, so the guide starts 8 pixels below its
  // disclosure. It belongs to guideBox_ and therefore goes away with it when the guide is
  // collapsed.
  guideBox->setContentsMargins(0, 3, 0, 0);
  guideBox->addWidget(guide_);
  auto* statusBlock = new QVBoxLayout(statusBlock_);
  statusBlock->setContentsMargins(0, 0, 0, 0);
  statusBlock->setSpacing(5);
  statusBlock->addLayout(statusLine);
  statusBlock->addWidget(disclosure_);
  statusBlock->addWidget(guideBox_);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(5);
  column->addLayout(header);
  column->addWidget(confirmation_);
  column->addWidget(statusBlock_);

  // The handlers look up the stored callback when they run, so present() can replace it without
  // connecting again. The callbacks are empty until the first present(), hence the checks.
  switch_->onFlip = [this](bool on) {
    if (onRequestToggle_) onRequestToggle_(on);
  };
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (onCancel_) onCancel_();
  });
  connect(enable_, &QPushButton::clicked, this, [this] {
    if (onConfirm_) onConfirm_();
  });
  disclosure_->onToggle = [this](bool expanded) { showGuide(expanded); };
}

// Applies a toggle of the disclosure directly, with no new rendering. The flag is written first
// and present() reads the same flag, so the next rendering keeps what the user chose. If the flag
// has no setter, the widgets still change, but nothing is stored.
void PopoverAirGesturesSection::showGuide(bool shown) {
  if (showGuide_.set) showGuide_.set(shown);
  disclosure_->applyState(disclosure_->text(), shown,
                          guide_->palette().color(QPalette::WindowText));
  setVisibleInView(guideBox_, shown);
}

void PopoverAirGesturesSection::present(const PopoverRendering& rendering) {
  const auto& viewState = rendering.viewState;
  const auto& appearance = rendering.appearance;
  const MistvaleStrings strings{viewState.resolvedLanguage};
  // The callbacks are replaced on every rendering, so a click reaches the actions of the latest
  // one.
  onRequestToggle_ = rendering.actions.onRequestAirGesturesToggle;
  onConfirm_ = rendering.actions.onConfirmAirGestures;
  onCancel_ = rendering.actions.onCancelAirGestures;

  // One look, derived from the gesture status, decides the running dot, the warning symbol and the
  // colour of the status line, so these three cannot disagree.
  const GestureStatusLook look = GestureStatusLook::of(viewState.gestureStatus);
  dot_->setColor(appearance.green);
  dot_->setVisible(look.showsRunningDot);
  title_->setText(popoverText(strings.text(MistvaleStringKey::sectionAirGestures)));
  setPopoverTextColor(title_, appearance.primary);
  // The switch is set from the state rather than from the last flip, so a request that was not
  // granted shows as off again after the next rendering.
  switch_->applyState(viewState.airGesturesEnabled, appearance);
  // Must follow title_->setText() above, because the name is read back from the label and would
  // otherwise lag one language change behind.
  switch_->setAccessibleName(title_->text());

  const bool confirming = viewState.showGesturePrivacyConfirm;
  // withOpacity() multiplies the alpha a colour already has, and primary has about 0.85. Dividing
  // by 0.85 in kQuaternary cancels that: 0.85 × (0.1 / 0.85) × 0.45 gives a final alpha of about
  // 0.045.
  static_cast<ConfirmationBox*>(confirmation_)
      ->setFill(PopoverAppearance::withOpacity(appearance.primary, kQuaternary * kBoxOpacity));
  prompt_->applyState(popoverText(strings.text(MistvaleStringKey::airGesturesPrivacyPrompt)),
                      appearance.secondary);
  cancel_->applyAppearance(appearance);
  cancel_->setText(popoverText(strings.text(MistvaleStringKey::actionCancel)));
  enable_->applyAppearance(appearance);
  enable_->setText(popoverText(strings.text(MistvaleStringKey::actionEnableCamera)));

  // The symbol is drawn again only when its colour changes. warningColor_ starts as an invalid
  // colour, so the first rendering always draws it.
  if (warningColor_ != appearance.orange) {
    warningColor_ = appearance.orange;
    warning_->setPixmap(popoverSymbol("exclamationmark.triangle.fill", kWarningSize,
                                      appearance.orange, devicePixelRatioF()));
  }
  warning_->setVisible(look.isWarning);
  status_->applyState(popoverText(strings.gestureStatusLine(viewState.gestureStatus)),
                      look.isWarning ? appearance.orange : appearance.secondary);
  // A flag without a getter counts as collapsed.
  const bool expanded = showGuide_.get && showGuide_.get();
  labelColor_ = appearance.secondary;
  disclosure_->applyState(popoverText(strings.text(MistvaleStringKey::airGesturesGuideTitle)),
                          expanded, appearance.secondary);
  guide_->applyState(popoverText(strings.text(MistvaleStringKey::airGesturesGuideLines)),
                     appearance.secondary);
  setVisibleInView(guideBox_, expanded);

  // The confirmation takes the status block's place while it is asked for. When it goes while
  // one of its buttons has the keyboard focus, the focus goes on to what takes its place (the
  // guide's disclosure once the camera is on, the switch otherwise), rather than to wherever Qt
  // would move it from a hidden button, so that the next Tab goes on from here.
  QWidget* const focused = QApplication::focusWidget();
  // Must be worked out before the box is hidden below, since hiding a focused widget moves the
  // focus and the answer would be lost.
  const bool focusLeaves =
      !confirming && focused != nullptr && confirmation_->isAncestorOf(focused);
  setVisibleInView(confirmation_, confirming);
  statusBlock_->setVisible(!confirming);
  if (focusLeaves) {
    // isVisibleTo() asks whether the disclosure would show if this section did, so it also works
    // while the popover is closed. It needs the status block to be visible again already, which is
    // why this comes after setVisible().
    QWidget* const next = viewState.airGesturesEnabled && disclosure_->isVisibleTo(this)
                              ? static_cast<QWidget*>(disclosure_)
                              : static_cast<QWidget*>(switch_);
    next->setFocus(Qt::TabFocusReason);
  }
}

}  // namespace mistvale

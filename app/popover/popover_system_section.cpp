/*
 * Builds a collapsible group of switch rows and a quit button, both refreshed by present(). The
 * constructors wire the controls once, to handlers that look up the stored binding and callbacks
 * when they run; present() replaces those with the current rendering's. A flipped switch therefore
 * changes nothing on screen by itself: the value goes out through the binding or the callback, and
 * the row moves when a later present() brings it back. Expansion is the exception, since
 * showOptions() applies it at once.
 */
#include "app/popover/popover_system_section.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <utility>

#include "app/popover/popover_controls.h"
#include "app/popover/popover_middle_area.h"
#include "app/popover/popover_text.h"
#include "core/localization/mistvale_strings.h"

namespace mistvale {
namespace {

struct RowInfo {
  MistvaleStringKey title;
  // The settings field the row writes through the binding; none for the login item.
  bool SnowSettings::*field;
};
// The order must match the Row enum, because row() indexes rows_ by it and both loops pair
// rows_[i] with kRows[i].
constexpr RowInfo kRows[] = {
    {MistvaleStringKey::togglePauseFullscreen, &SnowSettings::pauseInFullscreen},
    {MistvaleStringKey::toggleLowPowerThrottle, &SnowSettings::lowPowerThrottle},
    {MistvaleStringKey::toggleRestoreWallpaperOnQuit, &SnowSettings::restoreWallpaperOnQuit},
    {MistvaleStringKey::toggleLaunchAtLogin, nullptr},
};

}  // namespace

PopoverSystemSection::PopoverSystemSection(PopoverViewFlag optionsFlag, QWidget* parent)
    : PopoverSection(parent),
      showOptions_(std::move(optionsFlag)),
      disclosure_(new PopoverDisclosure(kPopoverCaptionSize, QFont::Medium, this)),
      options_(new QWidget(this)),
      notice_(new PopoverWrappedText(kPopoverCaption2Size, QFont::Normal)) {
  setObjectName("system-section");
  auto* options = new QVBoxLayout(options_);
  options->setContentsMargins(0, 5, 0, 0);
  options->setSpacing(6);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    // The settings rows keep six points between title and switch; the login row the
    // default gap.
    rows_[i] = new PopoverSwitchRow(kRows[i].field != nullptr ? 6 : 8);
    // The row is created without a parent; adding it to the layout installed on options_ makes
    // options_ its owner, so hiding options_ hides the row too.
    options->addWidget(rows_[i]);
    // Copied into a local so that the handler captures the member pointer by value and each row
    // keeps writing its own field.
    bool SnowSettings::*field = kRows[i].field;
    if (field != nullptr) {
      rows_[i]->toggle()->onFlip = [this, field](bool on) {
        settings_.update([field, on](SnowSettings& s) { s.*field = on; });
      };
    } else {
      rows_[i]->toggle()->onFlip = [this](bool on) {
        if (onSetLaunchAtLogin_) onSetLaunchAtLogin_(on);
      };
    }
  }
  options->addWidget(notice_);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(disclosure_);
  column->addWidget(options_);
  disclosure_->onToggle = [this](bool expanded) { showOptions(expanded); };
}

// Stores the new expansion before showing it, because present() reads the flag again and would
// otherwise undo the change. The disclosure keeps its present text and the colour saved by the
// last present(), as no rendering is at hand here.
void PopoverSystemSection::showOptions(bool shown) {
  if (showOptions_.set) showOptions_.set(shown);
  disclosure_->applyState(disclosure_->text(), shown, labelColor_);
  setVisibleInView(options_, shown);
}

void PopoverSystemSection::present(const PopoverRendering& rendering) {
  const auto& viewState = rendering.viewState;
  const auto& appearance = rendering.appearance;
  const MistvaleStrings strings{viewState.resolvedLanguage};
  settings_ = rendering.settings;
  onSetLaunchAtLogin_ = rendering.actions.onSetLaunchAtLogin;
  const SnowSettings settings = settings_.get();

  labelColor_ = appearance.secondary;
  // Without a getter the group counts as collapsed.
  const bool expanded = showOptions_.get && showOptions_.get();
  disclosure_->applyState(popoverText(strings.text(MistvaleStringKey::sectionSystemAndPower)),
                          expanded, labelColor_);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    // The row without a field takes its value from the view state, not from the settings.
    const bool on = kRows[i].field != nullptr ? settings.*kRows[i].field : viewState.launchAtLogin;
    rows_[i]->applyState(popoverText(strings.text(kRows[i].title)), on, appearance);
  }
  // Remembered so that a changed notice can be told from a repeated one: the same text in two
  // renderings gives false below, a new text gives true. With no notice the old text stays in the
  // hidden label, which also counts as unchanged.
  const QString noticeBefore = notice_->text();
  if (viewState.launchAtLoginNotice) {
    notice_->applyState(popoverText(strings.launchAtLoginNoticeText(
                            *viewState.launchAtLoginNotice, viewState.launchAtLoginNoticeDetail)),
                        appearance.secondary);
  }
  // The group first, so that a notice that appears with it is what comes into view.
  setVisibleInView(options_, expanded);
  setVisibleInView(notice_, viewState.launchAtLoginNotice.has_value(),
                   notice_->text() != noticeBefore);
}

PopoverQuitButton::PopoverQuitButton(QWidget* parent)
    : PopoverSection(parent),
      button_(new PopoverPushButton(PopoverButtonStyle::bordered, kPopoverCaptionSize, this)) {
  setObjectName("quit");
  button_->setObjectName("quit-button");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  row->addWidget(button_, 0, Qt::AlignVCenter);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(button_, &QPushButton::clicked, this, [this] {
    // Does nothing until present() has supplied a callback.
    if (onQuit_) onQuit_();
  });
}

void PopoverQuitButton::present(const PopoverRendering& rendering) {
  const MistvaleStrings strings{rendering.viewState.resolvedLanguage};
  onQuit_ = rendering.actions.onQuit;
  button_->applyAppearance(rendering.appearance);
  button_->setText(popoverText(strings.text(MistvaleStringKey::actionQuit)));
}

}  // namespace mistvale

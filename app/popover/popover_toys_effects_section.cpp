/*
 * Builds a header with a clearing button above a column of switch rows, all driven by one table.
 * For each row the table names the settings field to show and the action to call, so reading and
 * changing a value take separate paths. The constructor wires each switch to a slot in onFlip_,
 * and present() fills these slots and refreshes texts, colours and values. A flip only calls the
 * action; the switch moves when a later rendering shows the field changed.
 */
#include "app/popover/popover_toys_effects_section.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/popover/popover_controls.h"
#include "app/popover/popover_text.h"
#include "core/localization/mistvale_strings.h"

namespace mistvale {
namespace {

// Both pointers are to members, so the table can be constant: present() applies them to the
// settings and actions of the rendering at hand.
struct RowInfo {
  MistvaleStringKey title;
  bool SnowSettings::*field;
  MenuBarPopoverActions::Toggle MenuBarPopoverActions::*action;
};
// In the order the rows are shown. The first row shows snow on windows alone, while its
// action switches the icicles with it.
constexpr RowInfo kRows[] = {
    {MistvaleStringKey::toggleWindowSnowIcicles, &SnowSettings::accumulationEnabled,
     &MenuBarPopoverActions::onToggleAccumulationAndIcicles},
    {MistvaleStringKey::toggleChristmasTree, &SnowSettings::christmasTreeEnabled,
     &MenuBarPopoverActions::onToggleChristmasTree},
    {MistvaleStringKey::toggleHoldOptionPlayMode, &SnowSettings::holdOptionForPlayMode,
     &MenuBarPopoverActions::onToggleHoldOptionForPlayMode},
    {MistvaleStringKey::toggleSantaAutoSurprise, &SnowSettings::santaAutoSurpriseEnabled,
     &MenuBarPopoverActions::onToggleSantaAutoSurprise},
    {MistvaleStringKey::toggleFrostCorners, &SnowSettings::frostVignetteEnabled,
     &MenuBarPopoverActions::onToggleFrostVignette},
    {MistvaleStringKey::toggleCursorTrail, &SnowSettings::cursorTrailEnabled,
     &MenuBarPopoverActions::onToggleCursorTrail},
    {MistvaleStringKey::toggleWinterSounds, &SnowSettings::soundEffectsEnabled,
     &MenuBarPopoverActions::onToggleSoundEffects},
};
// Guards the number of entries only. Their order must be kept in step with the Row enum by hand,
// since row() uses it as an index.
static_assert(std::size(kRows) == PopoverToysEffectsSection::kRowCount);

}  // namespace

PopoverToysEffectsSection::PopoverToysEffectsSection(QWidget* parent)
    : PopoverSection(parent),
      title_(new QLabel(this)),
      clearSnow_(new PopoverPushButton(PopoverButtonStyle::bordered, 10, this)) {
  setObjectName("toys-effects-section");
  title_->setFont(popoverFont(font(), kPopoverCaptionSize, QFont::DemiBold));
  clearSnow_->setSymbol("wind.snow");
  clearSnow_->setObjectName("clear-snow");
  // Made without a parent because it is nested: addLayout() below gives it to the column.
  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  header->addWidget(title_, 0, Qt::AlignVCenter);
  header->addStretch(1);
  header->addWidget(clearSnow_, 0, Qt::AlignVCenter);
  connect(clearSnow_, &QPushButton::clicked, this, [this] {
    // The callback is looked up at the click, so it is the latest rendering's; before the first
    // present() it is empty and the click does nothing.
    if (onClearAllSnow_) onClearAllSnow_();
  });

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // Five and a half points between rows, rounded to the pixel grid.
  column->setSpacing(5);
  column->addLayout(header);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    rows_[i] = new PopoverSwitchRow(6, this);
    column->addWidget(rows_[i]);
    // The handler keeps the index, not the action, so it stays valid while present() swaps the
    // slot's content.
    rows_[i]->toggle()->onFlip = [this, i](bool on) {
      if (onFlip_[i]) onFlip_[i](on);
    };
  }
}

void PopoverToysEffectsSection::present(const PopoverRendering& rendering) {
  const MistvaleStrings strings{rendering.viewState.resolvedLanguage};
  const auto& appearance = rendering.appearance;
  // One copy of the settings serves the whole pass, so all the rows show the same snapshot.
  const SnowSettings settings = rendering.settings.get();
  onClearAllSnow_ = rendering.actions.onClearAllSnow;

  title_->setText(popoverText(strings.text(MistvaleStringKey::sectionToysAndEffects)));
  setPopoverTextColor(title_, appearance.secondary);
  clearSnow_->applyAppearance(appearance);
  clearSnow_->setText(popoverText(strings.text(MistvaleStringKey::actionClearSnow)));
  clearSnow_->setToolTip(popoverText(strings.text(MistvaleStringKey::helpClearSnow)));
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    // Selects the row's action through the table; an empty one leaves the switch showing its value
    // but makes a flip do nothing.
    onFlip_[i] = rendering.actions.*kRows[i].action;
    rows_[i]->applyState(popoverText(strings.text(kRows[i].title)), settings.*kRows[i].field,
                         appearance);
  }
}

}  // namespace mistvale

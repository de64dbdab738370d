/*
 * Builds the string lights controls and carries their state both ways between the settings and the
 * widgets. Data runs in a loop: present() stores the rendering's binding and pushes the current
 * settings into the controls, a control's callback writes one field through that binding, and the
 * new value shows when the next present() arrives. The callbacks look up settings_ when they fire,
 * so they use the binding of the latest rendering. The two pickers know only segment indexes,
 * which are turned into enum values and back through the order of allCases.
 */
#include "app/popover/popover_lights_section.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <vector>

#include "app/popover/popover_controls.h"
#include "app/popover/popover_text.h"
#include "core/localization/mistvale_strings.h"
#include "core/popover/popover_value_labels.h"

namespace mistvale {
namespace {

// The range of the Glow slider; the scene reads the same bounds.
constexpr double kLowestBrightness = 0.2;
constexpr double kHighestBrightness = 1.0;

// Searches allCases for the value and returns its position there, which is also its segment in the
// picker. A value that is not listed gives -1, which the picker shows as no segment selected.
template <typename E>
int indexOf(E value) {
  const auto cases = allCases<E>();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (cases[i] == value) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

PopoverLightsSection::PopoverLightsSection(QWidget* parent)
    : PopoverSection(parent),
      title_(
          new PopoverSymbolLabel("lightbulb.led.fill", kPopoverCaptionSize, QFont::DemiBold, this)),
      switch_(new PopoverSwitch(this)),
      style_(new PopoverSegmentedPicker(this)),
      effect_(new PopoverSegmentedPicker(this)),
      glow_(new PopoverSliderRow(kLowestBrightness, kHighestBrightness,
                                 {.titleSize = kPopoverCaption2Size,
                                  .secondaryTitle = true,
                                  .titleWidth = 0,
                                  .spacing = 6,
                                  .valueWidth = 30},
                                 this)) {
  setObjectName("lights-section");
  switch_->setObjectName("lights-switch");
  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  header->addWidget(title_, 0, Qt::AlignVCenter);
  header->addStretch(1);
  header->addWidget(switch_, 0, Qt::AlignVCenter);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addLayout(header);
  column->addWidget(style_);
  column->addWidget(effect_);
  column->addWidget(glow_);

  switch_->onFlip = [this](bool on) {
    settings_.update([on](SnowSettings& s) { s.lightsEnabled = on; });
  };
  // The index counts through the labels that present() built from the same allCases list, so it
  // can be used here without a range check. Building the labels in another order, or leaving one
  // out, would store a different style from the one pressed.
  style_->onSelect = [this](int index) {
    const auto styles = allCases<LightBulbStyle>();
    settings_.update(
        [&](SnowSettings& s) { s.lightStyle = styles[static_cast<std::size_t>(index)]; });
  };
  effect_->onSelect = [this](int index) {
    const auto effects = allCases<LightEffectMode>();
    settings_.update(
        [&](SnowSettings& s) { s.lightEffect = effects[static_cast<std::size_t>(index)]; });
  };
  // Runs at each new slider position while the handle moves, not just at the end of a drag.
  // Halfway along, the value is 0.2 + 0.8 * 0.5 = 0.6.
  glow_->slider()->onChange = [this](double value) {
    settings_.update([value](SnowSettings& s) { s.lightBrightness = value; });
  };
}

void PopoverLightsSection::present(const PopoverRendering& rendering) {
  // The references in the rendering end with this call, so the binding is kept in a member for the
  // callbacks.
  settings_ = rendering.settings;
  // One snapshot serves the whole method, so the controls cannot show different states of the
  // settings.
  const SnowSettings settings = settings_.get();
  const ResolvedLanguage language = rendering.viewState.resolvedLanguage;
  const MistvaleStrings strings{language};
  const auto& appearance = rendering.appearance;

  title_->applyState(popoverText(strings.text(MistvaleStringKey::sectionStringLights)),
                     appearance.primary);
  switch_->applyState(settings.lightsEnabled, appearance);
  switch_->setAccessibleName(popoverText(strings.text(MistvaleStringKey::sectionStringLights)));
  style_->setAccessibleName(popoverText(strings.text(MistvaleStringKey::pickerBulbStyle)));
  effect_->setAccessibleName(popoverText(strings.text(MistvaleStringKey::pickerLightEffect)));

  std::vector<QString> styles;
  for (LightBulbStyle style : allCases<LightBulbStyle>())
    styles.push_back(popoverText(strings.lightStyleName(style)));
  style_->applyState(styles, indexOf(settings.lightStyle), appearance);
  std::vector<QString> effects;
  for (LightEffectMode effect : allCases<LightEffectMode>())
    effects.push_back(popoverText(strings.lightEffectName(effect)));
  effect_->applyState(effects, indexOf(settings.lightEffect), appearance);
  glow_->applyState(popoverText(strings.text(MistvaleStringKey::sliderGlow)),
                    settings.lightBrightness, popoverText(PopoverValueLabels::glow(settings)),
                    appearance);

  // The details got their state above even when they are hidden, so they are already up to date
  // when the lights are switched on again.
  for (QWidget* detail : {static_cast<QWidget*>(style_), static_cast<QWidget*>(effect_),
                          static_cast<QWidget*>(glow_)})
    detail->setVisible(settings.lightsEnabled);
}

}  // namespace mistvale

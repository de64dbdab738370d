#pragma once

#include "app/popover/popover_section.h"
#include "app/popover/popover_segmented_picker.h"
#include "app/popover/popover_slider_row.h"
#include "app/popover/popover_switch.h"
#include "app/popover/popover_symbol_label.h"

namespace mistvale {

// The string lights section: the title with the lights switch and, while the lights are
// on, the bulb style and animation pickers and the Glow slider. Every control reads and
// writes its settings field through the binding; the pickers and the slider are not shown
// at all while the lights are off, and their fields keep their values.
class PopoverLightsSection final : public PopoverSection {
  Q_OBJECT

public:
  explicit PopoverLightsSection(QWidget* parent = nullptr);

  void present(const PopoverRendering& rendering) override;

  [[nodiscard]] PopoverSymbolLabel* title() const { return title_; }
  [[nodiscard]] PopoverSwitch* lightsSwitch() const { return switch_; }
  [[nodiscard]] PopoverSegmentedPicker* stylePicker() const { return style_; }
  [[nodiscard]] PopoverSegmentedPicker* effectPicker() const { return effect_; }
  [[nodiscard]] PopoverSliderRow* glowRow() const { return glow_; }

private:
  PopoverSymbolLabel* title_;
  PopoverSwitch* switch_;
  PopoverSegmentedPicker* style_;
  PopoverSegmentedPicker* effect_;
  PopoverSliderRow* glow_;
  // The current rendering's binding.
  SettingsBinding settings_;
};

}  // namespace mistvale

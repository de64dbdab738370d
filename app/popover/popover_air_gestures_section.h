#pragma once

#include <functional>

#include "app/popover/popover_disclosure.h"
#include "app/popover/popover_header_view.h"
#include "app/popover/popover_push_button.h"
#include "app/popover/popover_section.h"
#include "app/popover/popover_switch.h"
#include "app/popover/popover_wrapped_text.h"

namespace mistvale {

// The air gestures section: a green dot while the camera runs, the title and the switch;
// under them either the camera privacy confirmation (Cancel, Enable Camera) or the camera's
// status line with the collapsible guide to the seven gestures. The switch only asks; the
// confirmation and the status come with the next state. The guide's expansion is the content
// view's own and survives every rendering.
class PopoverAirGesturesSection final : public PopoverSection {
  Q_OBJECT

public:
  PopoverAirGesturesSection(PopoverViewFlag showGuide, QWidget* parent = nullptr);

  void present(const PopoverRendering& rendering) override;

  [[nodiscard]] PopoverStatusDotView* runningDot() const { return dot_; }
  [[nodiscard]] QLabel* title() const { return title_; }
  [[nodiscard]] PopoverSwitch* gesturesSwitch() const { return switch_; }
  [[nodiscard]] QWidget* confirmation() const { return confirmation_; }
  [[nodiscard]] PopoverWrappedText* privacyPrompt() const { return prompt_; }
  [[nodiscard]] PopoverPushButton* cancelButton() const { return cancel_; }
  [[nodiscard]] PopoverPushButton* enableCameraButton() const { return enable_; }
  [[nodiscard]] QWidget* statusBlock() const { return statusBlock_; }
  [[nodiscard]] QLabel* warningSymbol() const { return warning_; }
  [[nodiscard]] PopoverWrappedText* statusText() const { return status_; }
  [[nodiscard]] PopoverDisclosure* guideDisclosure() const { return disclosure_; }
  [[nodiscard]] PopoverWrappedText* guide() const { return guide_; }

private:
  void showGuide(bool shown);

  PopoverViewFlag showGuide_;
  PopoverStatusDotView* dot_;
  QLabel* title_;
  PopoverSwitch* switch_;
  QWidget* confirmation_;
  PopoverWrappedText* prompt_;
  PopoverPushButton* cancel_;
  PopoverPushButton* enable_;
  QWidget* statusBlock_;
  QLabel* warning_;
  PopoverWrappedText* status_;
  PopoverDisclosure* disclosure_;
  QWidget* guideBox_;
  PopoverWrappedText* guide_;
  QColor warningColor_;
  QColor labelColor_;
  std::function<void(bool)> onRequestToggle_;
  std::function<void()> onConfirm_;
  std::function<void()> onCancel_;
};

}  // namespace mistvale

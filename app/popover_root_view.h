#pragma once

#include <QWidget>

#include "app/state/app_state.h"

namespace mistvale {

// The popover's root view. It observes the application state and renders again after each
// change; the settings sections are built into it by the popover itself, so for now it
// shows an empty panel of the popover's width within the current height cap.
class PopoverRootView final : public QWidget {
  Q_OBJECT

 public:
  // The popover's content width in points.
  static constexpr int kWidth = 360;

  PopoverRootView(AppState& appState, QWidget* parent = nullptr);
  ~PopoverRootView() override;

  [[nodiscard]] QSize sizeHint() const override;

 private:
  void stateWillChange();

  AppState& appState_;
  ChangeSignal::Token observer_;
  bool refreshPending_ = false;
};

}  // namespace mistvale

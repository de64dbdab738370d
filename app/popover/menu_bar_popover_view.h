#pragma once

#include <QWidget>
#include <functional>

#include "app/popover/menu_bar_popover_content_view.h"
#include "core/app/app_state.h"

namespace mistvale {

// The popover's root view. It observes the application state and, after any change, renders
// the content again with a fresh view state, settings binding and action record built from
// the state. Main thread only.
class MenuBarPopoverView final : public QWidget {
  Q_OBJECT

public:
  // `appState` must outlive the view; `onQuit` is the popover's Quit command.
  MenuBarPopoverView(AppState& appState, std::function<void()> onQuit, ColorScheme scheme,
                     QWidget* parent = nullptr);
  ~MenuBarPopoverView() override;

  // Renders the content from the state as it is now.
  void refresh();
  // Follows the desktop's appearance.
  void setColorScheme(ColorScheme scheme);

  [[nodiscard]] MenuBarPopoverContentView* content() const { return content_; }

private:
  void stateWillChange();

  AppState& appState_;
  std::function<void()> onQuit_;
  MenuBarPopoverContentView* content_;
  ChangeSignal::Token observer_;
  bool renderPending_ = false;
};

}  // namespace mistvale

#pragma once

#include <QObject>
#include <QSystemTrayIcon>
#include <memory>

#include "app/popover/menu_bar_popover_view.h"
#include "app/popover/popover_window.h"
#include "app/signal_pipe.h"
#include "core/app/app_state.h"
#include "core/base/lifetime_token.h"
#include "platform/desktop/desktop_color_scheme.h"

class QMenu;

namespace mistvale {

// The root of the running application. Launching installs the signal handling, builds the
// main menu in the interface language, the tray item and the popover, and starts the
// application state. It owns the single road out, terminate(), which the Quit command and
// both signals take; when Qt ends the event loop by another road, the state's shutdown runs
// from aboutToQuit. Main thread only.
class MistvaleAppDelegate final : public QObject {
  Q_OBJECT

public:
  // `signalPipe` is already installed; `appState` is created but not started. Both must
  // outlive the delegate.
  MistvaleAppDelegate(SignalPipe& signalPipe, AppState& appState);
  ~MistvaleAppDelegate() override;

  // The launch sequence.
  void launch();
  // Closes the popover, shuts the application state down and ends the event loop. A second
  // call finds the state shut down and only asks the loop to end again.
  void terminate();
  // Opens the popover, or closes it when it is shown.
  void togglePopover();
  // Opens the popover at the tray item, or at the pointer, unless it is shown already.
  void openPopover();
  // Closes the popover when it is shown.
  void closePopover();

  [[nodiscard]] QMenu* mainMenu() const { return mainMenu_.get(); }
  [[nodiscard]] PopoverWindow* popover() const { return popover_.get(); }
  [[nodiscard]] MenuBarPopoverView* popoverView() const { return popoverView_; }

private:
  void buildMainMenu(ResolvedLanguage language);
  void handleLanguageChanged(ResolvedLanguage language);
  void handleSignal(int signalNumber);
  // The tray item's rectangle on screen; empty where the tray gives no geometry.
  [[nodiscard]] QRect trayAnchor() const;

  SignalPipe& signalPipe_;
  AppState& appState_;
  std::unique_ptr<QMenu> mainMenu_;
  std::unique_ptr<QSystemTrayIcon> trayIcon_;
  std::unique_ptr<DesktopColorScheme> colorScheme_;
  std::unique_ptr<PopoverWindow> popover_;
  // Owned by the popover window.
  MenuBarPopoverView* popoverView_ = nullptr;
  // Last, so that callbacks find the delegate gone before its members go.
  LifetimeToken lifetime_;
};

}  // namespace mistvale

#include "app/app_delegate.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>
#include <QScreen>
#include <memory>
#include <string>

#include "app/main_menu.h"
#include "app/snowflake_icon.h"
#include "core/base/log.h"

namespace mistvale {

MistvaleAppDelegate::MistvaleAppDelegate(SignalPipe& signalPipe, AppState& appState)
    : signalPipe_(signalPipe), appState_(appState) {}

MistvaleAppDelegate::~MistvaleAppDelegate() {
  appState_.onRequestClosePopover = nullptr;
  appState_.onLanguageChanged = nullptr;
}

void MistvaleAppDelegate::launch() {
  connect(&signalPipe_, &SignalPipe::received, this, &MistvaleAppDelegate::handleSignal);
  // Every other road out of the event loop still shuts the state down; after terminate()
  // this finds it shut down already.
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { appState_.shutdown(); });

  buildMainMenu(appState_.resolveLanguage(appState_.settings().appLanguage));

  appState_.onRequestClosePopover = [this, watch = lifetime_.watch()] {
    if (watch.ownerAlive()) closePopover();
  };
  appState_.onLanguageChanged = [this, watch = lifetime_.watch()](ResolvedLanguage language) {
    if (watch.ownerAlive()) handleLanguageChanged(language);
  };

  colorScheme_ = std::make_unique<DesktopColorScheme>();
  trayIcon_ = std::make_unique<QSystemTrayIcon>();
  // The tray item follows the desktop's scheme; until the portal states one it is drawn to
  // read on dark and light panels alike.
  trayIcon_->setIcon(snowflakeIcon(trayIconTint(colorScheme_->portalScheme())));
  connect(colorScheme_.get(), &DesktopColorScheme::portalSchemeChanged, this,
          [this](std::optional<ColorScheme> scheme) {
            if (trayIcon_) trayIcon_->setIcon(snowflakeIcon(trayIconTint(scheme)));
          });
  trayIcon_->setToolTip("Mistvale");
  trayIcon_->setContextMenu(mainMenu_.get());
  connect(trayIcon_.get(), &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) togglePopover();
          });
  // Shown whether or not a tray host runs yet: a panel often starts beside the autostart
  // programs, a moment later, and the toolkit docks a shown item in every tray that appears
  // (again after the panel restarts).
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    logInfo(
        "MistvaleAppDelegate: no tray host is running yet; the snowflake goes into the tray "
        "when one starts, and launching Mistvale again opens its popover");
  }
  trayIcon_->show();

  popoverView_ = new MenuBarPopoverView(
      appState_,
      [this, watch = lifetime_.watch()] {
        if (watch.ownerAlive()) terminate();
      },
      colorScheme_->current());
  popover_ = std::make_unique<PopoverWindow>(popoverView_);
  connect(colorScheme_.get(), &DesktopColorScheme::changed, popoverView_,
          &MenuBarPopoverView::setColorScheme);
  popover_->addActions(menuCommands(*mainMenu_));

  appState_.start();
  logDebug("MistvaleAppDelegate: launched");
}

void MistvaleAppDelegate::terminate() {
  closePopover();
  appState_.shutdown();
  QCoreApplication::quit();
}

void MistvaleAppDelegate::handleSignal(int signalNumber) {
  logDebug("MistvaleAppDelegate: terminating on signal " + std::to_string(signalNumber));
  terminate();
}

QRect MistvaleAppDelegate::trayAnchor() const {
  if (!trayIcon_ || !trayIcon_->isVisible()) return {};
  return trayIcon_->geometry();
}

void MistvaleAppDelegate::togglePopover() {
  if (!popover_) return;
  if (popover_->isVisible()) {
    popover_->close();
    return;
  }
  // The click that just closed the popover must not open it again.
  if (popover_->closedByClickOn(trayAnchor())) return;
  openPopover();
}

void MistvaleAppDelegate::openPopover() {
  if (!popover_ || popover_->isVisible()) return;
  QRect anchor = trayAnchor();
  // Without tray geometry the popover opens at the pointer.
  if (anchor.isEmpty()) anchor = QRect(QCursor::pos(), QSize(1, 1));
  QScreen* screen = QGuiApplication::screenAt(anchor.center());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  const QRect available = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 800, 800);

  appState_.preparePopoverOpening(available.height());
  // The content takes the new height cap before the window is sized to it.
  popoverView_->refresh();
  popover_->showAt(anchor, available);
  logDebug("MistvaleAppDelegate: popover opened");
}

void MistvaleAppDelegate::closePopover() {
  if (popover_ && popover_->isVisible()) popover_->close();
}

void MistvaleAppDelegate::buildMainMenu(ResolvedLanguage language) {
  auto menu = mistvale::buildMainMenu(language, [this, watch = lifetime_.watch()] {
    if (watch.ownerAlive()) terminate();
  });
  if (popover_) {
    if (mainMenu_) {
      for (QAction* action : menuCommands(*mainMenu_))
        popover_->removeAction(action);
    }
    popover_->addActions(menuCommands(*menu));
  }
  if (trayIcon_) trayIcon_->setContextMenu(menu.get());
  mainMenu_ = std::move(menu);
}

void MistvaleAppDelegate::handleLanguageChanged(ResolvedLanguage language) {
  buildMainMenu(language);
}

}  // namespace mistvale

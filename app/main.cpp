// The composition root: builds the platform implementations, injects them into the core
// services and the application state, then creates the tray item and the popover.

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <cstdlib>
#include <string>

#include "app/app_delegate.h"
#include "app/heap_tuning.h"
#include "app/overlay/qt_overlay_platform.h"
#include "app/platform_services.h"
#include "app/qt_log_sink.h"
#include "app/qt_main_executor.h"
#include "app/qt_preferred_languages.h"
#include "app/signal_pipe.h"
#include "app/single_instance.h"
#include "app/state/app_state.h"
#include "app/state/desktop_services.h"
#include "app/state/popover_height.h"
#include "app/state/user_defaults_location.h"
#include "app/x11_active_desktop_source.h"
#include "core/base/log.h"
#include "core/localization/app_localization.h"
#include "core/settings/user_defaults_store.h"
#include "platform/desktop/dbus_power_event_source.h"
#include "platform/desktop/x11_window_list_source.h"
#include "platform/localization/app_info_files.h"

using namespace mistvale;

namespace {

QString singleInstanceSocketPath() {
  if (const auto folder = runtimeDirectory(processEnvironment)) {
    return QString::fromStdString((*folder / "mistvale.socket").string());
  }
  // Without a runtime folder the socket goes to the temporary folder, named per user.
  return QDir::temp().filePath(QString("mistvale-%1.socket").arg(::getuid()));
}

std::optional<double> mainScreenVisibleHeight() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return std::nullopt;
  return screen->availableGeometry().height();
}

}  // namespace

int main(int argc, char* argv[]) {
  // Before any thread (Qt's, the GL driver's) starts allocating.
  const bool heapTuned = tuneHeapForSteadyFrames();
  QtLogSink logSink;
  setLogSink(&logSink);
  if (processEnvironment("MISTVALE_DEBUG").value_or("") == "1") setDebugLoggingEnabled(true);
  if (!heapTuned) logDebug("main(): the heap keeps its default trimming and mapping thresholds");

  // The desktop is read through X11 (the window list, struts, desktop switches), so Qt runs
  // on its X11 platform, also under a Wayland compositor with XWayland.
  if (!processEnvironment("QT_QPA_PLATFORM")) {
    if (processEnvironment("DISPLAY").value_or("").empty()) {
      logError("main(): DISPLAY is not set; Mistvale runs in an X11 session");
      return EXIT_FAILURE;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
  }

  QApplication application(argc, argv);
  QApplication::setApplicationName("Mistvale");
  QApplication::setOrganizationDomain("mistvale.com");
  // The application lives in the tray: closing the popover ends nothing.
  QApplication::setQuitOnLastWindowClosed(false);

  // The signal handling goes in first, so that a signal during set-up ends the application
  // in order rather than killing it half-built.
  SignalPipe signalPipe;
  if (!signalPipe.install()) return EXIT_FAILURE;

  SingleInstance instance(singleInstanceSocketPath());
  if (instance.claim() == SingleInstance::Role::secondary) {
    logInfo("Mistvale is already running; asked it to open its popover");
    return EXIT_SUCCESS;
  }

  const auto defaultsPath = userDefaultsPath(processEnvironment);
  if (!defaultsPath) {
    logError("main(): neither XDG_CONFIG_HOME nor HOME names a folder for the settings");
    return EXIT_FAILURE;
  }
  UserDefaultsStore defaults(*defaultsPath);

  QtPreferredLanguages preferredLanguages;
  const InterfaceLanguage language([] { return bundleDefaultLanguage(appInfoFiles()); },
                                   preferredLanguages);
  QtMainExecutor mainExecutor(&application);
  const QScreen* primaryScreen = QGuiApplication::primaryScreen();
  X11WindowListSource windowList(
      {}, primaryScreen != nullptr ? primaryScreen->devicePixelRatio() : 1.0);
  const auto powerEvents = DBusPowerEventSource::createForDesktop();
  X11ActiveDesktopSource activeSpaces;
  // Probes the GPU and watches for a compositing manager; it outlives the overlay controller
  // that the application state makes over it.
  QtOverlayPlatform overlayPlatform(mainExecutor);
  PlatformServiceFactory services(powerEvents.get(), windowList, mainExecutor, overlayPlatform);

  AppState appState(AppStateEnvironment{services, defaults, language, mainExecutor, activeSpaces,
                                        static_cast<std::int32_t>(::getpid()),
                                        defaultMaxPopoverHeight(mainScreenVisibleHeight())});
  MistvaleAppDelegate delegate(signalPipe, appState);
  QObject::connect(&instance, &SingleInstance::popoverRequested, &delegate,
                   &MistvaleAppDelegate::openPopover);
  delegate.launch();

  const int status = QApplication::exec();
  logDebug("main(): event loop ended");
  setLogSink(nullptr);
  return status;
}

// The composition root: builds the platform implementations, injects them into the core
// services and the application state, then creates the tray item and the popover.

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_delegate.h"
#include "app/heap_tuning.h"
#include "app/instance_selection.h"
#include "app/overlay/qt_overlay_platform.h"
#include "app/qt_log_sink.h"
#include "app/qt_main_executor.h"
#include "app/qt_preferred_languages.h"
#include "app/signal_pipe.h"
#include "app/single_instance.h"
#include "app/software_rasterizer_threads.h"
#include "app/start_up_resources.h"
#include "app/x_display_check.h"
#include "core/app/app_state.h"
#include "core/app/command_line.h"
#include "core/app/popover_height.h"
#include "core/app/user_defaults_location.h"
#include "core/base/log.h"
#include "core/desktop/wayland_session.h"
#include "core/handpose/hand_pose_analysis.h"
#include "core/localization/app_localization.h"
#include "core/settings/user_defaults_store.h"
#include "core/wallpaper/wallpaper_originals.h"
#include "core/wallpaper/wallpaper_temporary_file.h"
#include "platform/camera/camera_gesture_engine_factory.h"
#include "platform/desktop/dbus_power_event_source.h"
#include "platform/desktop/x11_active_desktop_source.h"
#include "platform/desktop/x11_window_list_source.h"
#include "platform/localization/app_info_files.h"
#include "platform/login/xdg_autostart_login_item.h"
#include "platform/sound/pulse_winter_audio_backend.h"
#include "platform/wallpaper/system_wallpaper_workspace.h"

using namespace mistvale;

namespace {

// The single-instance socket in a folder that is this user's alone; absent (logged) when no
// such folder can be found or made.
std::optional<QString> singleInstanceSocketPath() {
  const auto userId = static_cast<unsigned>(::getuid());
  std::optional<std::filesystem::path> cacheFolder;
  if (const auto cache = processEnvironment("XDG_CACHE_HOME"); cache && cache->starts_with('/')) {
    cacheFolder = *cache;
  } else if (const auto home = processEnvironment("HOME"); home && home->starts_with('/')) {
    cacheFolder = std::filesystem::path(*home) / ".cache";
  }
  const auto candidates = SingleInstance::socketFolderCandidates(
      runtimeDirectory(processEnvironment), QDir::tempPath().toStdString(), cacheFolder, userId);
  const auto folder = SingleInstance::socketFolder(candidates, userId);
  if (!folder) return std::nullopt;
  const auto path =
      SingleInstance::socketPathFor(*folder, processEnvironment("DISPLAY").value_or(""));
  return QString::fromStdString(path.string());
}

// The login item is an autostart entry that starts this program, which only an installed
// copy may register: one that an installed application entry starts.
std::unique_ptr<LoginItemService> makeLoginItems(const LinuxRunningApplicationSource& installed) {
  const auto locations = XdgAutostartLoginItem::systemLocations();
  if (!locations) {
    logWarning("main(): neither XDG_CONFIG_HOME nor HOME names a folder; launch at login is off");
    return std::make_unique<NullLoginItemService>();
  }
  std::optional<std::filesystem::path> program;
  if (const auto id = installed.ownApplicationID()) program = installed.executableOf(*id);
  auto item = std::make_unique<XdgAutostartLoginItem>(*locations, std::move(program));
  // An entry that an earlier version wrote under its old name now starts this copy.
  if (const Result<bool> migrated = item->migrateLegacyEntry(); !migrated) {
    logWarning("main(): the earlier autostart entry stays as it was: " + migrated.error().message);
  } else if (*migrated) {
    logInfo("main(): moved the earlier autostart entry to " + item->userEntryPath().string());
  }
  return item;
}

std::optional<double> mainScreenVisibleHeight() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return std::nullopt;
  return screen->availableGeometry().height();
}

// The folders where shipped wallpaper photographs may lie: beside an unpacked installation,
// then the installation's own data folder.
std::vector<std::filesystem::path> bundledWallpaperFolders() {
  const std::filesystem::path executableFolder =
      QCoreApplication::applicationDirPath().toStdString();
  return {executableFolder / ".." / "share" / "mistvale" / "wallpapers",
          std::filesystem::path(MISTVALE_INSTALL_DATADIR) / "mistvale" / "wallpapers"};
}

// The user's default sound server, found as libpulse finds it ($PULSE_SERVER, the runtime
// folder); never spawned.
std::unique_ptr<WinterAudioBackend> makeAudioBackend() {
  return std::make_unique<PulseWinterAudioBackend>();
}

}  // namespace

int main(int argc, char* argv[]) {
  // The command line is answered before anything starts.
  const std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
  switch (const auto commandLine = parseCommandLine(arguments); commandLine.action) {
    case CommandLine::Action::help: std::cout << kUsage << std::flush; return EXIT_SUCCESS;
    case CommandLine::Action::version: std::cout << versionText() << std::endl; return EXIT_SUCCESS;
    case CommandLine::Action::usageError:
      std::cerr << "mistvale: " << commandLine.error << '\n' << kUsageHint << std::endl;
      return kUsageErrorStatus;
    case CommandLine::Action::run: break;
  }

  // The signal handlers go in first, so that a signal at any moment of the launch ends the
  // application in order (once its event loop runs) rather than killing it half-built.
  if (!SignalPipe::installHandlers()) return EXIT_FAILURE;

  // Before any thread (Qt's, the GL driver's) starts allocating.
  const bool heapTuned = tuneHeapForSteadyFrames();
  QtLogSink logSink;
  setLogSink(&logSink);
  // Whichever return ends main(), nothing logs into the sink once it is gone.
  const auto detachLogSink = qScopeGuard([] { setLogSink(nullptr); });
  if (processEnvironment("MISTVALE_DEBUG").value_or("") == "1") setDebugLoggingEnabled(true);
  if (!heapTuned) logDebug("main(): the heap keeps its default trimming and mapping thresholds");
  // Before the first OpenGL context, which starts the software rasterizer's threads.
  if (const auto threads = limitSoftwareRasterizerThreads()) {
    logDebug("main(): a software rasterizer draws on " + *threads + " thread(s)");
  }

  // The desktop is read through X11 (the window list, struts, desktop switches), so Qt runs
  // on its X11 platform, also under a Wayland compositor with XWayland.
  if (isWaylandSession(processEnvironment("WAYLAND_DISPLAY"),
                       processEnvironment("XDG_SESSION_TYPE"))) {
    logInfo(kWaylandSessionLogLine);
  }
  // A limit that the start would run into halfway (in the display check, Qt, the GL driver
  // or GLib, which then fail for the wrong reason, hang or abort) ends it here with one line.
  if (const auto shortage = startUpShortage()) {
    logError("main(): cannot start: " + *shortage);
    return EXIT_FAILURE;
  }
  SignalPipe::keepStandardError();

  // The toolkit aborts on a display it cannot open: the display is tried first, and its
  // connection then keeps the launch to one instance per display.
  auto xDisplay = connectToXDisplay(processEnvironment("DISPLAY").value_or(""));
  if (!xDisplay) {
    logError("main(): " + xDisplay.error().message);
    return EXIT_FAILURE;
  }
  if (!processEnvironment("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");

  QApplication application(argc, argv);
  QApplication::setApplicationName("Mistvale");
  QApplication::setOrganizationDomain("mistvale.com");
  // The application lives in the tray: closing the popover ends nothing.
  QApplication::setQuitOnLastWindowClosed(false);

  // Signals caught since the start of main() are delivered from here on.
  SignalPipe signalPipe;
  signalPipe.listen();

  const auto socketPath = singleInstanceSocketPath();
  if (!socketPath) {
    logWarning(
        "main(): no folder of this user's own holds the single-instance socket; a second "
        "launch cannot open this instance's popover");
  }
  auto instance = claimDisplayInstance(std::move(*xDisplay), socketPath);
  switch (instance.role) {
    case SingleInstance::Role::secondary:
      logInfo("main(): Mistvale is already running; asked it to open its popover");
      return EXIT_SUCCESS;
    case SingleInstance::Role::unanswered: return EXIT_FAILURE;
    case SingleInstance::Role::primary:
    case SingleInstance::Role::unavailable: break;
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
  const auto loginItems = makeLoginItems(overlayPlatform.runningApplications());

  // The air gestures' engines share the camera thread, the capture thread and the hand-pose
  // networks (loaded there when gestures first start). Declared before the application state,
  // it goes after it: its destruction waits, briefly, for the camera the quit just stopped.
  CameraGestureEngineFactory gestureEngines(
      mainExecutor, handPoseModelDirectories(QCoreApplication::applicationDirPath().toStdString()));

  // The application state's wallpaper service prepares pictures on a queue of its own, which
  // its destruction joins while the defaults and the main executor still exist.
  std::optional<WallpaperEnvironment> wallpaper;
  if (const auto cache = WinterWallpaperManager::defaultCacheDirectory(processEnvironment)) {
    const auto folders = bundledWallpaperFolders();
    const auto originals = cache->parent_path() / "desktop-originals";
    // Snapshots whose writing a kill interrupted (the cache is cleaned by the application
    // state's wallpaper service), and the modes an earlier version left readable by others.
    (void)removeStaleWallpaperTemporaries(originals);
    (void)protectWallpaperOriginals(originals);
    wallpaper.emplace(WallpaperEnvironment{
        .workspace = SystemWallpaperWorkspace::create(processEnvironment, originals),
        .cacheDirectory = *cache,
        .bundledWallpapersDirectory =
            WinterWallpaperManager::defaultBundledWallpapersDirectory(folders),
        .originalsDirectory = originals,
    });
  } else {
    logWarning(
        "main(): neither XDG_DATA_HOME nor HOME names a folder for wallpapers; the "
        "winter wallpapers are off");
  }

  AppState appState(AppStateEnvironment{
      .defaults = defaults,
      .language = language,
      .mainExecutor = mainExecutor,
      .powerEvents = powerEvents.get(),
      .windowList = windowList,
      .activeSpaces = activeSpaces,
      .makeOverlayController =
          [&overlayPlatform](const SnowSettings& settings, const SystemPowerState& powerState,
                             ResolvedLanguage resolvedLanguage) {
            return overlayPlatform.makeController(settings, powerState, resolvedLanguage);
          },
      .makeGestureEngine = [&gestureEngines] { return gestureEngines.makeEngine(); },
      .makeAudioBackend = makeAudioBackend,
      .processID = static_cast<std::int32_t>(::getpid()),
      .defaultPopoverMaxHeight = defaultMaxPopoverHeight(mainScreenVisibleHeight()),
      .loginItems = loginItems.get(),
      .settingsSaving = SaveMode::background,
      .wallpaper = wallpaper ? &*wallpaper : nullptr,
  });
  MistvaleAppDelegate delegate(signalPipe, appState);
  if (instance.instance) {
    QObject::connect(instance.instance.get(), &SingleInstance::popoverRequested, &delegate,
                     &MistvaleAppDelegate::openPopover);
  }
  delegate.launch();
  QTimer::singleShot(kStartUpHeapReleaseDelayMs, &application, [] { releaseStartUpHeap(); });

  const int status = QApplication::exec();
  logDebug("main(): event loop ended");
  setLogSink(nullptr);
  return status;
}

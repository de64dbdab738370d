/*
 * Picks which wallpaper backend serves the session and builds it, with the X11 root window as the
 * fallback. create() copies the needed environment variables, and the constructor turns them into
 * the wanted desktop, which choose() then tries to serve. A helper that returns null or false
 * means that desktop's setting cannot be reached now, so used_ can differ from desired_. choose()
 * may run again: a wanted backend that can be built by then replaces the root window one, and
 * otherwise the current backend stays.
 */
#include "platform/wallpaper/system_wallpaper_workspace.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <string>

#include "core/base/log.h"
#include "core/base/path_list.h"
#include "platform/wallpaper/desktop_service_call.h"
#include "platform/wallpaper/gsettings_wallpaper_workspace.h"
#include "platform/wallpaper/pcmanfm_wallpaper_workspace.h"
#include "platform/wallpaper/plasma_wallpaper_workspace.h"
#include "platform/wallpaper/x11_root_pixmap_wallpaper_workspace.h"
#include "platform/wallpaper/xfconf_wallpaper_workspace.h"

namespace mistvale {
namespace {

std::string lowercase(std::string_view text) {
  std::string result(text);
  // The lambda takes an unsigned char because std::tolower is undefined for negative values, which
  // a plain char holds for non-ASCII bytes on many platforms.
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

// Matches the whole name regardless of ASCII case: "X-Cinnamon" is found, while an empty or merely
// similar name gives nullopt, so the caller can try its next candidate.
std::optional<WallpaperDesktop> desktopNamed(std::string_view name) {
  const std::string lower = lowercase(name);
  // Desktops built on GNOME's shell keep its background keys.
  if (lower == "gnome" || lower == "gnome-classic" || lower == "gnome-flashback" ||
      lower == "ubuntu" || lower == "unity" || lower == "budgie" || lower == "budgie-desktop" ||
      lower == "pantheon" || lower == "pop" || lower == "cosmic") {
    return WallpaperDesktop::gnome;
  }
  if (lower == "x-cinnamon" || lower == "cinnamon") return WallpaperDesktop::cinnamon;
  if (lower == "mate") return WallpaperDesktop::mate;
  if (lower == "lxqt") return WallpaperDesktop::lxqt;
  if (lower == "lxde") return WallpaperDesktop::lxde;
  if (lower == "xfce" || lower == "xfce4" || lower == "xubuntu") return WallpaperDesktop::xfce;
  if (lower == "kde" || lower == "plasma" || lower == "plasmawayland") {
    return WallpaperDesktop::plasma;
  }
  return std::nullopt;
}

// Whether `program` is an executable file in one of $PATH's folders.
bool programOnPath(const std::string& program, const std::string& path) {
  // Walks the list from the front without copying it: "/usr/bin::/bin" yields "/usr/bin", an empty
  // entry that is skipped, then "/bin". An empty list finds nothing.
  std::string_view rest = path;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string folder(rest.substr(0, colon));
    if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    // The last folder has no colon after it. Without this exit, npos + 1 would wrap to 0, nothing
    // would be removed and the loop would never end.
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return false;
}

// $XDG_CONFIG_HOME as the desktop's programs see it: absolute, else ~/.config.
std::filesystem::path configHome(const SystemWallpaperWorkspace::EnvironmentLookup& environment) {
  if (const auto config = environment("XDG_CONFIG_HOME");
      config && !config->empty() && (*config)[0] == '/') {
    return *config;
  }
  return std::filesystem::path(environment("HOME").value_or("")) / ".config";
}

// $XDG_CONFIG_DIRS as the desktop's programs see it: its absolute folders, else /etc/xdg.
std::vector<std::filesystem::path> systemConfigDirs(
    const SystemWallpaperWorkspace::EnvironmentLookup& environment) {
  // Kept in a named variable so that the pointer from c_str() stays valid during the split; an
  // unset variable is passed on as null.
  const std::optional<std::string> all = environment("XDG_CONFIG_DIRS");
  std::vector<std::filesystem::path> folders = splitPathList(all ? all->c_str() : nullptr);
  if (folders.empty()) folders.emplace_back("/etc/xdg");
  return folders;
}

// Null means the file manager's program is not installed where the session looks, which choose()
// treats as a desktop setting that is not available. The built-in search path applies only when
// PATH is unset; a PATH that is set but empty finds no program.
std::unique_ptr<WallpaperWorkspaceProtocol> pcmanfmBackend(
    PcmanfmWallpaperWorkspace::Flavour flavour,
    const SystemWallpaperWorkspace::EnvironmentLookup& environment) {
  const char* program = PcmanfmWallpaperWorkspace::programName(flavour);
  if (!programOnPath(program, environment("PATH").value_or("/usr/local/bin:/usr/bin:/bin"))) {
    return nullptr;
  }
  const std::string display = environment("DISPLAY").value_or("");
  PcmanfmWallpaperWorkspace::Options options;
  options.flavour = flavour;
  options.configHome = configHome(environment);
  options.systemConfigDirs = systemConfigDirs(environment);
  options.packageDefaults = PcmanfmWallpaperWorkspace::packageDefaultsFolder(flavour);
  options.findProfile = PcmanfmWallpaperWorkspace::runningDesktopProfile(flavour, display);
  // The command line only hands the picture to the running desktop; its ten seconds (runLimit)
  // are far beyond what that takes, and keep a stuck program from holding the wallpaper queue
  // (a quit's deadline cuts them shorter).
  options.run = PcmanfmWallpaperWorkspace::spawnRunner({});
  return std::make_unique<PcmanfmWallpaperWorkspace>(std::move(options));
}

// The bus daemon answers at once unless it is hung; the start does not wait longer for it.
constexpr std::chrono::milliseconds kBusQueryTimeout{2000};

// Whether the session bus has `service` running or can start it. A bus that gives no answer
// counts as having it: the desktop named itself, and the calls to its service then say what
// fails, where the root window would take pictures that the desktop's own window hides.
bool sessionServiceAvailable(QDBusConnection bus, const QString& service) {
  // Without a connection no later call could succeed either, so this counts as unavailable, unlike
  // a connected bus that stays silent.
  if (!bus.isConnected()) return false;
  // Blocks the calling thread for up to two seconds per question. A silent bus costs one such
  // wait, since the first unanswered question already settles the result.
  const auto ask = [&bus](const char* method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QString::fromLatin1(method));
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, static_cast<int>(kBusQueryTimeout.count()));
  };
  // Only a reply that isUnanswered() accepts counts as the service being there. Any other error is
  // an answer, and the code goes on to the next question or to false.
  const auto unanswered = [&service](const QDBusMessage& reply) {
    if (!isUnanswered(reply)) return false;
    logWarning("SystemWallpaperWorkspace: asking the session bus for " + service.toStdString() +
               ": " + replyFailure(reply, kBusQueryTimeout) + "; taking it as there");
    return true;
  };
  // Asked first because a service that is already running needs no look at the longer list of
  // startable ones.
  const QDBusMessage owned = ask("NameHasOwner", {service});
  if (unanswered(owned)) return true;
  if (owned.type() == QDBusMessage::ReplyMessage && !owned.arguments().isEmpty() &&
      owned.arguments().constFirst().toBool()) {
    return true;
  }
  // A service nobody has called yet has no owner, but the bus can start it on the first call, so
  // it is still usable.
  const QDBusMessage activatable = ask("ListActivatableNames", {});
  if (unanswered(activatable)) return true;
  return activatable.type() == QDBusMessage::ReplyMessage && !activatable.arguments().isEmpty() &&
         activatable.arguments().constFirst().toStringList().contains(service);
}

}  // namespace

// The first known entry of the colon-separated list wins. "ubuntu:GNOME" gives gnome at its first
// entry; "Foo:KDE" skips the unknown "Foo" and gives plasma.
WallpaperDesktop wallpaperDesktopFor(std::string_view currentDesktop,
                                     std::string_view desktopSession) {
  std::string_view rest = currentDesktop;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    if (const auto desktop = desktopNamed(rest.substr(0, colon))) return *desktop;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  // The session name is consulted only when the desktop list is empty. A list of unknown names is
  // still an answer, so "sway" with the session "plasma" gives otherX11.
  if (currentDesktop.empty()) {
    if (const auto desktop = desktopNamed(desktopSession)) return *desktop;
  }
  return WallpaperDesktop::otherX11;
}

std::string_view wallpaperDesktopName(WallpaperDesktop desktop) {
  switch (desktop) {
    case WallpaperDesktop::gnome: return "GNOME";
    case WallpaperDesktop::cinnamon: return "Cinnamon";
    case WallpaperDesktop::mate: return "MATE";
    case WallpaperDesktop::xfce: return "XFCE";
    case WallpaperDesktop::plasma: return "KDE Plasma";
    case WallpaperDesktop::lxqt: return "LXQt (pcmanfm-qt)";
    case WallpaperDesktop::lxde: return "LXDE (pcmanfm)";
    case WallpaperDesktop::otherX11: return "X11 root window";
  }
  // Reached only by a value outside the enumerators, since the switch returns for each case it
  // lists.
  return "X11 root window";
}

// The variables the backends are made from, read once: the lookup need not outlive the call.
constexpr std::array kEnvironmentVariables = {
    "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "PATH", "DISPLAY",
    "XDG_CONFIG_HOME",     "XDG_CONFIG_DIRS", "HOME",
};

std::shared_ptr<SystemWallpaperWorkspace> SystemWallpaperWorkspace::create(
    const EnvironmentLookup& environment, const std::filesystem::path& originalsDirectory,
    const QDBusConnection& bus) {
  std::map<std::string, std::string> variables;
  for (const char* name : kEnvironmentVariables) {
    // An unset variable gets no entry, so variable() can still tell it from one set to an empty
    // string, a difference the PATH default depends on.
    if (auto value = environment(name)) variables.emplace(name, std::move(*value));
  }
  return std::make_shared<SystemWallpaperWorkspace>(std::move(variables), originalsDirectory, bus);
}

// desired_ is computed through variable(), which reads environment_. Members are initialised in
// declaration order, so environment_ must stay declared before desired_ in the class. The bus is
// not asked anything here; that waits for choose().
SystemWallpaperWorkspace::SystemWallpaperWorkspace(std::map<std::string, std::string> environment,
                                                   std::filesystem::path originalsDirectory,
                                                   QDBusConnection bus)
    : environment_(std::move(environment)),
      originalsDirectory_(std::move(originalsDirectory)),
      bus_(std::move(bus)),
      desired_(wallpaperDesktopFor(variable("XDG_CURRENT_DESKTOP").value_or(""),
                                   variable("DESKTOP_SESSION").value_or(""))) {}

std::optional<std::string> SystemWallpaperWorkspace::variable(const char* name) const {
  const auto found = environment_.find(name);
  if (found == environment_.end()) return std::nullopt;
  return found->second;
}

// Being const, it can only store its outcome in mutable members. On Plasma, for example, a call
// made while the shell's service is unavailable installs the root window backend, and a later call
// that finds the service switches to the Plasma one.
void SystemWallpaperWorkspace::choose() const {
  const EnvironmentLookup environment = [this](const char* name) { return variable(name); };
  std::unique_ptr<WallpaperWorkspaceProtocol> backend;
  switch (desired_) {
    case WallpaperDesktop::gnome:
      backend = GSettingsWallpaperWorkspace::create(GSettingsWallpaperWorkspace::kGnomeSchema);
      break;
    case WallpaperDesktop::cinnamon:
      backend = GSettingsWallpaperWorkspace::create(GSettingsWallpaperWorkspace::kCinnamonSchema);
      break;
    case WallpaperDesktop::mate:
      backend = GSettingsWallpaperWorkspace::create(GSettingsWallpaperWorkspace::kMateSchema);
      break;
    case WallpaperDesktop::lxqt:
      backend = pcmanfmBackend(PcmanfmWallpaperWorkspace::Flavour::lxqt, environment);
      break;
    case WallpaperDesktop::lxde:
      backend = pcmanfmBackend(PcmanfmWallpaperWorkspace::Flavour::lxde, environment);
      break;
    case WallpaperDesktop::xfce:
      // A false answer leaves backend null, which leads to the fallback below.
      if (sessionServiceAvailable(bus_, QStringLiteral("org.xfce.Xfconf"))) {
        backend = std::make_unique<XfconfWallpaperWorkspace>(
            bus_, XfconfWallpaperWorkspace::x11MonitorNames({}));
      }
      break;
    case WallpaperDesktop::plasma:
      if (sessionServiceAvailable(bus_, QStringLiteral("org.kde.plasmashell"))) {
        // Copies of a QDBusConnection refer to the same connection, so the backend talks over the
        // bus that was just asked.
        backend = std::make_unique<PlasmaWallpaperWorkspace>(bus_);
      }
      break;
    // Null is the intended result here: the fallback below builds the root window backend without
    // a warning.
    case WallpaperDesktop::otherX11: break;
  }
  if (backend) {
    used_ = desired_;
    // Must come before the move, which leaves the local pointer null.
    backend->setShownChangeObserver(shownChanged_);
    // Destroys the backend held until now, so pointers or references to it taken earlier become
    // invalid.
    backend_ = std::move(backend);
  } else if (backend_) {
    // Still the root window's, as before: nothing to say again.
    return;
  } else {
    // A session that wanted the root window anyway has lost nothing and gets no warning. Repeated
    // failures do not reach this point, because a backend is already held by then.
    if (desired_ != WallpaperDesktop::otherX11) {
      logWarning("SystemWallpaperWorkspace: the " + std::string(wallpaperDesktopName(desired_)) +
                 " desktop's wallpaper setting is not available; using the root window until "
                 "it is");
    }
    used_ = WallpaperDesktop::otherX11;
    backend_ =
        std::make_unique<X11RootPixmapWallpaperWorkspace>(std::string(), originalsDirectory_);
    backend_->setShownChangeObserver(shownChanged_);
  }
  // Logged for the first choice and whenever a newly built desktop backend takes over; a repeated
  // call that changes nothing has already returned.
  logInfo("SystemWallpaperWorkspace: desktop pictures go through the " +
          std::string(wallpaperDesktopName(used_)) + " backend");
}

}  // namespace mistvale

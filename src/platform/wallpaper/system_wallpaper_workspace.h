#pragma once

#include <QDBusConnection>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/wallpaper/wallpaper_workspace_protocol.h"
#include "platform/wallpaper/x11_named_monitors.h"

namespace mistvale {

// The desktops whose picture setting differs.
enum class WallpaperDesktop { gnome, cinnamon, mate, xfce, plasma, lxqt, lxde, otherX11 };

// Which desktop runs, from $XDG_CURRENT_DESKTOP (a colon-separated list, the most specific
// first) and, when that is empty, $DESKTOP_SESSION.
[[nodiscard]] WallpaperDesktop wallpaperDesktopFor(std::string_view currentDesktop,
                                                   std::string_view desktopSession);
[[nodiscard]] std::string_view wallpaperDesktopName(WallpaperDesktop desktop);

// The desktop-picture workspace of the running desktop: it passes every call to the backend of
// the desktop named by the environment, chosen at the first use (so that asking the session bus
// for the desktop's service never holds the main thread). A desktop whose own service is missing
// (its settings schema or its file manager not installed, its D-Bus service not running) falls
// back to the root window pixmap; while it does, the choice is made again at the start of each
// apply and restore (beginWork()), so a desktop shell that starts after Mistvale is used from
// then on. Made on the main thread; then used by one thread at a time (the wallpaper service's
// queue), as are its backends.
class SystemWallpaperWorkspace final : public WallpaperWorkspaceProtocol {
public:
  using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

  // `originalsDirectory` keeps the snapshots of the root-pixmap backend; `bus` is where the
  // desktops' services are asked for. Asks nothing yet.
  [[nodiscard]] static std::shared_ptr<SystemWallpaperWorkspace> create(
      const EnvironmentLookup& environment, const std::filesystem::path& originalsDirectory,
      const QDBusConnection& bus = QDBusConnection::sessionBus());

  // The desktop whose backend the last choice took (the root window's while it falls back),
  // chosen now if nothing was chosen yet.
  [[nodiscard]] WallpaperDesktop desktop() {
    backend();
    return used_;
  }

  std::vector<WallpaperScreenInfo> connectedScreens() override {
    return backend().connectedScreens();
  }
  // The X display of $DISPLAY: two sessions of one user number their monitors alike.
  std::string backupScope() const override { return backupScope_; }
  std::optional<std::filesystem::path> desktopImageURL(std::uint32_t displayID) override {
    return backend().desktopImageURL(displayID);
  }
  std::optional<std::filesystem::path> shownImageFile(std::uint32_t displayID) override {
    return backend().shownImageFile(displayID);
  }
  bool showsNoPicture(std::uint32_t displayID) override {
    return backend().showsNoPicture(displayID);
  }
  WallpaperPictureOptions desktopImageOptions(std::uint32_t displayID) override {
    return backend().desktopImageOptions(displayID);
  }
  WallpaperResult<void> setDesktopImage(const std::filesystem::path& file, std::uint32_t displayID,
                                        const WallpaperPictureOptions& options) override {
    return backend().setDesktopImage(file, displayID, options);
  }
  bool readsWithoutCopies() const override { return backend().readsWithoutCopies(); }
  bool namesEveryOwnPicture() const override { return backend().namesEveryOwnPicture(); }
  // Handed to every backend chosen from now on, and to the one in use.
  void setShownChangeObserver(std::function<void()> changed) override {
    shownChanged_ = std::move(changed);
    if (backend_) backend_->setShownChangeObserver(shownChanged_);
  }
  void beginWork(std::optional<std::chrono::steady_clock::time_point> deadline) override {
    if (backend_ && used_ != desired_) choose();
    backend().beginWork(deadline);
  }
  RecordedDesktopValues updateRecordedValues(
      const std::map<std::string, std::string>& recorded,
      const std::map<std::string, std::string>& shown, bool shownIsOurs,
      const std::function<bool(const std::filesystem::path&)>& isOurs) const override {
    return backend().updateRecordedValues(recorded, shown, shownIsOurs, isOurs);
  }

  SystemWallpaperWorkspace(std::map<std::string, std::string> environment,
                           std::filesystem::path originalsDirectory, QDBusConnection bus);

private:
  // Takes the desktop's own backend when it is there now, else (once) the root window's.
  void choose() const;
  // The backend in use, chosen first if none is yet.
  WallpaperWorkspaceProtocol& backend() const {
    if (!backend_) choose();
    return *backend_;
  }
  [[nodiscard]] std::optional<std::string> variable(const char* name) const;

  std::map<std::string, std::string> environment_;
  std::filesystem::path originalsDirectory_;
  QDBusConnection bus_;
  WallpaperDesktop desired_;
  mutable WallpaperDesktop used_ = WallpaperDesktop::otherX11;
  mutable std::unique_ptr<WallpaperWorkspaceProtocol> backend_;
  std::function<void()> shownChanged_;
  std::string backupScope_ = x11DisplayScope({});
};

}  // namespace mistvale

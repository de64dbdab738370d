#pragma once

#include <QDBusConnection>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
// the desktop named by the environment. A desktop whose own service is missing (its settings
// schema or its file manager not installed, its D-Bus service not running) falls back to the
// root window pixmap; while it does, the choice is made again at the start of each apply and
// restore (their first call, connectedScreens()), so a desktop shell that starts after Mistvale
// is used from then on. Made on the main thread; then used by one thread at a time (the
// wallpaper service's queue), as are its backends.
class SystemWallpaperWorkspace final : public WallpaperWorkspaceProtocol {
public:
  using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

  // `originalsDirectory` keeps the snapshots of the root-pixmap backend; `bus` is where the
  // desktops' services are asked for.
  [[nodiscard]] static std::shared_ptr<SystemWallpaperWorkspace> create(
      const EnvironmentLookup& environment, const std::filesystem::path& originalsDirectory,
      const QDBusConnection& bus = QDBusConnection::sessionBus());

  // The desktop whose backend the last choice took (the root window's while it falls back).
  [[nodiscard]] WallpaperDesktop desktop() const { return used_; }

  std::vector<WallpaperScreenInfo> connectedScreens() override {
    if (used_ != desired_) choose();
    return backend_->connectedScreens();
  }
  // The X display of $DISPLAY: two sessions of one user number their monitors alike.
  std::string backupScope() const override { return backupScope_; }
  std::optional<std::filesystem::path> desktopImageURL(std::uint32_t displayID) override {
    return backend_->desktopImageURL(displayID);
  }
  std::optional<std::filesystem::path> shownImageFile(std::uint32_t displayID) override {
    return backend_->shownImageFile(displayID);
  }
  bool showsNoPicture(std::uint32_t displayID) override {
    return backend_->showsNoPicture(displayID);
  }
  WallpaperPictureOptions desktopImageOptions(std::uint32_t displayID) override {
    return backend_->desktopImageOptions(displayID);
  }
  WallpaperResult<void> setDesktopImage(const std::filesystem::path& file, std::uint32_t displayID,
                                        const WallpaperPictureOptions& options) override {
    return backend_->setDesktopImage(file, displayID, options);
  }

  SystemWallpaperWorkspace(std::map<std::string, std::string> environment,
                           std::filesystem::path originalsDirectory, QDBusConnection bus);

private:
  // Takes the desktop's own backend when it is there now, else (once) the root window's.
  void choose();
  [[nodiscard]] std::optional<std::string> variable(const char* name) const;

  std::map<std::string, std::string> environment_;
  std::filesystem::path originalsDirectory_;
  QDBusConnection bus_;
  WallpaperDesktop desired_;
  WallpaperDesktop used_ = WallpaperDesktop::otherX11;
  std::unique_ptr<WallpaperWorkspaceProtocol> backend_;
  std::string backupScope_ = x11DisplayScope({});
};

}  // namespace mistvale

#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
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

// The desktop-picture workspace of the running desktop: it picks the backend once, when it is
// made, and passes every call to it. A desktop whose own service is missing (its settings
// schema or its file manager not installed) falls back to the root window pixmap. Made on the
// main thread; then used by one thread at a time (the wallpaper service's queue), as are its
// backends.
class SystemWallpaperWorkspace final : public WallpaperWorkspaceProtocol {
public:
  using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

  // `originalsDirectory` keeps the snapshots of the root-pixmap backend.
  [[nodiscard]] static std::shared_ptr<SystemWallpaperWorkspace> create(
      const EnvironmentLookup& environment, const std::filesystem::path& originalsDirectory);

  [[nodiscard]] WallpaperDesktop desktop() const { return desktop_; }

  std::vector<WallpaperScreenInfo> connectedScreens() override {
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

  SystemWallpaperWorkspace(WallpaperDesktop desktop,
                           std::unique_ptr<WallpaperWorkspaceProtocol> backend)
      : desktop_(desktop), backend_(std::move(backend)) {}

private:
  WallpaperDesktop desktop_;
  std::unique_ptr<WallpaperWorkspaceProtocol> backend_;
  std::string backupScope_ = x11DisplayScope({});
};

}  // namespace mistvale

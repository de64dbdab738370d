#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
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

// The desktop-picture workspace of the running desktop: it picks the backend once, at its first
// use (so that asking the session bus for the desktop's service never holds the main thread),
// and passes every call to it. A desktop whose own service is missing (its settings schema or
// its file manager not installed) falls back to the root window pixmap. Made on the main
// thread; then used by one thread at a time (the wallpaper service's queue), as are its
// backends.
class SystemWallpaperWorkspace final : public WallpaperWorkspaceProtocol {
public:
  using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
  using Backend = std::pair<WallpaperDesktop, std::unique_ptr<WallpaperWorkspaceProtocol>>;

  // `originalsDirectory` keeps the snapshots of the root-pixmap backend. Asks nothing yet.
  [[nodiscard]] static std::shared_ptr<SystemWallpaperWorkspace> create(
      const EnvironmentLookup& environment, const std::filesystem::path& originalsDirectory);

  // The desktop whose backend is used (chosen now if not yet).
  [[nodiscard]] WallpaperDesktop desktop() { return chosen().first; }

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
  bool readsWithoutCopies() const override { return chosen().second->readsWithoutCopies(); }
  void beginWork(std::optional<std::chrono::steady_clock::time_point> deadline) override {
    backend().beginWork(deadline);
  }
  RecordedDesktopValues updateRecordedValues(
      const std::map<std::string, std::string>& recorded,
      const std::map<std::string, std::string>& shown, bool shownIsOurs,
      const std::function<bool(const std::filesystem::path&)>& isOurs) const override {
    return chosen().second->updateRecordedValues(recorded, shown, shownIsOurs, isOurs);
  }

  SystemWallpaperWorkspace(WallpaperDesktop desktop,
                           std::unique_ptr<WallpaperWorkspaceProtocol> backend)
      : backend_(desktop, std::move(backend)) {
    std::call_once(chooseOnce_, [] {});
  }
  explicit SystemWallpaperWorkspace(std::function<Backend()> choose) : choose_(std::move(choose)) {}

private:
  // Asks the session bus which desktop service runs; on the thread of the first use.
  [[nodiscard]] static Backend chooseBackend(const EnvironmentLookup& environment,
                                             const std::filesystem::path& originalsDirectory);
  const Backend& chosen() const {
    std::call_once(chooseOnce_, [this] { backend_ = choose_(); });
    return backend_;
  }
  WallpaperWorkspaceProtocol& backend() { return *chosen().second; }

  std::function<Backend()> choose_;
  mutable std::once_flag chooseOnce_;
  mutable Backend backend_;
  std::string backupScope_ = x11DisplayScope({});
};

}  // namespace mistvale

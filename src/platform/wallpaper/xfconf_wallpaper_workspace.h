#pragma once

#include <QDBusConnection>
#include <QString>
#include <QVariant>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/wallpaper/wallpaper_workspace_protocol.h"

namespace mistvale {

// The desktop picture of XFCE: the xfce4-desktop channel of xfconf, over D-Bus, which keeps
// one picture per monitor and workspace at
// /backdrop/screen0/monitor<NAME>/workspace<N>/last-image with its image-style beside it.
// A picture is set on every workspace of the monitor. The user's pictures of all workspaces
// are reported as desktop values, so that each workspace gets its own back.
//
// Monitors are known by their RandR names, which xfdesktop uses; the display numbers derive
// from them as everywhere. Each call to xfconf waits at most `callTimeout` for its answer; one
// left unanswered is logged, and fails what it was for. One thread at a time (the wallpaper
// service's queue).
class XfconfWallpaperWorkspace final : public WallpaperWorkspaceProtocol {
public:
  // The names of the connected monitors.
  using MonitorNames = std::function<std::vector<std::string>()>;

  // xfconfd answers in milliseconds; a call it leaves for seconds finds it hung.
  static constexpr std::chrono::milliseconds kCallTimeout{5000};

  XfconfWallpaperWorkspace(QDBusConnection bus, MonitorNames monitorNames,
                           std::chrono::milliseconds callTimeout = kCallTimeout);

  // The monitor names of the X display's RandR monitors ($DISPLAY when empty).
  [[nodiscard]] static MonitorNames x11MonitorNames(std::string displayName);

  std::vector<WallpaperScreenInfo> connectedScreens() override;
  std::optional<std::filesystem::path> desktopImageURL(std::uint32_t displayID) override;
  WallpaperPictureOptions desktopImageOptions(std::uint32_t displayID) override;
  WallpaperResult<void> setDesktopImage(const std::filesystem::path& file, std::uint32_t displayID,
                                        const WallpaperPictureOptions& options) override;

private:
  [[nodiscard]] std::optional<std::string> monitorName(std::uint32_t displayID) const;
  [[nodiscard]] int workspaceCount(const std::string& monitor) const;
  [[nodiscard]] std::optional<QVariant> property(const QString& channel, const QString& path) const;
  [[nodiscard]] QString setProperty(const QString& path, const QVariant& value) const;

  QDBusConnection bus_;
  MonitorNames monitorNames_;
  std::chrono::milliseconds callTimeout_;
};

}  // namespace mistvale

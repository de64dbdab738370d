#pragma once

#include <QDBusConnection>
#include <QString>
#include <QVariant>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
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
// left unanswered is logged, fails what it was for, and ends the talk with xfconf until the next
// apply or restore begins (see beginWork()). One thread at a time (the wallpaper service's
// queue).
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
  // Sets every workspace, then reads them back: only values read back count as set.
  WallpaperResult<void> setDesktopImage(const std::filesystem::path& file, std::uint32_t displayID,
                                        const WallpaperPictureOptions& options) override;
  void beginWork(std::optional<std::chrono::steady_clock::time_point> deadline) override;
  // Workspace by workspace: each picture with its style.
  RecordedDesktopValues updateRecordedValues(
      const std::map<std::string, std::string>& recorded,
      const std::map<std::string, std::string>& shown, bool shownIsOurs,
      const std::function<bool(const std::filesystem::path&)>& isOurs) const override;

private:
  [[nodiscard]] std::optional<std::string> monitorName(std::uint32_t displayID) const;
  [[nodiscard]] int workspaceCount(const std::string& monitor) const;
  [[nodiscard]] std::optional<QVariant> property(const QString& channel, const QString& path) const;
  [[nodiscard]] QString setProperty(const QString& path, const QVariant& value) const;
  // The reply to `call`; absent when the work gave up on xfconf before or at this call.
  [[nodiscard]] std::optional<QDBusMessage> ask(const QDBusMessage& call,
                                                const std::string& what) const;

  QDBusConnection bus_;
  MonitorNames monitorNames_;
  std::chrono::milliseconds callTimeout_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  // A call of this apply or restore went unanswered: xfconf is asked nothing more.
  mutable bool gaveUp_ = false;
};

}  // namespace mistvale

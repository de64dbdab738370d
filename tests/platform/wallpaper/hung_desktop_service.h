#pragma once

// Desktop settings services that hang, for the wallpaper backends' tests.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "core/app/wallpaper_service.h"
#include "core/wallpaper/wallpaper_workspace_protocol.h"

namespace mistvale::testing {

// A desktop whose settings service answers late: once `late` is set, the next picture set
// stops the service (`daemon`) for the whole call and resumes it as the call returns, so the
// set lands just after its call's time ran out. Everything else goes to `inner`.
class LateServiceWorkspace final : public WallpaperWorkspaceProtocol {
public:
  LateServiceWorkspace(std::shared_ptr<WallpaperWorkspaceProtocol> inner, pid_t daemon)
      : inner_(std::move(inner)), daemon_(daemon) {}
  std::vector<WallpaperScreenInfo> connectedScreens() override {
    return inner_->connectedScreens();
  }
  std::optional<std::filesystem::path> desktopImageURL(std::uint32_t id) override {
    return inner_->desktopImageURL(id);
  }
  bool showsNoPicture(std::uint32_t id) override { return inner_->showsNoPicture(id); }
  WallpaperPictureOptions desktopImageOptions(std::uint32_t id) override {
    return inner_->desktopImageOptions(id);
  }
  WallpaperResult<void> setDesktopImage(const std::filesystem::path& file, std::uint32_t id,
                                        const WallpaperPictureOptions& options) override {
    if (!late) return inner_->setDesktopImage(file, id, options);
    late = false;
    StoppedProcess stopped(daemon_);
    return inner_->setDesktopImage(file, id, options);
  }
  void beginWork(std::optional<std::chrono::steady_clock::time_point> deadline) override {
    inner_->beginWork(deadline);
  }
  RecordedDesktopValues updateRecordedValues(
      const std::map<std::string, std::string>& recorded,
      const std::map<std::string, std::string>& shown, bool shownIsOurs,
      const std::function<bool(const std::filesystem::path&)>& isOurs) const override {
    return inner_->updateRecordedValues(recorded, shown, shownIsOurs, isOurs);
  }

  // Read on the thread that sets the pictures: set it before the work is handed there.
  bool late = false;

private:
  std::shared_ptr<WallpaperWorkspaceProtocol> inner_;
  pid_t daemon_;
};

// Quits as the application does (the service shut down, the pictures restored for the quit, the
// service gone) while the desktop's settings service `daemon` is stopped; how long that took.
// The daemon is resumed after.
inline std::chrono::steady_clock::duration quitWithServiceStopped(
    std::optional<WallpaperService>& service, pid_t daemon) {
  StoppedProcess stopped(daemon);
  const auto begin = std::chrono::steady_clock::now();
  service->shutdown();
  service->restoreForQuit();
  service.reset();
  return std::chrono::steady_clock::now() - begin;
}

}  // namespace mistvale::testing

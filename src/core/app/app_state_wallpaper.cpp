// The application state's side of the wallpaper service: the popover's requests, the record it
// shows and the service's two steps of shutdown.

#include <string>

#include "core/app/app_state.h"
#include "core/base/log.h"

namespace mistvale {

const WallpaperServiceState& AppState::wallpaperState() const {
  static const WallpaperServiceState kNoService;
  return wallpaperService_ ? wallpaperService_->state() : kNoService;
}

void AppState::applyWallpaper(WinterWallpaperPreset preset) {
  if (!wallpaperService_) {
    logInfo("AppState::applyWallpaper(): this build has no wallpaper service; " +
            std::string(rawValue(preset)) + " was not applied");
    return;
  }
  // The service refuses it after shutdown.
  wallpaperService_->apply(preset);
}

// A restore is not refused after shutdown has begun, unlike an apply request.
void AppState::restoreWallpaper() {
  if (!wallpaperService_) {
    logInfo("AppState::restoreWallpaper(): this build has no wallpaper service; nothing restored");
    return;
  }
  wallpaperService_->restore();
}

void AppState::invalidateWallpaperWork() {
  if (wallpaperService_) wallpaperService_->shutdown();
}

void AppState::restoreWallpaperOnQuit() {
  if (wallpaperService_ && settings_.restoreWallpaperOnQuit) wallpaperService_->restoreForQuit();
}

}  // namespace mistvale

#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "core/base/executor.h"
#include "core/wallpaper/wallpaper_renderer.h"
#include "core/wallpaper/wallpaper_workspace_protocol.h"
#include "core/wallpaper/winter_wallpaper_manager.h"

namespace mistvale {

// What the application state's wallpaper road is built from. The queue and the workspace must
// outlive the application state, and the queue must finish its work before the user defaults
// and the main executor go away.
struct WallpaperEnvironment {
  // The desktop the long-lived manager sets pictures on.
  std::shared_ptr<WallpaperWorkspaceProtocol> workspace;
  std::filesystem::path cacheDirectory;
  std::optional<std::filesystem::path> bundledWallpapersDirectory;
  // The serial background queue on which picture files are prepared.
  Executor& queue;
  WallpaperSize renderSize = WinterWallpaperManager::defaultRenderSize();
  WinterWallpaperManager::Painter painter = renderWallpaper;
};

}  // namespace mistvale

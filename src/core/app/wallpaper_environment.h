#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "core/wallpaper/wallpaper_renderer.h"
#include "core/wallpaper/wallpaper_workspace_protocol.h"
#include "core/wallpaper/winter_wallpaper_manager.h"

namespace mistvale {

// What the wallpaper service is built from; read only while the service is created.
struct WallpaperEnvironment {
  // The desktop the service sets pictures on; asked only on the service's queue.
  std::shared_ptr<WallpaperWorkspaceProtocol> workspace;
  std::filesystem::path cacheDirectory;
  std::optional<std::filesystem::path> bundledWallpapersDirectory;
  WallpaperSize renderSize = WinterWallpaperManager::defaultRenderSize();
  // Where the snapshots of the user's pictures and the copy of the backups are kept (see
  // WinterWallpaperManager); absent: no copy.
  std::optional<std::filesystem::path> originalsDirectory;
  // Paints on the service's queue.
  WinterWallpaperManager::Painter painter = renderWallpaper;
};

}  // namespace mistvale

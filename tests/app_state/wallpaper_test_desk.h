#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/app/wallpaper_environment.h"
#include "core/vocabulary/winter_wallpaper_preset.h"
#include "core/wallpaper/wallpaper_renderer.h"
#include "support/temporary_directory.h"
#include "wallpaper/wallpaper_fakes.h"

namespace mistvale::testing {

// Holds the wallpaper service's paintings on its queue while the test looks at what the main
// thread sees meanwhile. Open unless closed; thread-safe.
class PaintingGate {
public:
  void close() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  // Called by the painter: counts a painting as begun, then waits while the gate is closed.
  void pass() {
    std::unique_lock lock(mutex_);
    ++begun_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  // Blocks until `count` paintings have begun.
  void waitUntilBegun(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this, count] { return begun_ >= count; });
  }
  [[nodiscard]] int begun() const {
    std::lock_guard lock(mutex_);
    return begun_;
  }

private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = true;
  int begun_ = 0;
};

// What the wallpaper tests set a wallpaper service on: an in-memory desktop of two displays
// showing the user's own pictures, a cache folder, and a painter that passes the gate, counts
// its paintings and fails while told to.
struct WallpaperTestDesk {
  static constexpr std::uint32_t kLeft = 7;
  static constexpr std::uint32_t kRight = 9;

  explicit WallpaperTestDesk(const char* folderPrefix) : folder(folderPrefix) {
    leftPicture = folder.path() / "pictures" / "left.png";
    rightPicture = folder.path() / "pictures" / "right.png";
    std::filesystem::create_directories(leftPicture.parent_path());
    std::ofstream(leftPicture) << "left";
    std::ofstream(rightPicture) << "right";
    workspace->addDisplay(kLeft, leftPicture);
    workspace->addDisplay(kRight, rightPicture);
  }

  // Paintings run on the service's queue: the painter uses only what is thread-safe here.
  [[nodiscard]] WallpaperEnvironment environment() {
    return WallpaperEnvironment{
        .workspace = workspace,
        .cacheDirectory = folder.path() / "cache",
        .bundledWallpapersDirectory = std::nullopt,
        .renderSize = WallpaperSize{200, 120},
        .originalsDirectory = std::nullopt,
        .painter =
            [this](WinterWallpaperPreset preset, WallpaperSize size) {
              gate.pass();
              ++paintings;
              if (failPainting) return std::optional<CairoSurface>();
              return renderWallpaper(preset, size);
            },
    };
  }
  [[nodiscard]] std::filesystem::path shownOn(std::uint32_t id) const {
    return workspace->displays.at(id).picture.value_or("");
  }
  [[nodiscard]] std::filesystem::path fileOf(WinterWallpaperPreset preset) const {
    return folder.path() / "cache" / renderedFileName(preset);
  }

  TemporaryDirectory folder;
  std::filesystem::path leftPicture;
  std::filesystem::path rightPicture;
  std::shared_ptr<InMemoryWallpaperWorkspace> workspace =
      std::make_shared<InMemoryWallpaperWorkspace>();
  PaintingGate gate;
  std::atomic<int> paintings = 0;
  std::atomic<bool> failPainting = false;
};

}  // namespace mistvale::testing

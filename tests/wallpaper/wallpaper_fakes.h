#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/settings/user_defaults.h"
#include "core/wallpaper/wallpaper_workspace_protocol.h"

namespace mistvale::testing {

// A desktop held in memory: displays that come and go, what each shows (a picture file, or
// none: a plain background), every set recorded, and reads and sets that fail on chosen
// displays.
class InMemoryWallpaperWorkspace final : public WallpaperWorkspaceProtocol {
public:
  struct Display {
    std::optional<std::filesystem::path> picture;
    WallpaperPictureOptions options;
  };
  struct SetCall {
    std::filesystem::path file;
    std::uint32_t displayID = 0;
    WallpaperPictureOptions options;
  };

  std::string backupScope() const override { return scope; }
  std::vector<WallpaperScreenInfo> connectedScreens() override {
    std::vector<WallpaperScreenInfo> screens;
    for (const auto id : order) {
      if (connected.contains(id)) screens.push_back({id});
    }
    return screens;
  }
  std::optional<std::filesystem::path> desktopImageURL(std::uint32_t id) override {
    const auto found = displays.find(id);
    if (found == displays.end() || !connected.contains(id)) return std::nullopt;
    if (unreadableDisplays.contains(id)) return std::nullopt;
    return found->second.picture;
  }
  // A display without a picture shows its plain background, unless it cannot be read.
  bool showsNoPicture(std::uint32_t id) override {
    const auto found = displays.find(id);
    return found != displays.end() && connected.contains(id) && !unreadableDisplays.contains(id) &&
           !found->second.picture.has_value();
  }
  WallpaperPictureOptions desktopImageOptions(std::uint32_t id) override {
    const auto found = displays.find(id);
    if (found == displays.end() || !connected.contains(id)) return {};
    return found->second.options;
  }
  WallpaperResult<void> setDesktopImage(const std::filesystem::path& file, std::uint32_t id,
                                        const WallpaperPictureOptions& options) override {
    calls.push_back({file, id, options});
    if (journal != nullptr) journal->push_back("workspace.set " + std::to_string(id));
    if (failingDisplays.contains(id)) {
      return WinterWallpaperError::desktop("display " + std::to_string(id) + " refused");
    }
    if (!connected.contains(id)) return {};
    displays[id] = Display{file.empty() ? std::nullopt : std::optional(file), options};
    // The change lands, but too late for its answer.
    if (unconfirmedDisplays.contains(id)) {
      return WinterWallpaperError::unconfirmed("display " + std::to_string(id) + " no answer");
    }
    return {};
  }
  bool readsWithoutCopies() const override { return !keepsCopies; }
  bool namesEveryOwnPicture() const override { return namesEveryOwn; }
  void setShownChangeObserver(std::function<void()> changed) override {
    std::lock_guard lock(observerMutex);
    shownChanged = std::move(changed);
  }
  // What another program's change of a picture tells, from any thread.
  void tellShownChanged() {
    std::lock_guard lock(observerMutex);
    if (shownChanged) shownChanged();
  }
  void beginWork(std::optional<std::chrono::steady_clock::time_point> deadline) override {
    ++workBegun;
    lastDeadline = deadline;
  }

  // Adds a connected display showing `picture`.
  void addDisplay(std::uint32_t id, std::optional<std::filesystem::path> picture,
                  WallpaperPictureOptions options = {}) {
    order.push_back(id);
    connected.insert(id);
    displays[id] = Display{std::move(picture), std::move(options)};
  }

  std::vector<std::uint32_t> order;
  std::set<std::uint32_t> connected;
  std::map<std::uint32_t, Display> displays;
  std::set<std::uint32_t> failingDisplays;
  // Displays whose sets take effect but are never confirmed (answered too late).
  std::set<std::uint32_t> unconfirmedDisplays;
  // Asking what a display shows keeps a copy of it, as the root window does.
  bool keepsCopies = false;
  // shownImageFile() names every winter picture shown, as the root window's mark does.
  bool namesEveryOwn = false;
  std::mutex observerMutex;
  std::function<void()> shownChanged;
  int workBegun = 0;
  std::optional<std::chrono::steady_clock::time_point> lastDeadline;
  // Displays whose picture cannot be read (no copy of it could be kept).
  std::set<std::uint32_t> unreadableDisplays;
  std::vector<SetCall> calls;
  // The X display the displays belong to; empty: none named.
  std::string scope;
  // When set, every set is also noted here, among the calls to other fakes.
  std::vector<std::string>* journal = nullptr;
};

// User defaults in memory that count the writes of each key and can refuse them.
class InMemoryUserDefaults final : public UserDefaults {
public:
  std::optional<nlohmann::json> value(std::string_view key) const override {
    std::lock_guard lock(mutex_);
    const auto found = values.find(std::string(key));
    if (found == values.end()) return std::nullopt;
    return found->second;
  }
  Result<void> setValue(std::string_view key, nlohmann::json value) override {
    std::lock_guard lock(mutex_);
    if (refuseWrites) return makeError("InMemoryUserDefaults: writes refused");
    ++writes[std::string(key)];
    values[std::string(key)] = std::move(value);
    return {};
  }
  Result<void> removeValue(std::string_view key) override {
    std::lock_guard lock(mutex_);
    if (refuseWrites) return makeError("InMemoryUserDefaults: writes refused");
    ++writes[std::string(key)];
    values.erase(std::string(key));
    return {};
  }
  // Memory holds nothing to keep aside: the request is only counted.
  Result<void> keepCopyAside(std::string_view) override {
    std::lock_guard lock(mutex_);
    ++copiesKeptAside;
    return {};
  }
  [[nodiscard]] bool contains(std::string_view key) const { return value(key).has_value(); }

  std::map<std::string, nlohmann::json> values;
  std::map<std::string, int> writes;
  int copiesKeptAside = 0;
  bool refuseWrites = false;

private:
  mutable std::mutex mutex_;
};

}  // namespace mistvale::testing

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/desktop/dock_source.h"
#include "core/overlay/running_application_source.h"

namespace mistvale {

// The Dock's process and the processes of this application's builds, as the overlays'
// render-state pass uses them. Asking the platform for them means reading the window list and
// walking the process list, so they are re-read at most every five seconds unless a refresh
// is forced. Main thread only.
class DockMetadataCache {
public:
  // The shortest time between two reads that are not forced, seconds.
  static constexpr double kRefreshInterval = 5;
  // The other builds of this application, whose windows never count as fullscreen.
  static constexpr std::array<std::string_view, 2> kSiblingApplicationIDs{"com.mistvale.app",
                                                                          "com.mistvale.app.cn"};

  // The Dock's process stays unknown and only this process counts as a sibling until the
  // first refresh. Both sources must outlive the cache.
  DockMetadataCache(const DockSource& dock, const RunningApplicationSource& applications);

  // Reads everything again when a refresh is forced or due at `now` (seconds of uptime).
  void refresh(double now);
  // Makes the next refresh read everything again, whatever the time.
  void invalidate() { lastRefreshTime_ = 0; }

  [[nodiscard]] std::optional<std::int32_t> dockPID() const { return dockPID_; }
  // This process and every running process of a sibling build or of this application's own
  // identifier, each once.
  [[nodiscard]] const std::vector<std::int32_t>& selfAndSiblingPIDs() const {
    return selfAndSiblingPIDs_;
  }
  // 0 until the first refresh and after invalidate().
  [[nodiscard]] double lastRefreshTime() const { return lastRefreshTime_; }

private:
  void addSiblings(std::string_view applicationID);

  const DockSource& dock_;
  const RunningApplicationSource& applications_;
  std::optional<std::int32_t> dockPID_;
  std::vector<std::int32_t> selfAndSiblingPIDs_;
  double lastRefreshTime_ = 0;
};

}  // namespace mistvale

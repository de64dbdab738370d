/*
 * Keeps a snapshot of process IDs that refresh() rebuilds as a whole when it is due. Between reads
 * callers get the previous snapshot, so a process started meanwhile is missing until the next one.
 */
#include "core/overlay/dock_metadata_cache.h"

#include <algorithm>
#include <string>

namespace mistvale {

DockMetadataCache::DockMetadataCache(const DockSource& dock,
                                     const RunningApplicationSource& applications)
    : dock_(dock), applications_(applications), selfAndSiblingPIDs_{applications.ownProcessID()} {}

void DockMetadataCache::refresh(double now) {
  // A time of exactly 0 marks a forced refresh; otherwise the last read must be old enough.
  if (lastRefreshTime_ != 0 && !(now - lastRefreshTime_ >= kRefreshInterval)) return;
  // After a read at 100 s, calls before 105 s have already returned above.
  lastRefreshTime_ = now;
  dockPID_ = dock_.dockProcessID();

  selfAndSiblingPIDs_.assign(1, applications_.ownProcessID());
  for (std::string_view id : kSiblingApplicationIDs)
    addSiblings(id);
  if (const std::optional<std::string> own = applications_.ownApplicationID()) addSiblings(*own);
}

void DockMetadataCache::addSiblings(std::string_view applicationID) {
  for (std::int32_t pid : applications_.processIDs(applicationID)) {
    // This process is already in the list, and its own identifier can equal a sibling's, so the
    // same process can turn up more than once.
    if (std::find(selfAndSiblingPIDs_.begin(), selfAndSiblingPIDs_.end(), pid) ==
        selfAndSiblingPIDs_.end()) {
      selfAndSiblingPIDs_.push_back(pid);
    }
  }
}

}  // namespace mistvale

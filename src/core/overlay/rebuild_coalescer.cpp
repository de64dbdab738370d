#include "core/overlay/rebuild_coalescer.h"

#include <utility>

namespace mistvale {

RebuildCoalescer::RebuildCoalescer(Executor& mainExecutor, std::function<void()> rebuild)
    : mainExecutor_(mainExecutor), rebuild_(std::move(rebuild)) {}

void RebuildCoalescer::request() {
  if (pending_) return;
  pending_ = true;
  mainExecutor_.post([this, watch = lifetime_.watch()] {
    if (!watch.ownerAlive()) return;
    // Cleared before the rebuild runs, so that a change reported during the rebuild is
    // rebuilt again afterwards.
    pending_ = false;
    // A copy: the rebuild may destroy the coalescer.
    const std::function<void()> rebuild = rebuild_;
    if (rebuild) rebuild();
  });
}

}  // namespace mistvale

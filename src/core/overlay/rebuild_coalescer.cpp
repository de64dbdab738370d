#include "core/overlay/rebuild_coalescer.h"

namespace mistvale {

RebuildCoalescer::RebuildCoalescer(Executor& mainExecutor, std::function<void()> rebuild)
    : mainExecutor_(mainExecutor), state_(std::make_shared<State>(State{std::move(rebuild)})) {}

void RebuildCoalescer::request() {
  if (state_->pending) return;
  state_->pending = true;
  mainExecutor_.post([weak = std::weak_ptr<State>(state_)] {
    const std::shared_ptr<State> state = weak.lock();
    if (!state) return;
    // Cleared before the rebuild runs, so that a change reported during the rebuild is
    // rebuilt again afterwards.
    state->pending = false;
    if (state->rebuild) state->rebuild();
  });
}

}  // namespace mistvale

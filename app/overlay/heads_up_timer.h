#pragma once

#include <functional>

namespace mistvale {

// One pending piece of delayed work on the main thread, as the heads-up displays need for the
// gesture pill's expiry and the blessing card's dismissal: starting it again replaces what was
// pending, so at most one is ever waiting. Main thread only.
class OneShotTimer {
public:
  virtual ~OneShotTimer() = default;
  // Runs `work` once on the main thread after `delaySeconds`, unless cancelled or restarted.
  virtual void start(double delaySeconds, std::function<void()> work) = 0;
  virtual void cancel() = 0;
  [[nodiscard]] virtual bool isPending() const = 0;
};

}  // namespace mistvale

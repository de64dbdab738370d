#pragma once

#include <functional>
#include <memory>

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

// Makes the timers of the main thread's event loop. The heads-up displays' timers run there
// and not inside drawn frames, so that their work is done on time while no frame is drawn (a
// pause, a sleep, a fullscreen window): a card due to go is gone when the screen draws again.
class OneShotTimerFactory {
public:
  virtual ~OneShotTimerFactory() = default;
  [[nodiscard]] virtual std::unique_ptr<OneShotTimer> makeTimer() = 0;
};

}  // namespace mistvale

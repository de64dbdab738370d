#pragma once

#include <functional>

namespace mistvale {

// Runs work on the thread that owns it, later, in the order posted. The application passes
// one for its main thread; services that work on threads of their own deliver through it.
class Executor {
public:
  virtual ~Executor() = default;
  // Thread-safe; the work runs after post() returns.
  virtual void post(std::function<void()> work) = 0;
};

}  // namespace mistvale

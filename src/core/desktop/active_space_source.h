#pragma once

#include <functional>

namespace mistvale {

// Reports that the user switched to another virtual desktop. Main thread.
class ActiveSpaceSource {
public:
  virtual ~ActiveSpaceSource() = default;
  // Calls `onChange` on the main thread after every switch until stop().
  virtual void start(std::function<void()> onChange) = 0;
  virtual void stop() = 0;
};

// An active-desktop source for a desktop that reports no switches.
class NullActiveSpaceSource final : public ActiveSpaceSource {
public:
  void start(std::function<void()>) override {}
  void stop() override {}
};

}  // namespace mistvale

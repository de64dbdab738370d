#pragma once

#include <memory>

namespace mistvale {

// Tells work posted for later whether the object that posted it still exists. A copy is cheap
// and may travel to any thread, but the answer holds only on the owner's own thread, where the
// owner cannot go between the check and the work that follows it.
class LifetimeWatch {
public:
  // Watches no owner: never alive.
  LifetimeWatch() = default;

  [[nodiscard]] bool ownerAlive() const { return !owner_.expired(); }

private:
  friend class LifetimeToken;
  explicit LifetimeWatch(std::weak_ptr<const char> owner) : owner_(std::move(owner)) {}

  std::weak_ptr<const char> owner_;
};

// A member of an object that posts work to run later on its own thread (through an executor,
// or from callbacks of other threads): the work captures a watch() and checks it before it
// touches the object. The token goes with its owner; neither copies nor moves, so a watch
// never follows a moved-from object.
class LifetimeToken {
public:
  LifetimeToken() = default;
  LifetimeToken(const LifetimeToken&) = delete;
  LifetimeToken& operator=(const LifetimeToken&) = delete;

  [[nodiscard]] LifetimeWatch watch() const { return LifetimeWatch(alive_); }

private:
  std::shared_ptr<const char> alive_ = std::make_shared<const char>('\0');
};

}  // namespace mistvale

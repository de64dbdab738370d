#pragma once

#include "core/base/result.h"

namespace mistvale {

// Where the application's login item stands.
enum class LoginItemStatus {
  // No login item starts the application.
  notRegistered,
  // The application starts at login.
  enabled,
  // A login item exists but waits for the user's approval before it starts anything.
  requiresApproval,
  // A login item exists but the program it starts is gone.
  notFound,
};

// The platform's register of programs that start when the user logs in, as far as this
// application's own entry goes. Main thread only; every operation is synchronous.
class LoginItemService {
public:
  virtual ~LoginItemService() = default;

  // Whether this process runs from an installed copy of the application: only such a copy
  // can be registered, since a login item that names a build tree breaks when it goes.
  [[nodiscard]] virtual bool runsFromInstalledLocation() const = 0;
  // Reads the state of the login item; changes nothing.
  [[nodiscard]] virtual LoginItemStatus status() const = 0;
  // Makes this program start at login.
  [[nodiscard]] virtual Result<void> registerItem() = 0;
  // Makes nothing of this application start at login.
  [[nodiscard]] virtual Result<void> unregisterItem() = 0;
};

// The login items of a system that has none: never installed, so never registered.
class NullLoginItemService final : public LoginItemService {
public:
  [[nodiscard]] bool runsFromInstalledLocation() const override { return false; }
  [[nodiscard]] LoginItemStatus status() const override { return LoginItemStatus::notRegistered; }
  [[nodiscard]] Result<void> registerItem() override {
    return makeError("NullLoginItemService: this system has no login items");
  }
  [[nodiscard]] Result<void> unregisterItem() override {
    return makeError("NullLoginItemService: this system has no login items");
  }
};

}  // namespace mistvale

#pragma once

#include <string>
#include <vector>

#include "core/login/login_item_service.h"

namespace mistvale::testing {

// A login-item register whose answers the test sets; it journals the calls that change it.
class FakeLoginItems final : public LoginItemService {
public:
  [[nodiscard]] bool runsFromInstalledLocation() const override { return installed; }
  [[nodiscard]] LoginItemStatus status() const override { return currentStatus; }
  [[nodiscard]] Result<void> registerItem() override {
    calls.push_back("register");
    return finish();
  }
  [[nodiscard]] Result<void> unregisterItem() override {
    calls.push_back("unregister");
    return finish();
  }

  bool installed = true;
  LoginItemStatus currentStatus = LoginItemStatus::notRegistered;
  // What the status becomes when a call is made, and whether the call fails.
  LoginItemStatus statusAfterCall = LoginItemStatus::notRegistered;
  bool callFails = false;
  std::vector<std::string> calls;

private:
  Result<void> finish() {
    currentStatus = statusAfterCall;
    if (callFails) return makeError("the register refused");
    return {};
  }
};

}  // namespace mistvale::testing

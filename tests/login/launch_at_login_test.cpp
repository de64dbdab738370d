/*
 * Checks how the launch-at-login state is read from a login-item register and what a change to it
 * reports. The tests set the answers of a FakeLoginItems and then call launchAtLoginState() or
 * changeLaunchAtLogin(), comparing the whole returned state, the fake's journal of calls or the
 * captured log. The fake moves to statusAfterCall inside the call itself, so its answers must be
 * set before the change is made.
 */
#include "core/login/launch_at_login.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "login/fake_login_items.h"
#include "support/log_capture.h"

namespace mistvale {
namespace {

using testing::FakeLoginItems;

const LaunchAtLoginState kOff{};
const LaunchAtLoginState kOn{.enabled = true, .notice = std::nullopt};
const LaunchAtLoginState kAwaitingApproval{.enabled = false,
                                           .notice = LaunchAtLoginNoticeKind::requiresApproval};
// The fake register's refusal is the failure's detail.
const LaunchAtLoginState kFailed{.enabled = false,
                                 .notice = LaunchAtLoginNoticeKind::changeFailed,
                                 .noticeDetail = "the register refused"};

TEST(LaunchAtLogin, StateFollowsTheStatus) {
  struct Case {
    const char* name;
    LoginItemStatus status;
    LaunchAtLoginState expected;
  };
  // The last row casts in a number to stand for a status the program does not know, which must
  // read as off rather than as an error.
  const Case cases[] = {
      {"not registered", LoginItemStatus::notRegistered, kOff},
      {"enabled", LoginItemStatus::enabled, kOn},
      {"awaiting approval", LoginItemStatus::requiresApproval, kAwaitingApproval},
      {"program gone", LoginItemStatus::notFound, kOff},
      {"unknown status", static_cast<LoginItemStatus>(17), kOff},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLoginItems items;
    items.currentStatus = c.status;
    EXPECT_EQ(launchAtLoginState(items), c.expected);
  }
}

// The status is enabled on purpose: an off result can then come only from the location check.
TEST(LaunchAtLogin, ACopyThatIsNotInstalledReadsAsOffWhateverTheStatus) {
  FakeLoginItems items;
  items.installed = false;
  items.currentStatus = LoginItemStatus::enabled;
  EXPECT_EQ(launchAtLoginState(items), kOff);
}

// Both directions are tried, and neither may touch the register: the journal stays empty even for
// a switch-off while the status is enabled.
TEST(LaunchAtLogin, ChangingFromACopyThatIsNotInstalledRegistersNothing) {
  for (const bool enabled : {true, false}) {
    SCOPED_TRACE(enabled);
    FakeLoginItems items;
    items.installed = false;
    items.currentStatus = LoginItemStatus::enabled;
    const LaunchAtLoginState expected{.enabled = false,
                                      .notice = LaunchAtLoginNoticeKind::requiresAppBundle};
    EXPECT_EQ(changeLaunchAtLogin(items, enabled), expected);
    EXPECT_THAT(items.calls, ::testing::IsEmpty());
  }
}

TEST(LaunchAtLogin, ChangeShowsTheStateReadAfterTheAttempt) {
  testing::LogCapture log;
  struct Case {
    const char* name;
    bool enabled;
    LoginItemStatus statusAfter;
    bool fails;
    LaunchAtLoginState expected;
  };
  // The status read after the call decides first. A refused call that leaves requiresApproval
  // shows the approval notice, not the failure; a refused call that leaves notRegistered or
  // enabled shows changeFailed with the detail. A call that succeeds but leaves notFound reads as
  // plain off.
  const Case cases[] = {
      {"enabled", true, LoginItemStatus::enabled, false, kOn},
      {"registered awaiting approval", true, LoginItemStatus::requiresApproval, false,
       kAwaitingApproval},
      {"refused awaiting approval", true, LoginItemStatus::requiresApproval, true,
       kAwaitingApproval},
      {"refused", true, LoginItemStatus::notRegistered, true, kFailed},
      {"registered but the program is gone", true, LoginItemStatus::notFound, false, kOff},
      {"disabled", false, LoginItemStatus::notRegistered, false, kOff},
      {"refused to disable, still on",
       false,
       LoginItemStatus::enabled,
       true,
       {.enabled = true,
        .notice = LaunchAtLoginNoticeKind::changeFailed,
        .noticeDetail = "the register refused"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLoginItems items;
    // Each row starts from the opposite of what it asks for, so a result built from the status
    // before the call would not match the successful rows.
    items.currentStatus = c.enabled ? LoginItemStatus::notRegistered : LoginItemStatus::enabled;
    items.statusAfterCall = c.statusAfter;
    items.callFails = c.fails;
    EXPECT_EQ(changeLaunchAtLogin(items, c.enabled), c.expected);
    // Exactly one call in the asked direction: a retry or an extra call would fail this.
    EXPECT_THAT(items.calls, ::testing::ElementsAre(c.enabled ? "register" : "unregister"));
  }
}

TEST(LaunchAtLogin, AFailureIsLoggedWithItsReason) {
  testing::LogCapture log;
  FakeLoginItems items;
  // statusAfterCall keeps its default, notRegistered, so this is the same situation as the
  // "refused" row above.
  items.callFails = true;
  (void)changeLaunchAtLogin(items, true);
  EXPECT_THAT(log.text(), ::testing::HasSubstr("changeLaunchAtLogin(): the register refused"));
}

}  // namespace
}  // namespace mistvale

// The launch-at-login switch as the application state reads and changes it, over a fake
// login-item register.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "app_state/app_state_rig.h"
#include "core/app/app_state.h"
#include "login/fake_login_items.h"

namespace mistvale {
namespace {

using ::testing::ElementsAre;
using testing::FakeLoginItems;
using ::testing::IsEmpty;

// The state is not made in a constructor, unlike in the other harnesses, because it reads the
// login item while it is created. A test sets up loginItems first and then calls make().
struct LoginHarness : testing::AppStateRig {
  // The login register goes before the state.
  ~LoginHarness() { state.reset(); }

  AppState& make() {
    AppStateEnvironment made = environment();
    // The state gets a pointer to a member of this struct. Such members are destroyed before those
    // of the base, where the state lives, so the destructor above resets the state while the
    // pointer is still good.
    made.loginItems = &loginItems;
    AppStateRig::make(made);
    // Connected after creation, so the first reading of the register is not recorded. The slot
    // runs before the change is made and therefore sees the old notice.
    state->objectWillChange().connect(
        [this] { published.push_back(state->launchAtLoginNotice()); });
    return *state;
  }

  FakeLoginItems loginItems;
  // The notice as it stood before each change that observers were told of.
  std::vector<std::optional<LaunchAtLoginNoticeKind>> published;
};

TEST(AppStateLaunchAtLogin, CreationReadsTheLoginItem) {
  struct Case {
    const char* name;
    bool installed;
    LoginItemStatus status;
    bool expectedOn;
    std::optional<LaunchAtLoginNoticeKind> expectedNotice;
  };
  // Two rows go beyond a plain reading. Awaiting approval counts as off but is the one status that
  // brings a notice. In the last row the register says enabled, yet the switch is off, since a
  // copy that is not installed ignores the register.
  const Case cases[] = {
      {"registered", true, LoginItemStatus::enabled, true, std::nullopt},
      {"not registered", true, LoginItemStatus::notRegistered, false, std::nullopt},
      {"program gone", true, LoginItemStatus::notFound, false, std::nullopt},
      {"awaiting approval", true, LoginItemStatus::requiresApproval, false,
       LaunchAtLoginNoticeKind::requiresApproval},
      {"not installed", false, LoginItemStatus::enabled, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoginHarness h;
    h.loginItems.installed = c.installed;
    h.loginItems.currentStatus = c.status;
    AppState& state = h.make();
    EXPECT_EQ(state.launchAtLogin(), c.expectedOn);
    EXPECT_EQ(state.launchAtLoginNotice(), c.expectedNotice);
    EXPECT_EQ(state.popoverViewState().launchAtLogin, c.expectedOn);
    EXPECT_EQ(state.popoverViewState().launchAtLoginNotice, c.expectedNotice);
    // Creation may only read: no register or unregister call is allowed before the user touches
    // the switch.
    EXPECT_THAT(h.loginItems.calls, IsEmpty());
  }
}

TEST(AppStateLaunchAtLogin, TheSwitchShowsWhatTheRegisterDid) {
  LoginHarness h;
  AppState& state = h.make();
  state.start();
  const auto actions = state.makePopoverActions({});

  // The fake's status after the call is set apart from the request, because the switch shows what
  // the register then reports and not what was asked for.
  h.loginItems.statusAfterCall = LoginItemStatus::enabled;
  actions.onSetLaunchAtLogin(true);
  EXPECT_TRUE(state.launchAtLogin());
  EXPECT_EQ(state.launchAtLoginNotice(), std::nullopt);

  // Switching off fails: the entry stays, and the switch says so.
  h.loginItems.callFails = true;
  actions.onSetLaunchAtLogin(false);
  EXPECT_TRUE(state.popoverViewState().launchAtLogin);
  EXPECT_EQ(state.popoverViewState().launchAtLoginNotice, LaunchAtLoginNoticeKind::changeFailed);
  EXPECT_EQ(state.popoverViewState().launchAtLoginNoticeDetail, "the register refused");

  // The next attempt clears the old notice before it tries, and its success leaves none.
  h.published.clear();
  h.loginItems.callFails = false;
  h.loginItems.statusAfterCall = LoginItemStatus::notRegistered;
  actions.onSetLaunchAtLogin(false);
  EXPECT_FALSE(state.launchAtLogin());
  EXPECT_EQ(state.launchAtLoginNotice(), std::nullopt);
  EXPECT_EQ(state.popoverViewState().launchAtLoginNoticeDetail, "");
  // Each entry is the notice just before a change. The first change finds changeFailed and clears
  // it; the two that follow find it already empty. Were the old notice cleared only at the end,
  // changeFailed would appear more than once.
  EXPECT_THAT(h.published,
              ElementsAre(LaunchAtLoginNoticeKind::changeFailed, std::nullopt, std::nullopt));
  // The refused unregister counts as a call too, hence two of them.
  EXPECT_THAT(h.loginItems.calls, ElementsAre("register", "unregister", "unregister"));
}

TEST(AppStateLaunchAtLogin, ACopyThatIsNotInstalledRegistersNothing) {
  LoginHarness h;
  h.loginItems.installed = false;
  AppState& state = h.make();
  state.makePopoverActions({}).onSetLaunchAtLogin(true);
  EXPECT_FALSE(state.launchAtLogin());
  EXPECT_EQ(state.launchAtLoginNotice(), LaunchAtLoginNoticeKind::requiresAppBundle);
  // The check for an installed copy comes before the register is touched, so the user gets a
  // notice and the register sees no call.
  EXPECT_THAT(h.loginItems.calls, IsEmpty());
}

}  // namespace
}  // namespace mistvale

/*
 * Drives a PlayModeState through its two sources of play mode, the held Alt key and the sticky
 * switch, and checks both what its methods return and the fields they leave behind. Time is a
 * plain number of seconds handed to pollOptionKey, so no test waits. Keys stands in for the
 * keyboard: its reader counts each call, which lets a test tell a poll that skipped the keyboard
 * from one that read it and found nothing new.
 */
#include "core/overlay/play_mode_state.h"

#include <gtest/gtest.h>

#include "core/scene/play_mode_focus_policy.h"

namespace mistvale {
namespace {

// The modifier keys as the test holds them, counting the reads.
struct Keys {
  bool alt = false;
  bool shift = false;
  bool control = false;
  bool super = false;
  int reads = 0;

  // What the controller asks: Alt down without Shift, Control or Super.
  auto reader() {
    // The lambda captures this, so a later change to the fields shows at the next read, and the
    // Keys object must outlive the reader.
    return [this] {
      ++reads;
      return PlayModeFocusPolicy::isOptionHoldActive({.altDown = alt,
                                                      .shiftDown = shift,
                                                      .controlDown = control,
                                                      .superDown = super,
                                                      .holdOptionForPlayMode = true});
    };
  }
};

struct HoldCase {
  const char* name;
  Keys keys;
  bool setting;
  bool held;
};

const HoldCase kHoldCases[] = {
    {"alt alone", {.alt = true}, true, true},
    {"alt with the setting off", {.alt = true}, false, false},
    {"alt and shift", {.alt = true, .shift = true}, true, false},
    {"alt and control", {.alt = true, .control = true}, true, false},
    {"alt and super", {.alt = true, .super = true}, true, false},
    {"shift alone", {.shift = true}, true, false},
    {"nothing", {}, true, false},
};

TEST(PlayModeState, AltHeldAloneWithTheSettingHoldsPlayMode) {
  // Each case is copied, not referenced, because reading counts up keys.reads and the table is
  // const.
  for (HoldCase c : kHoldCases) {
    SCOPED_TRACE(c.name);
    PlayModeState state;
    // The return value reports a change, not the hold. The two agree here because a new state
    // starts with nothing held.
    EXPECT_EQ(state.pollOptionKey(1.0, c.setting, c.keys.reader()), c.held);
    EXPECT_EQ(state.isOptionKeyHeld, c.held);
    EXPECT_EQ(state.isActive(c.setting), c.held);
    // With the setting off the keyboard is never read.
    EXPECT_EQ(c.keys.reads, c.setting ? 1 : 0);
  }
}

TEST(PlayModeState, ReadsTheKeysAtMostEveryFiftyMilliseconds) {
  PlayModeState state;
  Keys keys{.alt = true};
  EXPECT_TRUE(state.pollOptionKey(10.0, true, keys.reader()));
  keys.alt = false;
  // Alt is already up, but 10.03 is 30 ms after the read at 10.0, so the old hold stands. At 10.05
  // the 50 ms are over and the release is seen.
  EXPECT_FALSE(state.pollOptionKey(10.03, true, keys.reader()));
  EXPECT_EQ(keys.reads, 1);
  EXPECT_TRUE(state.isOptionKeyHeld);
  EXPECT_TRUE(state.pollOptionKey(10.05, true, keys.reader()));
  EXPECT_EQ(keys.reads, 2);
  EXPECT_FALSE(state.isOptionKeyHeld);
  // Unchanged keys ask for no refresh.
  EXPECT_FALSE(state.pollOptionKey(10.2, true, keys.reader()));
  EXPECT_EQ(keys.reads, 3);
}

TEST(PlayModeState, SettingOffDropsAHoldWithoutReadingTheKeys) {
  PlayModeState state;
  Keys keys{.alt = true};
  ASSERT_TRUE(state.pollOptionKey(1.0, true, keys.reader()));
  // Dropping the hold is a change and returns true; the poll at 3.0 finds nothing left to drop.
  // The one read counted below comes from the poll at 1.0.
  EXPECT_TRUE(state.pollOptionKey(2.0, false, keys.reader()));
  EXPECT_FALSE(state.isOptionKeyHeld);
  EXPECT_FALSE(state.pollOptionKey(3.0, false, keys.reader()));
  EXPECT_EQ(keys.reads, 1);
}

TEST(PlayModeState, SwitchingTheSettingOffWhileHeldLeavesPlayModeAtOnce) {
  PlayModeState state;
  state.isOptionKeyHeld = true;
  EXPECT_TRUE(state.adoptHoldSetting(true, false));
  EXPECT_FALSE(state.isOptionKeyHeld);
  EXPECT_FALSE(state.isActive(false));
  // Nothing to leave when nothing was held, or when the setting stays on.
  EXPECT_FALSE(state.adoptHoldSetting(true, false));
  state.isOptionKeyHeld = true;
  EXPECT_FALSE(state.adoptHoldSetting(true, true));
  EXPECT_TRUE(state.isOptionKeyHeld);
}

TEST(PlayModeState, StickyActivatesOnlyWhenSwitchedOnWithAFocusScreen) {
  PlayModeState state;
  EXPECT_FALSE(state.setStickyPlayMode(true, std::nullopt));
  // Cleared by hand so that the next call is a switch from off to on, whatever the call without a
  // screen left behind.
  state.isStickyPlayMode = false;
  EXPECT_TRUE(state.setStickyPlayMode(true, 7u));
  // Already on: no second activation.
  EXPECT_FALSE(state.setStickyPlayMode(true, 7u));
  state.isOptionKeyHeld = true;
  // Switching off returns false, since true stands for an activation, and it drops the Alt hold as
  // well.
  EXPECT_FALSE(state.setStickyPlayMode(false, 7u));
  EXPECT_FALSE(state.isStickyPlayMode);
  EXPECT_FALSE(state.isOptionKeyHeld);
}

TEST(PlayModeState, StickyOffWhileAltStillHeldReturnsAtTheNextPoll) {
  PlayModeState state;
  Keys keys{.alt = true};
  state.setStickyPlayMode(true, 1u);
  ASSERT_TRUE(state.pollOptionKey(1.0, true, keys.reader()));
  // This clears the hold although keys.alt is still true, so play mode is off until the poll at
  // 1.1, 100 ms after the last read, finds Alt down again.
  state.setStickyPlayMode(false, 1u);
  EXPECT_FALSE(state.isActive(true));
  EXPECT_TRUE(state.pollOptionKey(1.1, true, keys.reader()));
  EXPECT_TRUE(state.isActive(true));
}

TEST(PlayModeState, ReportsEachChangeOnce) {
  PlayModeState state;
  // A new state counts as inactive, so a first false is no change.
  EXPECT_EQ(state.takePlayModeChange(false), std::nullopt);
  EXPECT_EQ(state.takePlayModeChange(true), std::optional<bool>(true));
  EXPECT_EQ(state.takePlayModeChange(true), std::nullopt);
  EXPECT_EQ(state.takePlayModeChange(false), std::optional<bool>(false));
}

TEST(PlayModeState, EndPlayModeClearsBothSources) {
  PlayModeState state;
  state.isStickyPlayMode = true;
  state.isOptionKeyHeld = true;
  state.endPlayMode();
  // Asked with the setting on, so that a leftover Alt hold would show.
  EXPECT_FALSE(state.isActive(true));
}

}  // namespace
}  // namespace mistvale

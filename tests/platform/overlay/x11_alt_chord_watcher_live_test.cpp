// Keys pressed with Alt on a desktop of the test's own, whose openbox binds Alt+Tab and so
// grabs the keyboard while it cycles the windows: the watcher still sees every key through
// XInput 2's raw events.

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/overlay/x11_alt_chord_watcher.h"
#include "qt_test_application.h"
#include "x11_test_client.h"

namespace mistvale {
namespace {

struct Key {
  std::uint32_t keysym;
  bool down;
};

struct ChordCase {
  const char* name;
  std::vector<Key> keys;
  bool chorded;
};

const ChordCase kChordCases[] = {
    {"Alt alone", {{XK_Alt_L, true}}, false},
    {"Alt+Tab, which openbox takes", {{XK_Alt_L, true}, {XK_Tab, true}, {XK_Tab, false}}, true},
    {"Alt+Tab, then Alt released",
     {{XK_Alt_L, true}, {XK_Tab, true}, {XK_Tab, false}, {XK_Alt_L, false}},
     false},
    {"Alt+Tab and Alt released, then Alt alone",
     {{XK_Alt_L, true}, {XK_Tab, true}, {XK_Tab, false}, {XK_Alt_L, false}, {XK_Alt_L, true}},
     false},
    {"Alt with a letter", {{XK_Alt_L, true}, {XK_a, true}, {XK_a, false}}, true},
};

TEST(X11AltChordWatcherLive, SeesAKeyPressedWithAltThroughTheWindowManagersGrab) {
  testing::ensureCoreApplication();
  testing::X11TestClient x;
  ASSERT_TRUE(x.connected());
  // Two windows, so that openbox has windows to cycle through while it holds the keyboard.
  x.showWindow({.x = 50, .y = 50});
  x.showWindow({.x = 400, .y = 300});
  for (const ChordCase& c : kChordCases) {
    SCOPED_TRACE(c.name);
    X11AltChordWatcher watcher;
    ASSERT_TRUE(watcher.isWatching());
    EXPECT_FALSE(watcher.queryAltChorded());
    std::vector<xcb_keycode_t> down;
    for (const Key& key : c.keys) {
      const xcb_keycode_t keycode = x.keycodeOf(key.keysym);
      ASSERT_NE(keycode, 0) << "no key for keysym " << key.keysym;
      x.fakeKey(keycode, key.down);
      std::erase(down, keycode);
      if (key.down) down.push_back(keycode);
    }
    x.sync();
    EXPECT_EQ(watcher.queryAltChorded(), c.chorded);
    for (xcb_keycode_t keycode : down)
      x.fakeKey(keycode, false);
    x.sync();
    EXPECT_FALSE(watcher.queryAltChorded()) << "every key is up again";
  }
}

}  // namespace
}  // namespace mistvale

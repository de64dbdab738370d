/*
 * Checks two small pieces of overlay input without a window or display: the clock that turns mouse
 * timestamps into drag steps, and the function that sorts key presses. Both are driven by tables
 * whose rows name themselves in a failure. The drag clock carries its last timestamp from call to
 * call, so the order of presses and drags matters and each test starts a fresh one. The key
 * function gets its whole input in one call.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "app/overlay/overlay_drag_clock.h"
#include "app/overlay/overlay_key.h"

namespace mistvale {
namespace {

// One press: the mouse-down's timestamp, then the drags' timestamps and their expected steps.
struct DragCase {
  const char* name;
  double downAt;
  // Both lists need the same length, because the loop walks this one and uses its index for the
  // steps.
  std::vector<double> dragsAt;
  std::vector<float> steps;
};

TEST(OverlayDragClock, MeasuresEachDragFromThePreviousDownOrDragWithinItsBounds) {
  const DragCase cases[] = {
      {"a drag 20 ms after the press", 10.0, {10.02}, {0.02f}},
      {"a drag long after the press moves as if 0.1 s had passed", 10.0, {10.5}, {0.1f}},
      {"two events with one timestamp step 4 ms",
       10.0,
       {10.0, 10.01, 10.01},
       {0.004f, 0.01f, 0.004f}},
      {"successive drags measure from each other", 10.0, {10.016, 10.05}, {0.016f, 0.034f}},
  };
  for (const DragCase& c : cases) {
    SCOPED_TRACE(c.name);
    OverlayDragClock clock;
    clock.mouseDown(c.downAt);
    // The gap is held between 0.004 and 0.1: 10.01 after 10.01 gives 0.004, and 10.5 after 10.0
    // gives 0.1.
    for (std::size_t i = 0; i < c.dragsAt.size(); ++i)
      EXPECT_NEAR(clock.drag(c.dragsAt[i]), c.steps[i], 1e-6f);
  }
}

TEST(OverlayDragClock, TheFirstDragWithoutAPressStepsOneSixtiethOfASecond) {
  OverlayDragClock clock;
  EXPECT_FLOAT_EQ(clock.drag(123.0), 1.0f / 60.0f);
  EXPECT_EQ(clock.lastTimestamp(), 123.0);
}

TEST(OverlayDragClock, TheNextPressMeasuresFromItsOwnMouseDown) {
  OverlayDragClock clock;
  clock.mouseDown(1.0);
  // The step is dropped, but the call still moves the clock to 1.05. Measured from there, the last
  // drag would step 0.1 instead of 0.03.
  static_cast<void>(clock.drag(1.05));
  // The button went up (which leaves the clock alone) and down again two seconds later.
  clock.mouseDown(3.0);
  EXPECT_NEAR(clock.drag(3.03), 0.03f, 1e-6f);
}

struct KeyCase {
  const char* name;
  std::uint32_t keyCode;
  std::string_view text;
  OverlayKey expected;
};

// A P is found by either its position or its text, while Escape counts by position alone: its text
// with key code 0 is just another key.
TEST(OverlayKey, ReadsEscapeAndPByPositionThenPByText) {
  constexpr KeyCase cases[] = {
      {"escape", kEscapeKeyCode, "\x1b", OverlayKey::escape},
      {"p", kPKeyCode, "p", OverlayKey::snowcatShortcut},
      {"shift-p", kPKeyCode, "P", OverlayKey::snowcatShortcut},
      {"control-p gives a control character", kPKeyCode, "\x10", OverlayKey::snowcatShortcut},
      {"p where the layout puts it elsewhere", 46, "p", OverlayKey::snowcatShortcut},
      {"shift-p where the layout puts it elsewhere", 46, "P", OverlayKey::snowcatShortcut},
      {"another letter on the P position's layout slot", 40, "d", OverlayKey::other},
      {"escape's text without its position", 0, "\x1b", OverlayKey::other},
      {"a key without text", 50, "", OverlayKey::other},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(classifyOverlayKey(c.keyCode, c.text), c.expected);
  }
}

}  // namespace
}  // namespace mistvale

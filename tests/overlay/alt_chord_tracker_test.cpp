#include "core/overlay/alt_chord_tracker.h"

#include <gtest/gtest.h>

#include <vector>

namespace mistvale {
namespace {

// The Alt keys' codes as a PC keyboard under X has them.
constexpr std::uint8_t kLeftAlt = 64;
constexpr std::uint8_t kRightAlt = 108;

// What the tracker learns, in order: a key went down (the left or the right Alt key, or
// another), or its owner read the modifiers and found every Alt key up.
enum class Event { altDown, rightAltDown, otherDown, altUp };

struct ChordCase {
  const char* name;
  std::vector<Event> events;
  bool chorded;
};

const ChordCase kChordCases[] = {
    {"nothing pressed", {}, false},
    {"Alt alone", {Event::altDown}, false},
    {"Alt+Tab", {Event::altDown, Event::otherDown}, true},
    {"Alt+Tab, then Alt released", {Event::altDown, Event::otherDown, Event::altUp}, false},
    {"Alt+Tab released, then Alt alone again",
     {Event::altDown, Event::otherDown, Event::altUp, Event::altDown},
     false},
    {"a key first, then Alt", {Event::otherDown, Event::altDown}, false},
    {"a key pressed again after Alt went down",
     {Event::otherDown, Event::altDown, Event::otherDown},
     true},
    {"Alt pressed again", {Event::altDown, Event::altDown, Event::altDown}, false},
    {"Alt+Tab, then Alt released and pressed again before the owner looked",
     {Event::altDown, Event::otherDown, Event::altDown},
     false},
    {"both Alt keys, then Tab", {Event::altDown, Event::rightAltDown, Event::otherDown}, true},
    {"Alt+Tab, then the other Alt key too",
     {Event::altDown, Event::otherDown, Event::rightAltDown},
     true},
    {"Alt released before any key", {Event::altDown, Event::altUp, Event::otherDown}, false},
};

TEST(AltChordTracker, AKeyPressedAfterAltMakesAChordUntilAltIsUp) {
  for (const ChordCase& c : kChordCases) {
    SCOPED_TRACE(c.name);
    AltChordTracker tracker;
    for (const Event event : c.events) {
      switch (event) {
        case Event::altDown: tracker.altPressed(kLeftAlt); break;
        case Event::rightAltDown: tracker.altPressed(kRightAlt); break;
        case Event::otherDown: tracker.otherKeyPressed(); break;
        case Event::altUp: tracker.reset(); break;
      }
    }
    EXPECT_EQ(tracker.isChorded(), c.chorded);
  }
}

TEST(AltChordTracker, ResetForgetsTheChordAndTheAltKeys) {
  AltChordTracker tracker;
  tracker.altPressed(kLeftAlt);
  tracker.otherKeyPressed();
  ASSERT_TRUE(tracker.isChorded());
  tracker.reset();
  EXPECT_FALSE(tracker.isChorded());
  // A key now is not pressed with Alt: the Alt key's press was forgotten with the rest.
  tracker.otherKeyPressed();
  EXPECT_FALSE(tracker.isChorded());
}

}  // namespace
}  // namespace mistvale

#include "core/overlay/alt_chord_tracker.h"

#include <gtest/gtest.h>

#include <vector>

namespace mistvale {
namespace {

// What the tracker learns, in order: a key went down (an Alt key or another), or its owner read
// the modifiers and found every Alt key up.
enum class Event { altDown, otherDown, altUp };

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
    {"both Alt keys, then Tab", {Event::altDown, Event::altDown, Event::otherDown}, true},
    {"Alt released before any key", {Event::altDown, Event::altUp, Event::otherDown}, false},
};

TEST(AltChordTracker, AKeyPressedAfterAltMakesAChordUntilAltIsUp) {
  for (const ChordCase& c : kChordCases) {
    SCOPED_TRACE(c.name);
    AltChordTracker tracker;
    for (const Event event : c.events) {
      switch (event) {
        case Event::altDown: tracker.keyPressed(true); break;
        case Event::otherDown: tracker.keyPressed(false); break;
        case Event::altUp: tracker.reset(); break;
      }
    }
    EXPECT_EQ(tracker.isChorded(), c.chorded);
  }
}

TEST(AltChordTracker, ResetForgetsTheChordAndTheAltKeys) {
  AltChordTracker tracker;
  tracker.keyPressed(true);
  tracker.keyPressed(false);
  ASSERT_TRUE(tracker.isChorded());
  tracker.reset();
  EXPECT_FALSE(tracker.isChorded());
  // A key now is not pressed with Alt: the Alt key's press was forgotten with the rest.
  tracker.keyPressed(false);
  EXPECT_FALSE(tracker.isChorded());
}

}  // namespace
}  // namespace mistvale

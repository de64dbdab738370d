#include "core/overlay/alt_chord_tracker.h"

#include <gtest/gtest.h>

#include <vector>

namespace mistvale {
namespace {

// Key codes as a PC keyboard under X has them.
constexpr std::uint8_t kLeftAlt = 64;
constexpr std::uint8_t kRightAlt = 108;
constexpr std::uint8_t kTab = 23;
constexpr std::uint8_t kShift = 50;
constexpr std::uint8_t kLetterA = 38;

struct Key {
  std::uint8_t code;
  bool down;
};

bool isAlt(std::uint8_t code) {
  return code == kLeftAlt || code == kRightAlt;
}

struct ChordCase {
  const char* name;
  std::vector<Key> keys;
  bool chorded;
};

const ChordCase kChordCases[] = {
    {"nothing pressed", {}, false},
    {"Alt alone", {{kLeftAlt, true}}, false},
    {"Alt+Tab, Tab still down", {{kLeftAlt, true}, {kTab, true}}, true},
    {"Alt+Tab, Tab released, Alt still down",
     {{kLeftAlt, true}, {kTab, true}, {kTab, false}},
     true},
    {"Alt+Tab, then Alt released", {{kLeftAlt, true}, {kTab, true}, {kLeftAlt, false}}, false},
    {"Alt+Tab released, then Alt alone again",
     {{kLeftAlt, true}, {kTab, true}, {kTab, false}, {kLeftAlt, false}, {kLeftAlt, true}},
     false},
    {"Alt with Shift", {{kLeftAlt, true}, {kShift, true}, {kShift, false}}, true},
    {"a letter first, then Alt", {{kLetterA, true}, {kLeftAlt, true}}, false},
    {"a letter held and repeating after Alt went down",
     {{kLetterA, true}, {kLeftAlt, true}, {kLetterA, true}},
     true},
    {"Alt repeating", {{kLeftAlt, true}, {kLeftAlt, true}, {kLeftAlt, true}}, false},
    {"both Alt keys, then Tab, then one Alt released",
     {{kLeftAlt, true}, {kRightAlt, true}, {kTab, true}, {kLeftAlt, false}},
     true},
    {"both Alt keys and Tab, both Alt keys released",
     {{kLeftAlt, true}, {kRightAlt, true}, {kTab, true}, {kLeftAlt, false}, {kRightAlt, false}},
     false},
    {"a key released while Alt is held", {{kTab, true}, {kLeftAlt, true}, {kTab, false}}, false},
};

TEST(AltChordTracker, AKeyPressedWithAltMakesAChordUntilEveryAltKeyIsUp) {
  for (const ChordCase& c : kChordCases) {
    SCOPED_TRACE(c.name);
    AltChordTracker tracker;
    for (const Key& key : c.keys) {
      if (key.down) {
        tracker.keyPressed(key.code, isAlt(key.code));
      } else {
        tracker.keyReleased(key.code, isAlt(key.code));
      }
    }
    EXPECT_EQ(tracker.isChorded(), c.chorded);
  }
}

TEST(AltChordTracker, ResetForgetsTheChordAndTheAltKeys) {
  AltChordTracker tracker;
  tracker.keyPressed(kLeftAlt, true);
  tracker.keyPressed(kTab, false);
  ASSERT_TRUE(tracker.isChorded());
  tracker.reset();
  EXPECT_FALSE(tracker.isChorded());
  EXPECT_FALSE(tracker.isAltDown());
  // A key now is not pressed with Alt: the Alt key's press was forgotten with the rest.
  tracker.keyPressed(kTab, false);
  EXPECT_FALSE(tracker.isChorded());
}

}  // namespace
}  // namespace mistvale

#include "platform/desktop/display_numbers.h"

#include <gtest/gtest.h>

#include <set>

namespace mistvale {
namespace {

TEST(DisplayNumbers, AreNonZeroUniqueAndStable) {
  const std::vector<std::string> names = {"DP-1", "HDMI-1", "eDP-1"};
  const auto numbers = displayNumbersForMonitors(0, names);
  ASSERT_EQ(numbers.size(), 3u);
  EXPECT_EQ(std::set<std::uint32_t>(numbers.begin(), numbers.end()).size(), 3u);
  for (auto number : numbers)
    EXPECT_NE(number, 0u);
  EXPECT_EQ(displayNumbersForMonitors(0, names), numbers);
  // Without a collision each monitor keeps its own hash.
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(numbers[i], displayNumberHash(0, names[i]));
  }
}

TEST(DisplayNumbers, DoNotDependOnTheListOrder) {
  const auto forward = displayNumbersForMonitors(0, std::vector<std::string>{"A", "B", "A"});
  const auto backward = displayNumbersForMonitors(0, std::vector<std::string>{"A", "A", "B"});
  EXPECT_EQ(forward[1], backward[2]);
  EXPECT_EQ(std::set<std::uint32_t>({forward[0], forward[2]}),
            std::set<std::uint32_t>({backward[0], backward[1]}));
}

TEST(DisplayNumbers, ResolveCollisionsDeterministically) {
  // The same name twice collides by construction: the first in name order keeps the hash,
  // the second moves on, and both runs agree.
  const std::vector<std::string> twins = {"Virtual-1", "Virtual-1"};
  const auto numbers = displayNumbersForMonitors(0, twins);
  EXPECT_EQ(numbers[0], displayNumberHash(0, "Virtual-1"));
  EXPECT_NE(numbers[1], numbers[0]);
  EXPECT_NE(numbers[1], 0u);
  EXPECT_EQ(displayNumbersForMonitors(0, twins), numbers);
}

TEST(DisplayNumbers, DifferBetweenXScreens) {
  EXPECT_NE(displayNumberHash(0, "DP-1"), displayNumberHash(1, "DP-1"));
}

TEST(DisplayNumbers, MatchFnv1aOfScreenAndName) {
  // FNV-1a of "0:" computed by hand from the published offset basis and prime.
  std::uint32_t expected = 2166136261u;
  for (unsigned char byte : std::string("0:")) {
    expected = (expected ^ byte) * 16777619u;
  }
  EXPECT_EQ(displayNumberHash(0, ""), expected);
}

}  // namespace
}  // namespace mistvale

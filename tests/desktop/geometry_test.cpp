/*
 * Checks a rectangle type whose width and height may be negative. Edges, midpoints, equality,
 * hashing and intersection work on the standardised form, so {40, 60, -30, -40} acts as {10, 20,
 * 30, 40}. Code that reads the raw fields does not get that treatment and has to standardise
 * first.
 */
#include "core/desktop/geometry.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace mistvale {
namespace {

TEST(Rect, EdgesOfStandardAndFlippedRectangles) {
  struct Case {
    const char* name;
    Rect rect;
    double minX, maxX, minY, maxY;
  };
  const Case cases[] = {
      {"standard", Rect{10, 20, 30, 40}, 10, 40, 20, 60},
      {"negative size", Rect{40, 60, -30, -40}, 10, 40, 20, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.rect.minX(), c.minX);
    EXPECT_EQ(c.rect.maxX(), c.maxX);
    EXPECT_EQ(c.rect.minY(), c.minY);
    EXPECT_EQ(c.rect.maxY(), c.maxY);
    EXPECT_EQ(c.rect.midX(), 25);
    EXPECT_EQ(c.rect.midY(), 40);
    EXPECT_EQ(c.rect.standardized(), (Rect{10, 20, 30, 40}));
  }
}

TEST(Rect, EqualityAndHashingGoByTheStandardisedForm) {
  const Rect a{10, 20, 30, 40};
  const Rect flipped{40, 60, -30, -40};
  EXPECT_EQ(a, flipped);
  EXPECT_EQ(std::hash<Rect>{}(a), std::hash<Rect>{}(flipped));
  // Negative zero equals zero but has a different bit pattern, so a hash taken over raw bits would
  // break the rule that equal values hash alike.
  EXPECT_EQ(std::hash<Rect>{}(Rect{0, 0, 1, 1}), std::hash<Rect>{}(Rect{-0.0, -0.0, 1, 1}));
  EXPECT_NE(a, (Rect{10, 20, 30, 41}));
  EXPECT_EQ(std::unordered_set<Rect>({a, flipped, Rect{}}).size(), 2u);
}

TEST(Rect, Intersection) {
  struct Case {
    const char* name;
    Rect other;
    bool intersects;
  };
  const Rect screen{0, 0, 100, 100};
  // Only a shared area counts: touching edges and a zero-width rectangle inside the screen do not
  // intersect.
  const Case cases[] = {
      {"overlapping", Rect{90, 90, 20, 20}, true},
      {"inside", Rect{10, 10, 5, 5}, true},
      {"touching right edge", Rect{100, 0, 10, 10}, false},
      {"touching top edge", Rect{0, 100, 10, 10}, false},
      {"apart", Rect{200, 0, 10, 10}, false},
      {"empty inside", Rect{10, 10, 0, 5}, false},
      {"flipped overlapping", Rect{110, 110, -20, -20}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(screen.intersects(c.other), c.intersects);
    EXPECT_EQ(c.other.intersects(screen), c.intersects);
  }
}

}  // namespace
}  // namespace mistvale

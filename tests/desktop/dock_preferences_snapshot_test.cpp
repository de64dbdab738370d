/*
 * Checks how a preferences domain, a dictionary of loosely typed values, becomes a snapshot of
 * tile size, orientation, autohide and item count. The domain comes through a source or is passed
 * in directly; unusable values in it give way to defaults, while a domain that cannot be read at
 * all gives one fixed fallback. The constructor and the counting function are also called on their
 * own, so that range, duplicate and overflow rules show apart from parsing.
 */
#include "core/desktop/dock_preferences_snapshot.h"

#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

#include "core/desktop/dock_source.h"

namespace mistvale {
namespace {

using Json = PreferenceValue;

Json app(const char* identifier) {
  return Json{{"tile-data", {{"bundle-identifier", identifier}}}};
}

DockPreferencesSnapshot snapshotOf(const Json& domain, std::int64_t extra = 0) {
  return DockPreferencesSnapshot::fromDomain(domain, extra);
}

TEST(DockPreferencesSnapshot, UnopenableDomainGivesFallback) {
  // The fallback's 12 items differ from the 2 that an empty but readable dictionary gives, so the
  // two paths cannot be mistaken for each other.
  const DockPreferencesSnapshot expected(48, DockPlacement::bottom, DockAutohide::off, 12);
  EXPECT_EQ(DockPreferencesSnapshot::fromDomain(std::nullopt, 0), expected);
  // The extra count only adds to a count read from the domain.
  EXPECT_EQ(DockPreferencesSnapshot::fromDomain(std::nullopt, 5), expected);
  // A domain that is not a dictionary cannot be read either.
  EXPECT_EQ(DockPreferencesSnapshot::fromDomain(Json::array({1, 2}), 0), expected);
  EXPECT_EQ(DockPreferencesSnapshot::read(NullDockSource{}, 0), expected);
}

class FakeDockSource final : public DockSource {
public:
  [[nodiscard]] std::optional<PreferenceValue> readPreferencesDomain() const override {
    return domain;
  }
  [[nodiscard]] std::optional<std::int32_t> dockProcessID() const override { return 9; }
  std::optional<PreferenceValue> domain;
};

TEST(DockPreferencesSnapshot, ReadsThroughTheSource) {
  FakeDockSource source;
  source.domain = Json{{"tilesize", 64},
                       {"orientation", "right"},
                       {"autohide", true},
                       {"persistent-apps", {app("a")}},
                       {"show-recents", false}};
  // One persistent app, the fixed 2 that a count from a domain includes, and the extra 1 make 4;
  // recents are hidden and add nothing.
  EXPECT_EQ(DockPreferencesSnapshot::read(source, 1),
            DockPreferencesSnapshot(64, DockPlacement::right, DockAutohide::on, 1 + 2 + 1));
}

TEST(DockPreferencesSnapshot, ConstructorNormalises) {
  struct Case {
    const char* name;
    double tileSize;
    std::int64_t itemCount;
    double expectedTileSize;
    std::int64_t expectedItemCount;
  };
  // Tile sizes are held to 16 through 128 and item counts to at least 2. Comparisons with NaN are
  // false, so a plain compare-and-limit would let it through; here it must end at 128, as infinity
  // does.
  const Case cases[] = {
      {"in range", 48, 12, 48, 12},
      {"small", 10, 1, 16, 2},
      {"large", 200, -5, 128, 2},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), 2, 128, 2},
      {"infinite", std::numeric_limits<double>::infinity(), 3, 128, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DockPreferencesSnapshot snapshot(c.tileSize, DockPlacement::left, DockAutohide::on,
                                           c.itemCount);
    EXPECT_EQ(snapshot.tileSize, c.expectedTileSize);
    EXPECT_EQ(snapshot.itemCount, c.expectedItemCount);
    EXPECT_EQ(snapshot.orientation, DockPlacement::left);
    EXPECT_TRUE(snapshot.autohide);
  }
}

TEST(DockPreferencesSnapshot, TileSize) {
  struct Case {
    const char* name;
    Json domain;
    double expected;
  };
  // Zero and negative sizes count as unset and give 48, while 10 is raised to 16, so the sign
  // matters before the limit applies. A boolean must not pass as the number 1, which would give
  // 16.
  const Case cases[] = {
      {"absent", Json::object(), 48},
      {"zero", Json{{"tilesize", 0}}, 48},
      {"negative", Json{{"tilesize", -3.5}}, 48},
      {"small", Json{{"tilesize", 10}}, 16},
      {"large", Json{{"tilesize", 200}}, 128},
      {"fractional", Json{{"tilesize", 36.5}}, 36.5},
      {"string", Json{{"tilesize", "64"}}, 48},
      {"boolean", Json{{"tilesize", true}}, 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(snapshotOf(c.domain).tileSize, c.expected);
  }
}

TEST(DockPreferencesSnapshot, OrientationAndAutohide) {
  struct Case {
    const char* name;
    Json domain;
    DockPlacement orientation;
    bool autohide;
  };
  // Matching ignores case, and an unknown word such as top falls back to bottom. Autohide accepts
  // the number 1 as on, but not the string yes.
  const Case cases[] = {
      {"absent", Json::object(), DockPlacement::bottom, false},
      {"left any case", Json{{"orientation", "LeFt"}}, DockPlacement::left, false},
      {"right", Json{{"orientation", "right"}}, DockPlacement::right, false},
      {"top", Json{{"orientation", "top"}}, DockPlacement::bottom, false},
      {"not a string", Json{{"orientation", 1}}, DockPlacement::bottom, false},
      {"autohide true", Json{{"autohide", true}}, DockPlacement::bottom, true},
      {"autohide false", Json{{"autohide", false}}, DockPlacement::bottom, false},
      {"autohide number", Json{{"autohide", 1}}, DockPlacement::bottom, true},
      {"autohide string", Json{{"autohide", "yes"}}, DockPlacement::bottom, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DockPreferencesSnapshot snapshot = snapshotOf(c.domain);
    EXPECT_EQ(snapshot.orientation, c.orientation);
    EXPECT_EQ(snapshot.autohide, c.autohide);
  }
}

TEST(DockPreferencesSnapshot, ItemCountFromTheDomain) {
  struct Case {
    const char* name;
    Json domain;
    std::int64_t extra;
    std::int64_t expected;
  };
  // The count is persistent apps, persistent others, shown recents and the extra, plus 2: the
  // second case gives 3 + 3 + 2 = 8. One entry that is not a dictionary empties the app or recent
  // list, whereas the others list takes mixed types. The boolean false hides recents; the string
  // leaves them shown.
  const Case cases[] = {
      {"nothing, recents hidden", Json{{"show-recents", false}}, 0, 2},
      {"persistent apps and others",
       Json{{"persistent-apps", {app("a"), app("b"), Json::object()}},
            {"persistent-others", {1, "x", Json::object()}}},
       0, 3 + 3 + 2},
      {"one app not a dictionary spoils the list",
       Json{{"persistent-apps", {app("a"), 5}}, {"persistent-others", {1}}}, 0, 0 + 1 + 2},
      {"apps not a list", Json{{"persistent-apps", "a"}, {"persistent-others", 7}}, 0, 2},
      {"recents shown by default", Json{{"recent-apps", {app("r1"), app("r2")}}}, 0, 4},
      {"recents shown when stored as a string",
       Json{{"show-recents", "false"}, {"recent-apps", {app("r1")}}}, 0, 3},
      {"recents hidden", Json{{"show-recents", false}, {"recent-apps", {app("r1")}}}, 0, 2},
      {"recent list with a non-dictionary", Json{{"recent-apps", {app("r1"), "r2"}}}, 0, 2},
      {"positive extra", Json::object(), 3, 5},
      {"negative extra", Json::object(), -3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(snapshotOf(c.domain, c.extra).itemCount, c.expected);
  }
}

TEST(DockPreferencesSnapshot, RecentsDuplicatingPersistentAppsAreNotCounted) {
  // Identifiers are trimmed and compared without case, so the padded BETA cancels the recent beta.
  // The second gamma repeats the first, which leaves one gamma and the entry without an
  // identifier: 2 + 2 + 2 = 6.
  const Json::array_t persistent{app("alpha"), app(" BETA\n")};
  const Json::array_t recents{app("beta"), app("gamma"), app("gamma"), Json::object()};
  EXPECT_EQ(DockPreferencesSnapshot::countItems(persistent, {}, recents, true, 0), 6);
  EXPECT_EQ(DockPreferencesSnapshot::countItems(persistent, {}, recents, false, 0), 4);

  const Json domain{{"persistent-apps", persistent}, {"recent-apps", recents}};
  EXPECT_EQ(snapshotOf(domain).itemCount, 6);
}

TEST(DockPreferencesSnapshot, EntriesWithoutUsableIdentifierAlwaysCount) {
  // The first and last entries are identical, yet both count: a blank identifier must not be
  // remembered as seen, or the sum would be 5.
  const Json::array_t recents{
      Json{{"tile-data", {{"bundle-identifier", "  \t"}}}},  // empty after trimming
      Json{{"tile-data", {{"bundle-identifier", 42}}}},      // not a string
      Json{{"tile-data", "not a dictionary"}},
      Json{{"tile-data", {{"bundle-identifier", "  \t"}}}},
  };
  EXPECT_EQ(DockPreferencesSnapshot::countItems({}, {}, recents, true, 0), 4 + 2);
}

TEST(DockPreferencesSnapshot, HugeExtraCountDoesNotOverflow) {
  // Adding the fixed 2 to the largest 64-bit value would be signed overflow, which is undefined,
  // so the sum has to stop at the maximum.
  EXPECT_EQ(DockPreferencesSnapshot::countItems({}, {}, {}, true,
                                                std::numeric_limits<std::int64_t>::max()),
            std::numeric_limits<std::int64_t>::max());
}

TEST(DockPreferencesSnapshot, EqualityAndHashing) {
  const DockPreferencesSnapshot a(48, DockPlacement::bottom, DockAutohide::off, 12);
  EXPECT_EQ(a, DockPreferencesSnapshot(48, DockPlacement::bottom, DockAutohide::off, 12));
  EXPECT_NE(a, DockPreferencesSnapshot(48, DockPlacement::left, DockAutohide::off, 12));
  EXPECT_NE(a, DockPreferencesSnapshot(48, DockPlacement::bottom, DockAutohide::on, 12));
  EXPECT_NE(a, DockPreferencesSnapshot(48, DockPlacement::bottom, DockAutohide::off, 13));
  // Equal snapshots must also hash alike to merge here. The third one differs only in tile size,
  // which the comparisons above do not vary.
  const std::unordered_set<DockPreferencesSnapshot> set{
      a, DockPreferencesSnapshot(48, DockPlacement::bottom, DockAutohide::off, 12),
      DockPreferencesSnapshot(64, DockPlacement::bottom, DockAutohide::off, 12)};
  EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace mistvale

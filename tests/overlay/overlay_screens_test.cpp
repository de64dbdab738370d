/*
 * Checks how OverlayScreens::rebuild turns a list of screens into one overlay per display number:
 * it drops overlays whose screens are gone, lays the kept ones out again, makes new ones through a
 * factory and returns a converter with the primary screen's height. The fake factory and its fake
 * overlays write their steps into one shared journal of strings, so a test compares which calls
 * came and in what order. Where a test needs a first rebuild as its setup, it clears the journal
 * afterwards.
 */
#include "core/overlay/overlay_screens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/scene/snow_simulation.h"
#include "overlay_fakes.h"

namespace mistvale {
namespace {

using Journal = std::vector<std::string>;

// An overlay that writes what happens to it into the journal.
class FakeScreenOverlay final : public ScreenOverlay {
public:
  FakeScreenOverlay(Journal& journal, std::uint32_t id) : journal_(journal), id_(id) {}
  // Writing from the destructor shows when the owner lets go of the overlay, which the journal
  // keeps apart from retire().
  ~FakeScreenOverlay() override { journal_.push_back("release " + std::to_string(id_)); }

  // Made on first use, so an overlay that nobody asks for its scene costs no simulation.
  SnowSimulation& simulation() override {
    if (!simulation_)
      simulation_ = std::make_unique<SnowSimulation>(SnowSettings{}, id_, std::nullopt, 1000, 800);
    return *simulation_;
  }
  void installCallbacks(OverlayCallbacks) override {}
  void apply(const ScreenRenderPlan&) override {
    journal_.push_back("plan " + std::to_string(id_));
  }
  void apply(const PlayModeScreenInteraction&) override {
    journal_.push_back("interaction " + std::to_string(id_));
  }
  void apply(const SceneCommand&) override { journal_.push_back("command " + std::to_string(id_)); }
  [[nodiscard]] bool isPaused() const override { return false; }
  void takeKeyFocus() override {}
  // Records the screen's x and the converter's primary height as whole numbers, enough to tell
  // which screen and which converter the overlay was given.
  void relayout(const ScreenDescriptor& screen, const CoordinateConverter& converter) override {
    journal_.push_back("relayout " + std::to_string(id_) + " at " +
                       std::to_string(static_cast<int>(screen.frame.x)) + " height " +
                       std::to_string(static_cast<int>(converter.primaryScreenHeight)));
  }
  void retire() override { journal_.push_back("retire " + std::to_string(id_)); }

  std::unique_ptr<SnowSimulation> simulation_;

private:
  // Not owned. The journal must outlive the overlay, whose destructor still writes to it.
  Journal& journal_;
  std::uint32_t id_;
};

// Makes overlays, except for the display numbers it is told to fail.
class FakeFactory final : public ScreenOverlayFactory {
public:
  explicit FakeFactory(Journal& journal) : journal_(journal) {}
  // Returns null for the failing number, which is how a factory says that a screen got no overlay.
  std::unique_ptr<ScreenOverlay> makeOverlay(const ScreenDescriptor& screen,
                                             const CoordinateConverter&,
                                             const SnowSettings&) override {
    if (screen.displayID == failing) {
      journal_.push_back("fail " + std::to_string(screen.displayID));
      return nullptr;
    }
    journal_.push_back("make " + std::to_string(screen.displayID));
    return std::make_unique<FakeScreenOverlay>(journal_, screen.displayID);
  }
  // Zero fails nothing here, as no test uses display number 0.
  std::uint32_t failing = 0;

private:
  Journal& journal_;
};

// The visible frame is 25 points shorter than the frame. The width is fixed at 1000, so
// neighbouring screens are 1000 apart in x.
ScreenDescriptor screen(std::uint32_t id, double x, double height, bool primary) {
  return ScreenDescriptor(id, Rect{x, 0, 1000, height}, Rect{x, 0, 1000, height - 25}, 1, primary,
                          std::nullopt, std::nullopt);
}

// The overlays under test with the factory that makes theirs.
class OverlayScreensTest : public ::testing::Test {
protected:
  // Declared first so that it is destroyed last: the overlays held below write their release into
  // it when the fixture goes.
  Journal journal;
  FakeFactory factory{journal};
  OverlayScreens overlays;
};

TEST_F(OverlayScreensTest, MakesOneOverlayPerScreenLeftForItsFirstPlanToShow) {
  // The primary screen stands second, so a height of 800 proves that the converter goes by the
  // primary flag and not by the first entry. The numbers 7 and 3 are out of order to show that
  // overlays are made in the order of the list.
  const std::vector<ScreenDescriptor> screens{screen(7, 0, 900, false), screen(3, 1000, 800, true)};
  const CoordinateConverter converter = overlays.rebuild(screens, factory, SnowSettings{});

  EXPECT_EQ(converter.primaryScreenHeight, 800);
  // Nothing but the making: whether a new overlay shows is its first render plan's to say.
  EXPECT_EQ(journal, (Journal{"make 7", "make 3"}));
  ASSERT_EQ(overlays.size(), 2u);
  for (const auto& [id, entry] : overlays.entries())
    EXPECT_EQ(entry.screen.displayID, id);
  EXPECT_EQ(overlays.screens().size(), 2u);
}

TEST_F(OverlayScreensTest, KeepsKeptScreensDropsVanishedOnesFirstAndMakesNewOnes) {
  const std::vector<ScreenDescriptor> before{screen(1, 0, 900, true), screen(2, 1000, 800, false)};
  overlays.rebuild(before, factory, SnowSettings{});
  // A plain pointer for comparing identity: after the second rebuild screen 1 must still have this
  // very overlay.
  const ScreenOverlay* kept = overlays.entries().at(1).overlay.get();
  journal.clear();

  const std::vector<ScreenDescriptor> after{screen(1, 0, 1000, true), screen(4, -1000, 700, false)};
  // Only the new overlay is wired, right after it is made.
  const OverlayScreens::Wiring wire = [this](ScreenOverlay& overlay, std::uint32_t id) {
    // ASSERT_NE returns from the function it stands in, which works here because the lambda
    // returns void.
    ASSERT_NE(dynamic_cast<FakeScreenOverlay*>(&overlay), nullptr);
    journal.push_back("wire " + std::to_string(id));
  };
  overlays.rebuild(after, factory, SnowSettings{}, wire);
  // Screen 2 is retired and released before anything else changes. Screen 1 is laid out with the
  // new primary height of 1000, not the 900 it was made with, and has no wire entry because it was
  // kept.
  EXPECT_EQ(journal,
            (Journal{"retire 2", "release 2", "relayout 1 at 0 height 1000", "make 4", "wire 4"}));
  EXPECT_EQ(overlays.entries().at(1).overlay.get(), kept);
  EXPECT_EQ(overlays.entries().at(1).screen.frame.height, 1000);
  EXPECT_FALSE(overlays.entries().contains(2));
}

TEST_F(OverlayScreensTest, AnUnchangedLayoutRelaysEveryOverlayOut) {
  const std::vector<ScreenDescriptor> screens{screen(1, 0, 900, true)};
  overlays.rebuild(screens, factory, SnowSettings{});
  journal.clear();
  // There is no shortcut for equal screens: the second rebuild still calls relayout.
  overlays.rebuild(screens, factory, SnowSettings{});
  EXPECT_EQ(journal, Journal{"relayout 1 at 0 height 900"});
}

TEST_F(OverlayScreensTest, AScreenWhoseOverlayFailsIsTriedAgainAtTheNextRebuild) {
  factory.failing = 2;
  const std::vector<ScreenDescriptor> screens{screen(1, 0, 900, true), screen(2, 1000, 800, false)};
  overlays.rebuild(screens, factory, SnowSettings{});
  // The failed screen leaves no entry, which is why the next rebuild treats it as new and asks the
  // factory again, while screen 1 is only laid out.
  EXPECT_EQ(overlays.size(), 1u);
  factory.failing = 0;
  journal.clear();
  overlays.rebuild(screens, factory, SnowSettings{});
  EXPECT_EQ(journal, (Journal{"relayout 1 at 0 height 900", "make 2"}));
  EXPECT_EQ(overlays.size(), 2u);
}

TEST_F(OverlayScreensTest, TwoScreensWithOneNumberShareOneOverlayOnTheLater) {
  const std::vector<ScreenDescriptor> screens{screen(5, 0, 900, true), screen(5, 1000, 800, false)};
  overlays.rebuild(screens, factory, SnowSettings{});
  // The second screen finds the entry that the first one just made and lays it out at its own x of
  // 1000. The height is 900, since the first screen is the primary one.
  EXPECT_EQ(journal, (Journal{"make 5", "relayout 5 at 1000 height 900"}));
  ASSERT_EQ(overlays.size(), 1u);
  EXPECT_EQ(overlays.entries().at(5).screen.frame.x, 1000);
}

TEST_F(OverlayScreensTest, NoScreensGiveHeightZeroAndNoOverlays) {
  // An empty list is valid input: rebuild needs no primary screen and does not call the factory.
  EXPECT_EQ(overlays.rebuild({}, factory, SnowSettings{}).primaryScreenHeight, 0);
  EXPECT_TRUE(overlays.empty());
  EXPECT_TRUE(journal.empty());
}

TEST_F(OverlayScreensTest, RemoveAllRetiresAndReleasesEveryOverlay) {
  const std::vector<ScreenDescriptor> screens{screen(1, 0, 900, true), screen(2, 1000, 800, false)};
  overlays.rebuild(screens, factory, SnowSettings{});
  journal.clear();
  overlays.removeAll();
  EXPECT_TRUE(overlays.empty());
  // Every overlay is retired before any is released; the release order carries no meaning.
  ASSERT_EQ(journal.size(), 4u);
  // The size check above keeps begin() + 2 inside the journal.
  EXPECT_EQ(Journal(journal.begin(), journal.begin() + 2), (Journal{"retire 1", "retire 2"}));
  Journal releases(journal.begin() + 2, journal.end());
  std::sort(releases.begin(), releases.end());
  EXPECT_EQ(releases, (Journal{"release 1", "release 2"}));
}

}  // namespace
}  // namespace mistvale

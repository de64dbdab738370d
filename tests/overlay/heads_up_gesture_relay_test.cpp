/*
 * Checks how gesture events are passed on to the scenes and turned into the pill's text and
 * timing. Once the relay is active, an event goes to the scenes' handleGesture(), except for a
 * frost wipe, which goes to wipeFrost() instead. An indication that ends by itself leaves one
 * pending expiry, which the tests fire by hand. Two recording scenes and a count of onRefresh
 * calls show what the relay did.
 */
#include "core/overlay/heads_up_gesture_relay.h"

#include <gtest/gtest.h>

#include <vector>

#include "heads_up_fakes.h"

namespace mistvale {
namespace {

using testing::FakeOneShotTimer;

// A scene that records what reaches it; it has frost wherever `frosty` says.
class FakeGestureScene final : public GestureSceneTarget {
public:
  explicit FakeGestureScene(Size size, bool frosty = false) : size_(size), frosty_(frosty) {}
  [[nodiscard]] Size screenSize() const override { return size_; }
  void handleGesture(const GestureEvent& event) override { gestures.push_back(event); }
  // The answer tells the relay whether there was frost to wipe, and that decides whether the pill
  // shows the wipe.
  bool wipeFrost(double x, double y, float radius) override {
    wipes.push_back({x, y});
    lastRadius = radius;
    return frosty_;
  }
  void cancelInteractions() override { ++cancels; }

  std::vector<GestureEvent> gestures;
  std::vector<Point> wipes;
  float lastRadius = 0;
  int cancels = 0;

private:
  Size size_;
  bool frosty_;
};

class GestureHUDRelayTest : public ::testing::Test {
protected:
  GestureHUDRelayTest() {
    relay.onRefresh = [this] { ++refreshes; };
  }
  // A view of sceneList, valid only while that vector lives and is not resized.
  std::span<GestureSceneTarget* const> scenes() { return sceneList; }

  ManualClock clock{50};
  FakeOneShotTimer timer{clock};
  GestureHUDRelay relay{clock, timer};
  // The two scenes differ in size, so a point mapped for the wrong one shows up, and only the
  // monitor has frost.
  FakeGestureScene laptop{{1440, 900}};
  FakeGestureScene monitor{{1920, 1080}, true};
  std::vector<GestureSceneTarget*> sceneList{&laptop, &monitor};
  int refreshes = 0;
};

TEST_F(GestureHUDRelayTest, EventReachesEverySceneAndThePill) {
  relay.setActive(true, scenes());
  relay.handleEvent(WindGustGesture{1, 1.5f}, FrostCorners::off, scenes());
  EXPECT_EQ(laptop.gestures.size(), 1u);
  EXPECT_EQ(monitor.gestures.size(), 1u);
  EXPECT_EQ(relay.refreshedPillText(ResolvedLanguage::en),
            std::optional<std::string_view>("👋 Snow Gust"));
  EXPECT_EQ(relay.refreshedPillText(ResolvedLanguage::zhHans),
            std::optional<std::string_view>("👋 挥手吹雪"));
  // The count runs from the making of the fixture, so it takes in setActive() as well as the
  // event.
  EXPECT_EQ(refreshes, 2);
}

struct ExpiryCase {
  const char* name;
  GestureEvent event;
  // The indication's own length plus 0.05 s, so that it has surely ended when the refresh comes.
  double delay;
};

const ExpiryCase kExpiryCases[] = {
    {"gust: 1.6 s and a little", WindGustGesture{1, 1}, 1.65},
    {"thaw: 1.2 s and a little", FreezeChangedGesture{false}, 1.25},
    {"heart", HeartSnowRainGesture{}, 1.65},
};

TEST_F(GestureHUDRelayTest, ExpiryRefreshesALittleAfterTheIndicationEnds) {
  for (const ExpiryCase& c : kExpiryCases) {
    SCOPED_TRACE(c.name);
    relay.setActive(true, scenes());
    relay.handleEvent(c.event, FrostCorners::off, scenes());
    ASSERT_TRUE(timer.isPending());
    // Compared with a tolerance because the clock runs on from row to row, and sums and
    // differences of such times round: 50, then 51.65, then 52.9.
    EXPECT_NEAR(timer.delay, c.delay, 1e-9);
    const int before = refreshes;
    ASSERT_TRUE(timer.fire());
    EXPECT_EQ(refreshes, before + 1);
    EXPECT_FALSE(relay.state().transientEvent.has_value());
    // Switching off clears the state, so that the next row starts afresh.
    relay.setActive(false, scenes());
  }
}

// The delay is the time left plus 0.05 s, but at least 0.2 s. An end at 11.6 seen from 10 gives
// 1.65; an end at 10.1 would give 0.15 and is raised to 0.2, as is an end already past.
TEST(GestureHUDExpiryDelay, NeverSoonerThanAFifthOfASecond) {
  EXPECT_DOUBLE_EQ(gestureHUDExpiryDelay(11.6, 10), 1.65);
  EXPECT_DOUBLE_EQ(gestureHUDExpiryDelay(10.1, 10), 0.2);
  EXPECT_DOUBLE_EQ(gestureHUDExpiryDelay(9, 10), 0.2);
}

// Aiming has no set end, so the pill shows it with no timer pending.
TEST_F(GestureHUDRelayTest, AimSchedulesNoExpiry) {
  relay.setActive(true, scenes());
  relay.handleEvent(SnowballAimGesture{{0.5f, 0.5f}, 0.2f}, FrostCorners::off, scenes());
  EXPECT_FALSE(timer.isPending());
  EXPECT_EQ(relay.refreshedPillText(ResolvedLanguage::en),
            std::optional<std::string_view>("🤏 Charging Snowball"));
}

TEST_F(GestureHUDRelayTest, FrostWipeWipesEveryScreenAtTheMappedPoint) {
  relay.setActive(true, scenes());
  relay.handleEvent(FrostWipeGesture{{0.25f, 0.75f}}, FrostCorners::on, scenes());
  ASSERT_EQ(laptop.wipes.size(), 1u);
  ASSERT_EQ(monitor.wipes.size(), 1u);
  // The gesture's point is a fraction of the screen and its y is flipped: 0.25 × 1440 = 360 and (1
  // − 0.75) × 900 = 225. On the monitor the same point is 480, 270.
  EXPECT_EQ(laptop.wipes[0], (Point{360, 225}));
  EXPECT_EQ(monitor.wipes[0], (Point{480, 270}));
  EXPECT_EQ(laptop.lastRadius, 96);
  // A frost wipe never reaches the scenes' gesture handling.
  EXPECT_TRUE(laptop.gestures.empty());
  EXPECT_TRUE(monitor.gestures.empty());
  // The monitor had frost there, so the pill shows the wipe for 0.9 s.
  EXPECT_EQ(relay.state().transientEvent, GestureHUDFeedbackKind::frostWipe);
  // 0.9 s and the usual 0.05 s.
  EXPECT_NEAR(timer.delay, 0.95, 1e-9);
}

TEST_F(GestureHUDRelayTest, FrostWipeWithFrostCornersOffChangesNothing) {
  relay.setActive(true, scenes());
  const int before = refreshes;
  relay.handleEvent(FrostWipeGesture{{0.25f, 0.75f}}, FrostCorners::off, scenes());
  EXPECT_TRUE(laptop.wipes.empty());
  EXPECT_TRUE(monitor.wipes.empty());
  EXPECT_EQ(refreshes, before);
  EXPECT_EQ(relay.refreshedPillText(ResolvedLanguage::en), std::nullopt);
}

TEST_F(GestureHUDRelayTest, FrostWipeThatWipesNothingShowsNothing) {
  // Without the monitor no scene has frost. The wipe is still tried on the laptop, but its false
  // answer leaves the pill and the timer alone.
  std::vector<GestureSceneTarget*> bare{&laptop};
  relay.setActive(true, bare);
  relay.handleEvent(FrostWipeGesture{{0.25f, 0.75f}}, FrostCorners::on, bare);
  EXPECT_EQ(laptop.wipes.size(), 1u);
  EXPECT_FALSE(relay.state().transientEvent.has_value());
  EXPECT_FALSE(timer.isPending());
}

TEST_F(GestureHUDRelayTest, StoppingClearsThePillCancelsTheExpiryAndEndsInteractions) {
  relay.setActive(true, scenes());
  // A detected hand and a freeze are both set first, so the comparison with a default state below
  // shows that stopping clears the two of them.
  relay.setHandDetected(true);
  relay.handleEvent(FreezeChangedGesture{true}, FrostCorners::off, scenes());
  ASSERT_TRUE(timer.isPending());
  relay.setActive(false, scenes());
  EXPECT_FALSE(timer.isPending());
  EXPECT_EQ(laptop.cancels, 1);
  EXPECT_EQ(monitor.cancels, 1);
  EXPECT_EQ(relay.state(), GestureHUDFeedbackState{});
  EXPECT_EQ(relay.refreshedPillText(ResolvedLanguage::en), std::nullopt);
}

TEST_F(GestureHUDRelayTest, HandOnlyCountsWhileActive) {
  relay.setHandDetected(true);
  EXPECT_EQ(relay.refreshedPillText(ResolvedLanguage::en), std::nullopt);
  relay.setActive(true, scenes());
  // The hand is reported again after activation; the test does not settle whether the earlier
  // report would have been kept.
  relay.setHandDetected(true);
  EXPECT_EQ(relay.refreshedPillText(ResolvedLanguage::en),
            std::optional<std::string_view>("✋ Hand detected"));
}

}  // namespace
}  // namespace mistvale

// Play mode and the heads-up displays as the overlay controller drives them over two screens.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/localization/mistvale_strings.h"
#include "core/overlay/overlay_window_controller.h"
#include "core/scene/snow_simulation.h"
#include "heads_up_fakes.h"
#include "manual_one_shot_timer.h"
#include "overlay_controller_fakes.h"
#include "overlay_fakes.h"
#include "support/runtime/manual_executor.h"

namespace mistvale {
namespace {

using testing::FakeActivity;
using testing::FakeDockSource;
using testing::FakeHeadsUpDisplay;
using testing::FakeModifiers;
using testing::FakeOverlayFactory;
using testing::FakePointer;
using testing::FakeRunningApplications;
using testing::FakeScreenOverlay;
using testing::FakeScreenSource;
using testing::platformScreen;

std::string text(MistvaleStringKey key, ResolvedLanguage language = ResolvedLanguage::en) {
  return std::string(MistvaleStrings{language}.text(key));
}

class PlayModeControllerTest : public ::testing::Test, protected testing::ControllerDesk {
protected:
  PlayModeControllerTest() : ControllerDesk(/*withHeadsUp=*/true) {}

  OverlayWindowController& start(SnowSettings settings = {}) {
    controller = std::make_unique<OverlayWindowController>(
        platform(GraphicsDevice{"GPU", false}), settings, SystemPowerState{}, ResolvedLanguage::en);
    controller->onPlayModeChanged = [this](bool on) { playModeReports.push_back(on); };
    controller->start();
    return *controller;
  }

  FakeHeadsUpDisplay& heads(std::uint32_t id) { return overlay(id).headsUp_; }

  // A drawn frame at the clock's time, as screen 1's renderer starts it.
  void frame() { overlay(1).callbacks.frameInput->pollPlayMode(); }
  // Frames up to `seconds` later, one every sixtieth of a second, with the main loop's due
  // timers run between them.
  void frames(double seconds) {
    const double end = clock.now() + seconds;
    while (clock.now() < end) {
      clock.advance(1.0 / 60);
      timers.runDue();
      frame();
    }
  }
  // `seconds` of the main loop without a drawn frame, as while every screen is paused.
  void idle(double seconds) {
    const double end = clock.now() + seconds;
    while (clock.now() < end) {
      clock.advance(1.0 / 60);
      timers.runDue();
    }
  }

  static SnowSettings holdAllowed(bool allowed = true) {
    SnowSettings settings;
    settings.holdOptionForPlayMode = allowed;
    return settings;
  }

  std::unique_ptr<OverlayWindowController> controller;
  std::vector<bool> playModeReports;
};

TEST_F(PlayModeControllerTest, HoldingAltMakesTheFocusScreenTakeClicksAndShowTheBadge) {
  start(holdAllowed());
  modifiers.held.alt = true;
  frames(0.1);
  EXPECT_EQ(playModeReports, std::vector<bool>{true});
  EXPECT_FALSE(overlay(1).view.ignoresMouse);
  EXPECT_TRUE(overlay(1).view.tracking);
  EXPECT_EQ(heads(1).badge, text(MistvaleStringKey::hudPlayModeOption));
  // Held play mode never takes the keyboard; the focus screen holds the pointer, and the
  // other screen takes the mouse too, without the badge.
  EXPECT_FALSE(overlay(1).view.keyFocusAllowed);
  EXPECT_TRUE(overlay(1).view.pointerHeld);
  EXPECT_FALSE(overlay(2).view.ignoresMouse);
  EXPECT_FALSE(overlay(2).view.pointerHeld);
  EXPECT_FALSE(heads(2).badge.has_value());
  // A press on the other monitor rolls a snowball in that monitor's scene.
  overlay(2).callbacks.input.onMouseDownLocal(Point{300, 500});
  EXPECT_TRUE(overlay(2).simulation().playMode().rollingSnowball().has_value());
  EXPECT_FALSE(overlay(1).simulation().playMode().rollingSnowball().has_value());
  overlay(2).callbacks.input.onMouseUpLocal(Point{300, 500});

  modifiers.held.alt = false;
  frames(0.1);
  EXPECT_EQ(playModeReports, (std::vector<bool>{true, false}));
  EXPECT_TRUE(overlay(1).view.ignoresMouse);
  EXPECT_FALSE(overlay(1).view.pointerHeld);
  EXPECT_TRUE(overlay(2).view.ignoresMouse);
  EXPECT_FALSE(heads(1).badge.has_value());
}

TEST_F(PlayModeControllerTest, AKeyPressedWithAltEndsTheHoldUntilAltIsReleased) {
  start(holdAllowed());
  // Alt+Tab: Alt down with another key pressed since, as the window manager takes the Tab.
  modifiers.held.alt = true;
  modifiers.held.keyPressedWithAlt = true;
  frames(0.2);
  EXPECT_TRUE(playModeReports.empty());
  EXPECT_TRUE(overlay(1).view.ignoresMouse);
  EXPECT_FALSE(heads(1).badge.has_value());

  // Released, then Alt alone: the next read holds play mode.
  modifiers.held = {};
  frames(0.1);
  modifiers.held.alt = true;
  frames(0.1);
  EXPECT_EQ(playModeReports, std::vector<bool>{true});
  // A key pressed while Alt is held ends the hold at the next read.
  modifiers.held.keyPressedWithAlt = true;
  frames(0.1);
  EXPECT_EQ(playModeReports, (std::vector<bool>{true, false}));
  EXPECT_TRUE(overlay(1).view.ignoresMouse);
  EXPECT_FALSE(heads(1).badge.has_value());
}

TEST_F(PlayModeControllerTest, ModifierKeysAreReadAtMostEveryFiftyMilliseconds) {
  start(holdAllowed());
  const int before = modifiers.reads;
  for (int i = 0; i < 12; ++i) {
    clock.advance(0.01);
    frame();
  }
  // 120 ms of frames: reads at 0.01 (the first poll), 0.06 and 0.11 at the most.
  EXPECT_LE(modifiers.reads - before, 3);
  EXPECT_GE(modifiers.reads - before, 2);
}

TEST_F(PlayModeControllerTest, SwitchingHoldToPlayOffWhileHeldLeavesPlayModeAtOnce) {
  OverlayWindowController& c = start(holdAllowed());
  modifiers.held.alt = true;
  frames(0.1);
  ASSERT_FALSE(overlay(1).view.ignoresMouse);

  c.apply(holdAllowed(false));
  EXPECT_EQ(playModeReports, (std::vector<bool>{true, false}));
  EXPECT_TRUE(overlay(1).view.ignoresMouse);
  EXPECT_FALSE(overlay(1).view.tracking);
  EXPECT_FALSE(heads(1).badge.has_value());
  EXPECT_FALSE(overlay(1).simulation().playMode().isActive());
  // Alt still down: with the setting off it holds nothing.
  frames(0.1);
  EXPECT_EQ(playModeReports, (std::vector<bool>{true, false}));
}

TEST_F(PlayModeControllerTest, StickyBadgeFollowsTheLanguageAndTheFocusScreen) {
  OverlayWindowController& c = start();
  pointer.location = Point{2000, 500};
  c.setStickyPlayMode(true);
  EXPECT_EQ(heads(2).badge, text(MistvaleStringKey::hudPlayModeSticky));
  EXPECT_FALSE(heads(1).badge.has_value());
  EXPECT_EQ(overlay(2).view.keyFocusTaken, 1);
  c.setResolvedLanguage(ResolvedLanguage::zhHans);
  EXPECT_EQ(heads(2).badge, text(MistvaleStringKey::hudPlayModeSticky, ResolvedLanguage::zhHans));
  overlay(2).callbacks.input.onEscapePressed();
  EXPECT_FALSE(heads(2).badge.has_value());
  EXPECT_TRUE(overlay(2).view.ignoresMouse);
}

TEST_F(PlayModeControllerTest, ClicksReachTheSceneOnlyInPlayMode) {
  OverlayWindowController& c = start();
  overlay(1).callbacks.input.onMouseDownLocal(Point{700, 600});
  EXPECT_FALSE(overlay(1).simulation().playMode().rollingSnowball().has_value());
  c.setStickyPlayMode(true);
  overlay(1).callbacks.input.onMouseDownLocal(Point{700, 600});
  EXPECT_TRUE(overlay(1).simulation().playMode().rollingSnowball().has_value());
}

TEST_F(PlayModeControllerTest, GesturePillShowsOnTheFocusScreenAndExpires) {
  OverlayWindowController& c = start();
  c.setGestureHUDActive(true);
  EXPECT_FALSE(heads(1).pill.has_value());
  c.setGestureHandDetected(true);
  EXPECT_EQ(heads(1).pill, text(MistvaleStringKey::hudGestureHandReady));
  EXPECT_FALSE(heads(2).pill.has_value());

  c.handleGestureEvent(WindGustGesture{1, 1.5f});
  EXPECT_EQ(heads(1).pill, text(MistvaleStringKey::hudGestureWindGust));
  frames(1.5);
  EXPECT_EQ(heads(1).pill, text(MistvaleStringKey::hudGestureWindGust));
  frames(0.2);
  EXPECT_EQ(heads(1).pill, text(MistvaleStringKey::hudGestureHandReady));

  c.setGestureHUDActive(false);
  EXPECT_FALSE(heads(1).pill.has_value());
  EXPECT_FALSE(c.gestureHUDState().isHandDetected);
}

TEST_F(PlayModeControllerTest, GesturesReachEveryScreensScene) {
  OverlayWindowController& c = start();
  c.setGestureHUDActive(true);
  c.handleGestureEvent(HeartSnowRainGesture{});
  for (std::uint32_t id : {1u, 2u}) {
    SCOPED_TRACE(id);
    EXPECT_GT(overlay(id).simulation().timedEffects().heartRainRemaining(), 0);
  }
  EXPECT_EQ(heads(1).pill, text(MistvaleStringKey::hudGestureHeartRain));
}

TEST_F(PlayModeControllerTest, FrostWipeWithFrostCornersOffShowsNothing) {
  OverlayWindowController& c = start();
  c.setGestureHUDActive(true);
  c.handleGestureEvent(FrostWipeGesture{{0.02f, 0.98f}});
  EXPECT_FALSE(heads(1).pill.has_value());
  EXPECT_EQ(overlay(1).simulation().frost().frostWipes().size(), 0u);
}

TEST_F(PlayModeControllerTest, FrostWipeInACornerWipesAndShows) {
  SnowSettings settings;
  settings.frostVignetteEnabled = true;
  OverlayWindowController& c = start(settings);
  c.setGestureHUDActive(true);
  // The top-left corner of every screen.
  c.handleGestureEvent(FrostWipeGesture{{0.02f, 0.98f}});
  EXPECT_GT(overlay(1).simulation().frost().frostWipes().size(), 0u);
  EXPECT_GT(overlay(2).simulation().frost().frostWipes().size(), 0u);
  EXPECT_EQ(heads(1).pill, text(MistvaleStringKey::hudGestureFrostWipe));
}

TEST_F(PlayModeControllerTest, OneBlessingCardAtATimeAndAnOlderFadeNeverClearsANewerCard) {
  OverlayWindowController& c = start();
  const ChristmasBlessing& first = ChristmasBlessing::catalog()[0];
  const ChristmasBlessing& second = ChristmasBlessing::catalog()[1];
  c.showBlessing(first, 1);
  ASSERT_TRUE(heads(1).card.has_value());
  EXPECT_EQ(heads(1).card->message, first.enMessage);
  EXPECT_EQ(heads(1).card->title, std::string(first.icon) + "  " + std::string(first.enTitle));
  EXPECT_FALSE(heads(2).card.has_value());
  frames(0.3);
  EXPECT_DOUBLE_EQ(heads(1).cardOpacity(), 1);

  // The first card starts fading 4.5 s after its pop; the second gift pops meanwhile.
  frames(4.3);
  ASSERT_TRUE(c.blessingCard().isFadingOut());
  c.showBlessing(second, 2);
  EXPECT_FALSE(heads(1).card.has_value());
  ASSERT_TRUE(heads(2).card.has_value());
  EXPECT_EQ(heads(2).card->message, second.enMessage);
  // Past the end of the first card's fade-out.
  frames(0.6);
  EXPECT_EQ(c.blessingCard().activeBlessing(), second);
  ASSERT_TRUE(heads(2).card.has_value());

  c.setResolvedLanguage(ResolvedLanguage::zhHans);
  EXPECT_EQ(heads(2).card->message, second.zhMessage);

  // 4.5 s after the second pop and the 0.45 s fade, the card is gone.
  frames(4.5);
  EXPECT_FALSE(c.blessingCard().activeBlessing().has_value());
  EXPECT_FALSE(heads(2).card.has_value());
  c.setResolvedLanguage(ResolvedLanguage::en);
  EXPECT_FALSE(heads(2).card.has_value());
}

TEST_F(PlayModeControllerTest, HeadsUpDisplaysExpireWhileNoFrameIsDrawn) {
  OverlayWindowController& c = start();
  c.setGestureHUDActive(true);
  c.setGestureHandDetected(true);
  c.handleGestureEvent(WindGustGesture{1, 1.5f});
  c.showBlessing(ChristmasBlessing::catalog()[0], 1);
  frames(0.5);
  ASSERT_TRUE(heads(1).card.has_value());
  ASSERT_EQ(heads(1).pill, text(MistvaleStringKey::hudGestureWindGust));

  // A pause (a sleep, a fullscreen window) stops every frame; the main loop runs on.
  idle(1.3);
  EXPECT_EQ(heads(1).pill, text(MistvaleStringKey::hudGestureHandReady));
  idle(4);
  EXPECT_FALSE(c.blessingCard().activeBlessing().has_value());
  EXPECT_FALSE(heads(1).card.has_value());
  // When the screens draw again, no stale card comes back.
  frames(0.5);
  EXPECT_FALSE(heads(1).card.has_value());
  EXPECT_DOUBLE_EQ(heads(1).cardOpacity(), 0);
}

TEST_F(PlayModeControllerTest, GiftOnAPausedScreenShowsNoCard) {
  OverlayWindowController& c = start();
  overlay(2).view.paused = true;
  c.showBlessing(ChristmasBlessing::catalog()[0], 2);
  EXPECT_FALSE(heads(2).card.has_value());
  EXPECT_FALSE(c.blessingCard().activeBlessing().has_value());
  c.showBlessing(ChristmasBlessing::catalog()[0], 7);
  EXPECT_FALSE(c.blessingCard().activeBlessing().has_value());
}

TEST_F(PlayModeControllerTest, ShutdownClearsEveryHeadsUpDisplay) {
  OverlayWindowController& c = start();
  c.setGestureHUDActive(true);
  c.handleGestureEvent(HeartSnowRainGesture{});
  c.showBlessing(ChristmasBlessing::catalog()[0], 1);
  c.setStickyPlayMode(true);
  c.shutdown();
  EXPECT_FALSE(c.gestureHUDState().isEnabled);
  EXPECT_FALSE(c.blessingCard().activeBlessing().has_value());
  EXPECT_EQ(playModeReports, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace mistvale

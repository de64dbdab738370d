// The application state's road for the winter sounds: the engine built at start-up and kept
// in step with the settings and the render policy, the scene's cues played with the uptime,
// and the output stopped once at shutdown.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app_state/app_state_rig.h"
#include "core/app/app_state.h"
#include "core/base/clock.h"

namespace mistvale {
namespace {

using ::testing::ElementsAre;

// The two settings that decide whether sound plays: the sound switch and the user's pause.
enum class Sound { off, on, onButPaused };

SnowSettings soundSettings(Sound sound) {
  SnowSettings settings;
  settings.soundEffectsEnabled = sound != Sound::off;
  settings.isPaused = sound == Sound::onButPaused;
  return settings;
}

struct SoundHarness : testing::AppStateRig {
  using AppStateRig::AppStateRig;
  // The clock goes before the state.
  ~SoundHarness() { state.reset(); }

  AppState& make() { return AppStateRig::make(environment(clock)); }
  AppState& makeStarted() {
    make();
    state->start();
    journal.clear();
    return *state;
  }
  // The journal lines of the audio output and its factory.
  std::vector<std::string> audio() const {
    std::vector<std::string> lines;
    for (const auto& line : journal) {
      if (line.starts_with("audio.") || line == "makeAudioBackend") lines.push_back(line);
    }
    return lines;
  }
  void cue(double at, WinterSoundEffect effect) {
    clock.set(at);
    platform.overlayController->onSoundEffect(effect);
  }

  ManualClock clock{50};
};

TEST(AppStateSound, TheEngineTakesTheStoredSettingsAfterTheOverlayControllerExists) {
  struct Case {
    const char* name;
    Sound sound;
    std::vector<std::string> audio;
  };
  const Case cases[] = {
      {"off", Sound::off, {}},
      {"on but paused", Sound::onButPaused, {}},
      {"on", Sound::on, {"makeAudioBackend", "audio.start"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SoundHarness h(soundSettings(c.sound));
    h.make();
    EXPECT_EQ(h.audio(), c.audio);
    EXPECT_EQ(h.state->soundEngine().isEnabled(), c.sound != Sound::off);
    EXPECT_EQ(h.state->soundEngine().isPaused(), c.sound == Sound::onButPaused);
    if (!c.audio.empty()) {
      const auto overlay = std::find(h.journal.begin(), h.journal.end(), "makeOverlayController");
      const auto audio = std::find(h.journal.begin(), h.journal.end(), "makeAudioBackend");
      EXPECT_LT(overlay, audio);
    }
  }
}

TEST(AppStateSound, SceneCuesArePlayedWithTheUptimeOnceStarted) {
  SoundHarness h(soundSettings(Sound::on));
  h.make();
  EXPECT_FALSE(h.platform.overlayController->onSoundEffect);
  h.state->start();
  ASSERT_TRUE(h.platform.overlayController->onSoundEffect);
  h.journal.clear();
  // The engine's rate limit sees the clock: 50 ms later the icicle is dropped, 90 ms later it
  // is heard.
  h.cue(10.00, WinterSoundEffect::icicleShatter);
  h.cue(10.05, WinterSoundEffect::icicleShatter);
  h.cue(10.05, WinterSoundEffect::sleighBells);
  h.cue(10.09, WinterSoundEffect::icicleShatter);
  EXPECT_THAT(h.audio(), ElementsAre("audio.play icicleShatter", "audio.play sleighBells",
                                     "audio.play icicleShatter"));
}

TEST(AppStateSound, ACueAfterTheStateIsGoneDoesNothing) {
  SoundHarness h(soundSettings(Sound::on));
  h.make();
  h.state->start();
  auto relay = h.platform.overlayController->onSoundEffect;
  h.state.reset();
  h.journal.clear();
  relay(WinterSoundEffect::snowcatPurr);
  EXPECT_TRUE(h.audio().empty());
}

TEST(AppStateSound, SettingsChangesSwitchAndPauseTheSound) {
  SoundHarness h;
  h.makeStarted();
  struct Step {
    const char* name;
    SnowSettings settings;
    std::vector<std::string> audio;
  };
  const Step steps[] = {
      {"switched on", soundSettings(Sound::on), {"makeAudioBackend", "audio.start"}},
      {"unchanged", soundSettings(Sound::on), {}},
      {"paused by the user", soundSettings(Sound::onButPaused), {"audio.stop"}},
      {"switched on while paused", soundSettings(Sound::onButPaused), {}},
      {"resumed", soundSettings(Sound::on), {"makeAudioBackend", "audio.start"}},
      {"switched off", soundSettings(Sound::off), {"audio.stop"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    h.journal.clear();
    h.state->setSettings(step.settings);
    EXPECT_EQ(h.audio(), step.audio);
  }
}

TEST(AppStateSound, APauseReasonOfTheRenderPolicyPausesTheSound) {
  SoundHarness h(soundSettings(Sound::on));
  h.makeStarted();
  auto& report = h.platform.overlayController->onPolicySummaryChanged;
  report(RenderPauseReason::fullscreenApp, 60);
  EXPECT_THAT(h.audio(), ElementsAre("audio.stop"));
  EXPECT_TRUE(h.state->soundEngine().isPaused());

  // A settings change keeps the sound paused while the reason lasts.
  h.journal.clear();
  h.state->setSettings(soundSettings(Sound::on));
  EXPECT_TRUE(h.audio().empty());
  EXPECT_TRUE(h.state->soundEngine().isPaused());

  // A change of the frame rate alone leaves the sound as it is; the reason going resumes it.
  report(RenderPauseReason::fullscreenApp, 30);
  EXPECT_TRUE(h.audio().empty());
  report(std::nullopt, 60);
  EXPECT_THAT(h.audio(), ElementsAre("makeAudioBackend", "audio.start"));
  EXPECT_FALSE(h.state->soundEngine().isPaused());
}

TEST(AppStateSound, ShutdownStopsTheOutputOnceBeforeThePollingAndTheOverlays) {
  SoundHarness h(soundSettings(Sound::on));
  h.makeStarted();
  h.platform.watchTrackerStop(h.state->windowTracker());
  h.state->shutdown();
  // The air gestures stop first (their heads-up display goes off), then the sound.
  EXPECT_THAT(h.journal, ElementsAre("spaces.stop", "overlay.setGestureHandDetected false",
                                     "overlay.setGestureHUDActive false", "audio.stop",
                                     "tracker.stop", "power.stop", "overlay.shutdown"));
  EXPECT_FALSE(h.state->soundEngine().isEnabled());
  h.journal.clear();
  h.state->shutdown();
  h.state.reset();
  EXPECT_TRUE(h.journal.empty());
}

}  // namespace
}  // namespace mistvale

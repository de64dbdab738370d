#include "core/sound/winter_sound_engine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/clock.h"
#include "support/log_capture.h"

namespace mistvale {
namespace {

using Effect = WinterSoundEffect;

// What the engine did to the outputs it made, across every output.
struct OutputLog {
  int made = 0;
  int starts = 0;
  int stops = 0;
  std::vector<Effect> plays;
  // Starts fail while this is set.
  bool failStarts = false;
  // A successful start leaves the output still coming up (not running) while this is set.
  bool comeUpLater = false;
};

class FakeOutput final : public WinterAudioBackend {
public:
  explicit FakeOutput(OutputLog& log) : log_(log) {}
  [[nodiscard]] bool isRunning() const override { return running_; }
  Result<void> start() override {
    ++log_.starts;
    if (log_.failStarts) return makeError("no server");
    running_ = !log_.comeUpLater;
    return {};
  }
  void stop() override {
    ++log_.stops;
    running_ = false;
  }
  void play(Effect effect) override { log_.plays.push_back(effect); }

  // The server went away.
  void lose() { running_ = false; }

private:
  OutputLog& log_;
  bool running_ = false;
};

struct Harness {
  Harness()
      : engine(
            [this]() -> std::unique_ptr<WinterAudioBackend> {
              ++log.made;
              auto made = std::make_unique<FakeOutput>(log);
              last = made.get();
              return made;
            },
            clock) {}
  void live() {
    engine.setEnabled(true);
    engine.setPaused(false);
  }
  // Plays at the clock's time, as the application does.
  void playAt(double seconds, Effect effect) {
    clock.set(seconds);
    engine.play(effect, seconds);
  }

  OutputLog log;
  ManualClock clock{100};
  FakeOutput* last = nullptr;
  WinterSoundEngine engine;
};

struct GateCase {
  const char* name;
  bool enabled;
  bool paused;
  bool heard;
};
constexpr GateCase kGateCases[] = {
    {"off", false, false, false},
    {"off and paused", false, true, false},
    {"held (on but paused)", true, true, false},
    {"live", true, false, true},
};

TEST(WinterSoundEngine, ACueIsHeardOnlyWhileOnAndNotPausedAndOnlyThenIsItRecorded) {
  for (const auto& c : kGateCases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.engine.setPaused(c.paused);
    h.engine.setEnabled(c.enabled);
    EXPECT_EQ(h.engine.backend() != nullptr, c.heard);
    h.playAt(10.0, Effect::icicleShatter);
    EXPECT_EQ(h.log.plays.size(), c.heard ? 1u : 0u);
    // A cue the gates dropped leaves no time behind: once live, the next icicle 10 ms later
    // is heard unless the first one was.
    h.live();
    h.playAt(10.01, Effect::icicleShatter);
    EXPECT_EQ(h.log.plays.size(), 1u);
  }
}

TEST(WinterSoundEngine, EnablingWhilePausedMakesNoOutputUntilTheSceneResumes) {
  Harness h;
  h.engine.setPaused(true);
  h.engine.setEnabled(true);
  EXPECT_EQ(h.log.made, 0);
  EXPECT_EQ(h.engine.backend(), nullptr);
  h.engine.setPaused(false);
  EXPECT_EQ(h.log.made, 1);
  EXPECT_EQ(h.log.starts, 1);
  ASSERT_NE(h.engine.backend(), nullptr);
  EXPECT_TRUE(h.engine.backend()->isRunning());
}

TEST(WinterSoundEngine, PausingOrSwitchingOffStopsAndDropsTheOutputOnce) {
  struct Case {
    const char* name;
    void (*leave)(WinterSoundEngine&);
  };
  const Case cases[] = {
      {"switched off", [](WinterSoundEngine& e) { e.setEnabled(false); }},
      {"paused", [](WinterSoundEngine& e) { e.setPaused(true); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.live();
    ASSERT_NE(h.engine.backend(), nullptr);
    c.leave(h.engine);
    c.leave(h.engine);
    EXPECT_EQ(h.engine.backend(), nullptr);
    EXPECT_EQ(h.log.stops, 1);
    // Coming back makes a fresh output.
    h.live();
    EXPECT_EQ(h.log.made, 2);
  }
}

TEST(WinterSoundEngine, DestroyingTheEngineStopsItsOutput) {
  OutputLog log;
  ManualClock clock;
  {
    WinterSoundEngine engine(
        [&log]() -> std::unique_ptr<WinterAudioBackend> {
          ++log.made;
          return std::make_unique<FakeOutput>(log);
        },
        clock);
    engine.setEnabled(true);
  }
  EXPECT_EQ(log.made, 1);
  EXPECT_EQ(log.stops, 1);
}

struct Cue {
  double at;
  Effect effect;
  bool heard;
};
// Per effect, from the last accepted play: an equal interval passes, a shorter one or a time
// from the past does not, and other effects never limit one another.
constexpr Cue kRateCues[] = {
    {10.00, Effect::icicleShatter, true}, {10.05, Effect::icicleShatter, false},
    {10.05, Effect::snowcatPurr, true},   {10.09, Effect::icicleShatter, true},
    {10.10, Effect::snowballThump, true}, {10.17, Effect::snowballThump, false},
    {10.18, Effect::snowballThump, true}, {10.30, Effect::snowcatPurr, false},
    {10.43, Effect::snowcatPurr, true},   {10.43, Effect::sleighBells, true},
    {10.60, Effect::sleighBells, false},  {10.68, Effect::sleighBells, true},
    {9.00, Effect::icicleShatter, false}, {10.179, Effect::icicleShatter, false},
    {10.18, Effect::icicleShatter, true},
};

TEST(WinterSoundEngine, EachEffectIsRateLimitedFromItsLastAcceptedPlay) {
  Harness h;
  h.live();
  std::size_t heard = 0;
  for (const auto& cue : kRateCues) {
    SCOPED_TRACE(std::string(rawValue(cue.effect)) + " at " + std::to_string(cue.at));
    h.playAt(cue.at, cue.effect);
    if (cue.heard) ++heard;
    ASSERT_EQ(h.log.plays.size(), heard);
    if (cue.heard) {
      EXPECT_EQ(h.log.plays.back(), cue.effect);
    }
  }
}

TEST(WinterSoundEngine, TheRateLimitOutlivesSwitchingSoundOffAndOn) {
  Harness h;
  h.live();
  h.playAt(10.0, Effect::snowcatPurr);
  h.engine.setEnabled(false);
  h.engine.setEnabled(true);
  h.playAt(10.2, Effect::snowcatPurr);
  h.playAt(10.38, Effect::snowcatPurr);
  EXPECT_EQ(h.log.plays, (std::vector<Effect>{Effect::snowcatPurr, Effect::snowcatPurr}));
}

TEST(WinterSoundEngine, SettingAFlagToItsValueDoesNothingEvenWithoutAnOutput) {
  Harness h;
  h.log.failStarts = true;
  h.live();
  ASSERT_EQ(h.log.made, 1);
  ASSERT_EQ(h.engine.backend(), nullptr);
  h.clock.advance(60);
  h.engine.setEnabled(true);
  h.engine.setPaused(false);
  EXPECT_EQ(h.log.made, 1);
}

// With an output that never starts, accepted cues try a fresh one only once the back-off,
// doubling from one second up to thirty, has passed; every try stops the failed output.
TEST(WinterSoundEngine, FailedStartsAreRetriedAfterADoublingBackOff) {
  Harness h;
  h.log.failStarts = true;
  h.clock.set(0);
  h.live();
  ASSERT_EQ(h.log.made, 1);
  ASSERT_EQ(h.log.stops, 1);
  struct Try {
    double at;
    int made;
  };
  // The first failure (at 0) waits 1 s, then 2, 4, 8, 16, 30, 30.
  const Try tries[] = {{0.5, 1},  {1.0, 2},  {2.9, 2},  {3.0, 3},  {6.9, 3},  {7.0, 4}, {15.0, 5},
                       {30.9, 5}, {31.0, 6}, {60.9, 6}, {61.0, 7}, {90.9, 7}, {91.0, 8}};
  for (const auto& t : tries) {
    SCOPED_TRACE(t.at);
    // The cues lie further apart than the icicle's rate limit.
    h.playAt(t.at, Effect::icicleShatter);
    EXPECT_EQ(h.log.made, t.made);
    EXPECT_EQ(h.log.stops, t.made);
    EXPECT_EQ(h.engine.backend(), nullptr);
  }
  EXPECT_TRUE(h.log.plays.empty());
  // The server is back: the first cue after the back-off starts a fresh output and is heard.
  h.log.failStarts = false;
  h.playAt(121.0, Effect::icicleShatter);
  EXPECT_EQ(h.log.made, 9);
  EXPECT_EQ(h.log.plays, std::vector<Effect>{Effect::icicleShatter});
}

TEST(WinterSoundEngine, SwitchingSoundOffForgetsTheBackOff) {
  Harness h;
  h.log.failStarts = true;
  h.live();
  ASSERT_TRUE(h.engine.retryNotBefore().has_value());
  h.engine.setEnabled(false);
  EXPECT_FALSE(h.engine.retryNotBefore().has_value());
  h.log.failStarts = false;
  h.engine.setEnabled(true);
  EXPECT_EQ(h.log.made, 2);
  EXPECT_NE(h.engine.backend(), nullptr);
}

TEST(WinterSoundEngine, AResumeDuringTheBackOffWaitsForTheNextCueAfterIt) {
  Harness h;
  h.log.failStarts = true;
  h.live();
  h.engine.setPaused(true);
  h.log.failStarts = false;
  h.clock.advance(0.5);
  h.engine.setPaused(false);
  EXPECT_EQ(h.log.made, 1);
  h.playAt(h.clock.now() + 0.6, Effect::sleighBells);
  EXPECT_EQ(h.log.made, 2);
  EXPECT_EQ(h.log.plays, std::vector<Effect>{Effect::sleighBells});
}

// The output goes away while in use: the cue that finds it not running starts it again; a
// failure there keeps the output, backs off and is logged once; after the back-off the next
// cue starts it and is heard, and the return is logged once.
TEST(WinterSoundEngine, AnOutageIsRetriedAfterTheBackOffAndLoggedOnce) {
  testing::LogCapture logs;
  Harness h;
  h.live();
  h.playAt(10.0, Effect::icicleShatter);
  ASSERT_EQ(h.log.plays.size(), 1u);
  FakeOutput* output = h.last;
  output->lose();
  h.log.failStarts = true;
  h.playAt(11.0, Effect::icicleShatter);
  h.playAt(11.5, Effect::snowballThump);
  h.playAt(11.9, Effect::sleighBells);
  EXPECT_EQ(h.log.starts, 2);
  EXPECT_EQ(h.engine.backend(), output);
  EXPECT_EQ(h.log.plays.size(), 1u);
  h.playAt(12.0, Effect::snowcatPurr);
  EXPECT_EQ(h.log.starts, 3);
  h.log.failStarts = false;
  h.playAt(13.9, Effect::icicleShatter);
  EXPECT_EQ(h.log.starts, 3);
  h.playAt(14.0, Effect::snowballThump);
  EXPECT_EQ(h.log.starts, 4);
  EXPECT_EQ(h.engine.backend(), output);
  EXPECT_EQ(h.log.plays.back(), Effect::snowballThump);
  EXPECT_EQ(h.log.made, 1);
  EXPECT_EQ(logs.count(), 2u) << logs.text();
  EXPECT_NE(logs.text().find("WinterSoundEngine: no audio output (no server)"), std::string::npos);
  EXPECT_NE(logs.text().find("WinterSoundEngine: audio output is back"), std::string::npos);
}

TEST(WinterSoundEngine, ACueWhileTheOutputStillComesUpIsDropped) {
  Harness h;
  h.log.comeUpLater = true;
  h.live();
  ASSERT_NE(h.engine.backend(), nullptr);
  h.playAt(10.0, Effect::sleighBells);
  EXPECT_TRUE(h.log.plays.empty());
  EXPECT_EQ(h.log.starts, 2);
  // No back-off: the output did not fail.
  EXPECT_FALSE(h.engine.retryNotBefore().has_value());
}

}  // namespace
}  // namespace mistvale

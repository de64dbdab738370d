#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/base/clock.h"
#include "core/sound/winter_sound_engine.h"
#include "core/sound/winter_sound_mixer.h"
#include "core/sound/winter_sound_synthesizer.h"
#include "platform/sound/pulse_winter_audio_backend.h"
#include "private_sound_server.h"
#include "support/log_capture.h"

namespace mistvale {
namespace {

using testing::PrivateSoundServer;
using testing::SinkRecorder;

constexpr double kRate = WinterSoundMixer::kSampleRate;
// Louder than the null sink's 16-bit rounding, quieter than any effect's tail.
constexpr float kSilence = 1e-3f;

// Polls `condition` in small steps until it holds; false when it never did. Waits for the
// server and the client library, and asserts nothing about how long they take.
template <typename Condition>
bool eventually(Condition&& condition) {
  for (int step = 0; step < 400; ++step) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return condition();
}

// Lets a played effect pass through the server and into the recording.
void letItSound(WinterSoundEffect effect) {
  const double seconds = WinterSoundSynthesizer::duration(effect) + 0.4;
  std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
}

// One step of the null sink's 16-bit samples.
constexpr float kSinkStep = 1.0f / 32768.0f;

// The longest run of samples within `burst` that the sink's 16-bit rounding makes zero.
std::size_t longestRoundedToZero(const std::vector<float>& samples, const testing::Burst& burst) {
  std::size_t longest = 0;
  std::size_t run = 0;
  for (std::size_t i = burst.first; i <= burst.last; ++i) {
    run = std::fabs(samples[i]) < kSinkStep / 2 ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

float peakOf(std::span<const float> samples) {
  float peak = 0.0f;
  for (const float s : samples)
    peak = std::max(peak, std::fabs(s));
  return peak;
}

class PulseBackendLive : public ::testing::Test {
protected:
  void SetUp() override {
    // The client library in this process reads its configuration from these folders too.
    for (const auto& [name, value] : server.clientEnvironment())
      ::setenv(name.c_str(), value.c_str(), 1);
    ASSERT_TRUE(server.start()) << "pulseaudio did not start (see scripts/packages-test.txt)";
  }

  PulseWinterAudioBackend::Options options() const { return {server.address()}; }

  PrivateSoundServer server;
};

TEST_F(PulseBackendLive, ACueIsHeardWholeAtTheMixersVolumeAndTheServersVolumeStaysUntouched) {
  SinkRecorder recorder(server);
  ASSERT_TRUE(recorder.waitUntilRecording());
  PulseWinterAudioBackend backend(options());
  // Before any start nothing plays.
  backend.play(WinterSoundEffect::sleighBells);
  EXPECT_FALSE(backend.isRunning());
  ASSERT_TRUE(backend.start());
  ASSERT_TRUE(eventually([&] { return backend.isRunning(); }));
  backend.play(WinterSoundEffect::sleighBells);
  letItSound(WinterSoundEffect::sleighBells);

  const auto inputs = server.pactl({"list", "sink-inputs"});
  ASSERT_TRUE(inputs);
  EXPECT_NE(inputs->find("application.name = \"Mistvale\""), std::string::npos) << *inputs;
  EXPECT_NE(inputs->find("100%"), std::string::npos) << *inputs;
  EXPECT_EQ(inputs->find("Mute: yes"), std::string::npos) << *inputs;

  // What the sink should hold: the effect at the mixer's volume.
  const auto bells = WinterSoundSynthesizer::samples(WinterSoundEffect::sleighBells, kRate);
  std::vector<float> heard(bells.begin(), bells.end());
  for (float& sample : heard)
    sample *= WinterSoundMixer::kVolume;
  const auto expectedBurst = testing::findBurst(heard, kSilence);
  ASSERT_TRUE(expectedBurst);
  // Where the effect's own envelope crosses the threshold, the sink's 16-bit rounding may move the
  // crossing: as far as the envelope takes to pass the threshold give or take one step.
  const auto early = testing::findBurst(heard, kSilence - kSinkStep);
  const auto late = testing::findBurst(heard, kSilence + kSinkStep);
  ASSERT_TRUE(early && late);
  const double roundingSlack = static_cast<double>(early->length() - late->length()) + 2.0;
  // The effect never rounds to silence for longer than this, the server's silences always do.
  const std::size_t minimumSilence = longestRoundedToZero(heard, *expectedBurst) + 1;

  const std::vector<float> recorded = recorder.stop();
  const auto burst = testing::findBurst(recorded, kSilence, minimumSilence);
  ASSERT_TRUE(burst) << "nothing was heard in " << recorded.size() << " samples";
  // Whole and unstretched: every sample of the effect sounded, at the effect's own rate, and
  // nothing else. A busy machine may let the stream run dry: the server then plays silence in the
  // middle of the cue (seen: one sink block of 10 ms, and 170 ms) and, going on, may skip up to
  // the stream's latency of it (seen: 162 to 400 samples against some 1,300), which the server
  // states; the length that sounded is judged with that much room for each such silence.
  const auto latency = testing::sinkInputLatency(*inputs);
  ASSERT_TRUE(latency) << *inputs;
  const double tolerance =
      roundingSlack + static_cast<double>(burst->silences) * std::ceil(*latency * kRate);
  RecordProperty("sounding_samples", static_cast<int>(burst->soundingLength()));
  RecordProperty("effect_samples", static_cast<int>(expectedBurst->length()));
  RecordProperty("server_silences", static_cast<int>(burst->silences));
  RecordProperty("server_silent_samples", static_cast<int>(burst->silentSamples));
  RecordProperty("tolerance_samples", static_cast<int>(tolerance));
  EXPECT_NEAR(static_cast<double>(burst->soundingLength()),
              static_cast<double>(expectedBurst->length()), tolerance)
      << "heard " << burst->length() << " samples with " << burst->silences
      << " silences of the server's (" << burst->silentSamples << " samples), stream latency "
      << *latency << " s";

  const auto levels = testing::measureWithSox(recorder.file());
  ASSERT_TRUE(levels);
  const double expectedPeak = peakOf(bells) * WinterSoundMixer::kVolume;
  EXPECT_NEAR(std::max(levels->maximum, -levels->minimum), expectedPeak, expectedPeak * 0.02);
  EXPECT_LE(std::max(levels->maximum, -levels->minimum),
            WinterSoundSynthesizer::kPeak * WinterSoundMixer::kVolume + 1e-3);
}

// Whether the server lists the one stream of the test as corked; none when it lists no stream.
std::optional<bool> streamCorked(const PrivateSoundServer& server) {
  const auto inputs = server.pactl({"list", "sink-inputs"});
  if (!inputs || inputs->find("Sink Input #") == std::string::npos) return std::nullopt;
  return inputs->find("Corked: yes") != std::string::npos;
}

// While sound is on and nothing plays, the stream is corked and written nothing, so it costs
// neither this process nor the server anything; the first cue after switching sound on, and
// the first after the stream went quiet again, is heard from its start.
TEST_F(PulseBackendLive, AQuietStreamIsCorkedAndWrittenNothingAndEachFirstCueIsHeard) {
  ManualClock clock(100);
  PulseWinterAudioBackend* output = nullptr;
  WinterSoundEngine engine(
      [&]() -> std::unique_ptr<WinterAudioBackend> {
        auto made = std::make_unique<PulseWinterAudioBackend>(options());
        output = made.get();
        return made;
      },
      clock);
  engine.setEnabled(true);
  ASSERT_NE(output, nullptr);
  ASSERT_TRUE(eventually([&] { return output->isRunning(); }));

  const auto bells = WinterSoundSynthesizer::samples(WinterSoundEffect::sleighBells, kRate);
  std::vector<float> heard(bells.begin(), bells.end());
  for (float& sample : heard)
    sample *= WinterSoundMixer::kVolume;
  const auto expected = testing::findBurst(heard, kSilence);
  ASSERT_TRUE(expected);
  const std::size_t minimumSilence = longestRoundedToZero(heard, *expected) + 1;
  // As in the test of a single cue: the sink's rounding may move the crossings at the
  // threshold as far as the envelope takes to pass it give or take one step.
  const auto early = testing::findBurst(heard, kSilence - kSinkStep);
  const auto late = testing::findBurst(heard, kSilence + kSinkStep);
  ASSERT_TRUE(early && late);
  const double roundingSlack = static_cast<double>(early->length() - late->length()) + 2.0;

  const char* const rounds[] = {"the first cue after switching sound on",
                                "the first cue after the stream went quiet"};
  for (const char* round : rounds) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(eventually([&] { return streamCorked(server) == true; }))
        << server.pactl({"list", "sink-inputs"}).value_or("no sink inputs");
    // Quiet: a quarter of a second (at least eleven refills of a playing stream) writes
    // nothing.
    const std::uint64_t written = output->writtenFrames();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(output->writtenFrames(), written);
    EXPECT_EQ(streamCorked(server), std::optional<bool>(true));

    SinkRecorder recorder(server);
    ASSERT_TRUE(recorder.waitUntilRecording());
    clock.advance(10);
    engine.play(WinterSoundEffect::sleighBells, clock.now());
    const auto inputs = server.pactl({"list", "sink-inputs"});
    letItSound(WinterSoundEffect::sleighBells);
    const std::vector<float> recorded = recorder.stop();
    const auto burst = testing::findBurst(recorded, kSilence, minimumSilence);
    ASSERT_TRUE(burst) << "nothing was heard in " << recorded.size() << " samples";
    ASSERT_TRUE(inputs);
    const auto latency = testing::sinkInputLatency(*inputs);
    ASSERT_TRUE(latency) << *inputs;
    // Heard whole, from its start: the samples that sounded are the effect's, with the room
    // of the single cue's test for each time a busy machine let the stream run dry.
    const double tolerance =
        roundingSlack + static_cast<double>(burst->silences) * std::ceil(*latency * kRate);
    RecordProperty("sounding_samples", static_cast<int>(burst->soundingLength()));
    EXPECT_NEAR(static_cast<double>(burst->soundingLength()),
                static_cast<double>(expected->length()), tolerance)
        << "heard " << burst->length() << " samples with " << burst->silences
        << " silences of the server's";
    EXPECT_GE(output->writtenFrames() - written, bells.size());
  }
}

TEST_F(PulseBackendLive, FourOverlappingCuesMixBelowTheCeiling) {
  SinkRecorder recorder(server);
  ASSERT_TRUE(recorder.waitUntilRecording());
  PulseWinterAudioBackend backend(options());
  ASSERT_TRUE(backend.start());
  ASSERT_TRUE(eventually([&] { return backend.isRunning(); }));
  for (int i = 0; i < WinterSoundMixer::kVoiceCount; ++i)
    backend.play(WinterSoundEffect::sleighBells);
  letItSound(WinterSoundEffect::sleighBells);
  recorder.stop();

  const auto levels = testing::measureWithSox(recorder.file());
  ASSERT_TRUE(levels);
  const double peak = std::max(levels->maximum, -levels->minimum);
  const double single =
      peakOf(WinterSoundSynthesizer::samples(WinterSoundEffect::sleighBells, kRate)) *
      WinterSoundMixer::kVolume;
  // The voices added up (even if a refill fell between the cues, at least two are in step),
  // and never beyond the ceiling.
  EXPECT_GT(peak, 1.3 * single);
  EXPECT_LE(peak, 4 * single + 1e-3);
  EXPECT_LT(peak, WinterSoundMixer::kCeiling);
}

TEST_F(PulseBackendLive, ANewDefaultOutputMakesTheBackendStaleAndStartBuildsAFreshStream) {
  PulseWinterAudioBackend backend(options());
  ASSERT_TRUE(backend.start());
  ASSERT_TRUE(eventually([&] { return backend.isRunning(); }));
  ASSERT_TRUE(server.pactl({"load-module", "module-null-sink", "sink_name=other"}));
  ASSERT_TRUE(server.pactl({"set-default-sink", "other"}));
  ASSERT_TRUE(eventually([&] { return !backend.isRunning(); }));
  // A stale backend drops cues rather than wait for the server.
  backend.play(WinterSoundEffect::snowballThump);
  ASSERT_TRUE(backend.start());
  ASSERT_TRUE(eventually([&] { return backend.isRunning(); }));
  const auto inputs = server.pactl({"list", "short", "sink-inputs"});
  ASSERT_TRUE(inputs);
  EXPECT_EQ(std::count(inputs->begin(), inputs->end(), '\n'), 1) << *inputs;
}

// The server dies while sound plays and comes back: the engine's next cue finds the output
// gone, fails to start it, and backs off; the first cue after the back-off connects to the
// new server and is heard. The outage is logged once, and so is the return.
TEST_F(PulseBackendLive, AKilledServerIsReplacedByTheNextCueAfterTheBackOff) {
  testing::LogCapture logs;
  ManualClock clock(100);
  int made = 0;
  WinterSoundEngine engine(
      [&]() -> std::unique_ptr<WinterAudioBackend> {
        ++made;
        return std::make_unique<PulseWinterAudioBackend>(options());
      },
      clock);
  engine.setEnabled(true);
  ASSERT_NE(engine.backend(), nullptr);
  ASSERT_TRUE(eventually([&] { return engine.backend()->isRunning(); }));
  engine.play(WinterSoundEffect::snowcatPurr, clock.now());

  server.kill();
  ASSERT_TRUE(eventually([&] { return !engine.backend()->isRunning(); }));
  clock.advance(1);
  engine.play(WinterSoundEffect::snowballThump, clock.now());
  ASSERT_TRUE(engine.retryNotBefore().has_value()) << "the start after the kill did not fail";

  ASSERT_TRUE(server.start());
  SinkRecorder recorder(server);
  ASSERT_TRUE(recorder.waitUntilRecording());
  // Within the back-off nothing is tried, server or not.
  clock.advance(0.5);
  engine.play(WinterSoundEffect::sleighBells, clock.now());
  EXPECT_FALSE(engine.backend()->isRunning());
  // After it, cues bring the output up again; the first one that finds it running is heard.
  clock.set(*engine.retryNotBefore());
  ASSERT_TRUE(eventually([&] {
    clock.advance(0.3);
    engine.play(WinterSoundEffect::icicleShatter, clock.now());
    return engine.backend()->isRunning();
  }));
  clock.advance(0.3);
  engine.play(WinterSoundEffect::sleighBells, clock.now());
  letItSound(WinterSoundEffect::sleighBells);
  const auto recorded = recorder.stop();
  EXPECT_TRUE(testing::findBurst(recorded, kSilence)) << "nothing heard after the restart";
  EXPECT_EQ(made, 1);
  const std::string text = logs.text();
  EXPECT_EQ(logs.count(), 2u) << text;
  EXPECT_NE(text.find("WinterSoundEngine: no audio output ("), std::string::npos) << text;
  EXPECT_NE(text.find("WinterSoundEngine: audio output is back"), std::string::npos) << text;

  engine.setEnabled(false);
  EXPECT_EQ(engine.backend(), nullptr);
}

// No server at all: every start fails at once, the engine keeps no output, tries again only
// after each back-off, and says so once.
TEST(PulseBackendNoServer, NoOutputIsKeptAndTheFactoryIsCalledOncePerBackOff) {
  testing::TemporaryDirectory folder;
  const PulseWinterAudioBackend::Options options{"unix:" + (folder.path() / "native").string()};
  PulseWinterAudioBackend lone(options);
  const auto started = lone.start();
  ASSERT_FALSE(started);
  EXPECT_FALSE(started.error().message.empty());
  EXPECT_FALSE(lone.isRunning());
  lone.play(WinterSoundEffect::sleighBells);

  testing::LogCapture logs;
  ManualClock clock(0);
  int made = 0;
  WinterSoundEngine engine(
      [&]() -> std::unique_ptr<WinterAudioBackend> {
        ++made;
        return std::make_unique<PulseWinterAudioBackend>(options);
      },
      clock);
  engine.setEnabled(true);
  EXPECT_EQ(engine.backend(), nullptr);
  // Eleven cues a second for a minute: tries at 0, 1, 3, 7, 15, 31.
  for (int i = 1; i <= 660; ++i) {
    clock.set(i / 11.0);
    engine.play(EnumCases<WinterSoundEffect>::values[i % 4], clock.now());
  }
  EXPECT_EQ(made, 6);
  EXPECT_EQ(engine.backend(), nullptr);
  EXPECT_EQ(logs.count(), 1u) << logs.text();
}

// A socket that takes connections and never answers, like a hung server.
class SilentSocket {
public:
  explicit SilentSocket(const std::filesystem::path& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 8) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~SilentSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] bool listening() const { return fd_ >= 0; }

private:
  int fd_ = -1;
};

// A hung server costs the main thread one short bounded wait: start() returns with the
// connection still pending, and once the connection timeout has passed the next start()
// reports the failure.
TEST(PulseBackendHungServer, StartReturnsAfterTheBoundedWaitAndTheAttemptTimesOut) {
  testing::TemporaryDirectory folder;
  SilentSocket socket(folder.path() / "native");
  ASSERT_TRUE(socket.listening());
  PulseWinterAudioBackend backend({"unix:" + (folder.path() / "native").string(), 0.05, 0.3});
  const auto begun = std::chrono::steady_clock::now();
  const auto first = backend.start();
  const auto waited = std::chrono::steady_clock::now() - begun;
  RecordProperty(
      "first_start_ms",
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
  EXPECT_FALSE(backend.isRunning());
  // On a quiet machine the first start() returns with the connection pending. On a loaded one
  // the connection timeout may already have passed before its short wait ends; then the first
  // start() itself reports the failure, which is the same outcome sooner.
  std::optional<std::string> failure;
  if (!first) failure = first.error().message;
  const auto aStartReportsTheFailure = [&] {
    const auto again = backend.start();
    if (!again) failure = again.error().message;
    return failure.has_value();
  };
  ASSERT_TRUE(failure || eventually(aStartReportsTheFailure));

  EXPECT_NE(failure->find("did not answer"), std::string::npos) << *failure;
  EXPECT_FALSE(backend.isRunning());
}

}  // namespace
}  // namespace mistvale

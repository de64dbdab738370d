#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "support/temporary_directory.h"

namespace mistvale::testing {

// A pulseaudio server of the test's own: a null sink named "test" as the default output, the
// native protocol on a socket in a private folder, and private runtime, config, state and
// home folders, so that tests run in parallel and never touch the user's sound. Ended when
// the owner is destroyed.
class PrivateSoundServer {
public:
  PrivateSoundServer();
  ~PrivateSoundServer();
  PrivateSoundServer(const PrivateSoundServer&) = delete;
  PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

  // Starts the server (again, after kill()) and waits until it answers. False when it did not.
  bool start();
  // Ends the server at once, as a crash would.
  void kill();

  // The server in libpulse's notation, for clients.
  [[nodiscard]] std::string address() const;
  // The environment for programs and clients that must find only this server's folders.
  [[nodiscard]] std::map<std::string, std::string> clientEnvironment() const;
  // Runs `pactl` against this server with `arguments`; its output, or none when it failed.
  std::optional<std::string> pactl(const std::vector<std::string>& arguments) const;

private:
  TemporaryDirectory folder_{"mistvale-sound"};
  std::optional<ChildProcess> server_;
};

// Records the server's null sink monitor (mono float samples at 44,100 Hz) with parec into a
// file until stop().
class SinkRecorder {
public:
  explicit SinkRecorder(const PrivateSoundServer& server);
  ~SinkRecorder() { stop(); }
  SinkRecorder(const SinkRecorder&) = delete;
  SinkRecorder& operator=(const SinkRecorder&) = delete;

  // Waits until samples arrive. False when none came.
  bool waitUntilRecording();
  // Ends the recording and returns its samples.
  std::vector<float> stop();
  [[nodiscard]] const std::filesystem::path& file() const { return file_; }

private:
  TemporaryDirectory folder_{"mistvale-recording"};
  std::filesystem::path file_;
  std::optional<ChildProcess> recorder_;
  std::vector<float> samples_;
};

// What sox's "stat" effect reports of a recording of mono float samples at 44,100 Hz.
struct SoxLevels {
  double maximum = 0;
  double minimum = 0;
};
std::optional<SoxLevels> measureWithSox(const std::filesystem::path& rawFloatFile);

// The first and last sample louder than `threshold`, their distance in samples, and the server's
// silences between them: runs of at least `minimumSilence` samples of exactly zero, which is what
// the server plays while a stream has run dry (an underrun, when the client was late under load),
// and which a sound rounded by the sink never holds for that long.
struct Burst {
  std::size_t first = 0;
  std::size_t last = 0;
  std::size_t silences = 0;
  std::size_t silentSamples = 0;
  [[nodiscard]] std::size_t length() const { return last - first + 1; }
  // The samples that sounded: the length without the server's silences.
  [[nodiscard]] std::size_t soundingLength() const { return length() - silentSamples; }
};
std::optional<Burst> findBurst(const std::vector<float>& samples, float threshold,
                               std::size_t minimumSilence = SIZE_MAX);

// The latency of a playback stream as the server states it in `pactl list sink-inputs`: its
// buffer latency and its sink's latency, in seconds; none when the text does not say.
std::optional<double> sinkInputLatency(const std::string& sinkInputs);

}  // namespace mistvale::testing

/*
 * Starts a private pulseaudio, talks to it through pactl, records its null sink with parec, and
 * measures the recording with sox or directly in memory. The server, parec and pactl share the
 * environment and socket address derived from one temporary folder, so they find each other and
 * nothing of the user's. A server has to be started before a recorder is constructed on it, and
 * the recorder's samples become available through stop(). The free functions at the end take plain
 * text, files or samples and need no running server.
 */
#include "private_sound_server.h"

#include <signal.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

namespace mistvale::testing {
namespace {

// Waiting loops poll in small steps up to a generous bound: they wait for programs, and
// nothing is asserted about how long that takes.
constexpr auto kPollStep = std::chrono::milliseconds(25);
// With the 25 ms step this is about 10 seconds of sleeping, plus whatever time the checks
// themselves take.
constexpr int kPollSteps = 400;

// Reads the number behind the first occurrence of the label; blanks before it are skipped and text
// after it is ignored, so "Sink Latency: 2500 usec" gives 2500.
std::optional<double> valueAfter(const std::string& text, const std::string& label) {
  const auto at = text.find(label);
  if (at == std::string::npos) return std::nullopt;
  std::istringstream rest(text.substr(at + label.size()));
  double value = 0;
  if (!(rest >> value)) return std::nullopt;
  return value;
}

}  // namespace

PrivateSoundServer::PrivateSoundServer() {
  std::error_code error;
  for (const char* name : {"home", "runtime", "state"})
    std::filesystem::create_directories(folder_.path() / name, error);
}

PrivateSoundServer::~PrivateSoundServer() {
  server_.reset();
}

std::map<std::string, std::string> PrivateSoundServer::clientEnvironment() const {
  const auto& root = folder_.path();
  return {
      {"HOME", (root / "home").string()},
      {"XDG_CONFIG_HOME", (root / "home" / ".config").string()},
      {"XDG_RUNTIME_DIR", (root / "runtime").string()},
      {"PULSE_RUNTIME_PATH", (root / "runtime" / "pulse").string()},
      {"PULSE_STATE_PATH", (root / "state").string()},
      {"PULSE_SERVER", address()},
      // No session bus and no X display: the server must not announce itself anywhere.
      {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
      {"DISPLAY", ""},
  };
}

std::string PrivateSoundServer::address() const {
  return "unix:" + (folder_.path() / "native").string();
}

bool PrivateSoundServer::start() {
  server_.reset();
  server_ = ChildProcess::start(
      {"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no",
       "--log-level=error", "--load=module-null-sink sink_name=test rate=44100",
       "--load=module-native-protocol-unix auth-anonymous=1 socket=" +
           (folder_.path() / "native").string()},
      clientEnvironment());
  if (!server_) return false;
  // Asked only once its socket exists, pactl has no refused connections to complain about.
  const auto socket = folder_.path() / "native";
  // After kill() the old socket file may still lie in the folder, so its existence alone proves
  // nothing; the answer to pactl decides.
  for (int step = 0; step < kPollSteps; ++step) {
    std::error_code error;
    if (std::filesystem::exists(socket, error) && pactl({"info"})) return true;
    std::this_thread::sleep_for(kPollStep);
  }
  return false;
}

void PrivateSoundServer::kill() {
  if (!server_) return;
  ::kill(server_->pid(), SIGKILL);
  (void)server_->wait();
  server_.reset();
}

std::optional<std::string> PrivateSoundServer::pactl(
    const std::vector<std::string>& arguments) const {
  std::vector<std::string> command{"pactl", "--server=" + address()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  auto child = ChildProcess::start(command, clientEnvironment(), /*readOutput=*/true);
  if (!child) return std::nullopt;
  std::string output;
  // The output is read to its end before waiting, since a child blocked on a full pipe would never
  // exit.
  while (const auto line = child->readLine())
    output += *line + "\n";
  if (child->wait() != 0) return std::nullopt;
  return output;
}

SinkRecorder::SinkRecorder(const PrivateSoundServer& server)
    : file_(folder_.path() / "recording.raw") {
  recorder_ = ChildProcess::start(
      {"parec", "--server=" + server.address(), "--device=test.monitor", "--format=float32le",
       "--rate=44100", "--channels=1", "--raw", "--latency-msec=10", file_.string()},
      server.clientEnvironment());
}

bool SinkRecorder::waitUntilRecording() {
  if (!recorder_) return false;
  for (int step = 0; step < kPollSteps; ++step) {
    std::error_code error;
    // On failure file_size returns the largest possible value, which passes the comparison, hence
    // the check of error. 4096 bytes are 1024 samples, about 23 ms of sound.
    if (std::filesystem::file_size(file_, error) > 4096 && !error) return true;
    std::this_thread::sleep_for(kPollStep);
  }
  return false;
}

std::vector<float> SinkRecorder::stop() {
  // A second call, such as the destructor's, returns the samples already read instead of appending
  // them again.
  if (!recorder_) return samples_;
  recorder_.reset();
  std::ifstream in(file_, std::ios::binary);
  float sample = 0;
  // An incomplete sample at the end of the file fails the read and is dropped.
  while (in.read(reinterpret_cast<char*>(&sample), sizeof sample))
    samples_.push_back(sample);
  return samples_;
}

std::optional<SoxLevels> measureWithSox(const std::filesystem::path& rawFloatFile) {
  // sox reports its statistics on standard error.
  auto sox = ChildProcess::start({"sox", "-t", "raw", "-r", "44100", "-e", "floating-point", "-b",
                                  "32", "-c", "1", rawFloatFile.string(), "-n", "stat"},
                                 {}, /*readOutput=*/true, /*outputFd=*/2);
  if (!sox) return std::nullopt;
  std::string report;
  while (const auto line = sox->readLine())
    report += *line + "\n";
  if (sox->wait() != 0) return std::nullopt;
  const auto maximum = valueAfter(report, "Maximum amplitude:");
  const auto minimum = valueAfter(report, "Minimum amplitude:");
  if (!maximum || !minimum) return std::nullopt;
  return SoxLevels{*maximum, *minimum};
}

// With threshold 0.1 and minimumSilence 3, the samples 0, 0.5, 0, 0, 0, 0.4, 0, 0.3 give first 1,
// last 7, one silence and 3 silent samples: length 7, sounding length 4. The single zero is too
// short to count.
std::optional<Burst> findBurst(const std::vector<float>& samples, float threshold,
                               std::size_t minimumSilence) {
  std::optional<Burst> burst;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (std::fabs(samples[i]) <= threshold) continue;
    if (!burst) burst = Burst{i, i};
    burst->last = i;
  }
  if (!burst) return burst;
  std::size_t run = 0;
  for (std::size_t i = burst->first; i <= burst->last + 1; ++i) {
    // The index is tested before the sample is read, because last + 1 may lie past the end of the
    // vector.
    if (i <= burst->last && samples[i] == 0.0f) {
      ++run;
      continue;
    }
    if (run >= minimumSilence) {
      ++burst->silences;
      burst->silentSamples += run;
    }
    run = 0;
  }
  return burst;
}

std::optional<double> sinkInputLatency(const std::string& sinkInputs) {
  const auto buffer = valueAfter(sinkInputs, "Buffer Latency:");
  const auto sink = valueAfter(sinkInputs, "Sink Latency:");
  if (!buffer || !sink) return std::nullopt;
  // pactl states both latencies in microseconds: 20000 and 5000 give 0.025 seconds.
  return (*buffer + *sink) / 1e6;
}

}  // namespace mistvale::testing

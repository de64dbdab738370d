#pragma once

#include <pulse/def.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/sound/winter_audio_backend.h"
#include "core/sound/winter_sound_mixer.h"

struct pa_context;
struct pa_io_event;
struct pa_stream;
struct pa_threaded_mainloop;
struct pa_time_event;

namespace mistvale {

// Plays the winter sounds through the PulseAudio client library: one mono float stream at
// 44,100 Hz on the default output, fed by our own four-voice mixer, which applies the volume
// to the samples. The stream's volume on the server is never set: the server remembers it per
// application and would change what the user set in their mixer.
//
// While nothing plays the stream costs nothing: it starts corked and is written nothing while
// the mixer is silent, and once the last cue has played out (the server reports the stream
// ran dry) it is corked again. A cue wakes the main loop's thread through an eventfd, which
// uncorks the stream, fills what the server asked for from the mixer at once and starts
// playback without waiting for the buffer's prefill, so the cue starts within one refill.
//
// Threads: every interface operation runs on the main thread; libpulse's threaded main loop
// runs the connection and the stream's callbacks on its own thread. start() and stop() take
// the main loop's lock for the few calls they make; play() and isRunning() take none: a cue
// reaches the mixer through its fixed-size queue and the loop thread through the eventfd, so
// neither thread ever waits for the other.
//
// Connecting never blocks the main thread for long: there is no autospawn, start() waits at
// most `startWait` for the stream to come up and then lets the attempt finish in the
// background (isRunning() turns true when it is ready), and an attempt that is not ready
// after `connectTimeout` fails; the next start() reports that failure.
//
// The backend goes stale when the server goes away, the stream is moved to another device or
// the server's defaults change: isRunning() turns false, plays are dropped, and the next
// start() builds a fresh connection.
class PulseWinterAudioBackend final : public WinterAudioBackend {
public:
  struct Options {
    // The server to connect to in libpulse's notation ("unix:/path/native"); empty for the
    // user's default server.
    std::string server;
    double startWait = 0.05;
    double connectTimeout = 5.0;
  };

  // Synthesizes the effects and starts libpulse's main loop thread; connects to nothing.
  explicit PulseWinterAudioBackend(Options options);
  PulseWinterAudioBackend() : PulseWinterAudioBackend(Options{}) {}
  ~PulseWinterAudioBackend() override;
  PulseWinterAudioBackend(const PulseWinterAudioBackend&) = delete;
  PulseWinterAudioBackend& operator=(const PulseWinterAudioBackend&) = delete;

  [[nodiscard]] bool isRunning() const override;
  [[nodiscard]] Result<void> start() override;
  void stop() override;
  void play(WinterSoundEffect effect) override;

  // The samples written to the server so far, for any stream of this backend; read from any
  // thread.
  [[nodiscard]] std::uint64_t writtenFrames() const {
    return writtenFrames_.load(std::memory_order_relaxed);
  }

private:
  struct MainLoopDeleter {
    void operator()(pa_threaded_mainloop* loop) const;
  };
  enum class Attempt { none, connecting, ready, failed };

  // These run with the main loop's lock held.
  [[nodiscard]] Result<void> beginAttemptLocked();
  void teardownLocked();
  void createStreamLocked();
  void attemptLostLocked(const std::string& reason);
  void markStaleLocked();
  // Renders `bytes` of the mixer's output into the stream after `leadFrames` of silence, the
  // first write placed by `firstSeek`.
  void writeLocked(std::size_t bytes, pa_seek_mode_t firstSeek, std::size_t leadFrames);
  // A cue was queued: uncorks the stream and fills what the server asked for.
  void wakeLocked();
  [[nodiscard]] std::string contextErrorLocked() const;

  // libpulse's callbacks, on the main loop thread with its lock held.
  friend struct PulseCallbacks;

  const Options options_;
  WinterSoundMixer mixer_;
  std::unique_ptr<pa_threaded_mainloop, MainLoopDeleter> loop_;

  // Guarded by the main loop's lock.
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  pa_time_event* startWaitTimer_ = nullptr;
  pa_time_event* connectTimer_ = nullptr;
  pa_io_event* wakeEvent_ = nullptr;
  bool isCorked_ = true;
  // Whether the last refill the server asked for was written; not while the mixer is silent.
  bool isFed_ = false;
  Attempt attempt_ = Attempt::none;
  bool isStartWaitOver_ = false;
  std::string failure_;

  // Written on the main loop thread, read without the lock.
  std::atomic<bool> isReady_{false};
  std::atomic<bool> isStale_{false};

  std::atomic<std::uint64_t> writtenFrames_{0};
  // Written by play() on the main thread, read by the main loop's thread; -1 without one.
  int wakeFd_ = -1;

  // Main thread only.
  bool isStarted_ = false;
};

}  // namespace mistvale

#include "platform/sound/pulse_winter_audio_backend.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/proplist.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <span>
#include <utility>

namespace mistvale {
namespace {

constexpr char kApplicationName[] = "Mistvale";
constexpr char kApplicationID[] = "com.mistvale.app";
constexpr char kStreamName[] = "Winter sounds";
// About 40 ms of sound queued on the server, refilled every 10 ms: short enough that a cue is
// heard with its snowball, long enough that a busy machine does not run the stream dry.
constexpr double kTargetLatency = 0.040;
constexpr double kRefillInterval = 0.010;
// A stream that starts again after it was corked or ran dry loses the first block the sink
// mixes it into (seen: 1 to 10 ms at the sink's monitor, as the sink rewinds to take the stream
// in); the first write after quiet leads with this much silence, so that the block lost is
// silence and the cue is heard from its start, 20 ms later.
constexpr std::size_t kWakeLeadFrames =
    static_cast<std::size_t>(2 * kRefillInterval * WinterSoundMixer::kSampleRate);

pa_usec_t microseconds(double seconds) {
  return static_cast<pa_usec_t>(seconds * 1e6);
}

// Holds the main loop's lock for a scope (from any thread but the loop's own).
class MainLoopLock {
public:
  explicit MainLoopLock(pa_threaded_mainloop* loop) : loop_(loop) {
    pa_threaded_mainloop_lock(loop_);
  }
  ~MainLoopLock() { pa_threaded_mainloop_unlock(loop_); }
  MainLoopLock(const MainLoopLock&) = delete;
  MainLoopLock& operator=(const MainLoopLock&) = delete;

private:
  pa_threaded_mainloop* loop_;
};

}  // namespace

// libpulse's callbacks: each runs on the main loop thread with the lock held.
struct PulseCallbacks {
  static PulseWinterAudioBackend& backend(void* self) {
    return *static_cast<PulseWinterAudioBackend*>(self);
  }

  static void contextState(pa_context* context, void* self) {
    PulseWinterAudioBackend& b = backend(self);
    switch (pa_context_get_state(context)) {
      case PA_CONTEXT_READY:
        // Changes of the server's defaults (a new default output) make the stream stale.
        pa_context_set_subscribe_callback(context, &PulseCallbacks::serverEvent, self);
        if (pa_operation* operation =
                pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr)) {
          pa_operation_unref(operation);
        }
        b.createStreamLocked();
        break;
      case PA_CONTEXT_FAILED:
      case PA_CONTEXT_TERMINATED: b.attemptLostLocked(b.contextErrorLocked()); break;
      default: break;
    }
  }

  static void streamState(pa_stream* stream, void* self) {
    PulseWinterAudioBackend& b = backend(self);
    switch (pa_stream_get_state(stream)) {
      case PA_STREAM_READY:
        if (b.attempt_ == PulseWinterAudioBackend::Attempt::connecting) {
          b.attempt_ = PulseWinterAudioBackend::Attempt::ready;
          b.isReady_.store(true, std::memory_order_release);
          pa_threaded_mainloop_signal(b.loop_.get(), 0);
        }
        break;
      case PA_STREAM_FAILED:
      case PA_STREAM_TERMINATED: b.attemptLostLocked(b.contextErrorLocked()); break;
      default: break;
    }
  }

  // The real-time path: the mixer fills the server's buffer in place. No lock of ours and no
  // allocation here. While the mixer is silent nothing is written: the server plays out what
  // it has, reports the stream dry, and the stream is corked.
  static void streamWrite(pa_stream*, std::size_t bytes, void* self) {
    PulseWinterAudioBackend& b = backend(self);
    if (b.mixer_.isSilent()) {
      b.isFed_ = false;
      return;
    }
    b.writeLocked(bytes, PA_SEEK_RELATIVE, 0);
  }

  static void streamUnderflow(pa_stream* stream, void* self) {
    PulseWinterAudioBackend& b = backend(self);
    // A cue queued since the last write keeps the stream going.
    if (b.isCorked_ || !b.mixer_.isSilent()) return;
    if (pa_operation* operation = pa_stream_cork(stream, 1, nullptr, nullptr))
      pa_operation_unref(operation);
    b.isCorked_ = true;
  }

  static void wake(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* self) {
    std::uint64_t count = 0;
    while (::read(fd, &count, sizeof count) > 0) {
    }
    backend(self).wakeLocked();
  }

  static void streamMoved(pa_stream*, void* self) { backend(self).markStaleLocked(); }

  static void serverEvent(pa_context*, pa_subscription_event_type_t type, std::uint32_t,
                          void* self) {
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SERVER)
      backend(self).markStaleLocked();
  }

  static void startWaitOver(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    PulseWinterAudioBackend& b = backend(self);
    b.isStartWaitOver_ = true;
    pa_threaded_mainloop_signal(b.loop_.get(), 0);
  }

  static void connectTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    PulseWinterAudioBackend& b = backend(self);
    if (b.attempt_ == PulseWinterAudioBackend::Attempt::connecting)
      b.attemptLostLocked("the sound server did not answer in time");
  }
};

void PulseWinterAudioBackend::MainLoopDeleter::operator()(pa_threaded_mainloop* loop) const {
  pa_threaded_mainloop_stop(loop);
  pa_threaded_mainloop_free(loop);
}

PulseWinterAudioBackend::PulseWinterAudioBackend(Options options) : options_(std::move(options)) {
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd_ < 0) return;
  pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
  if (loop == nullptr) return;
  pa_threaded_mainloop_set_name(loop, "mistvale-sound");
  if (pa_threaded_mainloop_start(loop) < 0) {
    pa_threaded_mainloop_free(loop);
    return;
  }
  loop_.reset(loop);
}

PulseWinterAudioBackend::~PulseWinterAudioBackend() {
  stop();
  // The loop thread ends before the mixer and the handles it used are gone.
  loop_.reset();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool PulseWinterAudioBackend::isRunning() const {
  return isStarted_ && isReady_.load(std::memory_order_acquire) &&
         !isStale_.load(std::memory_order_acquire);
}

Result<void> PulseWinterAudioBackend::start() {
  if (!loop_) return makeError("PulseWinterAudioBackend::start(): no PulseAudio main loop");
  MainLoopLock lock(loop_.get());
  if (attempt_ == Attempt::failed) {
    // An attempt that failed in the background is reported now; the caller decides when to
    // try again.
    std::string reason = failure_;
    teardownLocked();
    return makeError(std::move(reason));
  }
  if (isStale_.load(std::memory_order_acquire)) teardownLocked();
  if (attempt_ == Attempt::none) {
    if (auto begun = beginAttemptLocked(); !begun) return begun;
    while (attempt_ == Attempt::connecting && !isStartWaitOver_)
      pa_threaded_mainloop_wait(loop_.get());
    if (attempt_ == Attempt::failed) {
      std::string reason = failure_;
      teardownLocked();
      return makeError(std::move(reason));
    }
  }
  // Ready, or still connecting in the background.
  isStarted_ = true;
  return {};
}

void PulseWinterAudioBackend::stop() {
  isStarted_ = false;
  if (!loop_) return;
  MainLoopLock lock(loop_.get());
  teardownLocked();
}

void PulseWinterAudioBackend::play(WinterSoundEffect effect) {
  // A stale output drops the cue: rebuilding waits for the server, which is start()'s job.
  if (!isRunning()) return;
  // A full queue drops the cue too; sixteen cues within one refill are more than anyone hears.
  if (!mixer_.enqueue(effect)) return;
  const std::uint64_t one = 1;
  // A full counter (which takes 2^64 cues) has a wake pending anyway, so a failed write loses
  // nothing. (A cast to void would not silence the C library's warn_unused_result under
  // _FORTIFY_SOURCE with GCC; a named result does.)
  [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void PulseWinterAudioBackend::writeLocked(std::size_t bytes, pa_seek_mode_t firstSeek,
                                          std::size_t leadFrames) {
  pa_seek_mode_t seek = firstSeek;
  while (bytes >= sizeof(float)) {
    void* data = nullptr;
    std::size_t granted = bytes;
    if (pa_stream_begin_write(stream_, &data, &granted) < 0 || data == nullptr) return;
    const std::size_t frames = granted / sizeof(float);
    if (frames == 0) {
      pa_stream_cancel_write(stream_);
      return;
    }
    const std::span<float> out(static_cast<float*>(data), frames);
    const std::size_t lead = std::min(leadFrames, frames);
    std::fill_n(out.begin(), lead, 0.0f);
    leadFrames -= lead;
    mixer_.render(out.subspan(lead));
    if (pa_stream_write(stream_, data, frames * sizeof(float), nullptr, 0, seek) < 0) return;
    seek = PA_SEEK_RELATIVE;
    isFed_ = true;
    writtenFrames_.fetch_add(frames, std::memory_order_relaxed);
    bytes -= frames * sizeof(float);
  }
}

void PulseWinterAudioBackend::wakeLocked() {
  if (stream_ == nullptr || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
  // What the server asked for and was not given while the mixer was silent, written before
  // the stream runs again. A stream left unfed has been read past what was written (the
  // server plays silence on and moves on), so the cue goes where the server reads now: written
  // behind that it would lose its start.
  if (!isFed_) {
    const std::size_t writable = pa_stream_writable_size(stream_);
    if (writable != static_cast<std::size_t>(-1) && !mixer_.isSilent())
      writeLocked(writable, PA_SEEK_RELATIVE_ON_READ, kWakeLeadFrames);
  }
  if (isCorked_) {
    if (pa_operation* operation = pa_stream_cork(stream_, 0, nullptr, nullptr))
      pa_operation_unref(operation);
    isCorked_ = false;
  }
  // A stream that ran dry waits for its buffer to fill before it plays again; the cue is
  // what there is, so it starts now.
  if (pa_operation* operation = pa_stream_trigger(stream_, nullptr, nullptr))
    pa_operation_unref(operation);
}

Result<void> PulseWinterAudioBackend::beginAttemptLocked() {
  pa_proplist* properties = pa_proplist_new();
  pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, kApplicationName);
  pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, kApplicationID);
  context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_.get()),
                                          kApplicationName, properties);
  pa_proplist_free(properties);
  if (context_ == nullptr)
    return makeError("PulseWinterAudioBackend::start(): no PulseAudio context");
  if (wakeFd_ >= 0) {
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_.get());
    wakeEvent_ = api->io_new(api, wakeFd_, PA_IO_EVENT_INPUT, &PulseCallbacks::wake, this);
  }
  pa_context_set_state_callback(context_, &PulseCallbacks::contextState, this);
  attempt_ = Attempt::connecting;
  isStartWaitOver_ = false;
  failure_.clear();
  // Never autospawn: a desktop without a sound server stays without one.
  if (pa_context_connect(context_, options_.server.empty() ? nullptr : options_.server.c_str(),
                         PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    std::string reason = contextErrorLocked();
    teardownLocked();
    return makeError(std::move(reason));
  }
  if (attempt_ != Attempt::connecting) return {};
  const pa_usec_t now = pa_rtclock_now();
  startWaitTimer_ = pa_context_rttime_new(context_, now + microseconds(options_.startWait),
                                          &PulseCallbacks::startWaitOver, this);
  connectTimer_ = pa_context_rttime_new(context_, now + microseconds(options_.connectTimeout),
                                        &PulseCallbacks::connectTimeout, this);
  // Without a timer nothing would end the wait; do not wait at all then.
  if (startWaitTimer_ == nullptr) isStartWaitOver_ = true;
  return {};
}

void PulseWinterAudioBackend::createStreamLocked() {
  const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE,
                            static_cast<std::uint32_t>(WinterSoundMixer::kSampleRate), 1};
  stream_ = pa_stream_new(context_, kStreamName, &spec, nullptr);
  if (stream_ == nullptr) {
    attemptLostLocked(contextErrorLocked());
    return;
  }
  pa_stream_set_state_callback(stream_, &PulseCallbacks::streamState, this);
  pa_stream_set_write_callback(stream_, &PulseCallbacks::streamWrite, this);
  pa_stream_set_moved_callback(stream_, &PulseCallbacks::streamMoved, this);
  pa_stream_set_underflow_callback(stream_, &PulseCallbacks::streamUnderflow, this);
  isCorked_ = true;
  isFed_ = false;
  pa_buffer_attr buffer{};
  buffer.maxlength = static_cast<std::uint32_t>(-1);
  buffer.tlength =
      static_cast<std::uint32_t>(pa_usec_to_bytes(microseconds(kTargetLatency), &spec));
  buffer.prebuf = static_cast<std::uint32_t>(-1);
  buffer.minreq =
      static_cast<std::uint32_t>(pa_usec_to_bytes(microseconds(kRefillInterval), &spec));
  buffer.fragsize = static_cast<std::uint32_t>(-1);
  // No device (the default output, following it when it changes) and no volume: the server
  // keeps the user's level for us, and the mixer scales the samples. Corked until a cue.
  if (pa_stream_connect_playback(
          stream_, nullptr, &buffer,
          static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED),
          nullptr, nullptr) < 0) {
    attemptLostLocked(contextErrorLocked());
  }
}

void PulseWinterAudioBackend::attemptLostLocked(const std::string& reason) {
  if (attempt_ == Attempt::connecting) {
    attempt_ = Attempt::failed;
    failure_ = reason.empty() ? "the sound server connection failed" : reason;
  } else if (attempt_ == Attempt::ready) {
    markStaleLocked();
  }
  pa_threaded_mainloop_signal(loop_.get(), 0);
}

void PulseWinterAudioBackend::markStaleLocked() {
  isStale_.store(true, std::memory_order_release);
  isReady_.store(false, std::memory_order_release);
}

std::string PulseWinterAudioBackend::contextErrorLocked() const {
  if (context_ == nullptr) return {};
  const int error = pa_context_errno(context_);
  if (error == PA_OK) return {};
  return pa_strerror(error);
}

void PulseWinterAudioBackend::teardownLocked() {
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_.get());
  if (startWaitTimer_ != nullptr) {
    api->time_free(startWaitTimer_);
    startWaitTimer_ = nullptr;
  }
  if (connectTimer_ != nullptr) {
    api->time_free(connectTimer_);
    connectTimer_ = nullptr;
  }
  if (wakeEvent_ != nullptr) {
    api->io_free(wakeEvent_);
    wakeEvent_ = nullptr;
  }
  if (stream_ != nullptr) {
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_moved_callback(stream_, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
  }
  if (context_ != nullptr) {
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }
  attempt_ = Attempt::none;
  isStartWaitOver_ = false;
  failure_.clear();
  isReady_.store(false, std::memory_order_release);
  isStale_.store(false, std::memory_order_release);
  // No write callback can run now; the next stream starts from silence.
  mixer_.reset();
}

}  // namespace mistvale

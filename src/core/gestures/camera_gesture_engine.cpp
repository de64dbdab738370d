#include "core/gestures/camera_gesture_engine.h"

#include <atomic>
#include <mutex>
#include <string>
#include <utility>

#include "core/base/assert.h"
#include "core/base/log.h"
#include "core/gestures/camera_frame_mailbox.h"
#include "core/gestures/gesture_frame_analysis.h"
#include "core/vocabulary/camera_error_messages.h"

namespace mistvale {

namespace {

VisionGestureStatus statusForFailure(const CameraOpenResult& result) {
  switch (result.failure) {
    case CameraOpenFailure::noCamera:
      return VisionGestureStatus::unavailable(std::string(kNoCameraMessage));
    case CameraOpenFailure::permissionDenied: return VisionGestureStatus::permissionDenied();
    case CameraOpenFailure::deviceError:
      return VisionGestureStatus::unavailable(std::string(kCameraErrorPrefix) + result.reason);
    case CameraOpenFailure::inputRefused:
      return VisionGestureStatus::unavailable(std::string(kCameraInputRefusedMessage));
    case CameraOpenFailure::outputRefused:
      return VisionGestureStatus::unavailable(std::string(kVideoOutputRefusedMessage));
  }
  return VisionGestureStatus::unavailable(std::string(kNoCameraMessage));
}

}  // namespace

// What the engine shares with the capture thread and the camera's thread. Work on the capture
// thread holds it, never the engine, so that the engine can go at any time.
struct CameraGestureEngine::Shared final : CameraFrameSink, std::enable_shared_from_this<Shared> {
  Shared(Executor& mainExecutor, const Clock& clock, std::unique_ptr<CameraFrameSource> source,
         std::shared_ptr<GestureCaptureContext> context)
      : mainExecutor(mainExecutor),
        clock(clock),
        context(std::move(context)),
        source(std::move(source)) {}

  Executor& mainExecutor;
  const Clock& clock;
  std::shared_ptr<GestureCaptureContext> context;
  // Set once, read on the main thread's deliveries.
  CameraGestureEngine* engine = nullptr;
  LifetimeWatch engineAlive;
  // Set when the engine goes: from then on nothing more is posted to the main thread, whose
  // executor need not outlive the capture thread. Held only around a post.
  std::mutex postLock;
  bool engineGone = false;

  // The newest start, stop or destruction, written on the main thread. The capture thread
  // reads it to give up work that is outdated already (a camera opened for a start that was
  // stopped meanwhile is never started).
  std::atomic<std::uint64_t> latestGeneration{0};

  // Capture thread only: the open camera, the start it belongs to, and the analysis.
  std::unique_ptr<CameraFrameSource> source;
  std::unique_ptr<CameraSession> session;
  std::uint64_t sessionGeneration = 0;
  GestureFrameAnalysis analysis;

  // The camera's thread hands frames over here.
  CameraFrameMailbox mailbox;
  // When the next frame is due (read by the camera before converting a frame).
  std::atomic<double> nextFrameDue{0.0};
  std::atomic<bool> acceptsFrames{false};

  // Any thread.
  void postToMain(std::function<void()> work) {
    std::lock_guard lock(postLock);
    if (!engineGone) mainExecutor.post(std::move(work));
  }

  void reportStatus(VisionGestureStatus status, std::uint64_t g) {
    postToMain([engine = engine, alive = engineAlive, status = std::move(status), g] {
      if (alive.ownerAlive()) engine->applyStatus(status, g);
    });
  }

  [[nodiscard]] bool isLatest(std::uint64_t g) const {
    return latestGeneration.load(std::memory_order_acquire) == g;
  }

  // CameraFrameSink, on the camera's thread.
  bool wantsFrame() const override {
    if (!acceptsFrames.load(std::memory_order_relaxed) || !mailbox.isEmpty()) return false;
    return clock.now() >= nextFrameDue.load(std::memory_order_relaxed);
  }

  void deliverFrame(const HandPoseImageView& frame) override {
    if (!frame.valid() || !acceptsFrames.load(std::memory_order_relaxed)) return;
    // Still busy with the last one: this frame is late, and dropped.
    if (!mailbox.put(frame)) return;
    context->post([self = shared_from_this()] { self->processFrame(); });
  }

  // Capture thread.
  void processFrame() {
    const std::optional<HandPoseImageView> frame = mailbox.peek();
    if (frame && session && isLatest(sessionGeneration)) {
      const double now = clock.now();
      // The frame stays in the mailbox while it is analysed, so that the camera drops late
      // frames.
      const GestureFrameAnalysis::Outcome outcome = analysis.analyse(now, *frame);
      if (outcome.analysed) {
        nextFrameDue.store(now + GestureFrameAnalysis::kMinFrameInterval,
                           std::memory_order_relaxed);
      }
      const std::uint64_t g = sessionGeneration;
      // Presence goes first, so that the main thread sees it before the frame's events.
      if (outcome.presence) {
        postToMain([engine = engine, alive = engineAlive, present = *outcome.presence, g] {
          if (alive.ownerAlive()) engine->deliverHandPresence(present, g);
        });
      }
      if (!outcome.events.empty()) {
        postToMain([engine = engine, alive = engineAlive, events = outcome.events, g] {
          if (alive.ownerAlive()) engine->deliverEvents(events, g);
        });
      }
    }
    mailbox.empty();
  }

  // Capture thread: closes the open camera, if any. The session's stop may wait for the
  // camera's thread; nothing is locked meanwhile.
  void closeSession() {
    if (!session) return;
    acceptsFrames.store(false, std::memory_order_relaxed);
    session->stop();
    session.reset();
  }

  // Capture thread: opens and starts the camera for generation g.
  void startSession(std::uint64_t g) {
    if (!isLatest(g)) {
      // Reported under its own generation: it never overwrites the status of a newer start.
      reportStatus(VisionGestureStatus::off(), g);
      return;
    }
    if (session && session->isRunning()) {
      // Started again without a stop: the running camera carries on for this start.
      sessionGeneration = g;
      reportStatus(VisionGestureStatus::running(), g);
      return;
    }
    if (session) {
      logInfo("CameraGestureEngine: the previous camera session had stopped; reopening");
      closeSession();
    }

    if (!source) {
      reportStatus(VisionGestureStatus::unavailable(std::string(kNoCameraMessage)), g);
      return;
    }
    // Without the hand-pose networks the camera would be on for nothing.
    auto reading = context->reading();
    if (!reading) {
      logWarning("CameraGestureEngine: no hand-pose models (" + reading.error().message +
                 "); the camera stays closed");
      reportStatus(VisionGestureStatus::unavailable(std::string(kHandPoseModelsMissingPrefix) +
                                                    reading.error().message),
                   g);
      return;
    }
    analysis.setReader(std::move(*reading));

    CameraOpenResult opened = source->open(*this);
    if (!opened.session) {
      const VisionGestureStatus failure = statusForFailure(opened);
      // A refused device names itself in the log; its status line says what to do.
      logWarning("CameraGestureEngine: the camera could not be opened: " +
                 (failure.message().empty() ? "permission denied (" + opened.reason + ")"
                                            : failure.message()));
      reportStatus(failure, g);
      return;
    }
    if (!isLatest(g)) {
      // Stopped or restarted while the camera was being opened: it is closed unstarted.
      opened.session->stop();
      reportStatus(VisionGestureStatus::off(), g);
      return;
    }
    session = std::move(opened.session);
    sessionGeneration = g;

    analysis.begin();
    nextFrameDue.store(0.0, std::memory_order_relaxed);
    acceptsFrames.store(true, std::memory_order_relaxed);
    const std::string startError = session->start();
    if (!startError.empty()) {
      logWarning("CameraGestureEngine: the camera did not start: " + startError);
      closeSession();
      reportStatus(VisionGestureStatus::unavailable(std::string(kCameraErrorPrefix) + startError),
                   g);
      return;
    }
    // A stop or a restart meanwhile follows on this thread; a stale `running` is dropped.
    reportStatus(VisionGestureStatus::running(), g);
  }

  // Capture thread: closes the camera, ends the recognition and winds down on the main thread.
  void stopSession(std::function<void()> completion) {
    closeSession();
    const GestureEventList events = analysis.end();
    postToMain([engine = engine, alive = engineAlive, events, completion = std::move(completion)] {
      if (alive.ownerAlive()) engine->finishStopOnMain(events);
      // The completion comes also when the engine was destroyed after the wind-down was
      // posted.
      if (completion) completion();
    });
  }
};

CameraGestureEngine::CameraGestureEngine(Executor& mainExecutor, const Clock& clock,
                                         std::unique_ptr<CameraFrameSource> source,
                                         std::shared_ptr<GestureCaptureContext> context)
    : shared_(
          std::make_shared<Shared>(mainExecutor, clock, std::move(source), std::move(context))) {
  MV_ASSERT(shared_->context != nullptr, "CameraGestureEngine: no capture context");
  shared_->engine = this;
  shared_->engineAlive = lifetime_.watch();
}

CameraGestureEngine::CameraGestureEngine(Executor& mainExecutor, const Clock& clock,
                                         std::unique_ptr<CameraFrameSource> source,
                                         std::unique_ptr<HandPoseReading> reader)
    : CameraGestureEngine(mainExecutor, clock, std::move(source),
                          GestureCaptureContext::withReading(std::move(reader))) {}

CameraGestureEngine::~CameraGestureEngine() {
  {
    std::lock_guard lock(shared_->postLock);
    shared_->engineGone = true;
  }
  shared_->latestGeneration.store(++generation_, std::memory_order_release);
  shared_->acceptsFrames.store(false, std::memory_order_relaxed);
  shared_->context->post([shared = shared_] { shared->closeSession(); });
}

void CameraGestureEngine::start() {
  isStopping_ = false;
  const std::uint64_t g = ++generation_;
  shared_->latestGeneration.store(g, std::memory_order_release);
  // Nobody is asked on this system: the camera is granted by device access, so the opening
  // is a start, not a permission request.
  shared_->reportStatus(VisionGestureStatus::starting(), g);
  shared_->context->post([shared = shared_, g] { shared->startSession(g); });
}

void CameraGestureEngine::stop(std::function<void()> completion) {
  isStopping_ = true;
  shared_->latestGeneration.store(++generation_, std::memory_order_release);
  shared_->acceptsFrames.store(false, std::memory_order_relaxed);
  shared_->context->post([shared = shared_, completion = std::move(completion)]() mutable {
    shared->stopSession(std::move(completion));
  });
}

void CameraGestureEngine::drainCaptureQueue() {
  shared_->context->drain();
}

void CameraGestureEngine::applyStatus(const VisionGestureStatus& status, std::uint64_t g) {
  // A status of an earlier start or stop never overwrites a newer one, `off` included;
  // `off` of the current generation stands even while stopping.
  if (generation_ != g) return;
  if (isStopping_ && status != VisionGestureStatus::off()) return;
  if (status == status_) return;
  status_ = status;
  if (onStatusChanged) onStatusChanged(status_);
}

void CameraGestureEngine::deliverEvents(const GestureEventList& events, std::uint64_t g) {
  if (isStopping_ || generation_ != g) return;
  for (const GestureEvent& event : events) {
    if (onEvent) onEvent(event);
  }
}

void CameraGestureEngine::deliverHandPresence(bool present, std::uint64_t g) {
  if (isStopping_ || generation_ != g) return;
  if (onHandPresenceChanged) onHandPresenceChanged(present);
}

void CameraGestureEngine::finishStopOnMain(const GestureEventList& events) {
  if (onHandPresenceChanged) onHandPresenceChanged(false);
  for (const GestureEvent& event : events) {
    if (onEvent) onEvent(event);
  }
  if (isStopping_ && status_ != VisionGestureStatus::off()) {
    status_ = VisionGestureStatus::off();
    if (onStatusChanged) onStatusChanged(status_);
  }
}

}  // namespace mistvale

#include "core/gestures/camera_gesture_engine.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/base/log.h"
#include "core/gestures/camera_error_messages.h"
#include "core/gestures/gesture_frame_analysis.h"
#include "core/gestures/serial_queue.h"

namespace mistvale {

namespace {

// Room for a 640×480 frame of four bytes a pixel, made once; a larger frame grows it once.
constexpr std::size_t kInitialFrameBytes = 640 * 480 * 4;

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

void teardown(const std::shared_ptr<CameraSession>& session) {
  if (session) session->stop();
}

}  // namespace

// What the engine shares with its capture thread and the camera's thread. Work on the capture
// thread holds it, never the engine, so that the engine can go at any time.
struct CameraGestureEngine::Shared final : CameraFrameSink, std::enable_shared_from_this<Shared> {
  Shared(Executor& mainExecutor, const Clock& clock, std::unique_ptr<CameraFrameSource> source,
         std::unique_ptr<HandPoseReading> reader)
      : mainExecutor(mainExecutor),
        clock(clock),
        source(std::move(source)),
        analysis(std::move(reader)) {
    frameBytes.resize(kInitialFrameBytes);
  }

  Executor& mainExecutor;
  const Clock& clock;
  // Set once, read on the main thread's deliveries.
  CameraGestureEngine* engine = nullptr;
  std::weak_ptr<char> engineAlive;
  // Set when the engine goes: from then on nothing more is posted to the main thread, whose
  // executor need not outlive the engine's capture thread.
  std::mutex postLock;
  bool engineGone = false;

  // Any thread.
  void postToMain(std::function<void()> work) {
    std::lock_guard lock(postLock);
    if (!engineGone) mainExecutor.post(std::move(work));
  }

  // Guards the fields below it and nothing else; held only briefly.
  mutable std::mutex stateLock;
  bool isStopping = true;
  std::uint64_t generation = 0;
  std::shared_ptr<CameraSession> session;

  // Capture thread only.
  std::unique_ptr<CameraFrameSource> source;
  GestureFrameAnalysis analysis;

  // The one frame waiting for the capture thread, copied off the camera's thread.
  std::mutex frameLock;
  std::vector<std::uint8_t> frameBytes;
  HandPoseImageView pendingFrame;
  bool framePending = false;
  // When the next frame is due (read by the camera before converting a frame).
  std::atomic<double> nextFrameDue{0.0};
  std::atomic<bool> acceptsFrames{false};

  SerialQueue captureQueue{"mistvale.capture"};

  [[nodiscard]] bool isCurrent(std::uint64_t g) const {
    std::lock_guard lock(stateLock);
    return !isStopping && generation == g;
  }

  [[nodiscard]] bool isStoppingNow() const {
    std::lock_guard lock(stateLock);
    return isStopping;
  }

  // Any thread.
  void reportStatus(VisionGestureStatus status, std::uint64_t g) {
    postToMain([engine = engine, alive = engineAlive, status = std::move(status), g] {
      if (alive.lock()) engine->applyStatus(status, g);
    });
  }

  // CameraFrameSink, on the camera's thread.
  bool wantsFrame() const override {
    if (!acceptsFrames.load(std::memory_order_relaxed)) return false;
    return clock.now() >= nextFrameDue.load(std::memory_order_relaxed);
  }

  void deliverFrame(const HandPoseImageView& frame) override {
    if (!frame.valid() || !acceptsFrames.load(std::memory_order_relaxed)) return;
    {
      std::lock_guard lock(frameLock);
      // Still busy with the last one: this frame is late, and dropped.
      if (framePending) return;
      const std::size_t bytes = frame.bytesPerRow * static_cast<std::size_t>(frame.height);
      if (frameBytes.size() < bytes) frameBytes.resize(bytes);
      std::memcpy(frameBytes.data(), frame.pixels, bytes);
      pendingFrame = frame;
      pendingFrame.pixels = frameBytes.data();
      framePending = true;
    }
    captureQueue.post([self = shared_from_this()] { self->processPendingFrame(); });
  }

  // Capture thread.
  void processPendingFrame() {
    if (!isStoppingNow()) {
      const double now = clock.now();
      // The frame stays pending while it is analysed, so that the camera drops late frames.
      const GestureFrameAnalysis::Outcome outcome = analysis.analyse(now, pendingFrame);
      if (outcome.analysed) {
        nextFrameDue.store(now + GestureFrameAnalysis::kMinFrameInterval,
                           std::memory_order_relaxed);
      }
      // Presence goes first, so that the main thread sees it before the frame's events.
      if (outcome.presence) {
        postToMain([engine = engine, alive = engineAlive, present = *outcome.presence] {
          if (alive.lock()) engine->deliverHandPresence(present);
        });
      }
      if (!outcome.events.empty()) {
        postToMain([engine = engine, alive = engineAlive, events = outcome.events] {
          if (alive.lock()) engine->deliverEvents(events);
        });
      }
    }
    std::lock_guard lock(frameLock);
    framePending = false;
  }

  // Capture thread: opens and starts the camera for generation g.
  void configureSession(std::uint64_t g) {
    std::shared_ptr<CameraSession> stale;
    {
      std::lock_guard lock(stateLock);
      if (isStopping || generation != g) {
        // Reported under its own generation: it never overwrites the status of a newer start.
        reportStatusLocked(VisionGestureStatus::off(), g);
        return;
      }
      if (session && session->isRunning()) {
        reportStatusLocked(VisionGestureStatus::running(), g);
        return;
      }
      // A stored session that has stopped is torn down before a new one takes its place.
      stale = std::move(session);
    }
    if (stale) {
      logInfo("CameraGestureEngine: the previous camera session had stopped; reopening");
      teardown(stale);
      stale.reset();
    }

    if (!source) {
      reportStatus(VisionGestureStatus::unavailable(std::string(kNoCameraMessage)), g);
      return;
    }
    if (!analysis.canRead()) {
      // Without the hand-pose networks the camera would be on for nothing.
      reportStatus(VisionGestureStatus::unavailable(std::string(kCameraErrorPrefix) +
                                                    "the hand-pose models could not be loaded"),
                   g);
      return;
    }
    CameraOpenResult opened = source->open(*this);
    if (!opened.session) {
      const VisionGestureStatus failure = statusForFailure(opened);
      logWarning(
          "CameraGestureEngine: the camera could not be opened: " +
          (failure.message().empty() ? std::string("permission denied") : failure.message()));
      reportStatus(failure, g);
      return;
    }
    std::shared_ptr<CameraSession> built = std::move(opened.session);
    {
      std::lock_guard lock(stateLock);
      if (isStopping || generation != g) {
        // Stopped or restarted while the camera was being opened.
        teardown(built);
        reportStatusLocked(VisionGestureStatus::off(), g);
        return;
      }
      session = built;
    }

    analysis.begin();
    nextFrameDue.store(0.0, std::memory_order_relaxed);
    acceptsFrames.store(true, std::memory_order_relaxed);
    const std::string startError = built->start();
    if (!startError.empty()) {
      acceptsFrames.store(false, std::memory_order_relaxed);
      logWarning("CameraGestureEngine: the camera did not start: " + startError);
      {
        std::lock_guard lock(stateLock);
        if (session == built) session.reset();
      }
      teardown(built);
      reportStatus(VisionGestureStatus::unavailable(std::string(kCameraErrorPrefix) + startError),
                   g);
      return;
    }

    std::lock_guard lock(stateLock);
    if (!isStopping && generation == g) {
      reportStatusLocked(VisionGestureStatus::running(), g);
    } else {
      // Stopped while the camera started: whoever took the session tears it down as well.
      built->stop();
      reportStatusLocked(VisionGestureStatus::off(), g);
    }
  }

  // reportStatus() only posts; it may be called with the lock held.
  void reportStatusLocked(VisionGestureStatus status, std::uint64_t g) {
    reportStatus(std::move(status), g);
  }
};

CameraGestureEngine::CameraGestureEngine(Executor& mainExecutor, const Clock& clock,
                                         std::unique_ptr<CameraFrameSource> source,
                                         std::unique_ptr<HandPoseReading> reader)
    : shared_(std::make_shared<Shared>(mainExecutor, clock, std::move(source), std::move(reader))) {
  shared_->engine = this;
  shared_->engineAlive = lifetime_;
}

CameraGestureEngine::~CameraGestureEngine() {
  {
    std::lock_guard lock(shared_->postLock);
    shared_->engineGone = true;
  }
  std::shared_ptr<CameraSession> session;
  {
    std::lock_guard lock(shared_->stateLock);
    shared_->isStopping = true;
    ++shared_->generation;
    session = std::move(shared_->session);
  }
  shared_->acceptsFrames.store(false, std::memory_order_relaxed);
  if (session) {
    shared_->captureQueue.post(
        [session = std::move(session), keep = shared_] { teardown(session); });
  }
}

void CameraGestureEngine::start() {
  std::uint64_t g = 0;
  {
    std::lock_guard lock(shared_->stateLock);
    shared_->isStopping = false;
    g = ++shared_->generation;
  }
  // Linux grants the camera by device access: the request is the opening itself.
  shared_->reportStatus(VisionGestureStatus::requestingPermission(), g);
  shared_->captureQueue.post([shared = shared_, g] { shared->configureSession(g); });
}

void CameraGestureEngine::stop(std::function<void()> completion) {
  std::shared_ptr<CameraSession> session;
  {
    std::lock_guard lock(shared_->stateLock);
    shared_->isStopping = true;
    ++shared_->generation;
    session = std::move(shared_->session);
  }
  shared_->acceptsFrames.store(false, std::memory_order_relaxed);
  shared_->captureQueue.post([shared = shared_, session = std::move(session),
                              completion = std::move(completion)]() mutable {
    teardown(session);
    session.reset();
    const GestureEventList events = shared->analysis.end();
    shared->postToMain([engine = shared->engine, alive = shared->engineAlive, events,
                        completion = std::move(completion)] {
      if (alive.lock()) engine->finishStopOnMain(events);
      // The completion comes when the engine was destroyed after the wind-down was posted.
      if (completion) completion();
    });
  });
}

void CameraGestureEngine::drainCaptureQueue() {
  shared_->captureQueue.drain();
}

void CameraGestureEngine::applyStatus(const VisionGestureStatus& status, std::uint64_t g) {
  {
    std::lock_guard lock(shared_->stateLock);
    // A status of an earlier start or stop never overwrites a newer one, `off` included;
    // `off` of the current generation stands even while stopping.
    if (shared_->generation != g) return;
    if (shared_->isStopping && status != VisionGestureStatus::off()) return;
  }
  if (status == status_) return;
  status_ = status;
  if (onStatusChanged) onStatusChanged(status_);
}

void CameraGestureEngine::deliverEvents(const GestureEventList& events) {
  if (shared_->isStoppingNow()) return;
  for (const GestureEvent& event : events) {
    if (onEvent) onEvent(event);
  }
}

void CameraGestureEngine::deliverHandPresence(bool present) {
  if (shared_->isStoppingNow()) return;
  if (onHandPresenceChanged) onHandPresenceChanged(present);
}

void CameraGestureEngine::finishStopOnMain(const GestureEventList& events) {
  if (onHandPresenceChanged) onHandPresenceChanged(false);
  for (const GestureEvent& event : events) {
    if (onEvent) onEvent(event);
  }
  if (shared_->isStoppingNow() && status_ != VisionGestureStatus::off()) {
    status_ = VisionGestureStatus::off();
    if (onStatusChanged) onStatusChanged(status_);
  }
}

}  // namespace mistvale

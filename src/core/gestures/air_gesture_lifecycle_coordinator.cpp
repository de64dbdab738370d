#include "core/gestures/air_gesture_lifecycle_coordinator.h"

#include <string>
#include <utility>

#include "core/base/log.h"

namespace mistvale {
namespace {

std::string describe(const VisionGestureStatus& status) {
  using Kind = VisionGestureStatus::Kind;
  switch (status.kind()) {
    case Kind::unavailable: return "unavailable (" + status.message() + ")";
    case Kind::off: return "off";
    case Kind::starting: return "starting";
    case Kind::running: return "running";
    case Kind::permissionDenied: return "permission denied";
  }
  return "unknown";
}

// Runs `handler` as its own task on `executor` if the owner of `alive` still exists both
// now and when the task runs. Engines may call back after the coordinator is gone (a stop
// completion always comes), so nothing here touches the coordinator before the check.
template <typename Handler>
void postIfAlive(Executor& executor, const LifetimeWatch& alive, Handler handler) {
  if (!alive.ownerAlive()) return;
  executor.post([alive, handler = std::move(handler)]() mutable {
    if (alive.ownerAlive()) handler();
  });
}

}  // namespace

AirGestureLifecycleCoordinator::AirGestureLifecycleCoordinator(EngineFactory engineFactory,
                                                               Executor& mainExecutor)
    : engineFactory_(std::move(engineFactory)), mainExecutor_(mainExecutor) {}

AirGestureLifecycleCoordinator::~AirGestureLifecycleCoordinator() {
  // The owner is never an engine callback, so the engine may go here; its destruction
  // tears down whatever still runs.
  if (activeEngine_) {
    activeEngine_->onEvent = nullptr;
    activeEngine_->onStatusChanged = nullptr;
    activeEngine_->onHandPresenceChanged = nullptr;
  }
}

void AirGestureLifecycleCoordinator::enable() {
  userWantsEnabled_ = true;
  if (isSuspended_) {
    reportState();
    return;
  }
  startEngine();
}

void AirGestureLifecycleCoordinator::disable() {
  userWantsEnabled_ = false;
  stopEngine();
  status_ = VisionGestureStatus::off();
  reportHandPresence(false);
  reportState();
}

void AirGestureLifecycleCoordinator::updateSuspension(std::optional<RenderPauseReason> reason) {
  const bool suspended = reason.has_value();
  if (suspended == isSuspended_) return;
  isSuspended_ = suspended;
  if (!suspended) {
    if (userWantsEnabled_) startEngine();
    return;
  }
  stopEngine();
  status_ = VisionGestureStatus::off();
  reportHandPresence(false);
  reportState();
}

void AirGestureLifecycleCoordinator::startEngine() {
  const std::uint64_t generation = ++sessionGeneration_;
  if (activeEngine_) {
    sendRetiringEvents();
    std::shared_ptr<GestureCaptureControlling> retired = std::move(activeEngine_);
    retired->onEvent = nullptr;
    retired->onStatusChanged = nullptr;
    retired->onHandPresenceChanged = nullptr;
    retired->stop(nullptr);
    release(std::move(retired));
  }

  logDebug("AirGestureLifecycleCoordinator: starting a gesture engine, generation " +
           std::to_string(generation));
  std::shared_ptr<GestureCaptureControlling> engine = engineFactory_();
  const LifetimeWatch alive = lifetime_.watch();
  Executor* executor = &mainExecutor_;
  engine->onStatusChanged = [this, alive, executor, generation](const VisionGestureStatus& status) {
    postIfAlive(*executor, alive,
                [this, status, generation] { handleEngineStatus(status, generation); });
  };
  engine->onEvent = [this, alive, executor, generation](const GestureEvent& event) {
    postIfAlive(*executor, alive, [this, event, generation] { forwardEvent(event, generation); });
  };
  engine->onHandPresenceChanged = [this, alive, executor, generation](bool present) {
    postIfAlive(*executor, alive,
                [this, present, generation] { forwardHandPresence(present, generation); });
  };
  activeEngine_ = engine;
  engine->start();
  reportState();
}

void AirGestureLifecycleCoordinator::stopEngine() {
  const std::uint64_t generation = ++sessionGeneration_;
  if (!activeEngine_) return;
  logDebug("AirGestureLifecycleCoordinator: stopping the gesture engine, generation " +
           std::to_string(generation));
  sendRetiringEvents();
  activeEngine_->onEvent = nullptr;
  activeEngine_->onStatusChanged = nullptr;
  activeEngine_->onHandPresenceChanged = nullptr;
  // The engine stays active until its stop completes. The completion may come from inside
  // the engine, or after this coordinator is gone, so it only schedules the work.
  const LifetimeWatch alive = lifetime_.watch();
  Executor* executor = &mainExecutor_;
  activeEngine_->stop([this, alive, executor, generation] {
    postIfAlive(*executor, alive, [this, generation] { finishStop(generation); });
  });
}

void AirGestureLifecycleCoordinator::sendRetiringEvents() {
  if (onEvent) onEvent(FreezeChangedGesture{false});
  if (onEvent) onEvent(SnowballCancelledGesture{});
}

void AirGestureLifecycleCoordinator::release(std::shared_ptr<GestureCaptureControlling> engine) {
  if (!engine) return;
  engine->onEvent = nullptr;
  engine->onStatusChanged = nullptr;
  engine->onHandPresenceChanged = nullptr;
  // Dropped even when the coordinator is gone by then.
  mainExecutor_.post([engine = std::move(engine)]() mutable { engine.reset(); });
}

void AirGestureLifecycleCoordinator::reportState() {
  if (onStateChanged) onStateChanged(userWantsEnabled_, status_);
}

void AirGestureLifecycleCoordinator::reportHandPresence(bool present) {
  if (onHandPresenceChanged) onHandPresenceChanged(present);
}

void AirGestureLifecycleCoordinator::handleEngineStatus(const VisionGestureStatus& status,
                                                        std::uint64_t generation) {
  // A retired engine's status, `off` included, never overwrites the current one.
  if (generation != sessionGeneration_) return;
  status_ = status;
  logDebug("AirGestureLifecycleCoordinator: the gesture engine is " + describe(status));
  using Kind = VisionGestureStatus::Kind;
  switch (status.kind()) {
    case Kind::off: reportHandPresence(false); break;
    case Kind::starting:
    case Kind::running: break;
    case Kind::permissionDenied:
    case Kind::unavailable:
      // No retry: the wish is switched off so the user sees why, and has to switch gestures
      // on again. The engine goes without a stop; its destruction tears the camera down.
      logInfo("AirGestureLifecycleCoordinator: air gestures turned off, the camera is " +
              describe(status));
      userWantsEnabled_ = false;
      release(std::move(activeEngine_));
      sendRetiringEvents();
      reportHandPresence(false);
      break;
  }
  reportState();
}

bool AirGestureLifecycleCoordinator::mayForward(std::uint64_t generation) const {
  return generation == sessionGeneration_ && !isSuspended_ && userWantsEnabled_;
}

void AirGestureLifecycleCoordinator::forwardEvent(const GestureEvent& event,
                                                  std::uint64_t generation) {
  if (mayForward(generation) && onEvent) onEvent(event);
}

void AirGestureLifecycleCoordinator::forwardHandPresence(bool present, std::uint64_t generation) {
  if (mayForward(generation)) reportHandPresence(present);
}

void AirGestureLifecycleCoordinator::finishStop(std::uint64_t generation) {
  if (generation != sessionGeneration_) return;
  release(std::move(activeEngine_));
  status_ = VisionGestureStatus::off();
  reportState();
}

}  // namespace mistvale

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/base/executor.h"
#include "core/base/lifetime_token.h"
#include "core/desktop/render_pause_reason.h"
#include "core/gestures/gesture_capture_controlling.h"
#include "core/vocabulary/gesture_event.h"
#include "core/vocabulary/vision_gesture_status.h"

namespace mistvale {

// Decides when a camera gesture engine runs: while the user wants air gestures and
// rendering is not paused. It makes a fresh engine through its factory for every start, and
// passes the current engine's events, hand presence and status on through its three
// callbacks, and only while gestures are wanted and not suspended.
//
// Every start and stop of an engine opens a new generation; whatever an earlier engine (or
// an earlier run of the same one) reports afterwards, statuses including `off`, events,
// presence and stop completions alike, is dropped. Each engine callback is handled as its
// own task on the main executor, its generation checked when the task runs. An engine is
// never destroyed inside one of its own callbacks: one that is let go is dropped on a later
// turn of the main thread, and nothing here waits for its capture thread.
//
// Main thread only. Gestures start off; the wish is not kept across launches.
class AirGestureLifecycleCoordinator {
public:
  using EngineFactory = std::function<std::unique_ptr<GestureCaptureControlling>()>;
  // Whether gestures are wanted, and the current engine's status.
  using StateCallback = std::function<void(bool, const VisionGestureStatus&)>;
  using EventCallback = std::function<void(const GestureEvent&)>;
  using HandPresenceCallback = std::function<void(bool)>;

  // `mainExecutor` must outlive the coordinator and every engine it makes; no engine is
  // made yet.
  AirGestureLifecycleCoordinator(EngineFactory engineFactory, Executor& mainExecutor);
  ~AirGestureLifecycleCoordinator();
  AirGestureLifecycleCoordinator(const AirGestureLifecycleCoordinator&) = delete;
  AirGestureLifecycleCoordinator& operator=(const AirGestureLifecycleCoordinator&) = delete;

  // The user wants gestures: an engine starts unless rendering is paused.
  void enable();
  // The user no longer wants gestures (or the application ends): the engine stops.
  void disable();
  // Any pause reason suspends gestures; the engine stops, and starts again when the pause
  // ends if gestures are still wanted. A change from one reason to another does nothing.
  void updateSuspension(std::optional<RenderPauseReason> reason);

  [[nodiscard]] bool userWantsEnabled() const { return userWantsEnabled_; }
  [[nodiscard]] bool isSuspended() const { return isSuspended_; }
  [[nodiscard]] std::uint64_t sessionGeneration() const { return sessionGeneration_; }
  [[nodiscard]] const VisionGestureStatus& status() const { return status_; }
  // Whether an engine runs or is winding down.
  [[nodiscard]] bool hasActiveEngine() const { return activeEngine_ != nullptr; }

  StateCallback onStateChanged;
  EventCallback onEvent;
  HandPresenceCallback onHandPresenceChanged;

private:
  void startEngine();
  void stopEngine();
  // Thaws a frozen scene and drops an aimed snowball: an engine that is let go never
  // delivers its own flush.
  void sendRetiringEvents();
  // Clears the engine's callbacks and drops it on a later turn of the main thread.
  void release(std::shared_ptr<GestureCaptureControlling> engine);
  void reportState();
  void reportHandPresence(bool present);

  void handleEngineStatus(const VisionGestureStatus& status, std::uint64_t generation);
  void forwardEvent(const GestureEvent& event, std::uint64_t generation);
  void forwardHandPresence(bool present, std::uint64_t generation);
  void finishStop(std::uint64_t generation);
  [[nodiscard]] bool mayForward(std::uint64_t generation) const;

  bool userWantsEnabled_ = false;
  bool isSuspended_ = false;
  std::uint64_t sessionGeneration_ = 0;
  VisionGestureStatus status_ = VisionGestureStatus::off();
  std::shared_ptr<GestureCaptureControlling> activeEngine_;
  EngineFactory engineFactory_;
  Executor& mainExecutor_;
  // Tasks posted to the main executor check this before they touch the coordinator.
  LifetimeToken lifetime_;
};

}  // namespace mistvale

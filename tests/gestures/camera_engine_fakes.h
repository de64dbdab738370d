#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/clock.h"
#include "core/gestures/camera_frame_source.h"
#include "core/gestures/hand_pose_reading.h"

namespace mistvale::testing {

// A clock the test moves, read safely from the engine's threads.
class SharedManualClock final : public Clock {
public:
  [[nodiscard]] double now() const override { return now_.load(); }
  void set(double seconds) { now_.store(seconds); }
  void advance(double seconds) { now_.store(now_.load() + seconds); }

private:
  std::atomic<double> now_{100.0};
};

// What the test sees of the fake camera, shared with the source the engine owns.
struct FakeCameraState {
  std::mutex mutex;
  std::condition_variable changed;
  // How the next opening ends.
  CameraOpenFailure failure = CameraOpenFailure::noCamera;
  bool openSucceeds = true;
  std::string reason;
  std::string startError;
  // Openings let through; each open() waits until it may proceed.
  int openPermits = 1000;
  int openCalls = 0;
  int startCalls = 0;
  int stopCalls = 0;
  bool running = false;
  CameraFrameSink* sink = nullptr;

  // Lets `count` more openings through.
  void permitOpens(int count) {
    {
      std::lock_guard lock(mutex);
      openPermits += count;
    }
    changed.notify_all();
  }

  // Waits (a guard of many seconds, never a timing) until `predicate` holds.
  template <typename Predicate>
  bool waitFor(Predicate predicate) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), predicate);
  }

  // The camera delivers one frame, as a camera does: only while running, only when wanted.
  bool pushFrame(const HandPoseImageView& frame) {
    CameraFrameSink* target = nullptr;
    {
      std::lock_guard lock(mutex);
      if (!running || !sink) return false;
      target = sink;
    }
    if (!target->wantsFrame()) return false;
    target->deliverFrame(frame);
    return true;
  }

  // The camera stops by itself (unplugged, failed).
  void cameraDies() {
    std::lock_guard lock(mutex);
    running = false;
  }
};

class FakeCameraSession final : public CameraSession {
public:
  explicit FakeCameraSession(std::shared_ptr<FakeCameraState> state) : state_(std::move(state)) {}
  ~FakeCameraSession() override { stop(); }

  std::string start() override {
    std::lock_guard lock(state_->mutex);
    ++state_->startCalls;
    if (!state_->startError.empty()) return state_->startError;
    state_->running = true;
    started_ = true;
    return {};
  }
  void stop() override {
    {
      std::lock_guard lock(state_->mutex);
      if (!stopped_) ++state_->stopCalls;
      stopped_ = true;
      if (started_) state_->running = false;
      started_ = false;
    }
    state_->changed.notify_all();
  }
  bool isRunning() const override {
    std::lock_guard lock(state_->mutex);
    return started_ && state_->running;
  }

private:
  std::shared_ptr<FakeCameraState> state_;
  bool started_ = false;
  bool stopped_ = false;
};

class FakeCameraSource final : public CameraFrameSource {
public:
  explicit FakeCameraSource(std::shared_ptr<FakeCameraState> state) : state_(std::move(state)) {}

  CameraOpenResult open(CameraFrameSink& sink) override {
    std::unique_lock lock(state_->mutex);
    ++state_->openCalls;
    state_->changed.notify_all();
    state_->changed.wait(lock, [&] { return state_->openPermits > 0; });
    --state_->openPermits;
    CameraOpenResult result;
    if (!state_->openSucceeds) {
      result.failure = state_->failure;
      result.reason = state_->reason;
      return result;
    }
    state_->sink = &sink;
    result.session = std::make_unique<FakeCameraSession>(state_);
    return result;
  }

private:
  std::shared_ptr<FakeCameraState> state_;
};

// A hand-pose reading that reports the hands the test sets, whatever the frame shows.
struct FakeReadingState {
  std::mutex mutex;
  std::vector<HandJoints> hands;
  bool fails = false;
  std::atomic<int> reads{0};
};

class FakeHandPoseReading final : public HandPoseReading {
public:
  explicit FakeHandPoseReading(std::shared_ptr<FakeReadingState> state)
      : state_(std::move(state)) {}

  bool read(const HandPoseImageView&, HandJointsList& hands) override {
    ++state_->reads;
    std::lock_guard lock(state_->mutex);
    hands.count = 0;
    if (state_->fails) return false;
    for (const HandJoints& joints : state_->hands) {
      if (hands.count == HandJointsList::kMaxHands) break;
      hands.hands[hands.count++] = joints;
    }
    return true;
  }

private:
  std::shared_ptr<FakeReadingState> state_;
};

}  // namespace mistvale::testing

#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "core/gestures/gesture_event_list.h"
#include "core/gestures/gesture_state_machine.h"
#include "core/gestures/hand_pose_observation.h"
#include "core/gestures/hand_pose_reading.h"

namespace mistvale {

// What the capture engine does with each camera frame: skips frames that come too soon after
// the last analysed one, finds up to two hands, reads them, tells when a hand has come into
// view or has been gone for a while, and runs the gesture state machine. Used on the capture
// thread only; allocates nothing per frame once the first hands were seen.
class GestureFrameAnalysis {
public:
  // The least time between two analysed frames (at most eleven a second).
  static constexpr double kMinFrameInterval = 1.0 / 11.0;
  // How long no hand must be seen before presence turns false.
  static constexpr double kPresenceLossDelay = 0.45;

  struct Outcome {
    // The frame was taken for analysis (even when the analysis then failed).
    bool analysed = false;
    // A change of hand presence to report before the events.
    std::optional<bool> presence;
    GestureEventList events;
  };

  // The reading may be shared with other analyses that run on the same thread.
  explicit GestureFrameAnalysis(std::shared_ptr<HandPoseReading> reader = nullptr);

  // Takes another reading; call it only between end() and begin().
  void setReader(std::shared_ptr<HandPoseReading> reader) { reader_ = std::move(reader); }

  // A capture session begins: forget times, presence and followed hands, and clear the state
  // machine (what it flushes is dropped). Until begin() no frame is analysed.
  void begin();
  // The session ends: no frame is analysed until the next begin(); returns what ending the
  // recognition completes (a thaw, a cancelled snowball).
  [[nodiscard]] GestureEventList end();

  // Whether there is a hand-pose reading to analyse frames with.
  [[nodiscard]] bool canRead() const { return reader_ != nullptr; }
  // Whether a frame arriving at `now` (seconds of system uptime) would be analysed.
  [[nodiscard]] bool isDue(double now) const;
  // Analyses one frame arriving at `now`.
  [[nodiscard]] Outcome analyse(double now, const HandPoseImageView& frame);

  [[nodiscard]] const GestureStateMachine& stateMachine() const { return stateMachine_; }

private:
  std::shared_ptr<HandPoseReading> reader_;
  GestureStateMachine stateMachine_;
  bool active_ = false;
  std::optional<double> lastProcessedTimestamp_;
  double lastHandSeenTimestamp_ = 0;
  bool lastReportedHandDetected_ = false;
  HandJointsList joints_;
  HandPoseObservation observation_;
};

}  // namespace mistvale

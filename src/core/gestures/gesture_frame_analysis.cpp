/*
 * Throttles camera frames, turns the due ones into hand observations, and derives presence changes
 * and gesture events from them. analyse() checks isDue() itself, so it works only between begin()
 * and end(). The joint and observation buffers are reused from frame to frame, while the state
 * machine carries gesture progress across them.
 */
#include "core/gestures/gesture_frame_analysis.h"

#include <utility>

namespace mistvale {

GestureFrameAnalysis::GestureFrameAnalysis(std::shared_ptr<HandPoseReading> reader)
    : reader_(std::move(reader)) {
  observation_.hands.reserve(HandJointsList::kMaxHands);
}

void GestureFrameAnalysis::begin() {
  active_ = true;
  lastProcessedTimestamp_.reset();
  lastHandSeenTimestamp_ = 0;
  lastReportedHandDetected_ = false;
  if (reader_) reader_->resetTracking();
  (void)stateMachine_.flushActiveStates();
}

GestureEventList GestureFrameAnalysis::end() {
  active_ = false;
  lastProcessedTimestamp_.reset();
  lastHandSeenTimestamp_ = 0;
  lastReportedHandDetected_ = false;
  return stateMachine_.flushActiveStates();
}

bool GestureFrameAnalysis::isDue(double now) const {
  // With frames 1/30 s apart, two intervals (0.067 s) fall short of 1/11 s and three (0.1 s) pass,
  // so every third frame is analysed.
  return active_ && reader_ &&
         (!lastProcessedTimestamp_ || now - *lastProcessedTimestamp_ >= kMinFrameInterval);
}

GestureFrameAnalysis::Outcome GestureFrameAnalysis::analyse(double now,
                                                            const HandPoseImageView& frame) {
  Outcome outcome;
  if (!isDue(now)) return outcome;
  // From here on the frame counts as analysed, even when the analysis fails.
  lastProcessedTimestamp_ = now;
  outcome.analysed = true;
  // A failed read leaves presence and gesture progress untouched; it does not count as a frame
  // without hands.
  if (!reader_->read(frame, joints_)) return outcome;

  observation_.timestamp = now;
  observation_.hands.clear();
  for (const HandJoints& joints : joints_.view()) {
    if (auto hand = readHand(joints)) observation_.hands.push_back(*hand);
  }

  if (!observation_.hands.empty()) {
    lastHandSeenTimestamp_ = now;
    if (!lastReportedHandDetected_) {
      lastReportedHandDetected_ = true;
      outcome.presence = true;
    }
  } else if (lastReportedHandDetected_ && now - lastHandSeenTimestamp_ >= kPresenceLossDelay) {
    lastReportedHandDetected_ = false;
    outcome.presence = false;
  }

  // Frames without hands go in too, since the machine's grace periods run out only when it is
  // given a frame.
  outcome.events = stateMachine_.process(observation_);
  return outcome;
}

}  // namespace mistvale

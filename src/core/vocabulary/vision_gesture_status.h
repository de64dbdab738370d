#pragma once

#include <string>
#include <utility>

namespace mistvale {

// The state of the camera hand-pose recogniser. `unavailable` carries an English message
// written by the capture engine; equality compares the case and, for it, the message.
// Nobody is asked for the camera here: opening a device node that this user may or may not
// open is `starting`, and a refusal is `permissionDenied`.
class VisionGestureStatus {
public:
  enum class Kind { unavailable, off, starting, running, permissionDenied };

  static VisionGestureStatus unavailable(std::string message) {
    return VisionGestureStatus(Kind::unavailable, std::move(message));
  }
  static VisionGestureStatus off() { return VisionGestureStatus(Kind::off); }
  static VisionGestureStatus starting() { return VisionGestureStatus(Kind::starting); }
  static VisionGestureStatus running() { return VisionGestureStatus(Kind::running); }
  static VisionGestureStatus permissionDenied() {
    return VisionGestureStatus(Kind::permissionDenied);
  }

  Kind kind() const { return kind_; }
  // The message of `unavailable`; empty for the other cases.
  const std::string& message() const { return message_; }

  friend bool operator==(const VisionGestureStatus& a, const VisionGestureStatus& b) {
    return a.kind_ == b.kind_ && (a.kind_ != Kind::unavailable || a.message_ == b.message_);
  }

private:
  explicit VisionGestureStatus(Kind kind, std::string message = {})
      : kind_(kind), message_(std::move(message)) {}

  Kind kind_;
  std::string message_;
};

}  // namespace mistvale

/*
 * Caches the hand-pose reading without a lock, since reading() belongs to the capture thread. A
 * loader's error passes through unchanged, while an absent loader or a null reading becomes an
 * error naming both model files, so a successful result holds a usable pointer.
 */
#include "core/gestures/gesture_capture_context.h"

#include <string>
#include <utility>

#include "core/base/assert.h"
#include "core/handpose/hand_pose_analysis.h"

namespace mistvale {

namespace {

// Both networks, for a reading that was never there at all.
Unexpected bothModelsMissing() {
  return makeError(std::string(kPalmDetectionModelFile) + ", " + kHandLandmarkModelFile);
}

}  // namespace

GestureCaptureContext::GestureCaptureContext(ReadingLoader loader) : loader_(std::move(loader)) {}

std::shared_ptr<GestureCaptureContext> GestureCaptureContext::withReading(
    std::shared_ptr<HandPoseReading> reading) {
  return std::make_shared<GestureCaptureContext>(
      [reading = std::move(reading)]() -> Result<std::shared_ptr<HandPoseReading>> {
        if (!reading) return bothModelsMissing();
        return reading;
      });
}

Result<std::shared_ptr<HandPoseReading>> GestureCaptureContext::reading() {
  MV_ASSERT(isCaptureThread(), "GestureCaptureContext::reading(): not on the capture thread");
  if (reading_) return reading_;
  if (!loader_) return bothModelsMissing();
  auto loaded = loader_();
  if (!loaded) return loaded;
  if (!*loaded) return bothModelsMissing();
  // Reached only with a non-null reading; after a failure reading_ stays null, which makes the
  // next call run the loader again.
  reading_ = std::move(*loaded);
  return reading_;
}

}  // namespace mistvale

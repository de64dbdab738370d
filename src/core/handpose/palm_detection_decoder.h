#pragma once

#include <span>
#include <vector>

#include "core/handpose/hand_pose_image.h"
#include "core/handpose/hand_region.h"

namespace mistvale {

// Turns the palm detector's raw outputs into at most a few palms in frame coordinates: the
// anchors of its four feature layers, sigmoid scores, box and keypoint decoding, weighted
// non-maximum suppression and the removal of the letterbox border. Its lists are reserved once
// when it is made; decode() allocates nothing.
class PalmDetectionDecoder {
public:
  static constexpr int kInputSize = 192;
  static constexpr int kAnchorCount = 2016;
  static constexpr int kValuesPerAnchor = 18;

  PalmDetectionDecoder();

  // The transform that letterboxes a frame of this size into the detector's input (aspect kept,
  // centred, black border).
  [[nodiscard]] static SampleTransform letterbox(int frameWidth, int frameHeight);

  // Decodes one run; returns the palms found, best first, at most maxPalms.
  [[nodiscard]] std::span<const PalmDetection> decode(std::span<const float> boxes,
                                                      std::span<const float> scores, int frameWidth,
                                                      int frameHeight, int maxPalms);

  struct Anchor {
    float x = 0.0f;
    float y = 0.0f;
  };
  [[nodiscard]] const std::vector<Anchor>& anchors() const { return anchors_; }

private:
  std::vector<Anchor> anchors_;
  std::vector<PalmDetection> candidates_;
  std::vector<PalmDetection> palms_;
};

}  // namespace mistvale

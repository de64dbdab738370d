/*
 * Turns a palm detector's raw box and score arrays into a short list of palms in frame
 * coordinates. The constructor lays out one anchor centre per detector output, and decode() pairs
 * outputs with anchors purely by index, so both must follow the same order. Each run filters by
 * score, maps boxes and keypoints out of the square letterbox, sorts by score and merges
 * overlapping candidates. The work lists are members reused by every run, so a result lasts only
 * until the next decode().
 */
#include "core/handpose/palm_detection_decoder.h"

#include <algorithm>
#include <cmath>

#include "core/base/assert.h"

namespace mistvale {
namespace {

// The detector's anchor layout: feature layers of strides 8, 16, 16 and 16 on its 192-pixel
// input, two unit-sized anchors per layer and cell (its one aspect ratio and the scale between
// it and the next layer's); layers of one stride are merged, so a 24×24 cell holds 2 anchors
// and a 12×12 cell 6, centred in their cells, in row-major order.
constexpr int kStrides[] = {8, 16, 16, 16};
constexpr int kAnchorsPerLayer = 2;
constexpr float kAnchorOffset = 0.5f;
constexpr float kScoreClip = 100.0f;
constexpr float kMinScore = 0.5f;
constexpr float kOverlapThreshold = 0.3f;

float overlap(const PalmDetection& a, const PalmDetection& b) {
  const float ix = std::min(a.xMax, b.xMax) - std::max(a.xMin, b.xMin);
  const float iy = std::min(a.yMax, b.yMax) - std::max(a.yMin, b.yMin);
  // Boxes that are disjoint or merely touch stop here; otherwise two negative extents would
  // multiply into a positive area.
  if (ix <= 0.0f || iy <= 0.0f) return 0.0f;
  const float intersection = ix * iy;
  const float united =
      (a.xMax - a.xMin) * (a.yMax - a.yMin) + (b.xMax - b.xMin) * (b.yMax - b.yMin) - intersection;
  // Intersection over union: two unit squares shifted by half a side share 0.5 of 1.5, giving
  // 0.33, just above kOverlapThreshold.
  return united > 0.0f ? intersection / united : 0.0f;
}

}  // namespace

PalmDetectionDecoder::PalmDetectionDecoder() {
  anchors_.reserve(kAnchorCount);
  constexpr int kLayers = static_cast<int>(std::size(kStrides));
  for (int layer = 0; layer < kLayers;) {
    int perCell = 0;
    const int stride = kStrides[layer];
    // Only this inner loop advances `layer`. The three stride-16 layers collapse into one pass
    // with perCell = 6, so the total is 24·24·2 + 12·12·6 = 2016.
    while (layer < kLayers && kStrides[layer] == stride) {
      perCell += kAnchorsPerLayer;
      ++layer;
    }
    const int cells = (kInputSize + stride - 1) / stride;
    for (int y = 0; y < cells; ++y) {
      for (int x = 0; x < cells; ++x) {
        for (int i = 0; i < perCell; ++i) {
          anchors_.push_back({(static_cast<float>(x) + kAnchorOffset) / static_cast<float>(cells),
                              (static_cast<float>(y) + kAnchorOffset) / static_cast<float>(cells)});
        }
      }
    }
  }
  MV_ASSERT(anchors_.size() == kAnchorCount, "PalmDetectionDecoder: anchor count");
  // Each anchor yields at most one candidate and each palm uses up at least one, so these
  // capacities are never exceeded.
  candidates_.reserve(kAnchorCount);
  palms_.reserve(kAnchorCount);
}

SampleTransform PalmDetectionDecoder::letterbox(int frameWidth, int frameHeight) {
  const float side = static_cast<float>(std::max(frameWidth, frameHeight));
  const float step = side / static_cast<float>(kInputSize);
  // A 1280×720 frame gives side 1280, offsets 0 and -280, and a step of 6.67 frame pixels per
  // input pixel.
  return SampleTransform{(static_cast<float>(frameWidth) - side) * 0.5f,
                         (static_cast<float>(frameHeight) - side) * 0.5f,
                         step,
                         0.0f,
                         0.0f,
                         step};
}

std::span<const PalmDetection> PalmDetectionDecoder::decode(std::span<const float> boxes,
                                                            std::span<const float> scores,
                                                            int frameWidth, int frameHeight,
                                                            int maxPalms) {
  MV_ASSERT(
      boxes.size() == std::size_t{kAnchorCount} * kValuesPerAnchor && scores.size() == kAnchorCount,
      "PalmDetectionDecoder::decode(): output sizes");
  candidates_.clear();
  palms_.clear();
  // Letterbox space [0, 1] → frame space [0, 1].
  const float side = static_cast<float>(std::max(frameWidth, frameHeight));
  // Both frame dimensions must be positive. For 1280×720, spanY is 1.78 and padY 0.21875, so
  // letterbox y 0.21875 maps to 0 and 0.78125 to 1.
  const float spanX = side / static_cast<float>(frameWidth);
  const float spanY = side / static_cast<float>(frameHeight);
  const float padX = (1.0f - 1.0f / spanX) * 0.5f;
  const float padY = (1.0f - 1.0f / spanY) * 0.5f;
  auto frameX = [&](float x) { return (x - padX) * spanX; };
  auto frameY = [&](float y) { return (y - padY) * spanY; };
  constexpr float kScale = static_cast<float>(kInputSize);

  for (int i = 0; i < kAnchorCount; ++i) {
    const float logit = std::clamp(scores[static_cast<std::size_t>(i)], -kScoreClip, kScoreClip);
    const float score = 1.0f / (1.0f + std::exp(-logit));
    // Passes logits of zero and above. The negated form also drops NaN scores, which would break
    // the ordering std::sort relies on.
    if (!(score >= kMinScore)) continue;
    const float* raw = boxes.data() + static_cast<std::size_t>(i) * kValuesPerAnchor;
    const Anchor& anchor = anchors_[static_cast<std::size_t>(i)];
    // Offsets are in input pixels relative to the anchor: a raw 19.2 moves the centre by 0.1.
    const float cx = raw[0] / kScale + anchor.x;
    const float cy = raw[1] / kScale + anchor.y;
    const float w = raw[2] / kScale;
    const float h = raw[3] / kScale;
    if (!std::isfinite(cx) || !std::isfinite(cy) || !(w > 0.0f) || !(h > 0.0f)) continue;
    PalmDetection palm;
    palm.score = score;
    // Edges are not clamped, so a palm partly outside the frame keeps coordinates below 0 or above
    // 1.
    palm.xMin = frameX(cx - w * 0.5f);
    palm.xMax = frameX(cx + w * 0.5f);
    palm.yMin = frameY(cy - h * 0.5f);
    palm.yMax = frameY(cy + h * 0.5f);
    for (int k = 0; k < PalmDetection::kKeypointCount; ++k) {
      palm.keypoints[2 * k] = frameX(raw[4 + 2 * k] / kScale + anchor.x);
      palm.keypoints[2 * k + 1] = frameY(raw[5 + 2 * k] / kScale + anchor.y);
    }
    candidates_.push_back(palm);
  }
  std::sort(candidates_.begin(), candidates_.end(),
            [](const PalmDetection& a, const PalmDetection& b) { return a.score > b.score; });

  // Weighted suppression: the best remaining candidate and everything overlapping it merge
  // into one palm whose box and keypoints are the score-weighted mean, with the best score.
  std::size_t remaining = candidates_.size();
  while (remaining > 0 && static_cast<int>(palms_.size()) < maxPalms) {
    // Copied, because the compaction below may overwrite slot 0 while later candidates are still
    // compared with it.
    const PalmDetection best = candidates_[0];
    PalmDetection merged{};
    float total = 0.0f;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < remaining; ++i) {
      const PalmDetection& candidate = candidates_[i];
      // Index 0 is taken unconditionally, so every round consumes a candidate and `total` is at
      // least kMinScore.
      if (i == 0 || overlap(best, candidate) > kOverlapThreshold) {
        total += candidate.score;
        merged.xMin += candidate.xMin * candidate.score;
        merged.yMin += candidate.yMin * candidate.score;
        merged.xMax += candidate.xMax * candidate.score;
        merged.yMax += candidate.yMax * candidate.score;
        for (std::size_t k = 0; k < merged.keypoints.size(); ++k) {
          merged.keypoints[k] += candidate.keypoints[k] * candidate.score;
        }
      } else {
        // `kept` is always behind `i`, so no unread candidate is overwritten.
        candidates_[kept++] = candidate;  // stays in score order
      }
    }
    // Scores 0.9 and 0.6 with xMin 0.10 and 0.20 give 0.21 / 1.5 = 0.14.
    merged.xMin /= total;
    merged.yMin /= total;
    merged.xMax /= total;
    merged.yMax /= total;
    for (float& value : merged.keypoints)
      value /= total;
    merged.score = best.score;
    palms_.push_back(merged);
    remaining = kept;
  }
  return palms_;
}

}  // namespace mistvale

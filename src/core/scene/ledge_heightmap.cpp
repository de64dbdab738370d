/*
 * Keeps the snow on one ledge as a row of bucket heights and turns lost snow into particle
 * descriptions appended to the caller's list. deposit raises heights, relax evens them out, and
 * carve, shake, shedAll and reshape take snow away. All of them share heights and exposedMask,
 * which only the constructor and reshape size, each time from the same bucket count. shedParticles
 * merely reads the heights, so shedAll and reshape must call it before they lower them.
 */
#include "core/scene/ledge_heightmap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace mistvale {

namespace {

// Converts a float to an index in lo…hi. Values below lo (and NaN) give lo, values above hi
// give hi, so no out-of-range float ever reaches the integer conversion.
int clampedIndex(float value, int lo, int hi) {
  if (!(value > static_cast<float>(lo))) return lo;
  if (value >= static_cast<float>(hi)) return hi;
  return static_cast<int>(value);
}

bool withinCoordinateRange(float value) {
  return std::isfinite(value) && std::fabs(value) <= LedgeHeightmap::kMaxCoordinate;
}

// Specs appended since `start`, as a count comparable with the int budgets.
int appendedSince(const std::vector<ShedParticleSpec>& out, std::size_t start) {
  return static_cast<int>(out.size() - start);
}

}  // namespace

LedgeHeightmap::LedgeHeightmap(LedgeID id, float minX, float maxX, float y, float bucketWidth,
                               std::optional<std::span<const ExposedInterval>> exposedIntervals)
    : id(id),
      bucketWidth(bucketWidth >= 1 ? bucketWidth : 1),
      minX(minX),
      maxX(std::max(maxX, minX)),
      y(y) {
  // The parameters shadow the members, so `this->` picks the corrected values: a raw bucketWidth
  // could be 0 and a raw maxX could lie left of minX.
  const int count = bucketCountFor(this->minX, this->maxX, this->bucketWidth);
  heights.assign(static_cast<std::size_t>(count), 0.0f);
  // No value and an empty list mean opposite things: without a list every bucket is exposed, with
  // an empty one every bucket is covered.
  if (exposedIntervals) {
    makeExposedMask(count, *exposedIntervals, this->minX, this->bucketWidth, exposedMask);
  } else {
    exposedMask.assign(static_cast<std::size_t>(count), true);
  }
}

bool LedgeHeightmap::isUsableGeometry(float minX, float maxX, float y, float bucketWidth) {
  if (!withinCoordinateRange(minX) || !withinCoordinateRange(maxX) || !withinCoordinateRange(y)) {
    return false;
  }
  // Ends within the coordinate range can still lie 2,000,000 points apart, which at width 1 is far
  // more than 65536 buckets, so the count needs its own test.
  const float width = std::max(maxX - minX, 0.0f);
  return std::ceil(width / std::max(bucketWidth, 1.0f)) <= static_cast<float>(kMaxBucketCount);
}

int LedgeHeightmap::bucketCountFor(float minX, float maxX, float bucketWidth) {
  const float width = std::max(maxX - minX, 0.0f);
  // A part bucket counts as a whole one: 100 points at width 8 give 12.5, so 13. The lower bound
  // of 1 means heights is never empty, which bucketIndex relies on when it clamps to bucketCount()
  // - 1.
  return clampedIndex(std::ceil(width / bucketWidth), 1, kMaxBucketCount);
}

void LedgeHeightmap::makeExposedMask(int count, std::span<const ExposedInterval> intervals,
                                     float minX, float bucketWidth, std::vector<bool>& mask) {
  mask.assign(static_cast<std::size_t>(std::max(count, 0)), false);
  for (int i = 0; i < count; ++i) {
    // The centre alone decides, so a bucket covered over less than half its width can stay
    // exposed. With minX 10 and width 4, bucket 2 is judged at x = 20.
    const float center = minX + (static_cast<float>(i) + 0.5f) * bucketWidth;
    for (const ExposedInterval& interval : intervals) {
      if (interval.lower <= center && center <= interval.upper) {
        mask[static_cast<std::size_t>(i)] = true;
        break;
      }
    }
  }
}

std::optional<int> LedgeHeightmap::bucketIndex(float x) const {
  if (!(minX <= x && x <= maxX)) return std::nullopt;
  // The clamp matters at the right end: for a ledge from 0 to 40 with width 4, x = 40 gives 10,
  // but the last bucket is 9.
  return clampedIndex(std::floor((x - minX) / bucketWidth), 0, bucketCount() - 1);
}

bool LedgeHeightmap::isExposed(int index) const {
  // deposit and relax ask about indices -1 and bucketCount() and count on this test instead of
  // checking the bounds themselves.
  if (index < 0 || index >= bucketCount()) return false;
  return exposedMask[static_cast<std::size_t>(index)];
}

float LedgeHeightmap::bucketCenterX(int index) const {
  return minX + (static_cast<float>(index) + 0.5f) * bucketWidth;
}

// The sum is of depths, not of areas; bucketWidth plays no part in it.
float LedgeHeightmap::totalSnow() const {
  float total = 0;
  for (float h : heights)
    total += h;
  return total;
}

bool LedgeHeightmap::deposit(float x, float amount, float maxDepth) {
  if (!(amount > 0 && maxDepth > 0)) return false;
  const std::optional<int> center = bucketIndex(x);
  if (!center || !isExposed(*center)) return false;
  struct Target {
    int index;
    float weight;
  };
  const std::array<Target, 3> targets{
      {{*center - 1, 0.25f}, {*center, 0.5f}, {*center + 1, 0.25f}}};
  bool rose = false;
  for (const Target& target : targets) {
    // The share of a covered or absent neighbour is lost, not given to the others: an amount of 2
    // at the left end adds 1 and 0.5.
    if (!isExposed(target.index)) continue;
    float& h = heights[static_cast<std::size_t>(target.index)];
    // A column already deeper than maxDepth gives a smaller `raised` and is left alone; only relax
    // cuts it down.
    const float raised = std::min(h + target.weight * amount, maxDepth);
    if (raised > h) {
      h = raised;
      rose = true;
    }
  }
  return rose;
}

void LedgeHeightmap::relax(int iterations, std::optional<float> maxDepth, float maxSlope) {
  const int count = bucketCount();
  for (int i = 0; i < count; ++i) {
    float& h = heights[static_cast<std::size_t>(i)];
    if (!isExposed(i)) {
      h = 0;
    } else if (maxDepth && h > *maxDepth) {
      h = *maxDepth;
    }
  }
  if (count == 1) return;

  // Round the ends of every run of two or more exposed buckets.
  auto h = [this](int i) -> float& { return heights[static_cast<std::size_t>(i)]; };
  for (int i = 0; i < count; ++i) {
    if (!isExposed(i)) continue;
    const int a = i;
    // Moves i to the last bucket of the run, so the outer loop goes on after it. isExposed is
    // false at index count, which ends a run that reaches the ledge's end.
    while (isExposed(i + 1))
      ++i;
    const int b = i;
    if (b > a) {
      // Beside a column of 10 an end is cut to at most 7.8. Equal heights below about 2.14 stay as
      // they are, because 0.72h + 0.6 is then no less than h. In a run of two, the right end is
      // measured against the left one after its cut.
      h(a) = std::min(h(a), 0.72f * h(a + 1) + 0.6f);
      h(b) = std::min(h(b), 0.72f * h(b - 1) + 0.6f);
    }
  }

  for (int pass = 0; pass < std::max(iterations, 1); ++pass) {
    for (int j = 0; j + 1 < count; ++j) {
      // Snow never slides across a covered bucket, so covered buckets keep the 0 set above.
      if (!isExposed(j) || !isExposed(j + 1)) continue;
      const float d = h(j) - h(j + 1);
      if (d > maxSlope) {
        // Moves 35% of the excess: a difference of 10 with maxSlope 4 moves 2.1 and leaves 5.8. As
        // the difference shrinks by only 0.7 of the excess, a pair never overshoots, and with
        // maxSlope at least 0 neither maxDepth nor zero is crossed.
        const float t = 0.35f * (d - maxSlope);
        h(j) -= t;
        h(j + 1) += t;
      } else if (d < -maxSlope) {
        const float t = 0.35f * (-d - maxSlope);
        h(j) += t;
        h(j + 1) -= t;
      }
    }
  }
}

bool LedgeHeightmap::carve(float px, float py, float radius, float vx, float vy, float strength,
                           std::vector<ShedParticleSpec>& out) {
  if (!(radius > 0 && strength > 0)) return false;
  // Each test is written so that a NaN coordinate fails it.
  const bool inReach =
      py <= y + radius && py >= y - 34 - radius && px >= minX - radius && px <= maxX + radius;
  if (!inReach) return false;
  const int count = bucketCount();
  // The bounds go one past each end so that a reach beyond the last bucket yields first = count,
  // last = count - 1 and no pass of the loop.
  const int first = clampedIndex(std::floor((px - radius - minX) / bucketWidth), 0, count);
  const int last = clampedIndex(std::ceil((px + radius - minX) / bucketWidth), -1, count - 1);
  bool dug = false;
  for (int i = first; i <= last; ++i) {
    float& height = heights[static_cast<std::size_t>(i)];
    const float h = height;
    if (!(h > 0.25f)) continue;
    const float cx = bucketCenterX(i);
    const float cy = y - 0.5f * h;
    const float d2 = (cx - px) * (cx - px) + (cy - py) * (cy - py);
    if (!(d2 <= radius * radius)) continue;
    // The distance runs to the middle of the column. At radius 10, distance 5 and strength 1, a
    // column of 8 has falloff 0.5 and loses 3, which makes ceil(3 / 2.2) = 2 particles.
    const float falloff = 1 - std::sqrt(d2) / radius;
    const float wanted = h * falloff * 0.75f * strength;
    // A touch always takes at least 0.8 points, or the whole column when it is thinner.
    const float removed = wanted >= 0.8f ? std::min(wanted, h) : (h > 0.8f ? 0.8f : h);
    const float remaining = std::max(h - removed, 0.0f);
    height = remaining;
    dug = true;
    const int particles = clampedIndex(std::ceil(removed / 2.2f), 1, 3);
    for (int j = 0; j < particles; ++j) {
      // The hash spreads vx over -30 to 30 before the push is added: i = 2, j = 1 gives 79 % 11 =
      // 2, so -18. With y down, the cap of -20 on vy makes all the snow start upwards.
      out.push_back({
          .x = cx + static_cast<float>(j - 1) * 1.5f,
          .y = y - remaining - 1.5f,
          .vx = static_cast<float>((31 * i + 17 * j) % 11 - 5) * 6 + 0.35f * vx,
          .vy = std::min(0.25f * vy - 35 * falloff, -20.0f),
          .size = std::min(2.2f + 0.35f * removed, 5.5f),
      });
    }
  }
  return dug;
}

void LedgeHeightmap::shedParticles(int maxCount, float fraction, float vx0, float vy0,
                                   std::vector<ShedParticleSpec>& out) const {
  if (!(maxCount > 0 && fraction > 0)) return;
  constexpr float kCandidateDepth = 0.35f;
  int candidates = 0;
  for (float h : heights) {
    if (h > kCandidateDepth) ++candidates;
  }
  // Thinning by a whole stride keeps the particles spread along the whole ledge.
  const int stride = candidates >= maxCount ? candidates / maxCount : 1;
  int position = 0;
  int taken = 0;
  for (int i = 0; i < bucketCount() && taken < maxCount; ++i) {
    const float h = heights[static_cast<std::size_t>(i)];
    if (!(h > kCandidateDepth)) continue;
    // With 100 candidates and maxCount 30 the stride is 3, so positions 0, 3, 6 up to 87 are
    // taken, and the count of 30 then ends the loop.
    const bool take = position % stride == 0;
    ++position;
    if (!take) continue;
    const float m = h * fraction;
    out.push_back({
        .x = bucketCenterX(i),
        .y = y - 0.5f * m,
        .vx = vx0 + 4.5f * static_cast<float>((29 * i) % 13 - 6),
        .vy = vy0 + 4.0f * static_cast<float>((13 * i) % 7),
        .size = std::min(2.2f + 0.3f * m, 5.5f),
    });
    ++taken;
  }
}

void LedgeHeightmap::shake(int maxCount, float direction, float strength,
                           std::vector<ShedParticleSpec>& out) {
  if (!(strength > 0)) return;
  // The share stops growing at strength 2.2, so one shake leaves at least 45% of a column.
  const float share = std::min(0.25f * strength, 0.55f);
  const std::size_t start = out.size();
  for (int i = 0; i < bucketCount(); ++i) {
    float& height = heights[static_cast<std::size_t>(i)];
    const float h = height;
    if (!(h > 1.2f)) continue;
    const float removed = share * h;
    height = std::max(h - removed, 0.0f);
    // Only the particles are limited. Odd buckets and those past maxCount lose their snow as well,
    // without a particle.
    if (i % 2 == 0 && appendedSince(out, start) < maxCount) {
      out.push_back({
          .x = bucketCenterX(i),
          .y = y - height - 1.5f,
          .vx = direction * strength * static_cast<float>(180 + 20 * (i % 7)),
          .vy = static_cast<float>(-45 - 10 * (i % 5)),
          .size = std::min(2.4f + 0.4f * removed, 5.5f),
      });
    }
  }
}

void LedgeHeightmap::shedAll(int maxCount, std::vector<ShedParticleSpec>& out) {
  // Must come before the fill, since the particles are made from the heights.
  shedParticles(maxCount, 1, 0, 20, out);
  std::fill(heights.begin(), heights.end(), 0.0f);
}

// Works from the old position to the new one: snow spilled by the move or lost at a shortened end
// appears at the old place, and newly covered snow at the new one. The id and visibility in
// `geometry` are not read.
void LedgeHeightmap::reshape(const LedgeGeometry& geometry, int budget,
                             std::vector<ShedParticleSpec>& out) {
  // One budget serves all three kinds of shedding, so what the move spills leaves less for the
  // later steps.
  const std::size_t start = out.size();
  const auto hasBudget = [&] { return appendedSince(out, start) < budget; };

  const float dx = geometry.minX - minX;
  const float dy = geometry.y - y;
  const float move = std::sqrt(dx * dx + dy * dy);
  if (move > 2) {
    // A window dragged more than 16 points in one update loses its whole pile; smaller moves
    // spill part of it in the direction of the move.
    const float fraction = move > 16 ? 1.0f : std::min(move / 18, 0.85f);
    shedParticles(budget, fraction, 2.5f * dx, std::max(1.5f * dy, 12.0f), out);
    // A move of 9 points spills and removes half the pile. At 16 points the 0.85 limit applies and
    // 15% stays.
    const float keep = std::max(1 - fraction, 0.0f);
    for (float& h : heights)
      h *= keep;
  }

  const int oldCount = bucketCount();
  const int newCount = bucketCountFor(geometry.minX, geometry.maxX, bucketWidth);
  if (std::fabs(dx) > 0.5f || newCount != oldCount) {
    // The pile travels with the ledge: bucket i keeps its index, which lies at the same place
    // relative to the left end. Snow beyond a shortened end falls off.
    for (int i = 0; i < oldCount; ++i) {
      float& height = heights[static_cast<std::size_t>(i)];
      const float h = height;
      if (!(h > 0.1f)) {
        height = 0;
        continue;
      }
      if (i >= newCount && hasBudget()) {
        out.push_back({
            .x = bucketCenterX(i),
            .y = y - 0.5f * h,
            .vx = 1.5f * dx,
            .vy = 25,
            .size = std::min(2 + 0.25f * h, 5.0f),
        });
      }
    }
    // New buckets on a widened ledge start empty. When this step is skipped newCount equals
    // oldCount, so the mask built below still matches heights in length.
    heights.resize(static_cast<std::size_t>(newCount), 0.0f);
  }

  minX = geometry.minX;
  maxX = std::max(geometry.maxX, geometry.minX);
  y = geometry.y;
  makeExposedMask(newCount, geometry.exposedIntervals, minX, bucketWidth, exposedMask);

  // Snow under a window that now covers part of the ledge slides off.
  for (int i = 0; i < newCount; ++i) {
    if (isExposed(i)) continue;
    float& height = heights[static_cast<std::size_t>(i)];
    const float old = height;
    // Cleared whether or not the budget allows a particle, because covered buckets must hold 0.
    height = 0;
    if (old > 0.1f && hasBudget()) {
      out.push_back({
          .x = bucketCenterX(i),
          .y = y - 0.5f * old,
          .vx = 5.0f * static_cast<float>((19 * i) % 9 - 4),
          .vy = 22,
          .size = std::min(2 + 0.25f * old, 5.0f),
      });
    }
  }
}

}  // namespace mistvale

/*
 * Hashes top and bottom segments through one shared template, over the fields their == compares.
 */
#include "core/desktop/exposed_segment.h"

namespace {

// The edge's y is passed in because the two types name that field differently.
template <typename Segment>
std::size_t hashSegment(const Segment& segment, double edgeY) {
  namespace gh = mistvale::geometry_hash;
  std::size_t seed = 0;
  mistvale::hashCombine(seed, std::hash<std::int64_t>{}(segment.windowNumber));
  // Pieces of one window share its number and frame, so the ends are what tells them apart.
  mistvale::hashCombine(seed, gh::ofDouble(segment.minX));
  mistvale::hashCombine(seed, gh::ofDouble(segment.maxX));
  mistvale::hashCombine(seed, gh::ofDouble(edgeY));
  mistvale::hashCombine(seed, gh::ofRect(segment.windowFrame));
  return seed;
}

}  // namespace

std::size_t std::hash<mistvale::ExposedSegment>::operator()(
    const mistvale::ExposedSegment& segment) const {
  return hashSegment(segment, segment.topY);
}

std::size_t std::hash<mistvale::ExposedBottomSegment>::operator()(
    const mistvale::ExposedBottomSegment& segment) const {
  return hashSegment(segment, segment.bottomY);
}

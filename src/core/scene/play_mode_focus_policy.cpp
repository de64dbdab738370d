#include "core/scene/play_mode_focus_policy.h"

namespace mistvale::PlayModeFocusPolicy {

namespace {

// Half-open containment on the standardised rectangle: the minimum edges belong to the
// rectangle and the maximum edges do not, so two screens side by side never both contain
// the point on their shared edge. An empty rectangle contains nothing.
bool containsHalfOpen(const Rect& rect, Point p) {
  const Rect r = rect.standardized();
  if (r.isEmpty()) return false;
  return r.minX() <= p.x && p.x < r.maxX() && r.minY() <= p.y && p.y < r.maxY();
}

// Visits the unpaused candidates in ascending display number; among equal numbers in their
// given order, as a stable sort would leave them. No list is built, so a call allocates
// nothing.
template <typename Visit>
std::optional<std::uint32_t> firstUnpausedInOrder(std::span<const PlayModeScreenCandidate> all,
                                                  Visit&& matches) {
  // Walk the distinct display numbers upwards, each time taking the smallest number above
  // the previous one; the candidate list is a handful of screens.
  std::optional<std::uint32_t> previous;
  while (true) {
    std::optional<std::uint32_t> next;
    for (const PlayModeScreenCandidate& c : all) {
      if (c.isPaused) continue;
      if (previous && c.displayID <= *previous) continue;
      if (!next || c.displayID < *next) next = c.displayID;
    }
    if (!next) return std::nullopt;
    for (const PlayModeScreenCandidate& c : all) {
      if (!c.isPaused && c.displayID == *next && matches(c)) return c.displayID;
    }
    previous = next;
  }
}

}  // namespace

std::optional<std::uint32_t> preferredDisplayID(std::span<const PlayModeScreenCandidate> candidates,
                                                Point mouse) {
  if (auto underMouse = firstUnpausedInOrder(candidates, [&](const PlayModeScreenCandidate& c) {
        return containsHalfOpen(c.frame, mouse);
      })) {
    return underMouse;
  }
  if (auto primary = firstUnpausedInOrder(
          candidates, [](const PlayModeScreenCandidate& c) { return c.isPrimary; })) {
    return primary;
  }
  return firstUnpausedInOrder(candidates, [](const PlayModeScreenCandidate&) { return true; });
}

std::optional<std::uint32_t> interactionDisplayID(const PlayModeFlags& flags,
                                                  std::optional<std::uint32_t> preferredDisplay) {
  if (flags.stickyPlayMode || flags.altHeld) return preferredDisplay;
  return std::nullopt;
}

bool shouldActivateFocusScreen(const StickyPlayModeChange& change,
                               std::optional<std::uint32_t> preferredDisplay) {
  return !change.wasSticky && change.isSticky && preferredDisplay.has_value();
}

bool isOptionHoldActive(const AltHoldInputs& inputs) {
  return inputs.altDown && !inputs.shiftDown && !inputs.controlDown && !inputs.superDown &&
         !inputs.keyPressedWithAlt && inputs.holdOptionForPlayMode;
}

}  // namespace mistvale::PlayModeFocusPolicy

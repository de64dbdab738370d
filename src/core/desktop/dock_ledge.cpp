#include "core/desktop/dock_ledge.h"

#include <algorithm>

namespace mistvale {
namespace {

// The Dock's window sits on layer 20.
constexpr std::int64_t kDockLayer = 20;
// An inset of this many points or less is no Dock, only rounding or a hidden Dock's sliver.
constexpr double kMinDockInset = 4;
// A ledge narrower than this holds no snow worth drawing.
constexpr double kMinLedgeWidth = 16;

bool fitsPlacement(const Rect& r, DockPlacement placement, const Rect& screen, double inset) {
  const double width = screen.width;
  const double height = screen.height;
  switch (placement) {
    case DockPlacement::bottom:
      return r.width >= 60 && r.width < 0.96 * width && r.height >= 20 && r.height <= inset + 40 &&
             r.minY() <= screen.minY() + inset + 4;
    case DockPlacement::left:
      return r.width >= 20 && r.width <= inset + 40 && r.height >= 60 && r.height < 0.96 * height &&
             r.minX() <= screen.minX() + inset + 4;
    case DockPlacement::right:
      return r.width >= 20 && r.width <= inset + 40 && r.height >= 60 && r.height < 0.96 * height &&
             r.maxX() >= screen.maxX() - inset - 4;
  }
  return false;
}

// The largest window of the Dock's layer and process that fits the Dock's edge; among equal
// areas the frontmost, and never one of zero area.
std::optional<Rect> findDockWindow(const Rect& screen, std::span<const TrackedWindow> windows,
                                   std::optional<std::int32_t> dockPID, DockPlacement placement,
                                   double inset) {
  std::optional<Rect> best;
  double bestArea = 0;
  for (const TrackedWindow& window : windows) {
    if (!window.isOnscreen || !(window.alpha > 0.01) || window.layer != kDockLayer) continue;
    if (dockPID && window.ownerPID != *dockPID) continue;
    const Rect& r = window.frame;
    if (!r.intersects(screen)) continue;
    const bool isScreenSized = r.width >= 0.96 * screen.width && r.height >= 0.9 * screen.height;
    if (isScreenSized || !fitsPlacement(r, placement, screen, inset)) continue;
    const double area = r.width * r.height;
    if (area > bestArea) {
      bestArea = area;
      best = r;
    }
  }
  return best;
}

// How far from a screen edge a panel may stand and still be on it, in points.
constexpr double kEdgeSlack = 4;

// Whether `r` is a panel or dock standing on `placement`'s edge of `screen`: at least a tile
// long and a bar thick, but no thicker than a quarter of the screen, so that a window reaching
// from one edge across the screen is not taken for a panel.
bool standsOnEdge(const Rect& r, DockPlacement placement, const Rect& screen) {
  switch (placement) {
    case DockPlacement::bottom:
      return r.minY() <= screen.minY() + kEdgeSlack && r.width >= 60 && r.height >= 20 &&
             r.height <= 0.25 * screen.height;
    case DockPlacement::left:
      return r.minX() <= screen.minX() + kEdgeSlack && r.height >= 60 && r.width >= 20 &&
             r.width <= 0.25 * screen.width;
    case DockPlacement::right:
      return r.maxX() >= screen.maxX() - kEdgeSlack && r.height >= 60 && r.width >= 20 &&
             r.width <= 0.25 * screen.width;
  }
  return false;
}

// The ledge of a Dock window `r` on `screen`; none when its span on the screen is too short.
std::optional<DockLedge> ledgeOfDockWindow(const ScreenDescriptor& screen, const Rect& r,
                                           DockPlacement placement) {
  const Rect& frame = screen.frame;
  const double minX = std::max(0.0, r.minX() - frame.minX());
  const double maxX = std::min(r.maxX() - frame.minX(), frame.width);
  if (maxX - minX < kMinLedgeWidth) return std::nullopt;
  const double topY = std::max(0.0, frame.maxY() - r.maxY());
  return DockLedge(screen.displayID, placement, minX, maxX, topY,
                   Rect{minX, topY, maxX - minX, std::min(frame.height - topY, r.height)});
}

}  // namespace

std::optional<DockLedge> DockLedge::detectEdgeWindow(const ScreenDescriptor& screen,
                                                     std::span<const TrackedWindow> windows) {
  const Rect& frame = screen.frame;
  if (!(frame.width > 0) || !(frame.height > 0)) return std::nullopt;
  for (const DockPlacement placement :
       {DockPlacement::bottom, DockPlacement::left, DockPlacement::right}) {
    const TrackedWindow* best = nullptr;
    double bestArea = 0;
    for (const TrackedWindow& window : windows) {
      if (!window.isOnscreen || !(window.alpha > 0.01) || window.layer != kDockLayer) continue;
      const Rect& r = window.frame;
      if (!r.intersects(frame)) continue;
      const bool isScreenSized = r.width >= 0.96 * frame.width && r.height >= 0.9 * frame.height;
      if (isScreenSized || !standsOnEdge(r, placement, frame)) continue;
      const double area = r.width * r.height;
      if (area > bestArea) {
        bestArea = area;
        best = &window;
      }
    }
    if (best != nullptr) return ledgeOfDockWindow(screen, best->frame, placement);
  }
  return std::nullopt;
}

std::optional<DockLedge> DockLedge::detectCompositorPanel(const ScreenDescriptor& screen,
                                                          std::span<const TrackedWindow> windows) {
  const Rect& frame = screen.frame;
  if (!(frame.width > 0) || !(frame.height > 0) || !screen.compositorPanelStrip) {
    return std::nullopt;
  }
  const Rect& strip = *screen.compositorPanelStrip;
  // A strip as thick as a quarter of the screen is no panel's.
  if (!(strip.height > kMinDockInset) || strip.height > 0.25 * frame.height) return std::nullopt;
  const bool dockWindowInStrip =
      std::any_of(windows.begin(), windows.end(), [&strip](const TrackedWindow& window) {
        return window.isOnscreen && window.alpha > 0.01 && window.layer == kDockLayer &&
               window.frame.intersects(strip);
      });
  if (dockWindowInStrip) return std::nullopt;
  return ledgeOfDockWindow(screen, strip, DockPlacement::bottom);
}

std::optional<DockLedge> DockLedge::detect(const ScreenDescriptor& screen,
                                           std::span<const TrackedWindow> windows,
                                           std::optional<std::int32_t> dockPID) {
  const Rect& frame = screen.frame;
  const Rect& visible = screen.visibleFrame;
  if (!(frame.width > 0) || !(frame.height > 0)) return std::nullopt;

  // The Dock's edge is the one where the visible frame stops short of the frame.
  DockPlacement placement = DockPlacement::bottom;
  double inset = visible.minY() - frame.minY();
  if (!(inset > kMinDockInset)) {
    placement = DockPlacement::left;
    inset = visible.minX() - frame.minX();
    if (!(inset > kMinDockInset)) {
      placement = DockPlacement::right;
      inset = frame.maxX() - visible.maxX();
      if (!(inset > kMinDockInset)) return std::nullopt;
    }
  }

  // Without the Dock's window there is nothing for snow to rest on: no dock on this desktop
  // publishes its tile size and item count, so its length could only be guessed.
  const auto dockWindow = findDockWindow(frame, windows, dockPID, placement, inset);
  if (!dockWindow) return std::nullopt;
  return ledgeOfDockWindow(screen, *dockWindow, placement);
}

}  // namespace mistvale

std::size_t std::hash<mistvale::DockLedge>::operator()(const mistvale::DockLedge& ledge) const {
  namespace gh = mistvale::geometry_hash;
  std::size_t seed = 0;
  mistvale::hashCombine(seed, std::hash<std::uint32_t>{}(ledge.displayID));
  mistvale::hashCombine(seed, std::hash<mistvale::DockPlacement>{}(ledge.placement));
  mistvale::hashCombine(seed, gh::ofDouble(ledge.minX));
  mistvale::hashCombine(seed, gh::ofDouble(ledge.maxX));
  mistvale::hashCombine(seed, gh::ofDouble(ledge.topY));
  mistvale::hashCombine(seed, gh::ofRect(ledge.localDockRect));
  return seed;
}

#include "platform/desktop/x11_dock_source.h"

#include <utility>

namespace mistvale {

X11DockSource::X11DockSource(std::string displayName) : reader_(std::move(displayName)) {}

std::optional<std::int32_t> X11DockSource::dockProcessID() const {
  auto state = reader_.read();
  if (!state) return std::nullopt;
  return dockProcessOf(*state, reader_.session()->atoms);
}

namespace {

// How far from a monitor's edge a panel may stand and still be on it, in pixels.
constexpr std::int64_t kEdgeSlack = 4;

enum class PanelEdge { bottom, side, other };

// Where `frame` stands on the monitors it touches: at the bottom of one, at a side of one
// (no thicker than a quarter of it), or elsewhere (a top panel, a floating one).
PanelEdge edgeOf(const PixelRect& frame, const std::vector<X11Monitor>& monitors) {
  PanelEdge best = PanelEdge::other;
  for (const X11Monitor& monitor : monitors) {
    const PixelRect& m = monitor.rect;
    const bool overlaps = frame.x < m.x + m.width && m.x < frame.x + frame.width &&
                          frame.y < m.y + m.height && m.y < frame.y + frame.height;
    if (!overlaps) continue;
    if (frame.y + frame.height >= m.y + m.height - kEdgeSlack && frame.height * 4 <= m.height) {
      return PanelEdge::bottom;
    }
    const bool atLeft = frame.x <= m.x + kEdgeSlack;
    const bool atRight = frame.x + frame.width >= m.x + m.width - kEdgeSlack;
    if ((atLeft || atRight) && frame.width * 4 <= m.width) best = PanelEdge::side;
  }
  return best;
}

}  // namespace

std::optional<std::int32_t> dockProcessOf(const X11DesktopState& state, const X11Atoms& atoms) {
  // A desktop may run its top panel and its bottom dock as two programs: the one at the bottom
  // is the Dock, else one at a side, else the frontmost.
  std::optional<std::int32_t> side;
  std::optional<std::int32_t> first;
  for (const X11Window& window : state.shownWindows(atoms)) {
    if (window.layer != kDockWindowLayer || !window.ownerPID) continue;
    switch (edgeOf(window.frame, state.monitors)) {
      case PanelEdge::bottom: return window.ownerPID;
      case PanelEdge::side:
        if (!side) side = window.ownerPID;
        break;
      case PanelEdge::other: break;
    }
    if (!first) first = window.ownerPID;
  }
  return side ? side : first;
}

}  // namespace mistvale

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace mistvale {

// A rectangle of whole pixels. Which way y runs is said where one is used.
struct ViewportRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  [[nodiscard]] constexpr bool isEmpty() const { return width <= 0 || height <= 0; }
  [[nodiscard]] constexpr bool contains(double px, double py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
  friend constexpr bool operator==(const ViewportRect&, const ViewportRect&) = default;
};

// One monitor of an X screen as the screen's overlay window covers it: its display number
// and its place in the X screen's root pixels (origin top-left, y down).
struct ViewportMonitor {
  std::uint32_t displayID = 0;
  ViewportRect placement;
};

// Where one monitor's scene goes inside the overlay window.
struct MonitorViewport {
  std::uint32_t displayID = 0;
  // In the window's pixels, origin top-left, y down: where its mouse events land.
  ViewportRect local;
  // The same part in OpenGL's window coordinates (origin bottom-left, y up): the viewport and
  // scissor box its frame is drawn with.
  ViewportRect gl;
  friend constexpr bool operator==(const MonitorViewport&, const MonitorViewport&) = default;
};

// The one overlay window of an X screen: it covers the union of the screen's monitors (the
// smallest rectangle holding them all), and each monitor's scene is drawn into its own part
// of it. A monitor without area has no part; without any, the window is empty.
struct OverlayViewportPlan {
  // In the X screen's root pixels, origin top-left, y down.
  ViewportRect window;
  // In the order the monitors were given.
  std::vector<MonitorViewport> viewports;

  [[nodiscard]] const MonitorViewport* viewportFor(std::uint32_t displayID) const;
  // The part a window-local point (y down) lies in; none between or outside the monitors.
  [[nodiscard]] const MonitorViewport* viewportAt(double x, double y) const;
};

// Plans the window and the parts of the monitors of one X screen.
[[nodiscard]] OverlayViewportPlan planOverlayViewports(std::span<const ViewportMonitor> monitors);

// A monitor's part `local` (window units, origin top-left, y down) in OpenGL's window pixels
// (origin bottom-left, y up), for a window `windowPixelHeight` pixels high with
// `pixelsPerUnit` pixels to a unit. The window's real height counts, not the planned one: a
// window something else made shorter or taller keeps its top-left corner, so each part stays
// where its monitor is on the screen and is cut at the window's bottom.
[[nodiscard]] ViewportRect glPixelViewport(const ViewportRect& local, double pixelsPerUnit,
                                           int windowPixelHeight);

// The window's input shape (window-local, y down): the parts of the monitors that take the
// mouse, in the plan's order. Empty lets every click through.
[[nodiscard]] std::vector<ViewportRect> overlayInputRegion(
    const OverlayViewportPlan& plan, std::span<const std::uint32_t> takingMouse);

// Paces one monitor's scene inside a window that presents at the fastest running monitor's
// rate: each tick says whether the monitor steps its scene now, so that it steps at its own
// rate on average, whether or not the window's rate is a multiple of it. The steps keep to a
// schedule one frame interval apart; a tick up to half the window's tick interval before a
// step is due takes it, so a timer's jitter never makes a monitor miss its step, and a
// monitor that fell more than a whole interval behind (a stall) starts its schedule again.
// Main thread only.
class ViewportFramePacer {
public:
  // Whether the monitor running at `framesPerSecond` steps on the window's tick at clock time
  // `now` (seconds), the window ticking every `tickInterval` seconds; records the step.
  [[nodiscard]] bool isDue(double now, int framesPerSecond, double tickInterval);
  // The next tick steps, whenever it comes: after a pause or a rebuild.
  void reset() { nextStep_.reset(); }

private:
  // When the next step is due.
  std::optional<double> nextStep_;
};

}  // namespace mistvale

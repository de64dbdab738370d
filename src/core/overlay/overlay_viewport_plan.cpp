/*
 * Divides one window spanning several monitors into a part for each, and paces the drawing of
 * those parts. planOverlayViewports() takes the bounding box of the placements and shifts each
 * into it; the lookups and overlayInputRegion() read that plan, while glPixelViewport() converts a
 * single part for the window's real height. The pacer does not use the plan: its only state is the
 * time of the next step.
 */
#include "core/overlay/overlay_viewport_plan.h"

#include <algorithm>
#include <cmath>

namespace mistvale {

const MonitorViewport* OverlayViewportPlan::viewportFor(std::uint32_t displayID) const {
  // The returned pointer refers into `viewports`, so it lasts only as long as that vector is
  // unchanged.
  const auto it = std::find_if(viewports.begin(), viewports.end(),
                               [displayID](const auto& v) { return v.displayID == displayID; });
  return it == viewports.end() ? nullptr : &*it;
}

const MonitorViewport* OverlayViewportPlan::viewportAt(double x, double y) const {
  // Right and bottom edges are exclusive, so a point on a shared edge belongs to one neighbour.
  // Where monitors overlap, the first given wins.
  const auto it = std::find_if(viewports.begin(), viewports.end(),
                               [x, y](const auto& v) { return v.local.contains(x, y); });
  return it == viewports.end() ? nullptr : &*it;
}

OverlayViewportPlan planOverlayViewports(std::span<const ViewportMonitor> monitors) {
  OverlayViewportPlan plan;
  bool any = false;
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  for (const ViewportMonitor& monitor : monitors) {
    const ViewportRect& r = monitor.placement;
    if (r.isEmpty()) continue;
    // The first monitor with area seeds the box. Starting from 0 instead would stretch the window
    // of a lone monitor at x = 1920 back to the origin.
    left = any ? std::min(left, r.x) : r.x;
    top = any ? std::min(top, r.y) : r.y;
    right = any ? std::max(right, r.x + r.width) : r.x + r.width;
    bottom = any ? std::max(bottom, r.y + r.height) : r.y + r.height;
    any = true;
  }
  if (!any) return plan;
  plan.window = {left, top, right - left, bottom - top};
  for (const ViewportMonitor& monitor : monitors) {
    const ViewportRect& r = monitor.placement;
    if (r.isEmpty()) continue;
    MonitorViewport viewport;
    viewport.displayID = monitor.displayID;
    viewport.local = {r.x - left, r.y - top, r.width, r.height};
    // A part 1080 high at the top of a window 1440 high gets a y of 1440 - 1080 = 360.
    viewport.gl = {viewport.local.x, plan.window.height - (viewport.local.y + r.height), r.width,
                   r.height};
    plan.viewports.push_back(viewport);
  }
  return plan;
}

ViewportRect glPixelViewport(const ViewportRect& local, double pixelsPerUnit,
                             int windowPixelHeight) {
  const auto scaled = [pixelsPerUnit](int value) {
    return static_cast<int>(std::lround(static_cast<double>(value) * pixelsPerUnit));
  };
  const int y = scaled(local.y);
  const int height = scaled(local.height);
  // With a part 1080 high at y 0, one pixel per unit and a window only 1000 high, y becomes -80:
  // the top stays aligned and the lowest 80 rows fall outside.
  return {scaled(local.x), windowPixelHeight - (y + height), scaled(local.width), height};
}

std::vector<ViewportRect> overlayInputRegion(const OverlayViewportPlan& plan,
                                             std::span<const std::uint32_t> takingMouse) {
  std::vector<ViewportRect> region;
  for (const MonitorViewport& viewport : plan.viewports) {
    if (std::find(takingMouse.begin(), takingMouse.end(), viewport.displayID) != takingMouse.end())
      region.push_back(viewport.local);
  }
  return region;
}

bool ViewportFramePacer::isDue(double now, int framesPerSecond, double tickInterval) {
  if (framesPerSecond <= 0) return false;
  const double interval = 1.0 / framesPerSecond;
  // At 30 frames per second with ticks every 1/60 s, a step at 0 makes the next due at 0.033. The
  // tick at 0.017 is before 0.025 and is refused; the one at 0.033 steps.
  if (nextStep_ && now < *nextStep_ - tickInterval / 2) return false;
  // Small delays advance the schedule from its due time, so they do not add up. After a longer one
  // it restarts from `now`, which avoids a burst of catch-up steps.
  if (!nextStep_ || now - *nextStep_ > interval) {
    nextStep_ = now + interval;
  } else {
    *nextStep_ += interval;
  }
  return true;
}

}  // namespace mistvale

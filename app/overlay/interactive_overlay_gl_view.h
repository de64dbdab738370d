#pragma once

#include <QPointer>
#include <QRect>
#include <QScreen>
#include <functional>
#include <optional>

#include "app/overlay/overlay_drag_clock.h"
#include "core/desktop/geometry.h"
#include "core/overlay/overlay_input_handlers.h"
#include "core/overlay/overlay_viewport_plan.h"
#include "core/render/offscreen_framebuffer.h"
#include "core/render/snow_drawing_surface.h"

class QEvent;

namespace mistvale {

class OverlayCanvas;
class ScreenFrameLoop;

// What a render-state pass decides for one monitor's view.
struct OverlayViewRenderState {
  int preferredFramesPerSecond = 60;
  // A paused view asks for no frames; its part stays clear.
  bool isPaused = false;
  // Whether the monitor means to be on screen; the window shows while any of its monitors do.
  bool wantsVisible = false;

  friend bool operator==(const OverlayViewRenderState&, const OverlayViewRenderState&) = default;
};

// What a play-mode refresh decides for one monitor's view.
struct OverlayViewInteraction {
  // Whether clicks on this monitor pass through to the desktop below. A paused or hidden
  // monitor's part never takes them.
  bool ignoresMouseEvents = true;
  // Whether moves with no button down reach onMouseMovedLocal.
  bool isMouseTrackingEnabled = false;
  // Whether the window may take the keyboard for this monitor.
  bool allowsKeyFocus = false;
  bool holdsPointer = false;

  friend bool operator==(const OverlayViewInteraction&, const OverlayViewInteraction&) = default;
};

// Where one monitor is: the Qt screen it is, its place in Qt's desktop coordinates, from which
// the canvas lays its parts out, and the size the scene is drawn at; when that differs from the
// part's pixels the frame is scaled onto it.
struct OverlayViewGeometry {
  QScreen* screen = nullptr;
  QRect placement;
  PixelSize drawableSize;
};

// The drawing view of one monitor: its part of the overlay window that its X screen's monitors
// share (the OverlayCanvas), and the surface the monitor's frames are drawn into there. It
// keeps what is the monitor's own: its frame rate, whether it is paused or shown, whether it
// takes the mouse, the keyboard or holds the pointer, and the handlers its mouse and key
// events go to, with monitor-local points (origin top-left, y down). Each of its states comes
// whole, as its owner decided it; the view compares it with what it has and tells the canvas
// only when something the canvas acts on changed. The canvas draws it on its ticks and turns
// the window's events into the view's; nothing is allocated per frame. Main thread only.
class InteractiveOverlayGLView final : public SnowDrawingSurface {
public:
  // The part of `canvas` at `geometry`; the canvas must outlive the view.
  InteractiveOverlayGLView(OverlayCanvas& canvas, const OverlayViewGeometry& geometry);
  ~InteractiveOverlayGLView() override;
  InteractiveOverlayGLView(const InteractiveOverlayGLView&) = delete;
  InteractiveOverlayGLView& operator=(const InteractiveOverlayGLView&) = delete;

  [[nodiscard]] OverlayCanvas& canvas() { return canvas_; }
  // The loop that draws the monitor's frames on the canvas's ticks; none draws nothing.
  void setFrameLoop(ScreenFrameLoop* loop) { frameLoop_ = loop; }
  [[nodiscard]] ScreenFrameLoop* frameLoop() const { return frameLoop_; }

  // A new rate, pause or visibility restarts the monitor's frame pacing.
  void apply(const OverlayViewRenderState& state);
  [[nodiscard]] const OverlayViewRenderState& renderState() const { return renderState_; }
  // Shown and not paused: the canvas draws it.
  [[nodiscard]] bool isRunning() const {
    return renderState_.wantsVisible && !renderState_.isPaused;
  }

  void apply(const OverlayViewInteraction& interaction);
  [[nodiscard]] const OverlayViewInteraction& interaction() const { return interaction_; }
  [[nodiscard]] bool takesMouse() const { return !interaction_.ignoresMouseEvents && isRunning(); }
  // Brings the window forward with the keyboard, where this monitor allows it.
  void takeKeyFocus();
  // Raises the window above the other windows again after their stacking changed, while this
  // monitor runs.
  void raiseAboveOtherWindows();

  // A new place lays the canvas's window and every monitor's part out again.
  void apply(const OverlayViewGeometry& geometry);
  [[nodiscard]] QScreen* screen() const { return screen_; }
  [[nodiscard]] const QRect& placement() const { return placement_; }
  // The part of the window this monitor has, as the canvas laid it out.
  [[nodiscard]] const MonitorViewport& viewport() const { return viewport_; }

  OverlayInputHandlers handlers;

  // One of the window's mouse or key events that the canvas gave this monitor, at `local`
  // (monitor-local, y down) for a mouse event; returns whether the view consumed it.
  bool handleEvent(QEvent* event, Point local);

  [[nodiscard]] const OverlayDragClock& dragClock() const { return dragClock_; }
  [[nodiscard]] ViewportFramePacer& pacer() { return pacer_; }

  // SnowDrawingSurface, with the canvas's context current.
  [[nodiscard]] std::optional<PixelSize> beginFrame() override;
  [[nodiscard]] PixelOffset frameOrigin() const override { return origin_; }
  // The canvas clears the whole window before its monitors draw; a scene drawn at another
  // size goes through a framebuffer of its own, which the renderer clears.
  [[nodiscard]] bool frameTargetIsClear() const override { return !drawingScaled_; }
  // Scales a frame drawn at another size onto the monitor's part of the window.
  void finishScene() override;
  // The canvas presents the window once for all its monitors.
  void present() override {}

private:
  // The canvas lays the parts out.
  friend class OverlayCanvas;
  void setViewport(const MonitorViewport& viewport) { viewport_ = viewport; }

  // The monitor's part of the window in OpenGL's pixels.
  [[nodiscard]] ViewportRect pixelViewport() const;

  OverlayCanvas& canvas_;
  ScreenFrameLoop* frameLoop_ = nullptr;
  QPointer<QScreen> screen_;
  QRect placement_;
  PixelSize drawableSize_;
  MonitorViewport viewport_;
  OverlayViewRenderState renderState_;
  OverlayViewInteraction interaction_;
  // Where this frame's corner lies in the bound framebuffer.
  PixelOffset origin_;
  // The scaled frame's target while the drawable differs from the part's pixels.
  std::optional<OffscreenFramebuffer> scaledTarget_;
  bool drawingScaled_ = false;
  OverlayDragClock dragClock_;
  ViewportFramePacer pacer_;
};

}  // namespace mistvale

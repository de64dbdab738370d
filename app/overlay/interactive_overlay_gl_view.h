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

// The drawing view of one monitor: its part of the overlay window that its X screen's monitors
// share (the OverlayCanvas), and the surface the monitor's frames are drawn into there. It
// keeps what is the monitor's own: its frame rate, whether it is paused or shown, whether it
// takes the mouse, the keyboard or holds the pointer, and the handlers its mouse and key
// events go to, with monitor-local points (origin top-left, y down). The canvas draws it on its
// ticks and turns the window's events into the view's; nothing is allocated per frame. Main
// thread only.
class InteractiveOverlayGLView final : public SnowDrawingSurface {
public:
  // The part of `canvas` at `placement` (Qt's desktop coordinates) on `screen`; the canvas
  // must outlive the view. `drawableSize` is the size the scene is drawn at; when it differs
  // from the part's pixels the frame is scaled onto it.
  InteractiveOverlayGLView(OverlayCanvas& canvas, QScreen* screen, const QRect& placement,
                           PixelSize drawableSize);
  ~InteractiveOverlayGLView() override;
  InteractiveOverlayGLView(const InteractiveOverlayGLView&) = delete;
  InteractiveOverlayGLView& operator=(const InteractiveOverlayGLView&) = delete;

  [[nodiscard]] OverlayCanvas& canvas() { return canvas_; }
  // The loop that draws the monitor's frames on the canvas's ticks; none draws nothing.
  void setFrameLoop(ScreenFrameLoop* loop) { frameLoop_ = loop; }
  [[nodiscard]] ScreenFrameLoop* frameLoop() const { return frameLoop_; }

  [[nodiscard]] int preferredFramesPerSecond() const { return framesPerSecond_; }
  void setPreferredFramesPerSecond(int framesPerSecond);
  // A paused view asks for no frames; its part stays clear.
  [[nodiscard]] bool isPaused() const { return paused_; }
  void setPaused(bool paused);
  // Whether the monitor means to be on screen; the window shows while any of its monitors do.
  [[nodiscard]] bool wantsVisible() const { return wantsVisible_; }
  void setWantsVisible(bool wants);
  // Shown and not paused: the canvas draws it.
  [[nodiscard]] bool isRunning() const { return wantsVisible_ && !paused_; }

  [[nodiscard]] PixelSize drawableSize() const { return drawableSize_; }
  void setDrawableSize(PixelSize size);
  // The monitor in Qt's desktop coordinates, and the Qt screen it is; the canvas lays its parts
  // out from them.
  [[nodiscard]] const QRect& placement() const { return placement_; }
  [[nodiscard]] QScreen* screen() const { return screen_; }
  void setPlacement(QScreen* screen, const QRect& placement);
  // The part of the window this monitor has, as the canvas laid it out.
  [[nodiscard]] const MonitorViewport& viewport() const { return viewport_; }
  void setViewport(const MonitorViewport& viewport) { viewport_ = viewport; }

  // Whether clicks on this monitor pass through to the desktop below. A paused or hidden
  // monitor's part never takes them.
  [[nodiscard]] bool ignoresMouseEvents() const { return ignoresMouseEvents_; }
  void setIgnoresMouseEvents(bool ignores);
  [[nodiscard]] bool takesMouse() const { return !ignoresMouseEvents_ && isRunning(); }
  // Whether moves with no button down reach onMouseMovedLocal.
  [[nodiscard]] bool isMouseTrackingEnabled() const { return isMouseTrackingEnabled_; }
  void setMouseTrackingEnabled(bool enabled) { isMouseTrackingEnabled_ = enabled; }
  // Whether the window may take the keyboard for this monitor.
  [[nodiscard]] bool allowsKeyFocus() const { return allowsKeyFocus_; }
  void setAllowsKeyFocus(bool allows);
  void takeKeyFocus();
  [[nodiscard]] bool holdsPointer() const { return holdsPointer_; }
  void setHoldsPointer(bool holds);
  [[nodiscard]] bool staysAboveFullscreen() const { return staysAboveFullscreen_; }
  void setStaysAboveFullscreen(bool stays);
  void raiseAboveFullscreen();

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
  // The monitor's part of the window in OpenGL's pixels.
  [[nodiscard]] ViewportRect pixelViewport() const;

  OverlayCanvas& canvas_;
  ScreenFrameLoop* frameLoop_ = nullptr;
  QPointer<QScreen> screen_;
  QRect placement_;
  MonitorViewport viewport_;
  int framesPerSecond_ = 60;
  bool paused_ = false;
  bool wantsVisible_ = false;
  bool ignoresMouseEvents_ = true;
  bool isMouseTrackingEnabled_ = false;
  bool allowsKeyFocus_ = false;
  bool holdsPointer_ = false;
  bool staysAboveFullscreen_ = false;
  PixelSize drawableSize_;
  // Where this frame's corner lies in the bound framebuffer.
  PixelOffset origin_;
  // The scaled frame's target while the drawable differs from the part's pixels.
  std::optional<OffscreenFramebuffer> scaledTarget_;
  bool drawingScaled_ = false;
  OverlayDragClock dragClock_;
  ViewportFramePacer pacer_;
};

}  // namespace mistvale

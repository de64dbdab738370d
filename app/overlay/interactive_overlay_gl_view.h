#pragma once

#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "app/overlay/overlay_drag_clock.h"
#include "core/desktop/geometry.h"
#include "core/overlay/overlay_input_surface.h"
#include "core/render/offscreen_framebuffer.h"
#include "core/render/snow_drawing_surface.h"

class QEvent;
class QOpenGLContext;

namespace mistvale {

class OverlayWindow;

// The drawing view of one overlay: the OpenGL context on the overlay's window, the timer that
// paces its frames, and the surface the screen's frames are drawn into. It turns the window's mouse
// and key events into callbacks with screen-local points (origin top-left, y down). Each screen has
// its own timer at its own rate and swaps without waiting for the vertical blank, so screens
// never wait on each other. Nothing is allocated per frame. Main thread only.
class InteractiveOverlayGLView final : public SnowDrawingSurface {
public:
  // Draws into `window`, which must outlive the view. `drawableSize` is the size the scene is
  // drawn at; when it differs from the window's pixels the frame is scaled onto the window.
  InteractiveOverlayGLView(OverlayWindow& window, PixelSize drawableSize);
  ~InteractiveOverlayGLView() override;
  InteractiveOverlayGLView(const InteractiveOverlayGLView&) = delete;
  InteractiveOverlayGLView& operator=(const InteractiveOverlayGLView&) = delete;

  // Creates the window's native surface and the context and makes it current; false (logged)
  // when the context cannot be made.
  [[nodiscard]] bool initialize();
  // Makes the context current on the window; false without a context.
  bool makeCurrent();

  // Called once per frame at the preferred rate while the view is not paused and the window
  // shows; the context is current.
  std::function<void()> onDrawFrame;

  [[nodiscard]] int preferredFramesPerSecond() const { return framesPerSecond_; }
  void setPreferredFramesPerSecond(int framesPerSecond);
  [[nodiscard]] bool isPaused() const { return paused_; }
  void setPaused(bool paused);
  [[nodiscard]] PixelSize drawableSize() const { return drawableSize_; }
  void setDrawableSize(PixelSize size);

  // Whether moves with no button down reach onMouseMovedLocal.
  [[nodiscard]] bool isMouseTrackingEnabled() const { return isMouseTrackingEnabled_; }
  void setMouseTrackingEnabled(bool enabled) { isMouseTrackingEnabled_ = enabled; }

  OverlayInputHandlers handlers;

  // The window's mouse and key events; returns whether the view consumed the event.
  bool handleEvent(QEvent* event);

  [[nodiscard]] const OverlayDragClock& dragClock() const { return dragClock_; }

  // SnowDrawingSurface.
  [[nodiscard]] std::optional<PixelSize> beginFrame() override;
  // Scales a frame drawn at another size onto the window's framebuffer.
  void finishScene() override;
  // Swaps the window's buffers.
  void present() override;

private:
  void drawFrame();
  void restartTimer();
  [[nodiscard]] PixelSize windowPixelSize() const;

  OverlayWindow& window_;
  std::unique_ptr<QOpenGLContext> context_;
  QTimer timer_;
  int framesPerSecond_ = 60;
  bool paused_ = false;
  PixelSize drawableSize_;
  // The scaled frame's target while the drawable differs from the window's pixels.
  std::optional<OffscreenFramebuffer> scaledTarget_;
  bool drawingScaled_ = false;
  bool isMouseTrackingEnabled_ = false;
  OverlayDragClock dragClock_;
};

}  // namespace mistvale

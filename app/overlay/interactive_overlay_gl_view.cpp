#include "app/overlay/interactive_overlay_gl_view.h"

#include <epoxy/gl.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <cmath>

#include "app/overlay/overlay_canvas.h"
#include "app/overlay/overlay_key.h"

namespace mistvale {

namespace {

// Qt stamps input events in milliseconds.
double eventSeconds(const QInputEvent& event) {
  return static_cast<double>(event.timestamp()) / 1000.0;
}

}  // namespace

InteractiveOverlayGLView::InteractiveOverlayGLView(OverlayCanvas& canvas, QScreen* screen,
                                                   const QRect& placement, PixelSize drawableSize)
    : canvas_(canvas), screen_(screen), placement_(placement), drawableSize_(drawableSize) {
  canvas_.addView(*this);
}

InteractiveOverlayGLView::~InteractiveOverlayGLView() {
  canvas_.removeView(*this);
  if (scaledTarget_ && canvas_.makeCurrent()) scaledTarget_.reset();
}

void InteractiveOverlayGLView::setPreferredFramesPerSecond(int framesPerSecond) {
  if (framesPerSecond == framesPerSecond_) return;
  framesPerSecond_ = framesPerSecond;
  canvas_.viewStateChanged();
}

void InteractiveOverlayGLView::setPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  pacer_.reset();
  canvas_.viewStateChanged();
}

void InteractiveOverlayGLView::setWantsVisible(bool wants) {
  if (wants == wantsVisible_) return;
  wantsVisible_ = wants;
  pacer_.reset();
  canvas_.viewStateChanged();
}

void InteractiveOverlayGLView::setDrawableSize(PixelSize size) {
  drawableSize_ = size;
}

void InteractiveOverlayGLView::setPlacement(QScreen* screen, const QRect& placement) {
  screen_ = screen;
  if (placement == placement_) return;
  placement_ = placement;
  canvas_.viewPlacementChanged();
}

void InteractiveOverlayGLView::setIgnoresMouseEvents(bool ignores) {
  if (ignores == ignoresMouseEvents_) return;
  ignoresMouseEvents_ = ignores;
  canvas_.viewStateChanged();
}

void InteractiveOverlayGLView::setAllowsKeyFocus(bool allows) {
  if (allows == allowsKeyFocus_) return;
  allowsKeyFocus_ = allows;
  canvas_.viewStateChanged();
}

void InteractiveOverlayGLView::takeKeyFocus() {
  if (allowsKeyFocus_) canvas_.takeKeyFocus();
}

void InteractiveOverlayGLView::setHoldsPointer(bool holds) {
  if (holds == holdsPointer_) return;
  holdsPointer_ = holds;
  canvas_.viewStateChanged();
}

void InteractiveOverlayGLView::setStaysAboveFullscreen(bool stays) {
  if (stays == staysAboveFullscreen_) return;
  staysAboveFullscreen_ = stays;
  canvas_.viewStateChanged();
}

void InteractiveOverlayGLView::raiseAboveFullscreen() {
  if (staysAboveFullscreen_) canvas_.raiseAboveFullscreen();
}

ViewportRect InteractiveOverlayGLView::pixelViewport() const {
  const double ratio = canvas_.window().devicePixelRatio();
  const auto scaled = [ratio](int value) {
    return static_cast<int>(std::lround(static_cast<double>(value) * ratio));
  };
  const ViewportRect& gl = viewport_.gl;
  return {scaled(gl.x), scaled(gl.y), scaled(gl.width), scaled(gl.height)};
}

std::optional<PixelSize> InteractiveOverlayGLView::beginFrame() {
  const ViewportRect part = pixelViewport();
  if (part.isEmpty()) return std::nullopt;
  const PixelSize target{part.width, part.height};
  drawingScaled_ = false;
  origin_ = {part.x, part.y};
  if (drawableSize_ != target && drawableSize_.width > 0 && drawableSize_.height > 0) {
    // Made once per drawable size, not per frame.
    if (!scaledTarget_ || scaledTarget_->size() != drawableSize_) {
      scaledTarget_.reset();
      if (auto made =
              OffscreenFramebuffer::create(drawableSize_, OffscreenFramebuffer::Format::rgba8)) {
        scaledTarget_.emplace(std::move(*made));
      }
    }
    if (scaledTarget_) {
      drawingScaled_ = true;
      origin_ = {};
      return scaledTarget_->beginFrame();
    }
  }
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, canvas_.defaultFramebuffer());
  return target;
}

void InteractiveOverlayGLView::finishScene() {
  if (!drawingScaled_) return;
  GLint drawn = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
  const ViewportRect part = pixelViewport();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(drawn));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, canvas_.defaultFramebuffer());
  glBlitFramebuffer(0, 0, drawableSize_.width, drawableSize_.height, part.x, part.y,
                    part.x + part.width, part.y + part.height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  drawingScaled_ = false;
  // What is painted over the scene goes onto the monitor's part of the window.
  origin_ = {part.x, part.y};
}

bool InteractiveOverlayGLView::handleEvent(QEvent* event, Point local) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      const auto& mouse = static_cast<const QMouseEvent&>(*event);
      if (mouse.button() != Qt::LeftButton) return false;
      dragClock_.mouseDown(eventSeconds(mouse));
      if (handlers.onMouseDownLocal) handlers.onMouseDownLocal(local);
      return true;
    }
    case QEvent::MouseMove: {
      const auto& mouse = static_cast<const QMouseEvent&>(*event);
      if (mouse.buttons() & Qt::LeftButton) {
        const float dt = dragClock_.drag(eventSeconds(mouse));
        if (handlers.onMouseDraggedLocal) handlers.onMouseDraggedLocal(local, dt);
        return true;
      }
      if (isMouseTrackingEnabled_ && handlers.onMouseMovedLocal) handlers.onMouseMovedLocal(local);
      return true;
    }
    case QEvent::MouseButtonRelease: {
      const auto& mouse = static_cast<const QMouseEvent&>(*event);
      if (mouse.button() != Qt::LeftButton) return false;
      if (handlers.onMouseUpLocal) handlers.onMouseUpLocal(local);
      return true;
    }
    case QEvent::KeyPress: {
      const auto& key = static_cast<const QKeyEvent&>(*event);
      switch (classifyOverlayKey(key.nativeScanCode(), key.text().toStdString())) {
        case OverlayKey::escape:
          if (handlers.onEscapePressed) handlers.onEscapePressed();
          return true;
        case OverlayKey::snowcatShortcut:
          if (handlers.onSnowcatShortcutPressed) handlers.onSnowcatShortcutPressed();
          return true;
        case OverlayKey::other: return false;
      }
      return false;
    }
    default: return false;
  }
}

}  // namespace mistvale

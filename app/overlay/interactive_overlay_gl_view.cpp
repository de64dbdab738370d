#include "app/overlay/interactive_overlay_gl_view.h"

#include <epoxy/gl.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <cmath>

#include "app/overlay/overlay_key.h"
#include "app/overlay/overlay_surface_format.h"
#include "app/overlay/overlay_window.h"
#include "core/base/graphics_driver_residency.h"
#include "core/base/log.h"

namespace mistvale {

namespace {

// Qt stamps input events in milliseconds.
double eventSeconds(const QInputEvent& event) {
  return static_cast<double>(event.timestamp()) / 1000.0;
}

// Qt's window coordinates already have the origin at the top-left and y down, and a window
// covers exactly one screen, so they are the screen-local points the scene works in.
Point localPoint(const QMouseEvent& event) {
  const QPointF p = event.position();
  return Point{p.x(), p.y()};
}

}  // namespace

InteractiveOverlayGLView::InteractiveOverlayGLView(OverlayWindow& window, PixelSize drawableSize)
    : window_(window), drawableSize_(drawableSize) {
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { drawFrame(); });
  window_.setEventHandler([this](QEvent* event) { return handleEvent(event); });
}

InteractiveOverlayGLView::~InteractiveOverlayGLView() {
  timer_.stop();
  window_.setEventHandler({});
  if (scaledTarget_ && makeCurrent()) scaledTarget_.reset();
}

bool InteractiveOverlayGLView::initialize() {
  window_.create();
  context_ = std::make_unique<QOpenGLContext>();
  context_->setFormat(overlaySurfaceFormat());
  // A context serves the windows of one X screen only.
  context_->setScreen(window_.screen());
  if (!context_->create() || !context_->makeCurrent(&window_)) {
    logError("InteractiveOverlayGLView::initialize(): no OpenGL context on the overlay window");
    context_.reset();
    return false;
  }
  keepGraphicsDriverLoaded();
  restartTimer();
  return true;
}

bool InteractiveOverlayGLView::makeCurrent() {
  return context_ != nullptr && context_->makeCurrent(&window_);
}

void InteractiveOverlayGLView::setPreferredFramesPerSecond(int framesPerSecond) {
  if (framesPerSecond == framesPerSecond_) return;
  framesPerSecond_ = framesPerSecond;
  restartTimer();
}

void InteractiveOverlayGLView::setPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  restartTimer();
}

void InteractiveOverlayGLView::setDrawableSize(PixelSize size) {
  drawableSize_ = size;
}

void InteractiveOverlayGLView::restartTimer() {
  if (paused_ || context_ == nullptr || framesPerSecond_ <= 0) {
    timer_.stop();
    return;
  }
  timer_.start(static_cast<int>(std::lround(1000.0 / framesPerSecond_)));
}

void InteractiveOverlayGLView::drawFrame() {
  if (!window_.isExposed() || !onDrawFrame) return;
  if (!makeCurrent()) return;
  onDrawFrame();
}

PixelSize InteractiveOverlayGLView::windowPixelSize() const {
  const double ratio = window_.devicePixelRatio();
  return PixelSize{static_cast<int>(std::lround(window_.width() * ratio)),
                   static_cast<int>(std::lround(window_.height() * ratio))};
}

std::optional<PixelSize> InteractiveOverlayGLView::beginFrame() {
  const PixelSize target = windowPixelSize();
  if (target.width <= 0 || target.height <= 0) return std::nullopt;
  drawingScaled_ = false;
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
      return scaledTarget_->beginFrame();
    }
  }
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, context_->defaultFramebufferObject());
  return target;
}

void InteractiveOverlayGLView::finishScene() {
  if (drawingScaled_) {
    GLint drawn = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
    const PixelSize target = windowPixelSize();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(drawn));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, context_->defaultFramebufferObject());
    glBlitFramebuffer(0, 0, drawableSize_.width, drawableSize_.height, 0, 0, target.width,
                      target.height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    drawingScaled_ = false;
  }
}

void InteractiveOverlayGLView::present() {
  context_->swapBuffers(&window_);
}

bool InteractiveOverlayGLView::handleEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      const auto& mouse = static_cast<const QMouseEvent&>(*event);
      if (mouse.button() != Qt::LeftButton) return false;
      dragClock_.mouseDown(eventSeconds(mouse));
      if (handlers.onMouseDownLocal) handlers.onMouseDownLocal(localPoint(mouse));
      return true;
    }
    case QEvent::MouseMove: {
      const auto& mouse = static_cast<const QMouseEvent&>(*event);
      if (mouse.buttons() & Qt::LeftButton) {
        const float dt = dragClock_.drag(eventSeconds(mouse));
        if (handlers.onMouseDraggedLocal) handlers.onMouseDraggedLocal(localPoint(mouse), dt);
        return true;
      }
      if (isMouseTrackingEnabled_ && handlers.onMouseMovedLocal)
        handlers.onMouseMovedLocal(localPoint(mouse));
      return true;
    }
    case QEvent::MouseButtonRelease: {
      const auto& mouse = static_cast<const QMouseEvent&>(*event);
      if (mouse.button() != Qt::LeftButton) return false;
      if (handlers.onMouseUpLocal) handlers.onMouseUpLocal(localPoint(mouse));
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

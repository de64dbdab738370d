/*
 * Runs one monitor's share of a canvas's window. State, interaction and geometry arrive through
 * apply(), which stores them and tells the canvas only of the changes that concern it. For a
 * frame, beginFrame() picks the window or an offscreen target, the scene is drawn, and
 * finishScene() stretches an offscreen scene into the window; what is painted over the scene must
 * follow that call. drawingScaled_ and origin_ carry the choice from one step to the next. Input
 * flows the other way, from handleEvent() to the handlers.
 */
#include "app/overlay/interactive_overlay_gl_view.h"

#include <epoxy/gl.h>

#include <QKeyEvent>
#include <QMouseEvent>

#include "app/overlay/overlay_canvas.h"
#include "app/overlay/overlay_key.h"

namespace mistvale {

namespace {

// Qt stamps input events in milliseconds.
double eventSeconds(const QInputEvent& event) {
  return static_cast<double>(event.timestamp()) / 1000.0;
}

}  // namespace

InteractiveOverlayGLView::InteractiveOverlayGLView(OverlayCanvas& canvas,
                                                   const OverlayViewGeometry& geometry)
    : canvas_(canvas),
      screen_(geometry.screen),
      placement_(geometry.placement),
      drawableSize_(geometry.drawableSize) {
  // The canvas knows this view from here until the destructor removes it, so the canvas must
  // outlive the view.
  canvas_.addView(*this);
}

InteractiveOverlayGLView::~InteractiveOverlayGLView() {
  canvas_.removeView(*this);
  // OpenGL objects can be deleted only while their context is current, so the target is released
  // here, ahead of the other members.
  if (scaledTarget_ && canvas_.makeCurrent()) scaledTarget_.reset();
}

void InteractiveOverlayGLView::apply(const OverlayViewRenderState& state) {
  if (state == renderState_) return;
  // A monitor that pauses, resumes, shows or hides starts its frame pacing afresh.
  if (state.isPaused != renderState_.isPaused || state.wantsVisible != renderState_.wantsVisible)
    pacer_.reset();
  // Replaced only after the comparisons above, which need the old state, and before the canvas is
  // told, so that it finds the new one.
  renderState_ = state;
  canvas_.viewStateChanged();
}

void InteractiveOverlayGLView::apply(const OverlayViewInteraction& interaction) {
  if (interaction == interaction_) return;
  // Tracking only decides which moves the view hands on; the window does not change for it.
  const bool windowChanges = interaction.ignoresMouseEvents != interaction_.ignoresMouseEvents ||
                             interaction.allowsKeyFocus != interaction_.allowsKeyFocus ||
                             interaction.holdsPointer != interaction_.holdsPointer;
  interaction_ = interaction;
  if (windowChanges) canvas_.viewStateChanged();
}

void InteractiveOverlayGLView::apply(const OverlayViewGeometry& geometry) {
  // Size and screen are stored without telling the canvas: beginFrame() compares the size on each
  // frame and remakes its target when needed.
  drawableSize_ = geometry.drawableSize;
  screen_ = geometry.screen;
  if (geometry.placement == placement_) return;
  placement_ = geometry.placement;
  canvas_.viewPlacementChanged();
}

void InteractiveOverlayGLView::takeKeyFocus() {
  if (interaction_.allowsKeyFocus) canvas_.takeKeyFocus();
}

void InteractiveOverlayGLView::raiseAboveOtherWindows() {
  if (isRunning()) canvas_.raiseAboveOtherWindows();
}

ViewportRect InteractiveOverlayGLView::pixelViewport() const {
  const OverlayWindow& window = canvas_.window();
  return glPixelViewport(viewport_.local, window.devicePixelRatio(), window.pixelHeight());
}

// Chooses where the scene goes. With a part of 3840×2160 and a drawable size of 1920×1080 it is
// drawn offscreen from origin 0, 0; with equal sizes it goes straight into the window. An empty
// drawable size, or a target that cannot be made, also falls back to the window at full size.
std::optional<PixelSize> InteractiveOverlayGLView::beginFrame() {
  const ViewportRect part = pixelViewport();
  if (part.isEmpty()) return std::nullopt;
  const PixelSize target{part.width, part.height};
  drawingScaled_ = false;
  origin_ = {part.x, part.y};
  if (drawableSize_ != target && drawableSize_.width > 0 && drawableSize_.height > 0) {
    // Made once per drawable size, not per frame.
    if (!scaledTarget_ || scaledTarget_->size() != drawableSize_) {
      // The old target goes before the new one is made, so the two are not held at once. If making
      // it fails, the next frame tries again.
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
  // The source of the copy is whatever is bound for drawing now, so the scene must end with its
  // result in that framebuffer.
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
  const ViewportRect part = pixelViewport();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(drawn));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, canvas_.defaultFramebuffer());
  // The two rectangles may differ in size, and linear filtering smooths the stretch from one to
  // the other.
  glBlitFramebuffer(0, 0, drawableSize_.width, drawableSize_.height, part.x, part.y,
                    part.x + part.width, part.y + part.height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  drawingScaled_ = false;
  // What is painted over the scene goes onto the monitor's part of the window.
  origin_ = {part.x, part.y};
}

// Returns whether the event was consumed. Left-button events and moves count as consumed even when
// no handler is set; other buttons and unrecognised keys do not.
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
      // A move event names no button of its own, so a drag is recognised by the buttons held
      // during it.
      if (mouse.buttons() & Qt::LeftButton) {
        const float dt = dragClock_.drag(eventSeconds(mouse));
        if (handlers.onMouseDraggedLocal) handlers.onMouseDraggedLocal(local, dt);
        return true;
      }
      if (interaction_.isMouseTrackingEnabled && handlers.onMouseMovedLocal)
        handlers.onMouseMovedLocal(local);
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
      // The scan code tells the physical key and the text what it types; the classifier gets both.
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

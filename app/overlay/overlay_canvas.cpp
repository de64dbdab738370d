#include "app/overlay/overlay_canvas.h"

#include <epoxy/gl.h>

#include <QMouseEvent>
#include <QOpenGLContext>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "app/overlay/interactive_overlay_gl_view.h"
#include "app/overlay/overlay_surface_format.h"
#include "core/base/graphics_driver_residency.h"
#include "core/base/log.h"
#include "core/render/screen_frame_loop.h"

namespace mistvale {

namespace {

// How many presents clear the whole window after its parts changed: one for each buffer a
// swap chain may cycle through (a driver that reports the buffers' age keeps up to four), so
// that no buffer keeps a paused monitor's last frame.
constexpr int kClearingPresents = 4;
// The rate the window ticks at while it only clears.
constexpr int kClearingFramesPerSecond = 20;

QRect toQRect(const ViewportRect& r) {
  return QRect(r.x, r.y, r.width, r.height);
}

}  // namespace

OverlayCanvas::OverlayCanvas(QScreen* screen, const QRect& geometry, const Clock& clock)
    : clock_(clock), window_(screen, geometry) {
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { tick(); });
  window_.setEventHandler([this](QEvent* event) { return handleEvent(event); });
}

OverlayCanvas::~OverlayCanvas() {
  timer_.stop();
  window_.setEventHandler({});
}

bool OverlayCanvas::initialize() {
  window_.create();
  context_ = std::make_unique<QOpenGLContext>();
  context_->setFormat(overlaySurfaceFormat());
  // A context serves the windows of one X screen only.
  context_->setScreen(window_.screen());
  if (!context_->create() || !context_->makeCurrent(&window_)) {
    logError("OverlayCanvas::initialize(): no OpenGL context on the overlay window");
    context_.reset();
    return false;
  }
  keepGraphicsDriverLoaded();
  restartTimer();
  return true;
}

bool OverlayCanvas::makeCurrent() {
  return context_ != nullptr && context_->makeCurrent(&window_);
}

unsigned OverlayCanvas::defaultFramebuffer() const {
  return context_ != nullptr ? context_->defaultFramebufferObject() : 0;
}

bool OverlayCanvas::sharesXScreenWith(const QScreen* screen) const {
  if (screen == nullptr) return false;
  const auto siblingOf = [screen](const QScreen* mine) {
    return mine != nullptr && (mine == screen || mine->virtualSiblings().contains(screen));
  };
  if (std::any_of(views_.begin(), views_.end(),
                  [&](const InteractiveOverlayGLView* view) { return siblingOf(view->screen()); }))
    return true;
  return siblingOf(window_.screen());
}

void OverlayCanvas::addView(InteractiveOverlayGLView& view) {
  views_.push_back(&view);
  relayout();
}

void OverlayCanvas::removeView(InteractiveOverlayGLView& view) {
  views_.erase(std::remove(views_.begin(), views_.end(), &view), views_.end());
  if (pressedView_ == &view) pressedView_ = nullptr;
  relayout();
}

void OverlayCanvas::viewPlacementChanged() {
  relayout();
}

void OverlayCanvas::viewStateChanged() {
  applyState();
}

void OverlayCanvas::relayout() {
  std::vector<ViewportMonitor> monitors;
  monitors.reserve(views_.size());
  for (std::size_t i = 0; i < views_.size(); ++i) {
    const QRect& r = views_[i]->placement();
    monitors.push_back({static_cast<std::uint32_t>(i), {r.x(), r.y(), r.width(), r.height()}});
  }
  plan_ = planOverlayViewports(monitors);
  for (std::size_t i = 0; i < views_.size(); ++i) {
    const MonitorViewport* viewport = plan_.viewportFor(static_cast<std::uint32_t>(i));
    views_[i]->setViewport(viewport != nullptr ? *viewport : MonitorViewport{});
  }
  // The window stays on the X screen of its monitors.
  if (!views_.empty()) {
    QScreen* screen = views_.front()->screen();
    if (screen != nullptr && window_.screen() != screen &&
        !screen->virtualSiblings().contains(window_.screen()))
      window_.setScreen(screen);
  }
  if (!plan_.window.isEmpty()) window_.setPlacement(toQRect(plan_.window));
  applyState();
}

void OverlayCanvas::applyState() {
  std::vector<QRect> region;
  bool wantsVisible = false;
  bool allowsKeyFocus = false;
  bool holdsPointer = false;
  for (const InteractiveOverlayGLView* view : views_) {
    wantsVisible = wantsVisible || view->renderState().wantsVisible;
    allowsKeyFocus = allowsKeyFocus || view->interaction().allowsKeyFocus;
    holdsPointer = holdsPointer || view->interaction().holdsPointer;
    if (view->takesMouse() && !view->viewport().local.isEmpty())
      region.push_back(toQRect(view->viewport().local));
  }
  window_.setAllowsKeyFocus(allowsKeyFocus);
  window_.setInputRegion(std::move(region));
  window_.setHoldsPointer(holdsPointer);
  window_.setWantsVisible(wantsVisible);
  // A part that stopped drawing, moved or was uncovered is cleared on the next presents.
  clearOnNextPresents();
}

void OverlayCanvas::clearOnNextPresents() {
  clearsLeft_ = kClearingPresents;
  restartTimer();
}

void OverlayCanvas::restartTimer() {
  int rate = 0;
  for (const InteractiveOverlayGLView* view : views_) {
    if (view->isRunning()) rate = std::max(rate, view->renderState().preferredFramesPerSecond);
  }
  if (rate <= 0 && clearsLeft_ > 0 && window_.wantsVisible()) rate = kClearingFramesPerSecond;
  ticksPerSecond_ = context_ != nullptr ? rate : 0;
  if (ticksPerSecond_ <= 0) {
    timer_.stop();
    return;
  }
  const int interval = static_cast<int>(std::lround(1000.0 / ticksPerSecond_));
  // A running timer keeps its phase when its interval stays.
  if (timer_.isActive() && timer_.interval() == interval) return;
  timer_.start(interval);
}

void OverlayCanvas::tick() {
  if (!window_.isExposed() || ticksPerSecond_ <= 0 || !makeCurrent()) return;
  // A monitor whose next slot the GPU still reads skips the whole window's frame: nothing
  // steps, nothing is drawn and nothing is presented.
  for (InteractiveOverlayGLView* view : views_) {
    if (view->isRunning() && view->frameLoop() != nullptr &&
        view->frameLoop()->isNextSlotInFlight())
      return;
  }
  bool drawn = false;
  const bool anyRunning = std::any_of(views_.begin(), views_.end(), [](const auto* view) {
    return view->isRunning() && view->frameLoop() != nullptr;
  });
  // The whole window is cleared once per present, before the monitors draw their parts over
  // it: the software rasterizer clears a whole target several times faster than a part of it,
  // and a paused monitor's part is left transparent on the way.
  if (clearsLeft_ > 0 || anyRunning) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, context_->defaultFramebufferObject());
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    if (clearsLeft_ > 0) {
      --clearsLeft_;
      drawn = true;
    }
  }
  const double now = clock_.now();
  const double tickInterval = 1.0 / ticksPerSecond_;
  for (InteractiveOverlayGLView* view : views_) {
    ScreenFrameLoop* loop = view->frameLoop();
    if (!view->isRunning() || loop == nullptr) continue;
    // A monitor whose own rate skips this tick shows its last frame again.
    const ScreenFrameLoop::FrameOutcome outcome =
        view->pacer().isDue(now, view->renderState().preferredFramesPerSecond, tickInterval)
            ? loop->runFrame(*view)
            : loop->redrawFrame(*view);
    drawn = drawn || outcome == ScreenFrameLoop::FrameOutcome::drawn;
  }
  if (!drawn) return;
  if (onFrameDrawn) onFrameDrawn();
  context_->swapBuffers(&window_);
  // Only clearing: the timer stops once the last clearing present is done.
  if (clearsLeft_ == 0) restartTimer();
}

InteractiveOverlayGLView* OverlayCanvas::viewAt(QPointF position) const {
  const MonitorViewport* viewport = plan_.viewportAt(position.x(), position.y());
  if (viewport == nullptr || viewport->displayID >= views_.size()) return nullptr;
  return views_[viewport->displayID];
}

Point OverlayCanvas::localPoint(const InteractiveOverlayGLView& view, QPointF position) {
  const ViewportRect& local = view.viewport().local;
  return Point{position.x() - local.x, position.y() - local.y};
}

bool OverlayCanvas::handleEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      const auto& mouse = static_cast<const QMouseEvent&>(*event);
      InteractiveOverlayGLView* view = viewAt(mouse.position());
      // A paused monitor's part, or one that lets clicks through, takes no press even while
      // the window holds the pointer.
      if (view == nullptr || !view->takesMouse()) return false;
      const bool consumed = view->handleEvent(event, localPoint(*view, mouse.position()));
      if (consumed) pressedView_ = view;
      return consumed;
    }
    case QEvent::MouseMove: {
      const auto& mouse = static_cast<const QMouseEvent&>(*event);
      // A drag stays with the monitor where it started, wherever the pointer goes.
      InteractiveOverlayGLView* view = (mouse.buttons() & Qt::LeftButton) && pressedView_
                                           ? pressedView_
                                           : viewAt(mouse.position());
      if (view == nullptr || (view != pressedView_ && !view->takesMouse())) return false;
      return view->handleEvent(event, localPoint(*view, mouse.position()));
    }
    case QEvent::MouseButtonRelease: {
      const auto& mouse = static_cast<const QMouseEvent&>(*event);
      InteractiveOverlayGLView* view = pressedView_ ? pressedView_ : viewAt(mouse.position());
      const bool pressedHere = view != nullptr && view == pressedView_;
      if (mouse.button() == Qt::LeftButton) pressedView_ = nullptr;
      if (view == nullptr || (!pressedHere && !view->takesMouse())) return false;
      return view->handleEvent(event, localPoint(*view, mouse.position()));
    }
    case QEvent::KeyPress: {
      // The keyboard comes to the window only while a monitor allows it: that monitor's.
      const auto it = std::find_if(views_.begin(), views_.end(), [](const auto* view) {
        return view->interaction().allowsKeyFocus;
      });
      InteractiveOverlayGLView* view = it != views_.end() ? *it : nullptr;
      if (view == nullptr && !views_.empty()) view = views_.front();
      return view != nullptr && view->handleEvent(event, Point{});
    }
    default: return false;
  }
}

void OverlayCanvas::takeKeyFocus() {
  window_.takeKeyFocus();
}

void OverlayCanvas::raiseAboveOtherWindows() {
  window_.raiseAboveOtherWindows();
}

}  // namespace mistvale

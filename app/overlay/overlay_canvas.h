#pragma once

#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "app/overlay/overlay_window.h"
#include "core/base/clock.h"
#include "core/desktop/geometry.h"
#include "core/overlay/overlay_viewport_plan.h"

class QEvent;
class QOpenGLContext;
class QScreen;

namespace mistvale {

class InteractiveOverlayGLView;
class SnowProgramSet;

// The one overlay window of an X screen with its one OpenGL context and frame timer: it covers
// the union of the screen's monitors, and every tick draws each running monitor's scene into
// that monitor's part of it (each at its own rate: a monitor whose rate skips the tick draws
// its last frame again) and presents the window once. A paused or hidden monitor's part is
// cleared on the next presents (one per buffer the window may cycle through) and then left
// alone; it takes no input. The window shows while any monitor wants to be seen, takes the
// mouse where a running monitor takes it, the keyboard while any monitor allows it, and goes
// back above the other windows whenever a running monitor sees their stacking change. Its
// mouse and key events go to the monitor under the pointer (a drag stays with the monitor
// where it started) in that monitor's own points. One present per tick, not one per monitor,
// is what the compositor and the X server pay for. Nothing is allocated per frame. Main
// thread only.
class OverlayCanvas final {
public:
  // A window on `screen` (any monitor of the X screen), first placed at `geometry`; not shown
  // yet. The clock must outlive the canvas.
  OverlayCanvas(QScreen* screen, const QRect& geometry, const Clock& clock);
  ~OverlayCanvas();
  OverlayCanvas(const OverlayCanvas&) = delete;
  OverlayCanvas& operator=(const OverlayCanvas&) = delete;

  // Creates the window's native surface and the context and makes it current; false (logged)
  // when the context cannot be made.
  [[nodiscard]] bool initialize();
  // Makes the context current on the window; false without a context.
  bool makeCurrent();
  // The window's framebuffer in the context.
  [[nodiscard]] unsigned defaultFramebuffer() const;

  [[nodiscard]] OverlayWindow& window() { return window_; }
  [[nodiscard]] const OverlayViewportPlan& plan() const { return plan_; }
  [[nodiscard]] const std::vector<InteractiveOverlayGLView*>& views() const { return views_; }
  // Whether `screen` is a monitor of the X screen this window is on.
  [[nodiscard]] bool sharesXScreenWith(const QScreen* screen) const;
  // The rate the window ticks at: the fastest running monitor's; 0 stops the timer.
  [[nodiscard]] int ticksPerSecond() const { return ticksPerSecond_; }

  // The programs a monitor's renderer draws with in this window's context, for the next
  // monitor's renderer to share; none while no renderer holds them.
  [[nodiscard]] std::shared_ptr<const SnowProgramSet> snowPrograms() const {
    return snowPrograms_.lock();
  }
  void setSnowPrograms(const std::shared_ptr<const SnowProgramSet>& programs) {
    snowPrograms_ = programs;
  }

  // Called with the context current after every monitor's part is drawn, before the window
  // is presented: where a test reads the frame's pixels.
  std::function<void()> onFrameDrawn;

  // --- What the monitors' views report. ---

  void addView(InteractiveOverlayGLView& view);
  void removeView(InteractiveOverlayGLView& view);
  // A monitor moved or changed size: the window and every part are laid out again.
  void viewPlacementChanged();
  // A monitor paused, resumed, showed, hid or changed its rate, its input or its stacking.
  void viewStateChanged();
  // A monitor takes the keyboard (sticky play mode on the focus screen).
  void takeKeyFocus();
  // A running monitor's windows changed their stacking: the window goes back above the
  // managed windows.
  void raiseAboveOtherWindows();

private:
  void relayout();
  void applyState();
  void restartTimer();
  void tick();
  [[nodiscard]] bool handleEvent(QEvent* event);
  [[nodiscard]] InteractiveOverlayGLView* viewAt(QPointF position) const;
  [[nodiscard]] static Point localPoint(const InteractiveOverlayGLView& view, QPointF position);
  // The next presents clear the whole window first.
  void clearOnNextPresents();

  const Clock& clock_;
  OverlayWindow window_;
  std::unique_ptr<QOpenGLContext> context_;
  QTimer timer_;
  std::vector<InteractiveOverlayGLView*> views_;
  OverlayViewportPlan plan_;
  int ticksPerSecond_ = 0;
  // How many of the next presents clear the whole window before the parts are drawn.
  int clearsLeft_ = 0;
  // The renderers own the programs; the last to go deletes them with the context current.
  std::weak_ptr<const SnowProgramSet> snowPrograms_;
  // The monitor a press went to: its drag and release go there too.
  InteractiveOverlayGLView* pressedView_ = nullptr;
};

}  // namespace mistvale

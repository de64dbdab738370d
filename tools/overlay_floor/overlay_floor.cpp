// The floor of what an overlay costs, for measuring only: a transparent, click-through,
// always-on-top OpenGL window over the whole of each X screen (or, with --per-monitor, one
// window over each monitor) that only clears to transparent and swaps, 20 times a second.
// Its context is made like an overlay's (OpenGL 3.3 core over a 32-bit visual with alpha, no
// wait for the vertical blank) and Mesa's software rasterizer gets the same single drawing
// thread, so that what it costs the desktop is what any overlay of that size costs before it
// draws anything. scripts/cpu-share.sh measures it beside Mistvale.
//
// Usage: mistvale_overlay_floor [--per-monitor] [--fps N]
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/overlay/overlay_surface_format.h"
#include "app/software_rasterizer_threads.h"

namespace {

class FloorWindow final : public QWindow {
public:
  FloorWindow(QScreen* screen, const QRect& geometry) {
    setScreen(screen);
    setSurfaceType(QSurface::OpenGLSurface);
    setFormat(mistvale::overlaySurfaceFormat());
    setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
             Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint |
             Qt::WindowTransparentForInput);
    setTitle(QStringLiteral("Mistvale floor"));
    setGeometry(geometry);
  }

  bool initialize() {
    create();
    context_.setFormat(format());
    if (!context_.create() || !context_.makeCurrent(this)) return false;
    functions_.initializeOpenGLFunctions();
    return true;
  }

  void frame() {
    if (!isExposed() || !context_.makeCurrent(this)) return;
    const qreal ratio = devicePixelRatio();
    functions_.glViewport(0, 0, static_cast<int>(width() * ratio),
                          static_cast<int>(height() * ratio));
    functions_.glClearColor(0, 0, 0, 0);
    functions_.glClear(GL_COLOR_BUFFER_BIT);
    context_.swapBuffers(this);
  }

private:
  QOpenGLContext context_;
  QOpenGLFunctions functions_;
};

}  // namespace

int main(int argc, char** argv) {
  // As the app does, unless the environment says otherwise.
  mistvale::limitSoftwareRasterizerThreads();
  QGuiApplication application(argc, argv);
  const QStringList arguments = QGuiApplication::arguments();
  const bool perMonitor = arguments.contains(QStringLiteral("--per-monitor"));
  int framesPerSecond = 20;
  if (const qsizetype at = arguments.indexOf(QStringLiteral("--fps"));
      at >= 0 && at + 1 < arguments.size()) {
    bool ok = false;
    const int value = arguments.at(at + 1).toInt(&ok);
    if (!ok || value < 1 || value > 240) {
      std::fprintf(stderr, "mistvale_overlay_floor: --fps takes 1 to 240\n");
      return 2;
    }
    framesPerSecond = value;
  }

  // Qt lists each monitor as a screen; the monitors of one X screen share its root window and
  // so one virtual geometry.
  std::vector<std::unique_ptr<FloorWindow>> windows;
  std::vector<QRect> covered;
  for (QScreen* screen : QGuiApplication::screens()) {
    const QRect geometry = perMonitor ? screen->geometry() : screen->virtualGeometry();
    if (!perMonitor && covered.end() != std::find(covered.begin(), covered.end(), geometry))
      continue;
    covered.push_back(geometry);
    auto window = std::make_unique<FloorWindow>(screen, geometry);
    if (!window->initialize()) {
      std::fprintf(stderr, "mistvale_overlay_floor: no OpenGL 3.3 context\n");
      return 1;
    }
    window->show();
    windows.push_back(std::move(window));
  }
  std::fprintf(stderr, "mistvale_overlay_floor: %zu window(s) at %d frames per second\n",
               windows.size(), framesPerSecond);

  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer, &QTimer::timeout, [&windows] {
    for (const auto& window : windows)
      window->frame();
  });
  timer.start(1000 / framesPerSecond);
  return QGuiApplication::exec();
}

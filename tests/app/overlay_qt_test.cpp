// The overlays' Qt window, the canvas each X screen's monitors share, the monitors' drawing
// views and the factory on a real X display with Mesa's OpenGL.

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "app/overlay/gl_device_probe.h"
#include "app/overlay/interactive_overlay_gl_view.h"
#include "app/overlay/overlay_canvas.h"
#include "app/overlay/overlay_key.h"
#include "app/overlay/overlay_window.h"
#include "app/overlay/qt_one_shot_timer.h"
#include "app/overlay/qt_overlay_platform.h"
#include "app/overlay/qt_screen_overlay.h"
#include "core/base/clock.h"
#include "core/desktop/shared_frame_input.h"
#include "core/scene/snow_simulation.h"
#include "qt_test_application.h"
#include "support/runtime/manual_executor.h"
#include "x11_test_client.h"

namespace mistvale {
namespace {

using namespace std::chrono_literals;

// One monitor's render plan as a pass makes it for a running screen: on the screen at
// `framesPerSecond`.
ScreenRenderPlan runningPlan(std::uint32_t displayID, int framesPerSecond = 60) {
  ScreenRenderPlan plan;
  plan.displayID = displayID;
  plan.framesPerSecond = framesPerSecond;
  return plan;
}

// One monitor's render plan for a paused screen: no frames, off the screen.
ScreenRenderPlan pausedPlan(std::uint32_t displayID, int framesPerSecond = 60) {
  ScreenRenderPlan plan = runningPlan(displayID, framesPerSecond);
  plan.isPaused = true;
  return plan;
}

// One monitor in sticky play mode, as a play-mode refresh decides it: the part takes the mouse.
PlayModeScreenInteraction takingTheMouse(std::uint32_t displayID) {
  return PlayModeScreenInteraction{.displayID = displayID, .sticky = true, .takesMouse = true};
}

class OverlayQtTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!testing::hasDisplay()) GTEST_SKIP() << "no X display (run through scripts/test.sh)";
    testing::guiApplication();
  }
};

// Two monitors side by side on one X screen, 320 by 240 points each, the left one primary.
struct TwoMonitors {
  ScreenDescriptor left{1,    Rect{0, 0, 320, 240}, Rect{0, 0, 320, 220}, 1,
                        true, std::nullopt,         std::nullopt};
  ScreenDescriptor right{
      2, Rect{320, 0, 320, 240}, Rect{320, 0, 320, 240}, 1, false, std::nullopt, std::nullopt};
  CoordinateConverter converter{240};
};

// The overlays themselves, drawing with OpenGL on the display.
class OverlayGLTest : public OverlayQtTest {
protected:
  void SetUp() override {
    OverlayQtTest::SetUp();
    if (IsSkipped()) return;
    device = probeGraphicsDevice();
    if (!device) GTEST_SKIP() << "no OpenGL 3.3 context on this display";
  }

  // The overlay of the left monitor alone, with a canvas of its own.
  [[nodiscard]] std::unique_ptr<QtScreenOverlay> makeLoneOverlay() const {
    return QtScreenOverlay::create(monitors.left, monitors.converter, SnowSettings{}, *device,
                                   MonotonicClock::shared(), nullptr);
  }

  std::optional<GraphicsDevice> device;
  const TwoMonitors monitors{};
};

// Both monitors' overlays from one factory, sharing the left one's canvas.
class TwoMonitorOverlayTest : public OverlayGLTest {
protected:
  // Makes the factory, whose canvas and scenes take the time from `clock`, and both overlays.
  void makeOverlays(const Clock& clock = MonotonicClock::shared()) {
    factory.emplace(*device, clock, nullptr);
    left = factory->makeOverlay(monitors.left, monitors.converter, SnowSettings{});
    right = factory->makeOverlay(monitors.right, monitors.converter, SnowSettings{});
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
  }

  [[nodiscard]] QtScreenOverlay& leftOverlay() { return dynamic_cast<QtScreenOverlay&>(*left); }
  [[nodiscard]] QtScreenOverlay& rightOverlay() { return dynamic_cast<QtScreenOverlay&>(*right); }
  [[nodiscard]] OverlayCanvas& sharedCanvas() { return leftOverlay().canvas(); }

  // For a test that moves the time itself; it outlives the factory and the overlays.
  ManualClock manualClock{100.0};
  std::optional<QtScreenOverlayFactory> factory;
  std::unique_ptr<ScreenOverlay> left;
  std::unique_ptr<ScreenOverlay> right;
};

// A canvas with one monitor's view that takes the mouse, without a context: enough for the
// events.
struct WindowWithView {
  WindowWithView()
      : canvas(QGuiApplication::primaryScreen(), QRect(0, 0, 400, 300), MonotonicClock::shared()),
        view(canvas, OverlayViewGeometry{.screen = QGuiApplication::primaryScreen(),
                                         .placement = QRect(0, 0, 400, 300),
                                         .drawableSize = PixelSize{400, 300}}),
        window(canvas.window()) {
    view.apply(OverlayViewInteraction{.ignoresMouseEvents = false});
    view.apply(OverlayViewRenderState{.wantsVisible = true});
  }
  OverlayCanvas canvas;
  InteractiveOverlayGLView view;
  OverlayWindow& window;
};

// Sends a mouse event of `type` at `local` with the left button, stamped `milliseconds`.
void sendMouse(OverlayWindow& window, QEvent::Type type, QPointF local, quint64 milliseconds,
               Qt::MouseButtons buttons) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, local, window.mapToGlobal(local), button, buttons, Qt::NoModifier);
  event.setTimestamp(milliseconds);
  QCoreApplication::sendEvent(&window, &event);
}

bool sendKey(OverlayWindow& window, quint32 keyCode, const QString& text, int key) {
  QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, keyCode, 0, 0, text);
  event.setAccepted(false);
  QCoreApplication::sendEvent(&window, &event);
  return event.isAccepted();
}

TEST_F(OverlayQtTest, TheViewHandsOnMouseEventsInScreenLocalPointsWithDragSteps) {
  WindowWithView w;
  std::vector<Point> downs, ups, moves;
  std::vector<std::pair<Point, float>> drags;
  w.view.handlers.onMouseDownLocal = [&](Point p) { downs.push_back(p); };
  w.view.handlers.onMouseUpLocal = [&](Point p) { ups.push_back(p); };
  w.view.handlers.onMouseMovedLocal = [&](Point p) { moves.push_back(p); };
  w.view.handlers.onMouseDraggedLocal = [&](Point p, float dt) { drags.emplace_back(p, dt); };

  // The top edge is y 0, the bottom edge the view's height.
  sendMouse(w.window, QEvent::MouseButtonPress, QPointF(10, 0), 1000, Qt::LeftButton);
  sendMouse(w.window, QEvent::MouseMove, QPointF(20, 300), 1020, Qt::LeftButton);
  sendMouse(w.window, QEvent::MouseMove, QPointF(30, 150), 1020, Qt::LeftButton);
  sendMouse(w.window, QEvent::MouseMove, QPointF(40, 150), 1900, Qt::LeftButton);
  sendMouse(w.window, QEvent::MouseButtonRelease, QPointF(40, 150), 1950, Qt::NoButton);

  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0], (Point{10, 0}));
  ASSERT_EQ(drags.size(), 3u);
  EXPECT_EQ(drags[0].first, (Point{20, 300}));
  EXPECT_NEAR(drags[0].second, 0.02f, 1e-5f);
  EXPECT_FLOAT_EQ(drags[1].second, 0.004f);
  EXPECT_FLOAT_EQ(drags[2].second, 0.1f);
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(ups[0], (Point{40, 150}));

  // Moves with no button reach the scene only while tracking is on.
  sendMouse(w.window, QEvent::MouseMove, QPointF(50, 60), 2000, Qt::NoButton);
  EXPECT_TRUE(moves.empty());
  w.view.apply(OverlayViewInteraction{.ignoresMouseEvents = false, .isMouseTrackingEnabled = true});
  sendMouse(w.window, QEvent::MouseMove, QPointF(50, 60), 2010, Qt::NoButton);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0], (Point{50, 60}));
}

TEST_F(OverlayQtTest, TheViewTakesEscapeAndPAndLetsOtherKeysGoOn) {
  WindowWithView w;
  int escapes = 0;
  int snowcats = 0;
  w.view.handlers.onEscapePressed = [&] { ++escapes; };
  w.view.handlers.onSnowcatShortcutPressed = [&] { ++snowcats; };

  EXPECT_TRUE(sendKey(w.window, kEscapeKeyCode, "\x1b", Qt::Key_Escape));
  EXPECT_TRUE(sendKey(w.window, kPKeyCode, "P", Qt::Key_P));
  EXPECT_TRUE(sendKey(w.window, 0, "p", Qt::Key_P));
  EXPECT_FALSE(sendKey(w.window, 38, "a", Qt::Key_A));
  EXPECT_EQ(escapes, 1);
  EXPECT_EQ(snowcats, 2);

  // Escape and P are consumed even without a receiver.
  w.view.handlers.onEscapePressed = nullptr;
  EXPECT_TRUE(sendKey(w.window, kEscapeKeyCode, "\x1b", Qt::Key_Escape));
}

// What a monitor's view is handed, and what its canvas's window shows of it.
struct ViewStateCase {
  const char* name;
  OverlayViewRenderState state;
  OverlayViewInteraction interaction;
  bool (*windowShows)(OverlayWindow&);
};
const ViewStateCase kViewStateCases[] = {
    {"wants to be seen",
     {.wantsVisible = true},
     {},
     [](OverlayWindow& w) { return w.wantsVisible(); }},
    {"takes the mouse while running",
     {.wantsVisible = true},
     {.ignoresMouseEvents = false},
     [](OverlayWindow& w) { return !w.ignoresMouseEvents(); }},
    {"allows the keyboard",
     {},
     {.allowsKeyFocus = true},
     [](OverlayWindow& w) { return w.allowsKeyFocus(); }},
    {"holds the pointer",
     {},
     {.holdsPointer = true},
     [](OverlayWindow& w) { return w.holdsPointer(); }},
};

TEST_F(OverlayQtTest, TheWindowFollowsEachStateItsMonitorsViewIsHandedAndBack) {
  for (const ViewStateCase& c : kViewStateCases) {
    SCOPED_TRACE(c.name);
    OverlayCanvas canvas(QGuiApplication::primaryScreen(), QRect(0, 0, 400, 300),
                         MonotonicClock::shared());
    InteractiveOverlayGLView view(canvas,
                                  OverlayViewGeometry{.screen = QGuiApplication::primaryScreen(),
                                                      .placement = QRect(0, 0, 400, 300),
                                                      .drawableSize = PixelSize{400, 300}});
    EXPECT_FALSE(c.windowShows(canvas.window()));
    view.apply(c.state);
    view.apply(c.interaction);
    EXPECT_EQ(view.renderState(), c.state);
    EXPECT_EQ(view.interaction(), c.interaction);
    EXPECT_TRUE(c.windowShows(canvas.window()));
    // Handed what a new view has, it gives the window back as it was.
    view.apply(OverlayViewRenderState{});
    view.apply(OverlayViewInteraction{});
    EXPECT_FALSE(c.windowShows(canvas.window()));
  }
}

TEST_F(OverlayQtTest, TheWindowTakesTheKeyboardOnlyWhenAllowed) {
  OverlayWindow window(QGuiApplication::primaryScreen(), QRect(0, 0, 200, 100));
  EXPECT_FALSE(window.allowsKeyFocus());
  EXPECT_TRUE(window.flags().testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(window.flags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(window.flags().testFlag(Qt::FramelessWindowHint));
  // No window manager places, sizes or stacks it, whatever the screen shows.
  EXPECT_TRUE(window.flags().testFlag(Qt::BypassWindowManagerHint));
  EXPECT_EQ(window.format().alphaBufferSize(), 8);
  window.setAllowsKeyFocus(true);
  EXPECT_FALSE(window.flags().testFlag(Qt::WindowDoesNotAcceptFocus));
}

TEST_F(OverlayQtTest, TheWindowShowsOnlyWhileWantedAndComposited) {
  OverlayWindow window(QGuiApplication::primaryScreen(), QRect(0, 0, 200, 100));
  window.setCompositing(false);
  window.setWantsVisible(true);
  EXPECT_FALSE(window.isVisible());
  window.setCompositing(true);
  EXPECT_TRUE(window.isVisible());
  window.setCompositing(false);
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(window.wantsVisible());
}

TEST_F(OverlayQtTest, DrawablesHaveTheScreensDevicePixelsWhateverTheScale) {
  struct DrawableCase {
    const char* name;
    Rect frame;
    double scale;
    PixelSize pixels;
  };
  const DrawableCase cases[] = {
      {"unscaled", {0, 0, 1920, 1080}, 1, {1920, 1080}},
      {"Xft.dpi 100", {0, 0, 1843.2, 1036.8}, 100.0 / 96, {1920, 1080}},
      {"125 %", {0, 0, 1536, 864}, 1.25, {1920, 1080}},
      {"doubled", {0, 0, 1440.4, 900}, 2, {2881, 1800}},
  };
  for (const DrawableCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ScreenDescriptor screen(1, c.frame, c.frame, c.scale, true, std::nullopt, std::nullopt);
    EXPECT_EQ(QtScreenOverlay::drawableSize(screen), c.pixels);
  }
}

TEST_F(OverlayQtTest, WindowsArePlacedInQtsCoordinatesRelativeToThePrimaryScreen) {
  const QRect primary = QGuiApplication::primaryScreen()->geometry();
  const CoordinateConverter converter(900);
  // A screen above the primary one's top edge, 200 points to the right.
  const ScreenDescriptor above(2, Rect{200, 900, 800, 600}, Rect{200, 900, 800, 600}, 1, false,
                               std::nullopt, std::nullopt);
  EXPECT_EQ(QtScreenOverlay::windowGeometry(above, converter),
            QRect(primary.x() + 200, primary.y() - 600, 800, 600));
}

TEST_F(OverlayGLTest, AnOverlayDrawsItsSceneOnceShown) {
  // Counts the frames that take the shared input.
  struct CountingFrameInput final : SharedFrameInput {
    void pollPlayMode() override { ++ticks; }
    std::optional<MouseWindTracker::Sample> pointerSample() override { return std::nullopt; }
    int ticks = 0;
  } input;  // Outlives the overlay.
  int& ticks = input.ticks;
  std::unique_ptr<QtScreenOverlay> overlay = makeLoneOverlay();
  ASSERT_NE(overlay, nullptr);
  OverlayCallbacks callbacks;
  callbacks.frameInput = &input;
  overlay->installCallbacks(std::move(callbacks));

  // Not shown: no frame.
  testing::processEventsFor(100ms);
  EXPECT_EQ(ticks, 0);

  overlay->apply(runningPlan(1));
  EXPECT_TRUE(testing::processEventsUntil([&] { return ticks >= 2; }));
  EXPECT_GT(overlay->simulation().clock().elapsedTime(), 0.0f);

  // A paused view asks for no frames.
  overlay->apply(pausedPlan(1));
  const int pausedAt = ticks;
  testing::processEventsFor(150ms);
  EXPECT_EQ(ticks, pausedAt);

  overlay->retire();
  EXPECT_FALSE(overlay->window().isVisible());
}

TEST_F(OverlayGLTest, AnOverlayBringsItsViewAndSceneInLineWithEachPlanItIsHanded) {
  std::unique_ptr<QtScreenOverlay> overlay = makeLoneOverlay();
  ASSERT_NE(overlay, nullptr);
  const OverlayViewRenderState& state = overlay->view().renderState();
  const OverlayViewInteraction& interaction = overlay->view().interaction();
  EXPECT_FALSE(state.wantsVisible) << "a new overlay waits for its first plan";

  // Running over a fullscreen window, with a window ledge for the scene.
  ScreenRenderPlan above = runningPlan(1, 30);
  above.staysAboveFullscreen = true;
  above.ledgeUpdate = LedgeUpdate::replace;
  above.ledges.windowRects = {Rect{40, 60, 200, 100}};
  overlay->apply(above);
  EXPECT_TRUE(state.wantsVisible);
  EXPECT_FALSE(overlay->isPaused());
  EXPECT_EQ(state.preferredFramesPerSecond, 30);
  EXPECT_EQ(overlay->canvas().ticksPerSecond(), 30);
  EXPECT_EQ(overlay->simulation().trackedWindowRects().size(), 1u);

  // Paused: off the screen; a paused screen keeps its scene's ledges.
  overlay->apply(pausedPlan(1, 30));
  EXPECT_TRUE(overlay->isPaused());
  EXPECT_FALSE(state.wantsVisible);
  EXPECT_EQ(overlay->canvas().ticksPerSecond(), 0);
  EXPECT_EQ(overlay->simulation().trackedWindowRects().size(), 1u);

  // Sticky play mode on its focus screen, then off again.
  overlay->apply(runningPlan(1));
  overlay->apply(PlayModeScreenInteraction{
      .displayID = 1, .sticky = true, .takesMouse = true, .allowsKeyFocus = true});
  EXPECT_FALSE(interaction.ignoresMouseEvents);
  EXPECT_TRUE(interaction.isMouseTrackingEnabled);
  EXPECT_TRUE(interaction.allowsKeyFocus);
  EXPECT_FALSE(interaction.holdsPointer);
  EXPECT_TRUE(overlay->simulation().playMode().isStickyPlayMode());
  overlay->apply(PlayModeScreenInteraction{.displayID = 1, .forceOff = true});
  EXPECT_TRUE(interaction.ignoresMouseEvents);
  EXPECT_FALSE(interaction.isMouseTrackingEnabled);
  EXPECT_FALSE(interaction.allowsKeyFocus);
  EXPECT_FALSE(overlay->simulation().playMode().isActive());
  overlay->retire();
}

TEST_F(OverlayQtTest, TheControllerPutsOneOverlayOnEveryScreenOfTheDesktopAndTakesThemAway) {
  ManualExecutor executor;
  QtOverlayPlatform platform(executor);
  if (!platform.device()) GTEST_SKIP() << "no OpenGL 3.3 context on this display";
  std::unique_ptr<OverlayWindowController> controller =
      platform.makeController(SnowSettings{}, SystemPowerState{}, ResolvedLanguage::en);
  std::vector<double> heights;
  controller->onPrimaryScreenHeightChanged = [&](double height) { heights.push_back(height); };

  controller->start();
  EXPECT_EQ(controller->overlays().size(),
            static_cast<std::size_t>(QGuiApplication::screens().size()));
  ASSERT_EQ(heights.size(), 1u);
  EXPECT_EQ(heights[0], QGuiApplication::primaryScreen()->geometry().height());
  std::set<OverlayCanvas*> canvases;
  for (const auto& [id, entry] : controller->overlays().entries()) {
    SCOPED_TRACE(id);
    // Every overlay means to show; it does only while a compositing manager runs.
    auto* overlay = dynamic_cast<QtScreenOverlay*>(entry.overlay.get());
    ASSERT_NE(overlay, nullptr);
    // Shown by its first render plan.
    EXPECT_TRUE(overlay->view().renderState().wantsVisible);
    EXPECT_FALSE(overlay->isPaused());
    EXPECT_TRUE(overlay->view().interaction().ignoresMouseEvents);
    canvases.insert(&overlay->canvas());
    EXPECT_TRUE(overlay->window().ignoresMouseEvents());
  }
  // The monitors of the X screen share one window, which covers them all.
  ASSERT_EQ(canvases.size(), 1u);
  EXPECT_EQ((*canvases.begin())->window().placement(),
            QGuiApplication::primaryScreen()->virtualGeometry());
  EXPECT_EQ((*canvases.begin())->views().size(), controller->overlays().size());
  // A toy command reaches one screen's scene through its Qt overlay.
  controller->summonSnowcat();
  EXPECT_EQ(std::ranges::count_if(controller->overlays().entries(),
                                  [](const auto& item) {
                                    return item.second.overlay->simulation().snowcat().isActive();
                                  }),
            1);

  controller->shutdown();
  EXPECT_TRUE(controller->overlays().empty());
}

// Records the presses one overlay's handlers hear.
struct PressLog {
  std::vector<Point> downs;
  OverlayCallbacks callbacks() {
    OverlayCallbacks callbacks;
    callbacks.input.onMouseDownLocal = [this](Point p) { downs.push_back(p); };
    return callbacks;
  }
};

TEST_F(TwoMonitorOverlayTest, TheMonitorsOfAnXScreenShareOneWindowOfTheirUnionAndEachItsOwnPart) {
  testing::X11TestClient client;
  ASSERT_TRUE(client.connected());
  ASSERT_NO_FATAL_FAILURE(makeOverlays());
  ASSERT_EQ(&leftOverlay().canvas(), &rightOverlay().canvas());
  OverlayCanvas& canvas = sharedCanvas();

  const QRect expectedLeft = QtScreenOverlay::windowGeometry(monitors.left, monitors.converter);
  const QRect union_ =
      expectedLeft.united(QtScreenOverlay::windowGeometry(monitors.right, monitors.converter));
  EXPECT_EQ(canvas.window().placement(), union_);
  EXPECT_EQ(union_.size(), QSize(640, 240));
  EXPECT_EQ(leftOverlay().view().viewport().local, (ViewportRect{0, 0, 320, 240}));
  EXPECT_EQ(rightOverlay().view().viewport().local, (ViewportRect{320, 0, 320, 240}));

  left->apply(runningPlan(1));
  right->apply(runningPlan(2));
  ASSERT_TRUE(testing::processEventsUntil([&] { return canvas.window().isExposed(); }));
  // On the X server too: one window, of the union's size.
  const auto window = static_cast<xcb_window_t>(canvas.window().winId());
  EXPECT_EQ(static_cast<xcb_window_t>(rightOverlay().window().winId()), window);
  XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(
      client.connection(), xcb_get_geometry(client.connection(), window), nullptr));
  ASSERT_TRUE(geometry);
  EXPECT_EQ(geometry->width, 640);
  EXPECT_EQ(geometry->height, 240);

  // A monitor that moves (now below the left one) lays the window and the parts out again.
  const ScreenDescriptor below(2, Rect{0, -240, 320, 240}, Rect{0, -240, 320, 240}, 1, false,
                               std::nullopt, std::nullopt);
  right->relayout(below, monitors.converter);
  const QRect belowGeometry = QtScreenOverlay::windowGeometry(below, monitors.converter);
  EXPECT_EQ(canvas.window().placement(), expectedLeft.united(belowGeometry));
  EXPECT_EQ(canvas.window().placement().size(), QSize(320, 480));
  EXPECT_EQ(leftOverlay().view().viewport().local, (ViewportRect{0, 0, 320, 240}));
  EXPECT_EQ(rightOverlay().view().viewport().local, (ViewportRect{0, 240, 320, 240}));
  // OpenGL counts from the bottom: the lower monitor's part starts there.
  EXPECT_EQ(rightOverlay().view().viewport().gl, (ViewportRect{0, 0, 320, 240}));
  EXPECT_EQ(leftOverlay().view().viewport().gl, (ViewportRect{0, 240, 320, 240}));

  // A monitor that goes takes its part with it; the window shrinks to the one left.
  right.reset();
  EXPECT_EQ(canvas.views().size(), 1u);
  EXPECT_EQ(canvas.window().placement(), expectedLeft);
}

TEST_F(TwoMonitorOverlayTest, TheMonitorsOfAnXScreenDrawWithOneSetOfPrograms) {
  ASSERT_NO_FATAL_FAILURE(makeOverlays());
  const std::shared_ptr<const SnowProgramSet> programs = rightOverlay().renderer().programs();
  ASSERT_NE(programs, nullptr);
  EXPECT_EQ(leftOverlay().renderer().programs(), programs);

  // The set stays with the monitor that remains, and a monitor that comes back draws with it.
  left.reset();
  EXPECT_EQ(rightOverlay().renderer().programs(), programs);
  left = factory->makeOverlay(monitors.left, monitors.converter, SnowSettings{});
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(leftOverlay().renderer().programs(), programs);
}

TEST_F(TwoMonitorOverlayTest, APausedMonitorsPartTakesNoInputAndStaysClearWhileTheOtherDraws) {
  testing::X11TestClient client;
  ASSERT_TRUE(client.connected());
  ASSERT_NO_FATAL_FAILURE(makeOverlays());
  PressLog leftPresses;
  PressLog rightPresses;
  left->installCallbacks(leftPresses.callbacks());
  right->installCallbacks(rightPresses.callbacks());
  OverlayCanvas& canvas = sharedCanvas();
  OverlayWindow& window = canvas.window();

  // Play mode on both monitors: both parts take the mouse.
  left->apply(runningPlan(1));
  right->apply(runningPlan(2));
  left->apply(takingTheMouse(1));
  right->apply(takingTheMouse(2));
  ASSERT_TRUE(testing::processEventsUntil([&] { return window.isExposed(); }));
  const auto xWindow = static_cast<xcb_window_t>(window.winId());
  testing::syncQtConnection();
  // The server keeps a shape as the fewest bands: two parts side by side are one rectangle.
  EXPECT_EQ(client.inputShape(xWindow), (std::vector<PixelRect>{{0, 0, 640, 240}}));

  // The right monitor pauses as the render-state pass pauses it: its part lets every click
  // through, hears none, and shows nothing; the left one goes on.
  right->apply(pausedPlan(2));
  EXPECT_TRUE(window.isVisible());
  testing::syncQtConnection();
  EXPECT_EQ(client.inputShape(xWindow), (std::vector<PixelRect>{{0, 0, 320, 240}}));
  sendMouse(window, QEvent::MouseButtonPress, QPointF(400, 100), 3000, Qt::LeftButton);
  sendMouse(window, QEvent::MouseButtonRelease, QPointF(400, 100), 3010, Qt::NoButton);
  sendMouse(window, QEvent::MouseButtonPress, QPointF(100, 50), 3020, Qt::LeftButton);
  sendMouse(window, QEvent::MouseButtonRelease, QPointF(100, 50), 3030, Qt::NoButton);
  EXPECT_TRUE(rightPresses.downs.empty());
  ASSERT_EQ(leftPresses.downs.size(), 1u);
  EXPECT_EQ(leftPresses.downs[0], (Point{100, 50}));

  // The frames' pixels, read before each present: once the clearing presents are done, the
  // right part stays fully transparent while the left one shows its snow.
  const PixelSize part{320, 240};
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(part.width * part.height * 4));
  const auto anyPixelSet = [&](int x) {
    glReadPixels(x, 0, part.width, part.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return std::any_of(pixels.begin(), pixels.end(), [](std::uint8_t v) { return v != 0; });
  };
  int frames = 0;
  int rightShown = 0;
  int leftShown = 0;
  canvas.onFrameDrawn = [&] {
    ++frames;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, canvas.defaultFramebuffer());
    if (anyPixelSet(320)) ++rightShown;
    if (anyPixelSet(0)) ++leftShown;
  };
  const double rightTime = right->simulation().clock().elapsedTime();
  EXPECT_TRUE(testing::processEventsUntil([&] { return frames >= 12 && leftShown > 0; }));
  canvas.onFrameDrawn = nullptr;
  EXPECT_EQ(rightShown, 0);
  EXPECT_GT(leftShown, 0);
  EXPECT_EQ(right->simulation().clock().elapsedTime(), rightTime) << "a paused scene does not step";

  // Resumed, the right part takes the mouse again.
  right->apply(runningPlan(2));
  testing::syncQtConnection();
  EXPECT_EQ(client.inputShape(xWindow), (std::vector<PixelRect>{{0, 0, 640, 240}}));
  sendMouse(window, QEvent::MouseButtonPress, QPointF(400, 100), 4000, Qt::LeftButton);
  ASSERT_EQ(rightPresses.downs.size(), 1u);
  EXPECT_EQ(rightPresses.downs[0], (Point{80, 100}));
  sendMouse(window, QEvent::MouseButtonRelease, QPointF(400, 100), 4010, Qt::NoButton);
}

TEST_F(TwoMonitorOverlayTest, EachMonitorStepsAtItsOwnRateInTheWindowsTicks) {
  // Every present moves the clock on by exactly one tick of the window's rate, however late
  // the timer fires.
  ASSERT_NO_FATAL_FAILURE(makeOverlays(manualClock));
  // Counts each monitor's stepped frames.
  struct CountingFrameInput final : SharedFrameInput {
    void pollPlayMode() override { ++steps; }
    std::optional<MouseWindTracker::Sample> pointerSample() override { return std::nullopt; }
    int steps = 0;
  } leftInput, rightInput;  // Read only on the main loop's ticks, which end with the body.
  OverlayCallbacks leftCallbacks;
  leftCallbacks.frameInput = &leftInput;
  left->installCallbacks(std::move(leftCallbacks));
  OverlayCallbacks rightCallbacks;
  rightCallbacks.frameInput = &rightInput;
  right->installCallbacks(std::move(rightCallbacks));
  OverlayCanvas& canvas = sharedCanvas();

  int presents = 0;
  canvas.onFrameDrawn = [&] {
    ++presents;
    manualClock.advance(1.0 / 60.0);
  };
  left->apply(runningPlan(1, 60));
  right->apply(runningPlan(2, 20));
  EXPECT_EQ(canvas.ticksPerSecond(), 60);
  ASSERT_TRUE(testing::processEventsUntil([&] { return rightInput.steps >= 6; }));
  canvas.onFrameDrawn = nullptr;
  // One present per tick with both monitors drawn; the fast monitor steps on every tick, the
  // slow one on every third.
  EXPECT_EQ(leftInput.steps, presents);
  EXPECT_EQ(rightInput.steps, (presents + 2) / 3);

  // Both paused and hidden: the window goes off the screen and stops ticking.
  left->apply(pausedPlan(1, 60));
  right->apply(pausedPlan(2, 20));
  EXPECT_EQ(canvas.ticksPerSecond(), 0);
  EXPECT_FALSE(canvas.window().isVisible());
}

TEST_F(OverlayQtTest, AWindowMovedOrResizedBySomeoneElseGoesBack) {
  testing::X11TestClient client;
  if (!client.connected()) GTEST_SKIP() << "no X display";
  OverlayWindow window(QGuiApplication::primaryScreen(), QRect(0, 0, 300, 200));
  window.setWantsVisible(true);
  ASSERT_TRUE(testing::processEventsUntil([&] { return window.isExposed(); }));

  EXPECT_EQ(window.pixelHeight(), 200);

  // What xdotool does, and what KWin did while it still managed the window: moved it and
  // clamped it to the work area above a panel.
  const std::uint32_t place[] = {240, 160, 300, 156};
  xcb_configure_window(client.connection(), static_cast<xcb_window_t>(window.winId()),
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                           XCB_CONFIG_WINDOW_HEIGHT,
                       place);
  client.sync();
  EXPECT_TRUE(testing::processEventsUntil([&] {
    return window.restoredPlacementCount() > 0 && window.geometry() == window.placement();
  }));
  EXPECT_TRUE(testing::processEventsUntil([&] { return window.pixelHeight() == 200; }));
}

TEST_F(OverlayQtTest, MainLoopTimersRunOnceAndARestartReplacesTheWork) {
  QtOneShotTimerFactory factory;
  const std::unique_ptr<OneShotTimer> timer = factory.makeTimer();
  int first = 0;
  int second = 0;
  timer->start(0.02, [&] { ++first; });
  timer->start(0.04, [&] { ++second; });
  EXPECT_TRUE(timer->isPending());
  ASSERT_TRUE(testing::processEventsUntil([&] { return second > 0; }));
  EXPECT_FALSE(timer->isPending());

  // Work that starts the timer again; then a cancelled start never runs.
  timer->start(0, [&] {
    ++second;
    timer->start(0.01, [&] { ++second; });
  });
  ASSERT_TRUE(testing::processEventsUntil([&] { return second == 3; }));
  timer->start(0.01, [&] { ++first; });
  timer->cancel();
  EXPECT_FALSE(timer->isPending());
  testing::processEventsFor(100ms);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 3);
}

}  // namespace
}  // namespace mistvale

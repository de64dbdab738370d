#include "app/overlay/qt_screen_overlay.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <string>
#include <vector>

#include "core/base/log.h"
#include "core/scene/snow_simulation.h"
#include "platform/desktop/display_numbers.h"
#include "platform/desktop/qt_screen_source.h"
#include "platform/overlay/compositor_watcher.h"

namespace mistvale {

namespace {

// The frame rates an overlay starts with, before the first render-state pass sets its own.
constexpr int kNormalFramesPerSecond = 60;
constexpr int kLowPowerFramesPerSecond = 20;

int roundedPixels(double value) {
  return static_cast<int>(std::lround(value));
}

}  // namespace

// The Qt screen of a display: the one whose display number it carries, numbered as the screen
// source numbers them. Each X screen of a display has its own root window at (0, 0), so the
// position alone cannot tell them apart.
QScreen* QtScreenOverlay::qtScreenFor(const ScreenDescriptor& screen, const QRect& geometry) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(screens.size()));
  for (const QScreen* qtScreen : screens)
    names.push_back(qtScreen->name().toStdString());
  const std::vector<std::uint32_t> numbers = displayNumbersForMonitors(x11ScreenNumber({}), names);
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (numbers[i] == screen.displayID) return screens[static_cast<qsizetype>(i)];
  }
  if (QScreen* under = QGuiApplication::screenAt(geometry.center())) return under;
  return QGuiApplication::primaryScreen();
}

QRect QtScreenOverlay::windowGeometry(const ScreenDescriptor& screen,
                                      const CoordinateConverter& converter) {
  // The desktop's global space is anchored at the primary screen's bottom-left with y up;
  // Qt's is the root window's, y down, where the primary screen may sit anywhere.
  const QScreen* primary = QGuiApplication::primaryScreen();
  const QPoint origin = primary != nullptr ? primary->geometry().topLeft() : QPoint();
  const Rect topDown = converter.flipRect(screen.frame);
  return QRect(origin.x() + roundedPixels(topDown.x), origin.y() + roundedPixels(topDown.y),
               roundedPixels(topDown.width), roundedPixels(topDown.height));
}

// Drawn at fewer pixels than the window's part (one per point on a scaled screen), a frame
// would go through a framebuffer of its own and be stretched onto the part every frame: on
// Mesa's software rasterizer that costs three times the CPU of drawing the part's own pixels at
// Qt's scale 1.0417 (Xft.dpi 100, MATE's default) and twice at 1.25. The scene therefore
// always draws the screen's device pixels.
PixelSize QtScreenOverlay::drawableSize(const ScreenDescriptor& screen) {
  const Size pixels = screen.pixelSize();
  return PixelSize{roundedPixels(pixels.width), roundedPixels(pixels.height)};
}

QtScreenOverlay::QtScreenOverlay(std::shared_ptr<OverlayCanvas> canvas)
    : canvas_(std::move(canvas)) {}

std::shared_ptr<OverlayCanvas> QtScreenOverlay::makeCanvas(QScreen* screen, const QRect& geometry,
                                                           const Clock& clock,
                                                           CompositorWatcher* compositor) {
  auto canvas = std::make_shared<OverlayCanvas>(screen, geometry, clock);
  if (compositor != nullptr) {
    OverlayWindow& window = canvas->window();
    window.setCompositing(compositor->isCompositing());
    QObject::connect(compositor, &CompositorWatcher::compositingChanged, &window,
                     &OverlayWindow::setCompositing);
  }
  if (!canvas->initialize()) return nullptr;
  return canvas;
}

std::unique_ptr<QtScreenOverlay> QtScreenOverlay::create(
    const ScreenDescriptor& screen, const CoordinateConverter& converter,
    const SnowSettings& settings, const GraphicsDevice& device, const Clock& clock,
    CompositorWatcher* compositor, std::shared_ptr<OverlayCanvas> canvas) {
  const QRect geometry = windowGeometry(screen, converter);
  QScreen* qtScreen = qtScreenFor(screen, geometry);
  if (!canvas) canvas = makeCanvas(qtScreen, geometry, clock, compositor);
  if (!canvas || !canvas->makeCurrent()) return nullptr;

  std::unique_ptr<QtScreenOverlay> overlay(new QtScreenOverlay(canvas));
  overlay->view_ = std::make_unique<InteractiveOverlayGLView>(
      *canvas,
      OverlayViewGeometry{
          .screen = qtScreen, .placement = geometry, .drawableSize = drawableSize(screen)});
  // The monitors of one window draw with one set of programs. The renderer has logged why
  // when it cannot be made.
  GLSnowRendererOptions options;
  options.programs = canvas->snowPrograms();
  overlay->renderer_ = GLSnowRenderer::create(std::move(options));
  if (!overlay->renderer_) return nullptr;
  canvas->setSnowPrograms(overlay->renderer_->programs());
  overlay->frameLoop_ =
      std::make_unique<ScreenFrameLoop>(settings, screen, converter, *overlay->renderer_, clock);
  overlay->frameLoop_->setOverScenePainter(overlay.get());
  overlay->headsUpQuad_ = GlImageQuad::create();

  // Running but not shown until the first plan.
  overlay->view_->apply(OverlayViewRenderState{
      .preferredFramesPerSecond =
          device.isLowPower ? kLowPowerFramesPerSecond : kNormalFramesPerSecond,
      .isPaused = false});
  overlay->view_->setFrameLoop(overlay->frameLoop_.get());
  return overlay;
}

QtScreenOverlay::~QtScreenOverlay() {
  if (view_) view_->setFrameLoop(nullptr);
  // The scene goes with the frame loop, which draws through the renderer; it holds no GL
  // object of its own.
  frameLoop_.reset();
  // The renderer's GL objects belong to the canvas's context, which must be current while
  // they are deleted. Without it (the context was never made) deleting them would call into
  // no context at all, so the renderer is left to the process's end instead.
  if (!(canvas_ && canvas_->makeCurrent())) {
    static_cast<void>(renderer_.release());
    static_cast<void>(headsUpQuad_.release());
  }
  renderer_.reset();
  headsUpQuad_.reset();
  // The view leaves the canvas, which lays its other monitors out again; the last monitor's
  // overlay takes the canvas, its window and its context with it.
  view_.reset();
  canvas_.reset();
}

void QtScreenOverlay::installCallbacks(OverlayCallbacks callbacks) {
  frameLoop_->setSharedInput(callbacks.frameInput);
  view_->handlers = std::move(callbacks.input);
}

void QtScreenOverlay::apply(const ScreenRenderPlan& plan) {
  // The view changes only what differs: a change makes the canvas show, hide or retime its
  // window. A pass follows every change of the windows, their stacking included, so a running
  // overlay goes back on top of them (over a fullscreen window too: it pauses for one only
  // where the user asked).
  view_->apply(OverlayViewRenderState{.preferredFramesPerSecond = plan.framesPerSecond,
                                      .isPaused = plan.isPaused,
                                      .wantsVisible = !plan.isPaused});
  if (!plan.isPaused) view_->raiseAboveOtherWindows();
  applyRenderPlan(plan, simulation());
}

void QtScreenOverlay::apply(const PlayModeScreenInteraction& interaction) {
  simulation().commands().setPlayModeState({.sticky = interaction.sticky,
                                            .optionHeld = interaction.held,
                                            .forceOff = interaction.forceOff});
  view_->apply(OverlayViewInteraction{.ignoresMouseEvents = !interaction.takesMouse,
                                      .isMouseTrackingEnabled = interaction.takesMouse,
                                      .allowsKeyFocus = interaction.allowsKeyFocus,
                                      .holdsPointer = interaction.holdsPointer});
}

void QtScreenOverlay::paintOverScene() {
  if (headsUpQuad_ == nullptr) return;
  headsUp_.paintOverOpenGL(*headsUpQuad_, view_->placement().size(),
                           canvas_->window().devicePixelRatio(), view_->frameOrigin());
}

void QtScreenOverlay::relayout(const ScreenDescriptor& screen,
                               const CoordinateConverter& converter) {
  const QRect geometry = windowGeometry(screen, converter);
  // The canvas lays its window and every monitor's part out again when the place changed.
  view_->apply(OverlayViewGeometry{.screen = qtScreenFor(screen, geometry),
                                   .placement = geometry,
                                   .drawableSize = drawableSize(screen)});
  // Resizes the scene to the frame and lays the string lights out again.
  frameLoop_->updateScreen(screen, converter);
}

void QtScreenOverlay::retire() {
  OverlayViewRenderState state = view_->renderState();
  state.isPaused = true;
  state.wantsVisible = false;
  view_->apply(state);
}

std::shared_ptr<OverlayCanvas> QtScreenOverlayFactory::canvasFor(QScreen* screen,
                                                                 const QRect& geometry) {
  std::erase_if(canvases_, [](const auto& weak) { return weak.expired(); });
  for (const std::weak_ptr<OverlayCanvas>& weak : canvases_) {
    std::shared_ptr<OverlayCanvas> canvas = weak.lock();
    if (canvas && canvas->sharesXScreenWith(screen)) return canvas;
  }
  std::shared_ptr<OverlayCanvas> canvas =
      QtScreenOverlay::makeCanvas(screen, geometry, clock_, compositor_);
  if (canvas) canvases_.push_back(canvas);
  return canvas;
}

std::unique_ptr<ScreenOverlay> QtScreenOverlayFactory::makeOverlay(
    const ScreenDescriptor& screen, const CoordinateConverter& converter,
    const SnowSettings& settings) {
  const QRect geometry = QtScreenOverlay::windowGeometry(screen, converter);
  std::shared_ptr<OverlayCanvas> canvas =
      canvasFor(QtScreenOverlay::qtScreenFor(screen, geometry), geometry);
  if (!canvas) return nullptr;
  return QtScreenOverlay::create(screen, converter, settings, device_, clock_, compositor_,
                                 std::move(canvas));
}

}  // namespace mistvale

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/overlay/heads_up_layer.h"
#include "app/overlay/interactive_overlay_gl_view.h"
#include "app/overlay/overlay_canvas.h"
#include "app/overlay/overlay_window.h"
#include "core/base/clock.h"
#include "core/overlay/graphics_device.h"
#include "core/overlay/screen_overlay.h"
#include "core/render/gl_snow_renderer.h"
#include "core/render/screen_frame_loop.h"

namespace mistvale {

class CompositorWatcher;

// One screen's (monitor's) overlay on the Qt desktop: its InteractiveOverlayGLView, the part
// of the OverlayCanvas (the one window, context and present of its X screen, shared with the
// screen's other monitors) it is drawn into, the ScreenFrameLoop that owns the monitor's scene
// and frame, and the GLSnowRenderer, made in the canvas's context, that draws its records. It
// brings the view in line with each plan the controller hands it (each monitor's own pause,
// rate, visibility and input), and paints the heads-up displays over the scene; the frame loop
// takes its shared input from the controller directly. Releasing it destroys the frame loop,
// then the renderer with the context current, then the view; the canvas goes with its last
// monitor. Main thread only.
class QtScreenOverlay final : public ScreenOverlay, private OverScenePainter {
public:
  // Makes the view on `canvas` and the renderer; none (logged) when either fails. Without a
  // canvas it makes one of its own, with its window and context, that follows `compositor`
  // when given; not shown yet.
  [[nodiscard]] static std::unique_ptr<QtScreenOverlay> create(
      const ScreenDescriptor& screen, const CoordinateConverter& converter,
      const SnowSettings& settings, const GraphicsDevice& device, const Clock& clock,
      CompositorWatcher* compositor, std::shared_ptr<OverlayCanvas> canvas = nullptr);
  // The canvas of the X screen `screen` is on, at `geometry` (Qt's desktop coordinates),
  // made with its context; none (logged) when the context cannot be made.
  [[nodiscard]] static std::shared_ptr<OverlayCanvas> makeCanvas(QScreen* screen,
                                                                 const QRect& geometry,
                                                                 const Clock& clock,
                                                                 CompositorWatcher* compositor);
  // The Qt screen of a monitor.
  [[nodiscard]] static QScreen* qtScreenFor(const ScreenDescriptor& screen, const QRect& geometry);
  ~QtScreenOverlay() override;

  SnowSimulation& simulation() override { return frameLoop_->simulation(); }
  HeadsUpDisplay* headsUp() override { return &headsUp_; }
  void installCallbacks(OverlayCallbacks callbacks) override;
  void apply(const ScreenRenderPlan& plan) override;
  void apply(const PlayModeScreenInteraction& interaction) override;
  void apply(const SceneCommand& command) override { applySceneCommand(command, simulation()); }
  [[nodiscard]] bool isPaused() const override { return view_->renderState().isPaused; }
  void takeKeyFocus() override { view_->takeKeyFocus(); }
  void relayout(const ScreenDescriptor& screen, const CoordinateConverter& converter) override;
  void retire() override;

  // The window this monitor's scene is shown in, shared with its X screen's other monitors.
  [[nodiscard]] OverlayWindow& window() { return canvas_->window(); }
  [[nodiscard]] OverlayCanvas& canvas() { return *canvas_; }
  [[nodiscard]] const std::shared_ptr<OverlayCanvas>& sharedCanvas() const { return canvas_; }
  [[nodiscard]] InteractiveOverlayGLView& view() { return *view_; }
  [[nodiscard]] GLSnowRenderer& renderer() { return *renderer_; }
  [[nodiscard]] ScreenFrameLoop& frameLoop() { return *frameLoop_; }

  // The monitor's place in Qt's desktop coordinates for a screen in the desktop's global space.
  [[nodiscard]] static QRect windowGeometry(const ScreenDescriptor& screen,
                                            const CoordinateConverter& converter);
  // The size the scene is drawn at: the screen's device pixels, one to one, whatever the
  // toolkit's scale, on every device.
  [[nodiscard]] static PixelSize drawableSize(const ScreenDescriptor& screen);

private:
  explicit QtScreenOverlay(std::shared_ptr<OverlayCanvas> canvas);

  // OverScenePainter: the heads-up displays.
  void paintOverScene() override;

  std::shared_ptr<OverlayCanvas> canvas_;
  std::unique_ptr<InteractiveOverlayGLView> view_;
  std::unique_ptr<GLSnowRenderer> renderer_;
  std::unique_ptr<ScreenFrameLoop> frameLoop_;
  // The heads-up panels' texture; none when it could not be made (the panels then do not
  // show, the snow does).
  std::unique_ptr<GlImageQuad> headsUpQuad_;
  HeadsUpLayer headsUp_;
};

// Builds the overlays of the Qt desktop over one probed device: the monitors of one X screen
// share one canvas, made with the first of them and gone with the last. Main thread only.
class QtScreenOverlayFactory final : public ScreenOverlayFactory {
public:
  // The clock and the watcher (when given) must outlive every overlay made.
  QtScreenOverlayFactory(GraphicsDevice device, const Clock& clock, CompositorWatcher* compositor)
      : device_(std::move(device)), clock_(clock), compositor_(compositor) {}

  [[nodiscard]] std::unique_ptr<ScreenOverlay> makeOverlay(const ScreenDescriptor& screen,
                                                           const CoordinateConverter& converter,
                                                           const SnowSettings& settings) override;

private:
  // The live canvas of the X screen `screen` is on, or a new one.
  [[nodiscard]] std::shared_ptr<OverlayCanvas> canvasFor(QScreen* screen, const QRect& geometry);

  GraphicsDevice device_;
  const Clock& clock_;
  CompositorWatcher* compositor_;
  // The canvases of the X screens, held by their monitors' overlays.
  std::vector<std::weak_ptr<OverlayCanvas>> canvases_;
};

}  // namespace mistvale

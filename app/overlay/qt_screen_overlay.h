#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "app/overlay/heads_up_layer.h"
#include "app/overlay/interactive_overlay_gl_view.h"
#include "app/overlay/overlay_window.h"
#include "core/base/clock.h"
#include "core/overlay/graphics_device.h"
#include "core/overlay/screen_overlay.h"
#include "core/render/gl_snow_renderer.h"
#include "core/render/screen_frame_loop.h"

namespace mistvale {

class CompositorWatcher;

// One screen's overlay on the Qt desktop: the OverlayWindow covering the screen, the
// InteractiveOverlayGLView drawing into it, the ScreenFrameLoop that owns the screen's scene
// and frame, and the GLSnowRenderer that draws its records. It is also the window and view as
// the controller's passes see them, and the painter of the heads-up displays over the scene;
// the frame loop takes its shared input from the controller directly. Releasing it destroys the
// frame loop, then the renderer with its context current, then the view and the window. Main thread
// only.
class QtScreenOverlay final : public ScreenOverlay,
                              private OverlaySurface,
                              private OverlayInputSurface,
                              private OverScenePainter {
public:
  // Makes the window, the context and the renderer; none (logged) when any of them fails.
  // The window follows `compositor` when given, and is not shown yet.
  [[nodiscard]] static std::unique_ptr<QtScreenOverlay> create(const ScreenDescriptor& screen,
                                                               const CoordinateConverter& converter,
                                                               const SnowSettings& settings,
                                                               const GraphicsDevice& device,
                                                               const Clock& clock,
                                                               CompositorWatcher* compositor);
  ~QtScreenOverlay() override;

  OverlaySurface& surface() override { return *this; }
  OverlayInputSurface& input() override { return *this; }
  SnowSimulation& simulation() override { return frameLoop_->simulation(); }
  HeadsUpDisplay* headsUp() override { return &headsUp_; }
  void installCallbacks(OverlayCallbacks callbacks) override;
  void relayout(const ScreenDescriptor& screen, const CoordinateConverter& converter) override;
  void retire() override;

  [[nodiscard]] OverlayWindow& window() { return *window_; }
  [[nodiscard]] InteractiveOverlayGLView& view() { return *view_; }
  [[nodiscard]] GLSnowRenderer& renderer() { return *renderer_; }
  [[nodiscard]] ScreenFrameLoop& frameLoop() { return *frameLoop_; }

  // The window's place in Qt's desktop coordinates for a screen in the desktop's global space.
  [[nodiscard]] static QRect windowGeometry(const ScreenDescriptor& screen,
                                            const CoordinateConverter& converter);
  // The size the scene is drawn at: the screen's pixels, or one pixel per point on a
  // low-power device.
  [[nodiscard]] static PixelSize drawableSize(const ScreenDescriptor& screen, bool lowPower);

private:
  QtScreenOverlay(std::unique_ptr<OverlayWindow> window, bool lowPower);

  // OverlaySurface.
  [[nodiscard]] std::uint32_t collectionBehavior() const override { return collectionBehavior_; }
  void setCollectionBehavior(std::uint32_t behavior) override { collectionBehavior_ = behavior; }
  [[nodiscard]] int preferredFramesPerSecond() const override {
    return view_->preferredFramesPerSecond();
  }
  void setPreferredFramesPerSecond(int framesPerSecond) override {
    view_->setPreferredFramesPerSecond(framesPerSecond);
  }
  [[nodiscard]] bool isPaused() const override { return view_->isPaused(); }
  void setPaused(bool paused) override { view_->setPaused(paused); }
  [[nodiscard]] bool isVisible() const override { return window_->wantsVisible(); }
  void hide() override { window_->setWantsVisible(false); }
  void showWithoutActivating() override { window_->setWantsVisible(true); }
  [[nodiscard]] bool staysAboveFullscreen() const override {
    return window_->staysAboveFullscreen();
  }
  void setStaysAboveFullscreen(bool stays) override { window_->setStaysAboveFullscreen(stays); }
  void raiseAboveFullscreen() override { window_->raiseAboveFullscreen(); }

  // OverlayInputSurface.
  [[nodiscard]] bool ignoresMouseEvents() const override { return window_->ignoresMouseEvents(); }
  void setIgnoresMouseEvents(bool ignores) override { window_->setIgnoresMouseEvents(ignores); }
  [[nodiscard]] bool isMouseTrackingEnabled() const override {
    return view_->isMouseTrackingEnabled();
  }
  void setMouseTrackingEnabled(bool enabled) override { view_->setMouseTrackingEnabled(enabled); }
  [[nodiscard]] bool allowsKeyFocus() const override { return window_->allowsKeyFocus(); }
  void setAllowsKeyFocus(bool allows) override { window_->setAllowsKeyFocus(allows); }
  [[nodiscard]] bool holdsPointer() const override { return window_->holdsPointer(); }
  void setHoldsPointer(bool holds) override { window_->setHoldsPointer(holds); }
  void takeKeyFocus() override { window_->takeKeyFocus(); }

  // OverScenePainter: the heads-up displays.
  void paintOverScene() override;

  std::unique_ptr<OverlayWindow> window_;
  std::unique_ptr<InteractiveOverlayGLView> view_;
  std::unique_ptr<GLSnowRenderer> renderer_;
  std::unique_ptr<ScreenFrameLoop> frameLoop_;
  // The heads-up panels' texture; none when it could not be made (the panels then do not
  // show, the snow does).
  std::unique_ptr<GlImageQuad> headsUpQuad_;
  HeadsUpLayer headsUp_;
  bool lowPower_;
  std::uint32_t collectionBehavior_ = 0;
};

// Builds the overlays of the Qt desktop over one probed device. Main thread only.
class QtScreenOverlayFactory final : public ScreenOverlayFactory {
public:
  // The clock and the watcher (when given) must outlive every overlay made.
  QtScreenOverlayFactory(GraphicsDevice device, const Clock& clock, CompositorWatcher* compositor)
      : device_(std::move(device)), clock_(clock), compositor_(compositor) {}

  [[nodiscard]] std::unique_ptr<ScreenOverlay> makeOverlay(const ScreenDescriptor& screen,
                                                           const CoordinateConverter& converter,
                                                           const SnowSettings& settings) override;

private:
  GraphicsDevice device_;
  const Clock& clock_;
  CompositorWatcher* compositor_;
};

}  // namespace mistvale

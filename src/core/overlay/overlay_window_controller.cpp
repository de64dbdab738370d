#include "core/overlay/overlay_window_controller.h"

#include <utility>

#include "core/base/log.h"
#include "core/scene/gift_popped_event.h"
#include "core/scene/snow_simulation.h"

namespace mistvale {

OverlayWindowController::OverlayWindowController(OverlayPlatform platform,
                                                 const SnowSettings& settings,
                                                 const SystemPowerState& powerState,
                                                 ResolvedLanguage language)
    : platform_(platform),
      device_(std::move(platform.device)),
      renderState_(platform.dock, platform.applications, platform.clock),
      rebuildCoalescer_(platform.mainExecutor, [this] { rebuildOverlays(); }),
      settings_(settings),
      powerState_(powerState),
      language_(language) {
  const std::vector<ScreenDescriptor> screens = currentScreens();
  converter_ = CoordinateConverter(screens);
  gestureHUD_.onRefresh = [this] { refreshGestureHUD(); };
  blessingCard_.onChange = [this] { syncBlessingCards(); };
}

OverlayWindowController::~OverlayWindowController() {
  if (isStarted_ && !isShutDown_) {
    platform_.screens.setScreensChangedHandler({});
    platform_.activity.setResignActiveHandler({});
    platform_.compositing.setCompositingChangedHandler({});
  }
}

void OverlayWindowController::start() {
  if (isStarted_ || isShutDown_) return;
  isStarted_ = true;
  logDebug("OverlayWindowController::start(): overlays started");
  rebuildOverlays();
  // A burst of screen changes (a monitor plugged in changes several screens at once) makes
  // one rebuild on a later turn of the main thread.
  platform_.screens.setScreensChangedHandler([this] { rebuildCoalescer_.request(); });
  platform_.activity.setResignActiveHandler([this, alive = lifetime_.watch()] {
    platform_.mainExecutor.post([this, alive] {
      if (alive.ownerAlive()) handleResignActive();
    });
  });
  // What the popover reports follows what can be seen.
  platform_.compositing.setCompositingChangedHandler([this] { applyRenderState(); });
}

void OverlayWindowController::shutdown() {
  if (isShutDown_) return;
  isShutDown_ = true;
  playMode_.endPlayMode();
  refreshInteraction({.forceOff = true});
  resetHeadsUp();
  if (isStarted_) {
    platform_.screens.setScreensChangedHandler({});
    platform_.activity.setResignActiveHandler({});
    platform_.compositing.setCompositingChangedHandler({});
  }
  overlays_.removeAll();
  logDebug("OverlayWindowController::shutdown(): overlays removed");
}

std::vector<ScreenDescriptor> OverlayWindowController::currentScreens() const {
  std::vector<ScreenDescriptor> screens;
  for (const PlatformScreen& screen : platform_.screens.screens())
    screens.push_back(ScreenDescriptor::fromPlatformScreen(screen));
  return screens;
}

void OverlayWindowController::rebuildOverlays() {
  // Nothing brings the overlays back after the shutdown.
  if (isShutDown_) return;
  if (!device_) {
    logWarning(kNoDeviceMessage);
    return;
  }
  const std::vector<ScreenDescriptor> screens = currentScreens();
  converter_ = CoordinateConverter(screens);
  // Reported on every rebuild, whether or not the height changed.
  if (onPrimaryScreenHeightChanged) onPrimaryScreenHeightChanged(converter_.primaryScreenHeight);
  // Every new overlay is wired to the controller before anything reaches it.
  overlays_.rebuild(
      screens, platform_.overlayFactory, settings_,
      [this](ScreenOverlay& overlay, std::uint32_t displayID) { wireOverlay(overlay, displayID); });

  renderState_.invalidateDockMetadata();
  applyRenderState();
  refreshInteraction();
  refreshGestureHUD();
}

OverlayWindowController::FrameInput::FrameInput(OverlayWindowController& controller)
    : controller_(controller),
      mouseTracker_(controller.platform_.pointer, controller.platform_.clock),
      mouseSample_(mouseTracker_, controller.platform_.clock) {}

void OverlayWindowController::wireOverlay(ScreenOverlay& overlay, std::uint32_t displayID) {
  // The overlay, and with it every callback below, lives no longer than the controller, so
  // the callbacks that run synchronously may use it directly.
  SnowSimulation& simulation = overlay.simulation();
  simulation.onSoundEffect = [this](WinterSoundEffect effect) {
    if (onSoundEffect) onSoundEffect(effect);
  };
  // The gift pops inside the scene's step or input call; the card is shown on a later turn,
  // when the scene is no longer in the middle of its work.
  simulation.setOnGiftPopped(
      [this, displayID, alive = lifetime_.watch()](const GiftPoppedEvent& event) {
        platform_.mainExecutor.post([this, alive, displayID, blessing = event.blessing] {
          if (alive.ownerAlive()) showBlessing(blessing, displayID);
        });
      });

  OverlayCallbacks callbacks;
  callbacks.frameInput = &frameInput_;
  callbacks.input.onMouseDownLocal = [this, displayID](Point p) {
    forwardPlayModePointer(displayID, scene_command::PlayModeClick{p});
  };
  callbacks.input.onMouseDraggedLocal = [this, displayID](Point p, float dt) {
    forwardPlayModePointer(displayID, scene_command::PlayModeDrag{p, dt});
  };
  callbacks.input.onMouseUpLocal = [this, displayID](Point p) {
    forwardPlayModePointer(displayID, scene_command::PlayModeRelease{p});
  };
  callbacks.input.onMouseMovedLocal = [this, displayID](Point p) {
    forwardPlayModePointer(displayID, scene_command::PointerHover{p});
  };
  callbacks.input.onEscapePressed = [this] { handleEscape(); };
  // P on a focused overlay: the snowcat on the target screen. The key reaches an overlay only
  // while its window has the keyboard, which sticky play mode arranges, so play mode is not
  // tested here.
  callbacks.input.onSnowcatShortcutPressed = [this] { summonSnowcat(); };
  overlay.installCallbacks(std::move(callbacks));
}

void OverlayWindowController::apply(const SnowSettings& settings) {
  const bool wasHoldAllowed = settings_.holdOptionForPlayMode;
  settings_ = settings;
  const bool releasesHeldPlayMode =
      playMode_.adoptHoldSetting(wasHoldAllowed, settings_.holdOptionForPlayMode);
  applyToEveryScreen(scene_command::AdoptSettings{settings_});
  applyRenderState();
  // The pass refreshes play mode only while it is on or when the paused screens changed, so a
  // held play mode that the setting just ended would leave the overlays taking the mouse and
  // the application believing play mode on; it is brought in line here.
  if (releasesHeldPlayMode) refreshInteraction();
}

void OverlayWindowController::setResolvedLanguage(ResolvedLanguage language) {
  if (language == language_) return;
  language_ = language;
  refreshInteraction();
  refreshGestureHUD();
  syncBlessingCards();
}

void OverlayWindowController::applyPowerState(const SystemPowerState& state) {
  powerState_ = state;
  applyRenderState();
}

void OverlayWindowController::applyWindows(const std::vector<TrackedWindow>& windows) {
  latestWindows_ = windows;
  applyRenderState();
}

void OverlayWindowController::applyRenderState() {
  const std::vector<ScreenDescriptor> screens = overlays_.screens();
  RenderStateInputs inputs{settings_, powerState_, latestWindows_};
  // Without a device there are no overlays, and the summary reports the full rates.
  inputs.isSoftwareRasterizer = device_ && device_->isLowPower;
  inputs.isStickyPlayMode = playMode_.isStickyPlayMode;
  inputs.isOptionKeyHeld = playMode_.isOptionKeyHeld;
  inputs.isGestureHUDEnabled = gestureHUD_.state().isEnabled;
  const RenderStatePlan plan = renderState_.plan(inputs, screens);
  for (const ScreenRenderPlan& screenPlan : plan.screens)
    overlayFor(screenPlan.displayID)->apply(screenPlan);
  const RenderStateOutcome& outcome = plan.outcome;

  switch (outcome.interaction) {
    case InteractionRefresh::none: break;
    case InteractionRefresh::endPlayMode:
      playMode_.endPlayMode();
      refreshInteraction({.forceOff = true});
      break;
    case InteractionRefresh::refresh:
      refreshInteraction();
      if (outcome.refreshGestureHUD) refreshGestureHUD();
      break;
  }
  // Without a compositing manager no overlay is on screen, whatever the screens' policies:
  // the summary then tells the popover that the snow waits for one (its own status text,
  // with the paused dot) rather than a frame rate nobody sees. A pause of the screens' own
  // (the user's, a fullscreen window, sleep) is named first.
  std::optional<RenderPauseReason> reason = outcome.pauseReason;
  if (!reason && !platform_.compositing.isCompositing()) reason = RenderPauseReason::noCompositor;
  if (onPolicySummaryChanged) onPolicySummaryChanged(reason, outcome.framesPerSecond);
}

void OverlayWindowController::handleActiveSpaceChange() {
  // The snapshot stays empty until the window tracker delivers the next one.
  latestWindows_.clear();
  renderState_.invalidateDockMetadata();
  applyToEveryScreen(scene_command::ForgetWindowLedges{});
  applyRenderState();
}

void OverlayWindowController::applyToEveryScreen(const SceneCommand& command) {
  for (const auto& [id, entry] : overlays_.entries())
    entry.overlay->apply(command);
}

void OverlayWindowController::clearSnowmen() {
  applyToEveryScreen(scene_command::ClearSnowmen{});
}

void OverlayWindowController::clearAllSnow() {
  applyToEveryScreen(scene_command::ClearAllSnow{});
}

void OverlayWindowController::handleResignActive() {
  // Only sticky play mode ends: held play mode lasts while the Alt key is down.
  if (!playMode_.isStickyPlayMode) return;
  playMode_.endPlayMode();
  refreshInteraction({.forceOff = true});
}

ScreenOverlay* OverlayWindowController::overlayFor(std::uint32_t displayID) const {
  const auto& entries = overlays_.entries();
  const auto it = entries.find(displayID);
  return it == entries.end() ? nullptr : it->second.overlay.get();
}

}  // namespace mistvale

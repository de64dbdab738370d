#pragma once

#include "core/overlay/overlay_controlling.h"

namespace mistvale {

// Stands in for the overlay controller until the overlays exist: it shows nothing, keeps
// what it is given and reports only the primary screen's height when it starts, as the real
// controller does after building its overlays, so that the window tracker learns it. It
// logs its start and shutdown at debug level, which lets the shell's tests see the order of
// the shutdown.
class NullOverlayController final : public OverlayControlling {
public:
  NullOverlayController(const SnowSettings& settings, const SystemPowerState& powerState,
                        ResolvedLanguage language, double primaryScreenHeight);

  void start() override;
  void shutdown() override;
  void apply(const SnowSettings& settings) override { settings_ = settings; }
  void setResolvedLanguage(ResolvedLanguage language) override { language_ = language; }
  void setCurrentPowerState(const SystemPowerState& state) override { powerState_ = state; }
  void setLatestWindows(const std::vector<TrackedWindow>& windows) override { windows_ = windows; }
  void applyRenderState() override {}
  void handleActiveSpaceChange() override { windows_.clear(); }
  void endPlayModeForPopover() override {}
  // Without overlays there is nothing to clear, no screen to play on and no scene to command.
  void clearSnowmen() override {}
  void clearAllSnow() override {}
  void setStickyPlayMode(bool) override {}
  [[nodiscard]] SnowSimulation* targetSimulation() override { return nullptr; }
  void setGestureHUDActive(bool) override {}
  void handleGestureEvent(const GestureEvent&) override {}
  void setGestureHandDetected(bool) override {}
  [[nodiscard]] double primaryScreenHeight() const override { return primaryScreenHeight_; }

  [[nodiscard]] const SnowSettings& settings() const { return settings_; }
  [[nodiscard]] const SystemPowerState& powerState() const { return powerState_; }
  [[nodiscard]] ResolvedLanguage language() const { return language_; }
  [[nodiscard]] const std::vector<TrackedWindow>& latestWindows() const { return windows_; }

private:
  SnowSettings settings_;
  SystemPowerState powerState_;
  ResolvedLanguage language_;
  double primaryScreenHeight_;
  std::vector<TrackedWindow> windows_;
};

}  // namespace mistvale

#pragma once

#include <memory>
#include <optional>

#include "app/overlay/qt_desktop_input.h"
#include "app/overlay/qt_one_shot_timer.h"
#include "app/overlay/qt_screen_overlay.h"
#include "core/base/clock.h"
#include "core/base/executor.h"
#include "core/desktop/mouse_wind_tracker.h"
#include "core/overlay/graphics_device.h"
#include "core/overlay/overlay_window_controller.h"
#include "platform/desktop/qt_pointer_location_source.h"
#include "platform/desktop/qt_screen_source.h"
#include "platform/desktop/x11_dock_source.h"
#include "platform/overlay/compositor_watcher.h"
#include "platform/overlay/linux_running_application_source.h"

namespace mistvale {

// What the overlay controller drives on the Qt X11 desktop: the screens, the pointer and the
// modifier keys, the Dock (the desktop's dock windows), the running applications, the
// application's activity, the compositing manager and the overlays' factory over the probed
// GPU. It probes the GPU once when it is made. It must outlive the controller it makes. Needs
// a QGuiApplication; main thread only.
class QtOverlayPlatform {
public:
  // The log line while no compositing manager runs.
  static constexpr const char* kNoCompositorMessage =
      "QtOverlayPlatform: no compositing manager runs; the overlays stay hidden until one starts.";

  explicit QtOverlayPlatform(Executor& mainExecutor, const Clock& clock = MonotonicClock::shared());
  QtOverlayPlatform(const QtOverlayPlatform&) = delete;
  QtOverlayPlatform& operator=(const QtOverlayPlatform&) = delete;

  [[nodiscard]] std::unique_ptr<OverlayWindowController> makeController(
      const SnowSettings& settings, const SystemPowerState& powerState, ResolvedLanguage language);

  [[nodiscard]] const std::optional<GraphicsDevice>& device() const { return device_; }
  [[nodiscard]] CompositorWatcher& compositor() { return compositor_; }
  // The installed applications, this one's own entry among them.
  [[nodiscard]] const LinuxRunningApplicationSource& runningApplications() const {
    return applications_;
  }

private:
  // The compositor watcher as the controller sees it.
  class WatchedCompositing final : public CompositingSource {
  public:
    explicit WatchedCompositing(CompositorWatcher& watcher);
    [[nodiscard]] bool isCompositing() const override { return watcher_.isCompositing(); }
    void setCompositingChangedHandler(std::function<void()> handler) override {
      handler_ = std::move(handler);
    }

  private:
    CompositorWatcher& watcher_;
    std::function<void()> handler_;
  };

  Executor& mainExecutor_;
  const Clock& clock_;
  QtScreenSource screens_;
  QtPointerLocationSource pointer_;
  QtKeyboardModifierSource modifiers_;
  X11DockSource dock_;
  LinuxRunningApplicationSource applications_;
  QtApplicationActivitySource activity_;
  QtOneShotTimerFactory timers_;
  CompositorWatcher compositor_;
  WatchedCompositing compositing_{compositor_};
  std::optional<GraphicsDevice> device_;
  QtScreenOverlayFactory factory_;
};

}  // namespace mistvale

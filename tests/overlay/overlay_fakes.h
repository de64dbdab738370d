#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/desktop/dock_source.h"
#include "core/desktop/pointer_location_source.h"
#include "core/desktop/screen_source.h"
#include "core/overlay/application_activity_source.h"
#include "core/overlay/compositing_source.h"
#include "core/overlay/keyboard_modifier_source.h"
#include "core/overlay/render_state_pass.h"
#include "core/overlay/running_application_source.h"

namespace mistvale::testing {

// What the render-state plans gave one screen's scene over the passes: the last Dock ledge and
// ledges handed to it, and how often each was handed.
class ScenePlanLog {
public:
  void record(const ScreenRenderPlan& plan) {
    dock = plan.dockLedge;
    ++dockUpdates;
    if (plan.ledgeUpdate == LedgeUpdate::keep) return;
    tops = plan.ledges.tops;
    bottoms = plan.ledges.bottoms;
    rects = plan.ledges.windowRects;
    ++ledgeUpdates;
  }

  std::optional<DockLedge> dock;
  std::vector<LedgeGeometry> tops;
  std::vector<WindowBottomLedge> bottoms;
  std::vector<Rect> rects;
  int dockUpdates = 0;
  int ledgeUpdates = 0;
};

// A Dock whose process the test sets, counting the reads.
class FakeDockSource final : public DockSource {
public:
  [[nodiscard]] std::optional<std::int32_t> dockProcessID() const override {
    ++processReads;
    return pid;
  }

  std::optional<std::int32_t> pid;
  mutable int processReads = 0;
};

// Running applications by identifier, as the test sets them.
class FakeRunningApplications final : public RunningApplicationSource {
public:
  [[nodiscard]] std::int32_t ownProcessID() const override { return ownPID; }
  [[nodiscard]] std::optional<std::string> ownApplicationID() const override { return ownID; }
  [[nodiscard]] std::vector<std::int32_t> processIDs(
      std::string_view applicationID) const override {
    ++lookups;
    const auto it = running.find(std::string(applicationID));
    return it == running.end() ? std::vector<std::int32_t>{} : it->second;
  }

  std::int32_t ownPID = 10;
  std::optional<std::string> ownID;
  std::map<std::string, std::vector<std::int32_t>> running;
  mutable int lookups = 0;
};

// Screens as the test sets them, with the change handler the test fires.
class FakeScreenSource final : public ScreenSource {
public:
  [[nodiscard]] std::vector<PlatformScreen> screens() const override { return current; }
  void setScreensChangedHandler(std::function<void()> handler) override {
    changed = std::move(handler);
  }
  std::vector<PlatformScreen> current;
  std::function<void()> changed;
};

// The pointer where the test puts it, counting the reads.
class FakePointer final : public PointerLocationSource {
public:
  [[nodiscard]] Point pointerLocation() const override {
    ++reads;
    return location;
  }
  Point location;
  mutable int reads = 0;
};

class FakeModifiers final : public KeyboardModifierSource {
public:
  [[nodiscard]] KeyboardModifiers currentModifiers() const override {
    ++reads;
    return held;
  }
  KeyboardModifiers held;
  mutable int reads = 0;
};

class FakeActivity final : public ApplicationActivitySource {
public:
  void setResignActiveHandler(std::function<void()> handler) override {
    resign = std::move(handler);
  }
  std::function<void()> resign;
};

class FakeCompositing final : public CompositingSource {
public:
  [[nodiscard]] bool isCompositing() const override { return compositing; }
  void setCompositingChangedHandler(std::function<void()> handler) override {
    changed = std::move(handler);
  }
  // Switches compositing and tells the handler, as the watcher would.
  void set(bool on) {
    compositing = on;
    if (changed) changed();
  }
  bool compositing = true;
  std::function<void()> changed;
};

}  // namespace mistvale::testing

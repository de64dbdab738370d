#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/overlay/overlay_scene.h"
#include "app/overlay/overlay_surface.h"
#include "app/overlay/running_application_source.h"
#include "core/desktop/dock_source.h"

namespace mistvale::testing {

// A window and view that remember their properties and count every change.
class FakeOverlaySurface final : public OverlaySurface {
public:
  [[nodiscard]] std::uint32_t collectionBehavior() const override { return behavior; }
  void setCollectionBehavior(std::uint32_t value) override {
    behavior = value;
    ++changes;
  }
  [[nodiscard]] int preferredFramesPerSecond() const override { return framesPerSecond; }
  void setPreferredFramesPerSecond(int value) override {
    framesPerSecond = value;
    ++changes;
  }
  [[nodiscard]] bool isPaused() const override { return paused; }
  void setPaused(bool value) override {
    paused = value;
    ++changes;
  }
  [[nodiscard]] bool isVisible() const override { return visible; }
  void hide() override {
    visible = false;
    ++changes;
  }
  void showWithoutActivating() override {
    visible = true;
    ++changes;
  }

  // As the overlay is made: on every desktop, 60 frames per second, running, on screen.
  std::uint32_t behavior = 0x51;
  int framesPerSecond = 60;
  bool paused = false;
  bool visible = true;
  int changes = 0;
};

// A scene that keeps what it is given and counts the calls.
class FakeOverlayScene final : public OverlayScene {
public:
  void updateDockLedge(const std::optional<DockLedge>& ledge) override {
    dock = ledge;
    ++dockUpdates;
  }
  void updateLedges(std::span<const LedgeGeometry> newTops,
                    std::span<const WindowBottomLedge> newBottoms,
                    std::span<const Rect> newRects) override {
    tops.assign(newTops.begin(), newTops.end());
    bottoms.assign(newBottoms.begin(), newBottoms.end());
    rects.assign(newRects.begin(), newRects.end());
    ++ledgeUpdates;
  }

  std::optional<DockLedge> dock;
  std::vector<LedgeGeometry> tops;
  std::vector<WindowBottomLedge> bottoms;
  std::vector<Rect> rects;
  int dockUpdates = 0;
  int ledgeUpdates = 0;
};

// A Dock whose process and preference domain the test sets, counting the reads.
class FakeDockSource final : public DockSource {
public:
  [[nodiscard]] std::optional<PreferenceValue> readPreferencesDomain() const override {
    ++preferenceReads;
    return domain;
  }
  [[nodiscard]] std::optional<std::int32_t> dockProcessID() const override {
    ++processReads;
    return pid;
  }

  std::optional<PreferenceValue> domain;
  std::optional<std::int32_t> pid;
  mutable int preferenceReads = 0;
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

}  // namespace mistvale::testing

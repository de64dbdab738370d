#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/desktop/geometry.h"

namespace mistvale {

// One screen as the platform reports it, before the system's own rules are applied.
// Everything is in the desktop's global space (points, origin at the bottom-left of the
// primary screen, y up).
struct PlatformScreen {
  // The platform's stable non-zero number of the monitor; absent when it has none.
  std::optional<std::uint32_t> displayNumber;
  Rect frame;
  Rect visibleFrame;
  double backingScaleFactor = 1;
  // The usable strips beside a camera housing at the top of the screen; absent where the
  // screen has none, which is every screen on this platform.
  std::optional<Rect> auxiliaryTopLeftArea;
  std::optional<Rect> auxiliaryTopRightArea;
  // The strip at the bottom that the window manager keeps for a panel it draws itself, with no
  // window of its own (Cinnamon's); absent where the monitor's own work area reserves none.
  std::optional<Rect> compositorPanelStrip;

  friend bool operator==(const PlatformScreen&, const PlatformScreen&) = default;
};

// One display as the overlays see it. A plain value, copied into every screen's renderer and
// passed to the desktop geometry functions; every operation is pure and thread-safe.
struct ScreenDescriptor {
  ScreenDescriptor() = default;
  ScreenDescriptor(std::uint32_t displayID, Rect frame, Rect visibleFrame,
                   double backingScaleFactor, bool isPrimary,
                   std::optional<Rect> auxiliaryTopLeftArea,
                   std::optional<Rect> auxiliaryTopRightArea);

  // Applies the system's rules to a platform screen: no display number gives 0, and the screen
  // is primary when its frame's origin lies within half a point of the global origin.
  [[nodiscard]] static ScreenDescriptor fromPlatformScreen(const PlatformScreen& screen);

  // The height of the strip that a top panel reserves at the top, never negative.
  [[nodiscard]] double topInset() const;
  // Global point → this screen's local space (origin top-left, y down).
  [[nodiscard]] Point localPoint(Point global) const;
  // Global rectangle → this screen's local space.
  [[nodiscard]] Rect localRect(Rect global) const;
  // Global y → this screen's local y.
  [[nodiscard]] double localY(double globalY) const;
  // The frame in whole pixels, each side rounded half away from zero.
  [[nodiscard]] Size pixelSize() const;

  friend bool operator==(const ScreenDescriptor&, const ScreenDescriptor&) = default;

  // The display number: the key of every per-screen structure; 0 when the platform gives none.
  std::uint32_t displayID = 0;
  // The whole screen in the desktop's global space.
  Rect frame;
  // The part not covered by the desktop's panels, in the desktop's global space.
  Rect visibleFrame;
  // Pixels per point.
  double backingScaleFactor = 1;
  bool isPrimary = false;
  // The strips beside a camera housing (global space); absent on screens without one.
  std::optional<Rect> auxiliaryTopLeftArea;
  std::optional<Rect> auxiliaryTopRightArea;
  // A bottom panel strip the window manager draws itself (global space); see PlatformScreen.
  std::optional<Rect> compositorPanelStrip;
};

}  // namespace mistvale

template <>
struct std::hash<mistvale::ScreenDescriptor> {
  std::size_t operator()(const mistvale::ScreenDescriptor& screen) const;
};

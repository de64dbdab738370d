#pragma once

#include <cstdint>

namespace mistvale {

// How an overlay window takes part in the window manager's virtual desktops and window
// cycling, as a set of flags.
namespace window_collection {

// Shown on every virtual desktop.
inline constexpr std::uint32_t kCanJoinAllDesktops = 0x1;
// Stays put while the user switches desktops.
inline constexpr std::uint32_t kStationary = 0x10;
// Left out when the user cycles through windows.
inline constexpr std::uint32_t kIgnoresCycle = 0x40;
// May appear over another application's fullscreen window.
inline constexpr std::uint32_t kFullScreenAuxiliary = 0x100;

// The overlay's behaviour: on every desktop, stationary, out of the window cycle, and over
// fullscreen windows only when the scene is not to pause for them.
[[nodiscard]] constexpr std::uint32_t overlayBehavior(bool pauseInFullscreen) {
  const std::uint32_t base = kCanJoinAllDesktops | kStationary | kIgnoresCycle;
  return pauseInFullscreen ? base : base | kFullScreenAuxiliary;
}

}  // namespace window_collection

// The window and drawing view of one screen's overlay, as far as the render-state pass
// touches them. The pass reads each property first and sets it only when it differs, since
// setting one can make the window system do work. Main thread only.
class OverlaySurface {
public:
  virtual ~OverlaySurface() = default;

  [[nodiscard]] virtual std::uint32_t collectionBehavior() const = 0;
  virtual void setCollectionBehavior(std::uint32_t behavior) = 0;

  // The rate at which the view asks its renderer for frames.
  [[nodiscard]] virtual int preferredFramesPerSecond() const = 0;
  virtual void setPreferredFramesPerSecond(int framesPerSecond) = 0;

  // A paused view asks for no frames.
  [[nodiscard]] virtual bool isPaused() const = 0;
  virtual void setPaused(bool paused) = 0;

  [[nodiscard]] virtual bool isVisible() const = 0;
  // Takes the window off the screen.
  virtual void hide() = 0;
  // Puts the window on the screen above ordinary windows without activating the application.
  virtual void showWithoutActivating() = 0;

  // Whether the window stays above a fullscreen window on its screen, as the full-screen
  // auxiliary behaviour asks while such a window is there. Window managers stack a focused
  // fullscreen window above every window they manage, whatever its hints.
  [[nodiscard]] virtual bool staysAboveFullscreen() const = 0;
  virtual void setStaysAboveFullscreen(bool stays) = 0;
  // While it stays above a fullscreen window: brings it back on top, after the stacking of
  // the desktop's windows changed.
  virtual void raiseAboveFullscreen() = 0;
};

}  // namespace mistvale

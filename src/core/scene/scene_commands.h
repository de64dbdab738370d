#pragma once

#include <optional>
#include <span>

#include "core/desktop/dock_ledge.h"
#include "core/desktop/geometry.h"
#include "core/scene/ledge_geometry.h"
#include "core/scene/scene_parts.h"
#include "core/scene/window_bottom_ledge.h"
#include "core/settings/snow_settings.h"

namespace mistvale {

// What the overlay controller tells one screen's scene between frames: new settings, the
// desktop's ledges and Dock, summoning the snowcat or Santa, clearing snow, and play mode's
// clicks and drags. Each command changes the parts it names and raises its cue at once.
class SceneCommands {
public:
  explicit SceneCommands(SceneParts& parts) : parts_(parts) {}
  SceneCommands(const SceneCommands&) = delete;
  SceneCommands& operator=(const SceneCommands&) = delete;

  // Adopts a new settings record; switching accumulation off lets every pile fall and forgets
  // the ledges, switching icicles off drops the hanging ones and forgets the windows.
  void applySettings(const SnowSettings& settings);
  // Ends a freeze and an aimed snowball at once, as when air gestures stop.
  void cancelInteractions();
  // Re-places the Christmas tree when the Dock (or its absence) differs from the last one.
  void updateDockLedge(const std::optional<DockLedge>& ledge);
  // Brings the snow ledges in line with the desktop while accumulation is on (shedding the
  // snow of ledges that moved or went, keeping that of hidden ones); with accumulation off it
  // forgets every ledge. What stands on the ledges follows them.
  void syncLedges(std::span<const LedgeGeometry> ledges);
  // The snow ledges (see syncLedges), the windows' bottom edges for the icicles, and the
  // frames of the windows whose tops are ledges, for play mode.
  void updateLedges(std::span<const LedgeGeometry> ledges,
                    std::span<const WindowBottomLedge> bottomLedges,
                    std::span<const Rect> windowRects);
  void summonSnowcat();
  // Launches a flight at once, replacing any flight under way.
  void summonSanta();
  // Lets the snow of every ledge and of the tree fall, and removes the placed balls and
  // the snowmen; the ledges stay.
  void clearAllSnow();
  // Removes the placed balls and the snowmen; the piled snow stays.
  void clearSnowmen();
  // Builds a snowman at x, or at a place of play mode's choosing.
  void spawnSnowman(std::optional<float> x = std::nullopt);

  // The play-mode switches the overlay controller hands every screen.
  struct PlayModeSwitches {
    // Sticky play mode is on.
    bool sticky = false;
    // The Alt key is held for play mode (the hold-for-play-mode modifier).
    bool optionHeld = false;
    // Play mode ends at once on this screen.
    bool forceOff = false;
  };
  // forceOff ends play mode and discards the rolling ball; otherwise a ball still rolling when
  // both sticky and the held Alt key are off is let go by its own momentum.
  void setPlayModeState(const PlayModeSwitches& state);
  // Pops a gift, else pokes a snowman, else shakes the tree, else starts rolling a ball.
  void handleClick(double x, double y);
  void dragInPlayMode(double x, double y, float dt);
  void releaseInPlayMode(double x, double y);
  // Pops the gift under a hovering pointer, if any.
  void popGiftUnderCursor(double x, double y);

private:
  // Hides the tree and the balls and snowmen standing on a hidden Dock ledge, and shows them
  // again as they were once it shows.
  void followLedges();
  // Pops the oldest gift within `radius` of a point, emitting its confetti and ringing the
  // bells; returns whether one popped.
  bool popGiftWithin(double x, double y, float radius);

  SceneParts& parts_;
};

}  // namespace mistvale

#pragma once

#include <variant>

#include "core/desktop/geometry.h"
#include "core/settings/snow_settings.h"
#include "core/vocabulary/gesture_event.h"

namespace mistvale {

class SnowSimulation;

// What the overlay controller tells one screen's scene between frames. The controller hands a
// command to the screen's overlay whole (ScreenOverlay::apply), as it hands it each render plan,
// and the overlay passes it to the scene it owns. Points are in the screen's local space
// (top-left, y down). A command that carries a record refers to it only for the call.
namespace scene_command {

// Makes a new settings record current.
struct AdoptSettings {
  const SnowSettings& settings;
};
// Forgets every ledge the scene holds, as after a desktop switch: the piles on the windows and
// on the panel fall. The render pass that follows leaves the panel's ledge out as well, until the
// window tracker's next snapshot brings it back.
struct ForgetWindowLedges {};
// Removes the placed snowballs and the snowmen; the piled snow stays.
struct ClearSnowmen {};
// Lets all piled snow fall and removes the placed snowballs and the snowmen.
struct ClearAllSnow {};
// Builds a snowman at a place of play mode's choosing.
struct BuildSnowman {};
struct SummonSnowcat {};
// Launches Santa's flight at once, replacing any flight under way.
struct SummonSanta {};

// Play mode's pointer on the screen: a press, a drag (dt is the time since the last drag
// event), a release, and a move with no button down, which pops the gift under it.
struct PlayModeClick {
  Point point;
};
struct PlayModeDrag {
  Point point;
  float dt = 0;
};
struct PlayModeRelease {
  Point point;
};
struct PointerHover {
  Point point;
};

// A recognised air gesture for the scene to react to (never a frost wipe, which reports
// whether it wiped and goes to the scene's effects).
struct Gesture {
  const GestureEvent& event;
};
// Ends a freeze and an aimed snowball at once, as when air gestures stop.
struct CancelInteractions {};

}  // namespace scene_command

using SceneCommand = std::variant<
    scene_command::AdoptSettings, scene_command::ForgetWindowLedges, scene_command::ClearSnowmen,
    scene_command::ClearAllSnow, scene_command::BuildSnowman, scene_command::SummonSnowcat,
    scene_command::SummonSanta, scene_command::PlayModeClick, scene_command::PlayModeDrag,
    scene_command::PlayModeRelease, scene_command::PointerHover, scene_command::Gesture,
    scene_command::CancelInteractions>;

// Carries one command out on a screen's scene: the scene's part of what a screen overlay does
// with the command it is given.
void applySceneCommand(const SceneCommand& command, SnowSimulation& simulation);

}  // namespace mistvale

#pragma once

#include "core/base/vector_types.h"
#include "core/scene/scene_commands.h"
#include "core/scene/scene_effects.h"
#include "core/scene/scene_parts.h"
#include "core/vocabulary/gesture_event.h"

namespace mistvale {

// What the recognised air gestures do to one screen's scene: a gust, freezing, a blizzard,
// aiming and tossing a snowball, wiping frost, fireworks under the aurora, heart rain and the
// festive burst. The timed effects they start carry on in the frame step; the bursts they
// spawn go through the scene's effects, and the festive burst summons Santa through its
// commands.
class SceneGestures {
public:
  SceneGestures(SceneParts& parts, SceneEffects& effects, SceneCommands& commands)
      : parts_(parts), effects_(effects), commands_(commands) {}
  SceneGestures(const SceneGestures&) = delete;
  SceneGestures& operator=(const SceneGestures&) = delete;

  // Reacts to one gesture; an event whose numbers are not all finite is ignored.
  void handleGesture(const GestureEvent& event);
  // The screen-local point of a camera-normalised one (origin bottom-left, y up).
  [[nodiscard]] Float2 screenPoint(Float2 normalized) const;

private:
  // One case of handleGesture each.
  void react(const WindGustGesture& gust);
  void react(const FreezeChangedGesture& freeze);
  void react(const BlizzardBurstGesture& blizzard);
  void react(const SnowballAimGesture& aim);
  void react(const SnowballTossGesture& toss);
  void react(const FrostWipeGesture& wipe);
  void react(const PeaceFireworksAuroraGesture& peace);
  void react(const HeartSnowRainGesture& hearts);
  void react(const SnowballCancelledGesture& cancelled);
  void react(const EasterEggBurstGesture& egg);

  SceneParts& parts_;
  SceneEffects& effects_;
  SceneCommands& commands_;
};

}  // namespace mistvale

#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "core/scene/ledge_geometry.h"
#include "core/scene/snow_simulation.h"

namespace mistvale {

// Reaches into a simulation's state so that a test can stage a situation (a flake in a given
// place, a pending firework, a frozen scene) that the public operations would take many
// frames or another subsystem's events to reach. What a test only reads it reads through the
// simulation's public accessors, and what the commands, gestures and effects can stage it
// stages through them; what stays here has no operation that sets it to an exact value.
struct SnowSimulationTestAccess {
  // The scene's parts, staged through their own operations (placing a gift, aiming, thinning
  // the snowfall, shaking piles directly for comparison).
  static SceneParts& parts(SnowSimulation& s) { return s.parts_; }
  static SnowHeightmapManager& heightmaps(SnowSimulation& s) { return s.parts_.heightmaps; }
  static SnowSettings& settings(SnowSimulation& s) { return s.parts_.settings; }
  static SceneClock& clock(SnowSimulation& s) { return s.parts_.clock; }
  static ChristmasTreeSystem& christmasTree(SnowSimulation& s) { return s.parts_.christmasTree; }
  static IcicleSystem& icicles(SnowSimulation& s) { return s.parts_.icicles; }
  static PlayModeSystem& playMode(SnowSimulation& s) { return s.parts_.playMode; }
  // Hangs a gift at a point, as a flight would drop one there.
  static void dropGift(SnowSimulation& s, float x, float y) { s.parts_.santaSleigh.dropGift(x, y); }
  // Aims a snowball at an exact point, as a pinch mapped there would.
  static void aimAt(SnowSimulation& s, float x, float y, float charge) {
    s.parts_.particles.aimAt(x, y, charge);
  }
  static void setActiveAmbientCount(SnowSimulation& s, int count) {
    s.parts_.snowfall.setActiveCount(count);
  }

  // State no operation sets exactly: a flake's place and look, the timed effects' clocks and
  // charges, a frost stamp's age.
  static std::vector<AmbientFlake>& ambient(SnowSimulation& s) {
    return s.parts_.snowfall.ambient_;
  }
  static bool& isTimeFrozen(SnowSimulation& s) { return s.parts_.timedEffects.isTimeFrozen_; }
  static float& freezeCharge(SnowSimulation& s) { return s.parts_.timedEffects.freezeCharge_; }
  static float& gestureWindImpulseX(SnowSimulation& s) {
    return s.parts_.timedEffects.gestureWindImpulseX_;
  }
  static std::vector<float>& pendingFireworkTimers(SnowSimulation& s) {
    return s.parts_.timedEffects.pendingFireworkTimers_;
  }
  static float& auroraRibbonRemaining(SnowSimulation& s) {
    return s.parts_.timedEffects.auroraRibbonRemaining_;
  }
  static float& heartRainRemaining(SnowSimulation& s) {
    return s.parts_.timedEffects.heartRainRemaining_;
  }
  static float& easterEggRemaining(SnowSimulation& s) {
    return s.parts_.timedEffects.easterEggRemaining_;
  }
  static std::vector<FrostWipeStamp>& frostWipes(SnowSimulation& s) {
    return s.parts_.frost.frostWipes_;
  }
};

// The scene generator's next draws, taken from a copy so the scene's own stays untouched.
struct Draws {
  explicit Draws(const SnowSimulation& s) : rng(s.rngState(), 1) {}
  float operator()() { return rng.nextFloat(); }
  // Skips n draws.
  void skip(int n) {
    for (int i = 0; i < n; ++i)
      rng.nextFloat();
  }
  FastRNG rng;
};

// A fully exposed window ledge from minX to maxX at height y.
inline LedgeGeometry exposedLedge(std::int64_t window, float minX, float maxX, float y) {
  return LedgeGeometry{LedgeID::window(window), minX, maxX, y, {{minX, maxX}}};
}

// Puts `ledges` on the scene's heightmaps, whether or not accumulation is on (the public
// syncLedges forgets every ledge while it is off).
inline void placeLedges(SnowSimulation& s, std::vector<LedgeGeometry> ledges) {
  std::vector<ShedParticleSpec> shed;
  SnowSimulationTestAccess::heightmaps(s).sync(ledges, 140, shed);
}

// Sets the snow of ledge `index` bucket by bucket. Deposits would spread to the neighbours,
// so the test writes the heights of the manager's own (non-const) map directly.
inline void setHeights(SnowSimulation& s, const std::vector<float>& heights,
                       std::size_t index = 0) {
  auto& ledge =
      const_cast<LedgeHeightmap&>(SnowSimulationTestAccess::heightmaps(s).ledges()[index]);
  ASSERT_EQ(ledge.heights.size(), heights.size());
  ledge.heights = heights;
}

// Records every cue the scene raises.
inline std::vector<WinterSoundEffect>& listenToCues(SnowSimulation& s,
                                                    std::vector<WinterSoundEffect>& cues) {
  s.onSoundEffect = [&cues](WinterSoundEffect cue) { cues.push_back(cue); };
  return cues;
}

// Settings with every feature that draws or moves on its own switched off, so that a test
// sees only what it stages.
inline SnowSettings quietSettings() {
  SnowSettings s;
  s.lightsEnabled = false;
  s.christmasTreeEnabled = false;
  s.santaAutoSurpriseEnabled = false;
  s.iciclesEnabled = false;
  s.frostVignetteEnabled = false;
  s.cursorTrailEnabled = false;
  return s;
}

}  // namespace mistvale

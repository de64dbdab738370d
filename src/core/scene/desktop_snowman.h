#pragma once

#include <optional>

#include "core/scene/ledge_id.h"

namespace mistvale {

// A snowman standing on the desktop, on the Dock or at the bottom of the screen. Screen-local
// points, y down; angles in radians.
struct DesktopSnowman {
  // Unique within its play-mode system: 1, 2, 3, … never reused.
  int id = 0;
  // The point it stands on (bottom centre).
  float baseX = 0;
  float baseY = 0;
  // Size factor.
  float scale = 1.12f;
  // Sway about the base, positive clockwise on screen; within ±0.42.
  float wobbleAngle = 0;
  float wobbleVelocity = 0;
  // Flattening; positive makes it wider and lower; within −0.22…0.24.
  float squash = 0;
  float squashVelocity = 0;
  // Phase of the scarf's swing.
  float scarfPhase = 0;
  // 0 when created, rises to 1; drives the pop-in.
  float spawnProgress = 0;
  // The Dock's ledge it stands on; none at the bottom of the screen.
  std::optional<LedgeID> dock;
  // Whether that ledge is hidden under a window in front of it: the snowman is then neither
  // drawn nor touched, and comes back as it was.
  bool isHidden = false;

  // Whether a screen-local point lies on the snowman: a band 30 × scale to either side of
  // the base, from 96 × scale above it to 6 points below.
  [[nodiscard]] bool contains(float x, float y) const;
  // The pop-in size factor: 0.1 at creation, overshooting to about 1.12 halfway, then 1.
  [[nodiscard]] float popFactor() const;

  friend bool operator==(const DesktopSnowman&, const DesktopSnowman&) = default;
};

}  // namespace mistvale

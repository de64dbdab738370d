#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <vector>

#include "core/scene/snow_simulation.h"

namespace mistvale {
namespace {

// This test pins the scene's exact output: a long seeded run drives one simulation through a
// script of commands, pointer play, air gestures, timed effects, desktop and screen changes,
// and folds every frame's records (particle instances, piled-snow triangles, overlay shapes,
// sprite commands, uniforms), every sound cue and every popped gift into one 64-bit digest.
// Any change of what the scene draws or raises changes the digest, so a restructuring of the
// simulation that keeps it proves the scene unchanged frame for frame.
//
// When the scene's behaviour is meant to change, run the test, check that the change is the
// intended one by the other tests, and replace kExpectedDigest with the digest the failure
// message prints.
constexpr std::uint64_t kExpectedDigest = 0x3470C43C4D1A7011ULL;

constexpr int kFrames = 6000;
constexpr double kWidth = 1440;
constexpr double kHeight = 900;

// An FNV-1a style fold over the 32-bit words of what it is given: every number goes in by its
// bit pattern, so a change of any bit changes the digest but for a chance of 2^-64.
class Digest {
public:
  void add(float v) { word(std::bit_cast<std::uint32_t>(v)); }
  void add(std::uint64_t v) {
    word(static_cast<std::uint32_t>(v));
    word(static_cast<std::uint32_t>(v >> 32));
  }
  void add(int v) { word(static_cast<std::uint32_t>(v)); }
  void add(bool v) { word(v ? 1 : 0); }
  void add(Float2 v) {
    add(v.x);
    add(v.y);
  }
  void add(Float4 v) {
    add(v.x);
    add(v.y);
    add(v.z);
    add(v.w);
  }
  [[nodiscard]] std::uint64_t value() const { return value_; }

private:
  void word(std::uint32_t w) {
    value_ ^= w;
    value_ *= 0x100000001B3ULL;
  }

  std::uint64_t value_ = 0xCBF29CE484222325ULL;
};

// The records a renderer would fetch after a step, in its order, all folded into the digest.
struct FrameBuffers {
  std::vector<ParticleInstance> particles =
      std::vector<ParticleInstance>(SnowSimulation::maxParticleInstances);
  std::vector<DriftVertex> drift = std::vector<DriftVertex>(SnowSimulation::kMaxDriftVertices);
  std::vector<OverlayVertex> overlay =
      std::vector<OverlayVertex>(SnowSimulation::kMaxOverlayVertices);
  std::vector<SpriteDrawCommand> sprites = std::vector<SpriteDrawCommand>(256);
};

void digestFrame(SnowSimulation& s, FrameBuffers& buffers, SpriteKindSet available,
                 Digest& digest) {
  const std::size_t particles = s.writeParticleInstances(buffers.particles);
  digest.add(static_cast<std::uint64_t>(particles));
  for (std::size_t i = 0; i < particles; ++i) {
    const ParticleInstance& p = buffers.particles[i];
    digest.add(p.position);
    digest.add(p.sizeAndPhase);
    digest.add(p.color);
    digest.add(p.meta);
  }
  digest.add(s.hasDriftGeometry());
  const std::size_t drift = s.writeDriftVertices(buffers.drift);
  digest.add(static_cast<std::uint64_t>(drift));
  for (std::size_t i = 0; i < drift; ++i) {
    const DriftVertex& v = buffers.drift[i];
    digest.add(v.position);
    digest.add(v.uv);
    digest.add(v.color);
  }
  digest.add(s.hasOverlayShapes());
  const std::size_t overlay = s.writeOverlayShapes(buffers.overlay, available);
  digest.add(static_cast<std::uint64_t>(overlay));
  for (std::size_t i = 0; i < overlay; ++i) {
    const OverlayVertex& v = buffers.overlay[i];
    digest.add(v.position);
    digest.add(v.uv);
    digest.add(v.color);
    digest.add(v.params);
  }
  digest.add(s.hasSprites());
  s.collectSpriteCommands(buffers.sprites, available);
  digest.add(static_cast<std::uint64_t>(buffers.sprites.size()));
  for (const SpriteDrawCommand& c : buffers.sprites) {
    digest.add(static_cast<int>(c.kind));
    digest.add(c.pivot);
    digest.add(c.size);
    digest.add(c.anchor);
    digest.add(c.rotation);
    digest.add(c.flipX);
    digest.add(c.tint);
    digest.add(c.warmGlow);
    digest.add(c.uvRange);
  }
  for (const Float4& wipe : s.frostWipeUniforms().wipes)
    digest.add(wipe);
  const RenderUniforms uniforms = s.renderUniforms();
  digest.add(uniforms.viewportSize);
  digest.add(uniforms.time);
  digest.add(uniforms.padding);
}

LedgeGeometry windowLedge(std::int64_t window, float minX, float maxX, float y) {
  return LedgeGeometry{LedgeID::window(window), minX, maxX, y, {{minX, maxX}}};
}

WindowBottomLedge windowBottom(std::int64_t window, float minX, float maxX, float y) {
  return WindowBottomLedge{window, minX, maxX, y, {{minX, maxX}}};
}

ScreenDescriptor screenOf(double width, double height) {
  return ScreenDescriptor(3, Rect{0, 0, width, height}, Rect{0, 0, width, height - 28}, 1, true,
                          std::nullopt, std::nullopt);
}

// The desktop of the run: two windows whose tops gather snow and whose bottoms grow icicles,
// later moved, and a Dock.
struct Desktop {
  std::vector<LedgeGeometry> ledges;
  std::vector<WindowBottomLedge> bottoms;
  std::vector<Rect> rects;
};

Desktop firstDesktop() {
  return {{windowLedge(11, 200, 700, 300), windowLedge(12, 800, 1300, 520)},
          {windowBottom(11, 200, 700, 620), windowBottom(12, 800, 1300, 760)},
          {Rect{200, 300, 500, 320}, Rect{800, 520, 500, 240}}};
}

Desktop movedDesktop() {
  return {{windowLedge(11, 260, 760, 340), windowLedge(13, 900, 1200, 200)},
          {windowBottom(11, 260, 760, 660), windowBottom(13, 900, 1200, 420)},
          {Rect{260, 340, 500, 320}, Rect{900, 200, 300, 220}}};
}

void applyDesktop(SnowSimulation& s, const Desktop& desktop) {
  s.commands().updateLedges(desktop.ledges, desktop.bottoms, desktop.rects);
}

// The scripted calls between frames; frame is the number of the frame about to be stepped.
void script(SnowSimulation& s, int frame, SnowSettings& settings) {
  switch (frame) {
    case 1: applyDesktop(s, firstDesktop()); break;
    case 2:
      s.commands().updateDockLedge(
          DockLedge(3, DockPlacement::bottom, 300, 1140, 840, Rect{300, 840, 840, 60}));
      break;
    case 120: s.commands().summonSanta(); break;
    case 200: s.commands().spawnSnowman(); break;
    case 220: s.commands().spawnSnowman(900.0f); break;
    case 300: s.commands().summonSnowcat(); break;
    case 400: s.gestures().handleGesture(WindGustGesture{1, 0.8f}); break;
    case 460: s.gestures().handleGesture(FreezeChangedGesture{true}); break;
    case 520: s.gestures().handleGesture(BlizzardBurstGesture{0.9f}); break;
    case 540: s.gestures().handleGesture(FreezeChangedGesture{false}); break;
    case 600: s.gestures().handleGesture(SnowballAimGesture{{0.3f, 0.6f}, 0.2f}); break;
    case 620: s.gestures().handleGesture(SnowballAimGesture{{0.35f, 0.62f}, 0.7f}); break;
    case 640: s.gestures().handleGesture(SnowballTossGesture{{0.35f, 0.62f}, {0.9f, 0.4f}}); break;
    case 700:
      settings.frostVignetteEnabled = true;
      s.commands().applySettings(settings);
      break;
    case 720: s.gestures().handleGesture(FrostWipeGesture{{0.05f, 0.95f}}); break;
    case 730: s.effects().wipeFrost(1400, 40, 60); break;
    case 800: s.gestures().handleGesture(PeaceFireworksAuroraGesture{}); break;
    case 1000: s.gestures().handleGesture(HeartSnowRainGesture{}); break;
    case 1100: s.gestures().handleGesture(SnowballAimGesture{{0.6f, 0.5f}, 0.5f}); break;
    case 1120: s.gestures().handleGesture(SnowballCancelledGesture{}); break;
    case 1200: s.gestures().handleGesture(EasterEggBurstGesture{}); break;
    case 1300: s.commands().setPlayModeState({.sticky = true}); break;
    case 1310: s.commands().handleClick(450, 290); break;
    case 1320: s.commands().handleClick(600, 880); break;
    case 1330: s.commands().dragInPlayMode(640, 870, 1.0f / 60); break;
    case 1340: s.commands().dragInPlayMode(700, 870, 1.0f / 60); break;
    case 1350: s.commands().releaseInPlayMode(720, 870); break;
    case 1400: s.commands().setPlayModeState({}); break;
    case 1500: applyDesktop(s, movedDesktop()); break;
    case 1600:
      settings.theme = SnowTheme::auroraNight;
      settings.cursorTrailEnabled = true;
      s.commands().applySettings(settings);
      break;
    case 1800: s.resize(1280, 800); break;
    case 1900: s.updateScreenLayout(screenOf(kWidth, kHeight)); break;
    case 2000: s.commands().summonSanta(); break;
    case 2300: s.commands().popGiftUnderCursor(700, 500); break;
    case 2400: s.commands().clearSnowmen(); break;
    case 2500: s.gestures().handleGesture(WindGustGesture{-1, 1}); break;
    case 2600: s.gestures().handleGesture(FreezeChangedGesture{true}); break;
    case 2650: s.commands().cancelInteractions(); break;
    case 2700:
      settings.iciclesEnabled = false;
      s.commands().applySettings(settings);
      break;
    case 2800:
      settings.accumulationEnabled = false;
      s.commands().applySettings(settings);
      break;
    case 2900:
      settings.accumulationEnabled = true;
      settings.iciclesEnabled = true;
      settings.theme = SnowTheme::sakuraFrost;
      settings.density = 0.95;
      s.commands().applySettings(settings);
      applyDesktop(s, firstDesktop());
      break;
    case 3000: s.commands().syncLedges(movedDesktop().ledges); break;
    case 3200: s.commands().setPlayModeState({.optionHeld = true}); break;
    case 3210: s.commands().handleClick(900, 880); break;
    case 3220: s.commands().dragInPlayMode(950, 880, 1.0f / 60); break;
    case 3230: s.commands().setPlayModeState({}); break;
    case 3300: s.commands().setPlayModeState({.sticky = true, .forceOff = true}); break;
    case 3400: s.commands().clearAllSnow(); break;
    case 3500: s.commands().updateDockLedge(std::nullopt); break;
    case 3600: s.commands().summonSnowcat(); break;
    case 3700: s.gestures().handleGesture(PeaceFireworksAuroraGesture{}); break;
    case 3900: s.gestures().handleGesture(HeartSnowRainGesture{}); break;
    case 4000:
      settings.theme = SnowTheme::christmasGold;
      settings.wind = 0.9;
      settings.frostVignetteEnabled = false;
      s.commands().applySettings(settings);
      break;
    case 4200: s.gestures().handleGesture(BlizzardBurstGesture{0.5f}); break;
    case 4400: s.commands().spawnSnowman(); break;
    case 4500: s.commands().summonSanta(); break;
    case 5000: applyDesktop(s, movedDesktop()); break;
    case 5200: s.resize(kWidth, kHeight); break;
    case 5500: s.gestures().handleGesture(EasterEggBurstGesture{}); break;
    default: break;
  }
}

// The pointer's path: a slow figure over the screen, sometimes fast, sometimes off screen, and
// frame times that wander around 60 frames a second with an occasional long pause.
SnowSimulation::FrameStep frameInput(int frame) {
  SnowSimulation::FrameStep step;
  const double t = frame / 60.0;
  const double speed = (frame / 500) % 2 == 0 ? 1.0 : 3.0;
  step.cursorAbsent = (frame / 700) % 3 == 2;
  if (!step.cursorAbsent) {
    step.x = 720 + 600 * std::sin(0.7 * speed * t);
    step.y = 450 + 380 * std::sin(1.3 * speed * t);
    step.vx = 600 * 0.7 * speed * std::cos(0.7 * speed * t);
    step.vy = 380 * 1.3 * speed * std::cos(1.3 * speed * t);
  }
  step.dt = frame % 997 == 0 ? 0.25f : 1.0f / 60 + static_cast<float>(frame % 7) * 0.001f;
  return step;
}

TEST(SceneReplay, LongSeededRunKeepsEveryFrameRecord) {
  SnowSettings settings;
  Digest digest;
  SnowSimulation s(settings, scene_seeds::forDisplay(3), screenOf(kWidth, kHeight), kWidth,
                   kHeight);
  s.onSoundEffect = [&digest](WinterSoundEffect cue) { digest.add(1000 + static_cast<int>(cue)); };
  s.setOnGiftPopped([&digest](const GiftPoppedEvent& event) {
    digest.add(2000);
    digest.add(Float2{event.x, event.y});
  });
  FrameBuffers buffers;
  const SpriteKindSet someSprites{MistvaleSpriteKind::snowman, MistvaleSpriteKind::giftBox};
  for (int frame = 0; frame < kFrames; ++frame) {
    script(s, frame, settings);
    s.step(frameInput(frame));
    digestFrame(s, buffers, frame % 5 == 4 ? someSprites : SpriteKindSet::all(), digest);
  }
  std::printf("scene replay digest: 0x%016llX\n", static_cast<unsigned long long>(digest.value()));
  EXPECT_EQ(digest.value(), kExpectedDigest)
      << "The scene's frame records changed; see the comment on kExpectedDigest.";
}

}  // namespace
}  // namespace mistvale

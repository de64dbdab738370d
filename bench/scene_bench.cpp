// The per-frame cost of one screen's scene: SnowSimulation::step followed by every writer the
// renderer calls, on a busy 2560 × 1440 screen. Reports the mean and the 99th percentile of
// the frame time and the heap allocations per frame after warm-up, counted by the replaced
// global operator new of the allocation counter.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "allocation_counter/allocation_counter.h"
#include "core/scene/snow_simulation.h"

namespace mistvale {
namespace {

constexpr double kWidth = 2560;
constexpr double kHeight = 1440;
constexpr float kFrame = 1.0f / 60.0f;
constexpr std::uint32_t kDisplay = 1;

struct WindowRect {
  float x, y, width, height;
};

// Windows cascading over the screen so that later (front) windows cover parts of the top
// edges of earlier ones.
std::vector<WindowRect> cascade(int count) {
  std::vector<WindowRect> windows;
  for (int i = 0; i < count; ++i) {
    const float x = 60 + static_cast<float>((i * 173) % 1800);
    const float y = 160 + static_cast<float>((i * 97) % 760);
    windows.push_back({x, y, 640 + static_cast<float>((i * 61) % 300), 420});
  }
  return windows;
}

// The uncovered stretches of window i's top edge: the edge minus every window in front of it
// whose frame spans the edge's height.
std::vector<ExposedInterval> exposedTop(const std::vector<WindowRect>& windows, std::size_t i) {
  std::vector<ExposedInterval> parts = {{windows[i].x, windows[i].x + windows[i].width}};
  const float edgeY = windows[i].y;
  for (std::size_t j = i + 1; j < windows.size(); ++j) {
    const WindowRect& front = windows[j];
    if (edgeY < front.y || edgeY > front.y + front.height) continue;
    std::vector<ExposedInterval> next;
    for (const ExposedInterval& p : parts) {
      if (front.x > p.lower) next.push_back({p.lower, std::min(p.upper, front.x)});
      if (front.x + front.width < p.upper) {
        next.push_back({std::max(p.lower, front.x + front.width), p.upper});
      }
    }
    parts.clear();
    for (const ExposedInterval& p : next) {
      if (p.upper > p.lower) parts.push_back(p);
    }
  }
  return parts;
}

std::vector<LedgeGeometry> desktopLedges(int windowCount) {
  const std::vector<WindowRect> windows = cascade(windowCount);
  std::vector<LedgeGeometry> ledges;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const WindowRect& w = windows[i];
    ledges.push_back({LedgeID::window(static_cast<std::int64_t>(100 + i)), w.x, w.x + w.width, w.y,
                      exposedTop(windows, i)});
  }
  ledges.push_back({LedgeID::dock(kDisplay), 620, 1940, 1372, {{620, 1940}}});
  return ledges;
}

SnowSettings busySettings() {
  SnowSettings settings;
  settings.density = 1;
  settings.accumulationDepth = 0.62;
  settings.frostVignetteEnabled = true;
  settings.cursorTrailEnabled = true;
  return settings;
}

// Keeps the burst ring full of particles that live through the frame.
void fillBurstRing(SnowSimulation& scene, FastRNG& rng) {
  BurstParticle p;
  p.alive = true;
  p.lifetime = 3;
  p.radius = 3;
  while (scene.particles().aliveBurstCount() < SnowSimulation::maxBurstParticles) {
    p.x = static_cast<float>(kWidth) * rng.nextFloat();
    p.y = static_cast<float>(kHeight) * 0.5f * rng.nextFloat();
    p.vx = 60 * rng.nextFloat() - 30;
    p.vy = -40 * rng.nextFloat();
    p.kind = static_cast<float>(static_cast<int>(8 * rng.nextFloat()));
    scene.effects().spawnBurstParticle(p);
  }
}

// Sixteen fresh stamps spread over the four corners.
void refreshFrostStamps(SnowSimulation& scene) {
  for (int i = 0; i < 16; ++i) {
    const double inset = 40 + 60 * (i / 4);
    const double x = (i % 2 == 0) ? inset : kWidth - inset;
    const double y = (i % 4 < 2) ? inset : kHeight - inset;
    scene.effects().wipeFrost(x, y, 84);
  }
}

// The pointer sweeping back and forth across the middle of the screen at 900 points per
// second, dipping into the piles.
struct PointerSweep {
  double x = 200;
  double direction = 1;

  void advance() {
    x += direction * 900.0 * kFrame;
    if (x > kWidth - 200 || x < 200) direction = -direction;
  }
};

void sceneFrame(benchmark::State& state) {
  const int windowCount = static_cast<int>(state.range(0));
  SnowSimulation scene(busySettings(), scene_seeds::forDisplay(kDisplay), std::nullopt, kWidth,
                       kHeight);
  const std::vector<LedgeGeometry> ledges = desktopLedges(windowCount);
  scene.commands().syncLedges(ledges);

  std::vector<ParticleInstance> particles(SnowSimulation::maxParticleInstances);
  std::vector<DriftVertex> drift(SnowSimulation::kMaxDriftVertices);
  std::vector<OverlayVertex> overlay(SnowSimulation::kMaxOverlayVertices);
  std::vector<SpriteDrawCommand> sprites;
  sprites.reserve(64);
  const SpriteKindSet noSprites;
  FastRNG rng(12345, 1);
  PointerSweep pointer;

  auto frame = [&] {
    pointer.advance();
    scene.step({.x = pointer.x,
                .y = 560,
                .cursorAbsent = false,
                .dt = kFrame,
                .vx = 900 * pointer.direction,
                .vy = 40});
    benchmark::DoNotOptimize(scene.writeParticleInstances(particles));
    benchmark::DoNotOptimize(scene.writeDriftVertices(drift));
    benchmark::DoNotOptimize(scene.writeOverlayShapes(overlay, noSprites));
    scene.collectSpriteCommands(sprites, noSprites);
    benchmark::DoNotOptimize(scene.frostWipeUniforms());
    benchmark::DoNotOptimize(scene.renderUniforms());
  };

  // Two simulated minutes let the piles reach their steady depth.
  for (int i = 0; i < 7200; ++i)
    frame();

  std::vector<double> frameSeconds;
  frameSeconds.reserve(1 << 20);
  std::int64_t allocations = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    fillBurstRing(scene, rng);
    refreshFrostStamps(scene);
    fillBurstRing(scene, rng);
    const std::int64_t allocationsBefore = testing::allocationCount();
    const auto start = std::chrono::steady_clock::now();
    frame();
    const auto end = std::chrono::steady_clock::now();
    allocations += testing::allocationCount() - allocationsBefore;
    const double seconds = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(seconds);
    if (frameSeconds.size() < frameSeconds.capacity()) frameSeconds.push_back(seconds);
    ++frames;
  }

  std::sort(frameSeconds.begin(), frameSeconds.end());
  double total = 0;
  for (double s : frameSeconds)
    total += s;
  const double mean = frameSeconds.empty() ? 0 : total / static_cast<double>(frameSeconds.size());
  const double p99 = frameSeconds.empty() ? 0 : frameSeconds[frameSeconds.size() * 99 / 100];
  state.counters["mean_us"] = mean * 1e6;
  state.counters["p99_us"] = p99 * 1e6;
  state.counters["allocs_per_frame"] =
      frames == 0 ? 0.0 : static_cast<double>(allocations) / static_cast<double>(frames);
  state.counters["ledges"] = static_cast<double>(scene.heightmaps().ledges().size());
  state.counters["bursts"] = scene.particles().aliveBurstCount();
  state.counters["frost_stamps"] = static_cast<double>(scene.frost().frostWipes().size());
}

BENCHMARK(sceneFrame)
    ->ArgName("windows")
    ->Arg(12)
    ->Arg(24)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);

}  // namespace
}  // namespace mistvale

BENCHMARK_MAIN();

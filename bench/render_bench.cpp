// Milliseconds per frame of one 1920 × 1080 screen drawn with OpenGL on whatever EGL's
// surfaceless platform offers (Mesa's llvmpipe here): a full scene at density 1 with snow
// piled on twelve windows and the Dock, the corner frost, the string lights and the tree,
// stepped, written into the frame slot and drawn into an 8-bit offscreen target. Each
// measured frame ends with glFinish, so the time includes the rasterizer's work. Besides the
// wall-clock time, `cpu_ms` is the CPU time of the whole process per frame: every thread,
// the rasterizer's included. The first argument picks the programs: 1 one per overlay style
// and particle look (what the app draws with), 0 the one program that chooses the look per
// pixel; the second the particles' shape: 1 point sprites (what the app draws), 0 instanced
// quads; `busy` 1 adds three snowmen, the snowcat and the sleigh. `draw_calls` counts the
// frame's draw calls, every pass together, `particle_points` the particles drawn as points.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/base/clock.h"
#include "core/render/gl_snow_renderer.h"
#include "core/render/offscreen_framebuffer.h"
#include "core/render/screen_frame_loop.h"
#include "support/runtime/headless_gl_context.h"

namespace mistvale {
namespace {

constexpr double kWidth = 1920;
constexpr double kHeight = 1080;
constexpr int kWindows = 12;
constexpr double kFrame = 1.0 / 60.0;

// Twelve overlapping windows in three rows, their tops partly covered by the row above,
// and the Dock along the bottom.
std::vector<LedgeGeometry> desktop() {
  std::vector<LedgeGeometry> ledges;
  for (int i = 0; i < kWindows; ++i) {
    const float minX =
        60.0f + 150.0f * static_cast<float>(i % 4) + 420.0f * static_cast<float>(i / 4);
    const float maxX = minX + 520;
    const float y = 180.0f + 210.0f * static_cast<float>(i / 4) + 12.0f * static_cast<float>(i % 4);
    ledges.push_back({LedgeID::window(static_cast<std::uint32_t>(100 + i)),
                      minX,
                      maxX,
                      y,
                      {{minX, minX + 150}, {maxX - 200, maxX}}});
  }
  ledges.push_back({LedgeID::dock(1), 620, 1300, 1010, {{620, 1300}}});
  return ledges;
}

// Sprites are drawn as vector shapes, so the frame does not depend on installed images.
GLSnowRendererOptions withoutSprites(bool programPerLook, bool particlesAsPoints) {
  GLSnowRendererOptions options;
  options.spriteDirectory = std::nullopt;
  options.programPerLook = programPerLook;
  options.particlesAsPoints = particlesAsPoints;
  return options;
}

// Milliseconds of CPU time the process has used, all of its threads together.
double processCpuMilliseconds() {
  timespec time{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
  return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_nsec) / 1e6;
}

// A busy scene: dense snow piling deep, with the frost, the lights and the tree.
SnowSettings benchSettings() {
  SnowSettings settings;
  settings.density = 1;
  settings.accumulationDepth = 0.62;
  settings.frostVignetteEnabled = true;
  settings.lightsEnabled = true;
  settings.christmasTreeEnabled = true;
  return settings;
}

// One 1920 × 1080 screen with a dock along the bottom.
ScreenDescriptor benchScreen() {
  return ScreenDescriptor(1, Rect{0, 0, kWidth, kHeight}, Rect{0, 0, kWidth, kHeight - 90}, 1, true,
                          std::nullopt, std::nullopt);
}

void renderFrame(benchmark::State& state) {
  Result<HeadlessGLContext> context = HeadlessGLContext::create();
  if (!context) {
    state.SkipWithError(context.error().message.c_str());
    return;
  }
  const SnowSettings settings = benchSettings();
  const ScreenDescriptor screen = benchScreen();
  ManualClock clock(10);
  auto renderer = GLSnowRenderer::create(withoutSprites(state.range(0) != 0, state.range(1) != 0));
  Result<OffscreenFramebuffer> target =
      OffscreenFramebuffer::create(PixelSize{static_cast<int>(kWidth), static_cast<int>(kHeight)},
                                   OffscreenFramebuffer::Format::rgba8);
  if (!renderer || !target) {
    state.SkipWithError("no renderer or no target");
    return;
  }
  ScreenFrameLoop loop(settings, screen, CoordinateConverter(kHeight), *renderer, clock);
  SnowSimulation& simulation = loop.simulation();
  simulation.commands().syncLedges(desktop());
  const bool busy = state.range(2) != 0;
  const auto frame = [&] {
    clock.advance(kFrame);
    benchmark::DoNotOptimize(loop.runFrame(*target));
    glFinish();
  };
  // Twenty simulated seconds let the piles grow and the pool fill.
  for (int i = 0; i < 1200; ++i) {
    // The busy scene: three snowmen, the snowcat and the sleigh in the air as measuring starts.
    if (busy && i == 1000) {
      for (const float x : {300.0f, 900.0f, 1500.0f})
        simulation.commands().spawnSnowman(x);
      simulation.commands().summonSnowcat();
      simulation.commands().summonSanta();
    }
    frame();
  }

  const double cpuBefore = processCpuMilliseconds();
  double drawCalls = 0;
  double points = 0;
  for (auto _ : state) {
    frame();
    drawCalls += renderer->lastFrameDrawCalls();
    points += renderer->lastFrameParticlePoints();
  }
  state.counters["draw_calls"] = benchmark::Counter(drawCalls, benchmark::Counter::kAvgIterations);
  state.counters["particle_points"] =
      benchmark::Counter(points, benchmark::Counter::kAvgIterations);
  state.counters["cpu_ms"] =
      benchmark::Counter(processCpuMilliseconds() - cpuBefore, benchmark::Counter::kAvgIterations);
  state.SetLabel(context->rendererName());
}

// The rasterizer runs on threads of its own, so the wall-clock time is the frame time and
// cpu_ms what the frame costs.
BENCHMARK(renderFrame)
    ->ArgNames({"programPerLook", "particlesAsPoints", "busy"})
    ->Args({1, 1, 0})
    ->Args({1, 0, 0})
    ->Args({0, 0, 0})
    ->Args({1, 1, 1})
    ->Args({1, 0, 1})
    ->Args({0, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(150);

// The longest frame of a run of twenty simulated seconds at 20 frames a second on one 1920 ×
// 1080 target, after the first, with the snowmen, the snowcat and the sleigh appearing ten
// seconds in (looks not drawn before): `prepareTargets` 1 readies every program before the
// first frame (what the app does), 0 leaves the driver to build each program's code at its
// first draw. `longest_ms` is the longest frame's wall-clock time, `slow_frames` the frames
// longer than two frame intervals (100 ms).
void longestFrame(benchmark::State& state) {
  Result<HeadlessGLContext> context = HeadlessGLContext::create();
  if (!context) {
    state.SkipWithError(context.error().message.c_str());
    return;
  }
  const SnowSettings settings = benchSettings();
  const ScreenDescriptor screen = benchScreen();
  ManualClock clock(10);
  Result<OffscreenFramebuffer> target =
      OffscreenFramebuffer::create(PixelSize{static_cast<int>(kWidth), static_cast<int>(kHeight)},
                                   OffscreenFramebuffer::Format::rgba8);
  if (!target) {
    state.SkipWithError("no target");
    return;
  }
  (void)target->beginFrame();
  GLSnowRendererOptions options = withoutSprites(true, true);
  options.prepareTargets = state.range(0) != 0;
  auto renderer = GLSnowRenderer::create(std::move(options));
  if (!renderer) {
    state.SkipWithError("no renderer");
    return;
  }
  ScreenFrameLoop loop(settings, screen, CoordinateConverter(kHeight), *renderer, clock);
  SnowSimulation& simulation = loop.simulation();
  simulation.commands().syncLedges(desktop());
  double longest = 0;
  int slow = 0;
  for (auto _ : state) {
    for (int i = 0; i < 400; ++i) {
      if (i == 200) {
        for (const float x : {300.0f, 900.0f, 1500.0f})
          simulation.commands().spawnSnowman(x);
        simulation.commands().summonSnowcat();
        simulation.commands().summonSanta();
      }
      clock.advance(0.05);
      timespec start{};
      clock_gettime(CLOCK_MONOTONIC, &start);
      benchmark::DoNotOptimize(loop.runFrame(*target));
      glFinish();
      timespec end{};
      clock_gettime(CLOCK_MONOTONIC, &end);
      const double ms = static_cast<double>(end.tv_sec - start.tv_sec) * 1e3 +
                        static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e6;
      if (i == 0) continue;
      longest = std::max(longest, ms);
      if (ms > 100) ++slow;
    }
  }
  state.counters["longest_ms"] = longest;
  state.counters["slow_frames"] = slow;
}

BENCHMARK(longestFrame)
    ->ArgName("prepareTargets")
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// What clearing the whole 1920 × 1080 target costs on its own: the floor that clearing only
// last frame's shapes could save at most.
void clearFrame(benchmark::State& state) {
  Result<HeadlessGLContext> context = HeadlessGLContext::create();
  if (!context) {
    state.SkipWithError(context.error().message.c_str());
    return;
  }
  Result<OffscreenFramebuffer> target =
      OffscreenFramebuffer::create(PixelSize{static_cast<int>(kWidth), static_cast<int>(kHeight)},
                                   OffscreenFramebuffer::Format::rgba8);
  if (!target) {
    state.SkipWithError("no target");
    return;
  }
  (void)target->beginFrame();
  glClearColor(0, 0, 0, 0);
  const double cpuBefore = processCpuMilliseconds();
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
  }
  state.counters["cpu_ms"] =
      benchmark::Counter(processCpuMilliseconds() - cpuBefore, benchmark::Counter::kAvgIterations);
}

BENCHMARK(clearFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

// The ways to start a frame from transparent black, for one 1920 × 1080 8-bit target (what an
// overlay's window is), each followed by glFinish: 0 glClear of the whole target (what a frame
// does), 1 one triangle over the whole target writing transparent black without blending,
// 2 glClear of the left half only (the running half of a window over two monitors, the other
// paused), 3 memset of as many bytes in main memory, for reference, and 4 no clear at all,
// only the triangle scissored to one pixel: what any frame costs the driver before its
// pixels, so that a way's own cost is its difference to this, and 5 copying a transparent band
// of 64 rows over the target, band after band, which the rasterizer does as a row-by-row
// memcpy where the two framebuffers' layouts and row order agree. `cpu_ms` is the CPU time of
// every thread. Each way that clears is checked to leave every pixel transparent black.
//
// Way 5 is the cheapest here, a seventh to a tenth of glClear, whose tile rows of 256 bytes
// take a string store each. Frames keep glClear all the same: in an overlay window the copy
// saved nothing measurable (there the cost is mostly writing the window's memory, which a copy
// pays too, while the rasterizer clears each tile just before drawing into it), and it is a
// copy only where the driver stores the band as it stores the window, row order included;
// anywhere else the driver draws it, like way 1.
void clearAlternatives(benchmark::State& state) {
  Result<HeadlessGLContext> context = HeadlessGLContext::create();
  if (!context) {
    state.SkipWithError(context.error().message.c_str());
    return;
  }
  const PixelSize size{static_cast<int>(kWidth), static_cast<int>(kHeight)};
  Result<OffscreenFramebuffer> target =
      OffscreenFramebuffer::create(size, OffscreenFramebuffer::Format::rgba8);
  Result<GlShader> vertex = GlShader::compile(GL_VERTEX_SHADER, R"glsl(#version 330 core
void main() {
  gl_Position = vec4(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID >> 1) * 4 - 1), 0, 1);
}
)glsl");
  Result<GlShader> fragment = GlShader::compile(GL_FRAGMENT_SHADER, R"glsl(#version 330 core
layout(location = 0) out vec4 color;
void main() { color = vec4(0.0); }
)glsl");
  if (!target || !vertex || !fragment) {
    state.SkipWithError("no target or no program");
    return;
  }
  Result<GlProgram> program = linkProgram(*vertex, *fragment);
  GlVertexArray array = GlVertexArray::create();
  if (!program || !array) {
    state.SkipWithError("no program");
    return;
  }
  const int way = static_cast<int>(state.range(0));
  // A transparent band of one tile row (64 rows) as wide as the target, to copy from.
  constexpr int kBandRows = 64;
  Result<OffscreenFramebuffer> band =
      OffscreenFramebuffer::create({size.width, kBandRows}, OffscreenFramebuffer::Format::rgba8);
  if (!band) {
    state.SkipWithError("no band");
    return;
  }
  (void)band->beginFrame();
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  GLint bandId = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bandId);
  std::vector<std::uint8_t> memory(static_cast<std::size_t>(size.width) * size.height * 4, 1);
  (void)target->beginFrame();
  glViewport(0, 0, size.width, size.height);
  glDisable(GL_BLEND);
  glClearColor(0, 0, 0, 0);
  const auto clear = [&] {
    switch (way) {
      case 0: glClear(GL_COLOR_BUFFER_BIT); break;
      case 1:
        glUseProgram(program->id());
        glBindVertexArray(array.id());
        glDrawArrays(GL_TRIANGLES, 0, 3);
        break;
      case 2:
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, size.width / 2, size.height);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        break;
      case 3:
        std::memset(memory.data(), 0, memory.size());
        benchmark::ClobberMemory();
        break;
      case 5:
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(bandId));
        for (int y = 0; y < size.height; y += kBandRows) {
          const int rows = std::min(kBandRows, size.height - y);
          glBlitFramebuffer(0, 0, size.width, rows, 0, y, size.width, y + rows, GL_COLOR_BUFFER_BIT,
                            GL_NEAREST);
        }
        break;
      default:
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 1, 1);
        glUseProgram(program->id());
        glBindVertexArray(array.id());
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glDisable(GL_SCISSOR_TEST);
        break;
    }
    glFinish();
  };
  // Opaque white first, so that every way has something to clear; the driver's code for the
  // triangle is built before measuring.
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(0, 0, 0, 0);
  clear();
  const double cpuBefore = processCpuMilliseconds();
  for (auto _ : state)
    clear();
  state.counters["cpu_ms"] =
      benchmark::Counter(processCpuMilliseconds() - cpuBefore, benchmark::Counter::kAvgIterations);
  if (way == 3 || way == 4) return;
  // The cleared area holds transparent black, every pixel of it.
  const int width = way == 2 ? size.width / 2 : size.width;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * size.height * 4, 1);
  GLint drawn = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(drawn));
  glReadPixels(0, 0, width, size.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  if (std::any_of(pixels.begin(), pixels.end(), [](std::uint8_t byte) { return byte != 0; }))
    state.SkipWithError("a pixel was left uncleared");
}

BENCHMARK(clearAlternatives)
    ->ArgName("way")
    ->DenseRange(0, 5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(300);

}  // namespace
}  // namespace mistvale

BENCHMARK_MAIN();

// The cost of finding the exposed window edges, which the overlay controller does on the main
// thread for every running screen whenever the desktop changes: one pass is the top and the
// bottom edges on each of two screens for 40 windows.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "core/desktop/occlusion_clipper.h"
#include "core/desktop/screen_descriptor.h"
#include "core/desktop/tracked_window.h"

namespace {

using namespace mistvale;

constexpr std::int32_t kOwnPID = 1;
constexpr int kWindowCount = 40;
// One frame at 60 frames per second, in microseconds.
constexpr double kFrameMicroseconds = 1e6 / 60.0;

// A built-in display with a bottom Dock and a larger display to its right, lower down.
std::vector<ScreenDescriptor> twoScreens() {
  return {
      ScreenDescriptor(1, Rect{0, 0, 1512, 982}, Rect{0, 70, 1512, 879}, 2, true, std::nullopt,
                       std::nullopt),
      ScreenDescriptor(2, Rect{1512, -200, 1920, 1080}, Rect{1512, -200, 1920, 1055}, 1, false,
                       std::nullopt, std::nullopt),
  };
}

// Overlapping windows of several applications spread over both screens, with a few panels and
// the application's own windows among them, front to back.
std::vector<TrackedWindow> desktopWindows() {
  std::vector<TrackedWindow> windows;
  windows.reserve(kWindowCount);
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  auto next = [&state](double range) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) * 0x1.0p-53 * range;
  };
  for (int i = 0; i < kWindowCount; ++i) {
    const double width = 200 + next(900);
    const double height = 120 + next(600);
    const Rect frame{next(3432 - width), -200 + next(1080 - height), width, height};
    const std::int32_t pid = i % 13 == 0 ? kOwnPID : 100 + i % 7;
    const std::int64_t layer = i % 11 == 5 ? 3 : 0;
    windows.push_back(
        TrackedWindow{.windowNumber = 1000 + i, .ownerPID = pid, .layer = layer, .frame = frame});
  }
  return windows;
}

void BM_OcclusionClipperPass(benchmark::State& state) {
  const std::vector<ScreenDescriptor> screens = twoScreens();
  const std::vector<TrackedWindow> windows = desktopWindows();
  std::size_t segments = 0;
  // Wall time over the whole loop, for counters that read as plain numbers.
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    segments = 0;
    for (const ScreenDescriptor& screen : screens) {
      auto tops = OcclusionClipper::exposedTopSegments(windows, kOwnPID, screen.visibleFrame,
                                                       screen.frame, 60, 30, 12);
      auto bottoms = OcclusionClipper::exposedBottomSegments(windows, kOwnPID, screen.visibleFrame,
                                                             screen.frame, 60, 30, 16);
      segments += tops.size() + bottoms.size();
      benchmark::DoNotOptimize(tops.data());
      benchmark::DoNotOptimize(bottoms.data());
    }
  }
  const std::chrono::duration<double, std::micro> elapsed =
      std::chrono::steady_clock::now() - begin;
  const double microsecondsPerPass =
      state.iterations() > 0 ? elapsed.count() / static_cast<double>(state.iterations()) : 0;
  state.counters["segments"] = static_cast<double>(segments);
  state.counters["us_per_pass"] = microsecondsPerPass;
  state.counters["pct_of_60fps_frame"] = 100.0 * microsecondsPerPass / kFrameMicroseconds;
}
BENCHMARK(BM_OcclusionClipperPass);

}  // namespace

BENCHMARK_MAIN();

// Milliseconds per painted wallpaper at the standard 2560 × 1600 size, for each preset, beside
// the cost of one aurora curtain and of writing one painting as a PNG file, so that the slowest
// step of preparing a wallpaper shows.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/wallpaper/wallpaper_png_writer.h"
#include "core/wallpaper/wallpaper_primitives.h"
#include "core/wallpaper/wallpaper_renderer.h"

namespace {

using namespace mistvale;

void paintPreset(benchmark::State& state, WinterWallpaperPreset preset) {
  for (auto _ : state) {
    auto image = renderWallpaper(preset, kStandardWallpaperSize);
    if (!image) {
      state.SkipWithError("the painting failed");
      break;
    }
    benchmark::DoNotOptimize(image->pixels().data());
  }
}

void BM_PaintMidnightPine(benchmark::State& state) {
  paintPreset(state, WinterWallpaperPreset::midnightPine);
}
void BM_PaintCozyCabin(benchmark::State& state) {
  paintPreset(state, WinterWallpaperPreset::cozyCabin);
}
void BM_PaintAuroraPeaks(benchmark::State& state) {
  paintPreset(state, WinterWallpaperPreset::auroraPeaks);
}

// The middle curtain of Aurora Peaks alone: 340 clipped gradient columns screened onto the sky.
void BM_OneAuroraCurtain(benchmark::State& state) {
  auto image = CairoSurface::createImage(2560, 1600);
  cairo_t* context = cairo_create(image->cairoSurface());
  cairo_set_source_rgb(context, 0.03, 0.07, 0.16);
  cairo_paint(context);
  constexpr AuroraBand kCurtain{.startX = 0.1,
                                .endX = 0.92,
                                .baseY = 0.39,
                                .waveAmplitude = 0.075,
                                .phase = 2.1,
                                .thickness = 0.29,
                                .intensity = 0.66,
                                .hueMix = 0.42};
  for (auto _ : state) {
    paintAuroraBand(context, kCurtain, 2560, 1600, 1);
    cairo_surface_flush(image->cairoSurface());
  }
  cairo_destroy(context);
}

// Encoding a 2560 × 1600 painting, flushing it to the disk and renaming it over the target.
void BM_WritePng(benchmark::State& state) {
  const auto image = renderWallpaper(WinterWallpaperPreset::cozyCabin, kStandardWallpaperSize);
  std::string folder = (std::filesystem::temp_directory_path() / "mistvale-bench.XXXXXX").string();
  if (!image || mkdtemp(folder.data()) == nullptr) {
    state.SkipWithError("no painting or no temporary folder");
    return;
  }
  const std::filesystem::path target = std::filesystem::path(folder) / "wallpaper.png";
  for (auto _ : state) {
    if (!writeWallpaperPng(*image, target).has_value()) {
      state.SkipWithError("the write failed");
      break;
    }
  }
  std::error_code ignored;
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(target, ignored));
  std::filesystem::remove_all(folder, ignored);
}

BENCHMARK(BM_PaintMidnightPine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintCozyCabin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintAuroraPeaks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneAuroraCurtain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePng)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

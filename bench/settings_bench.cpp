// The costs of the settings work the application does on every change (encode, decode, the
// save a slider step makes on the main thread) and of the palette lookup the scene does
// several times per frame.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/localization/mistvale_strings.h"
#include "core/settings/settings_storage.h"
#include "core/settings/snow_settings.h"
#include "core/settings/user_defaults_store.h"

namespace {

using namespace mistvale;

void BM_SettingsEncode(benchmark::State& state) {
  const SnowSettings settings;
  for (auto _ : state) {
    auto text = settings.encodeToText();
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_SettingsEncode);

void BM_SettingsDecode(benchmark::State& state) {
  const std::string text = SnowSettings{}.encodeToText().value();
  for (auto _ : state) {
    auto settings = SnowSettings::decodeFromText(text);
    benchmark::DoNotOptimize(settings);
  }
}
BENCHMARK(BM_SettingsDecode);

void BM_ThemePalette(benchmark::State& state) {
  SnowTheme theme = SnowTheme::firstSnow;
  for (auto _ : state) {
    benchmark::DoNotOptimize(theme);
    ThemePalette p = palette(theme);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_ThemePalette);

void BM_StringLookup(benchmark::State& state) {
  const MistvaleStrings strings{ResolvedLanguage::zhHans};
  for (auto _ : state) {
    for (MistvaleStringKey key : allCases<MistvaleStringKey>()) {
      benchmark::DoNotOptimize(strings.text(key));
    }
  }
}
BENCHMARK(BM_StringLookup);

// A slider dragged across its range: 100 values in one second, each saved the moment the
// binding writes it, into a real settings file under the temporary folder. The time shown is
// what the main thread spent in save(), summed over the drag; the counters give the median
// and the largest cost of one value. background:0 writes on the main thread (each save
// replaces and flushes the file), background:1 hands the record to the writer thread.
void BM_SliderDragSaves(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  constexpr int kValues = 100;
  constexpr auto kStep = std::chrono::milliseconds(10);
  const SaveMode mode = state.range(0) == 0 ? SaveMode::immediate : SaveMode::background;

  std::string pattern = (std::filesystem::temp_directory_path() / "mistvale-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("cannot make a temporary folder");
    return;
  }
  const std::filesystem::path folder = pattern;
  std::vector<double> costs;
  costs.reserve(static_cast<std::size_t>(kValues) * 16);
  {
    UserDefaultsStore store(folder / "user-defaults.json");
    SettingsStorage storage(store, mode);
    for (auto _ : state) {
      double drag = 0;
      auto next = Clock::now();
      for (int i = 0; i < kValues; ++i) {
        SnowSettings settings;
        settings.density = i / double(kValues - 1);
        const auto start = Clock::now();
        storage.save(settings);
        const double cost = std::chrono::duration<double>(Clock::now() - start).count();
        costs.push_back(cost);
        drag += cost;
        next += kStep;
        std::this_thread::sleep_until(next);
      }
      state.SetIterationTime(drag);
    }
    storage.flush();
  }
  std::error_code error;
  std::filesystem::remove_all(folder, error);

  std::sort(costs.begin(), costs.end());
  state.counters["median_us_per_value"] = costs[costs.size() / 2] * 1e6;
  state.counters["max_us_per_value"] = costs.back() * 1e6;
}
BENCHMARK(BM_SliderDragSaves)
    ->ArgName("background")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

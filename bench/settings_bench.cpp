// The costs of the settings work the application does on every change (encode, decode) and
// of the palette lookup the scene does several times per frame.

#include <benchmark/benchmark.h>

#include "core/localization/mistvale_strings.h"
#include "core/settings/snow_settings.h"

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

}  // namespace

BENCHMARK_MAIN();

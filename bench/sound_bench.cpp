// The winter sounds' costs: synthesizing each effect (done once per audio output, when it is
// built) and one refill of the mixer, 1,024 frames with all four voices sounding, which runs
// on the audio thread. The refill reports its heap allocations per call, counted by the
// replaced global operator new of the allocation counter.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "allocation_counter/allocation_counter.h"
#include "core/sound/winter_sound_mixer.h"
#include "core/sound/winter_sound_synthesizer.h"

namespace mistvale {
namespace {

void synthesizeEffect(benchmark::State& state) {
  const auto effect =
      EnumCases<WinterSoundEffect>::values[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(std::string(rawValue(effect)));
  std::size_t samples = 0;
  for (auto _ : state) {
    auto out = WinterSoundSynthesizer::samples(effect, WinterSoundMixer::kSampleRate);
    samples = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * samples));
}
BENCHMARK(synthesizeEffect)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void mixerRender1024FramesFourVoices(benchmark::State& state) {
  auto mixer = std::make_unique<WinterSoundMixer>();
  std::vector<float> block(1024);
  // Restarts the four voices whenever the longest effect would have ended, so that every
  // refill mixes four sounding voices.
  const auto restart = [&] {
    for (const WinterSoundEffect effect : EnumCases<WinterSoundEffect>::values)
      (void)mixer->enqueue(effect);
  };
  restart();
  mixer->render(block);
  const std::size_t refillsPerRound =
      mixer->samples(WinterSoundEffect::snowballThump).size() / 1024;
  std::size_t refill = 0;
  const auto allocationsBefore = testing::allocationCount();
  for (auto _ : state) {
    if (++refill == refillsPerRound) {
      refill = 0;
      restart();
    }
    mixer->render(block);
    benchmark::DoNotOptimize(block.data());
  }
  state.counters["allocations_per_refill"] =
      benchmark::Counter(static_cast<double>(testing::allocationCount() - allocationsBefore) /
                         static_cast<double>(state.iterations()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
}
BENCHMARK(mixerRender1024FramesFourVoices)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace mistvale

BENCHMARK_MAIN();

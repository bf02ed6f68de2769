// Equalising 10 s of 16-bit mono 22050 Hz sound with all five bands on.
// "x_realtime" is the multiple of real time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "equalizer.h"

namespace {

void BM_Equalise10s(benchmark::State& state) {
  const orv::SoundFormat f{22050, 1, 16};
  const size_t frames = 10 * 22050;
  std::vector<uint8_t> sound(2 * frames);
  std::mt19937 rng(3);
  for (size_t i = 0; i < frames; ++i) {
    // The sine and noise together stay within -9000..9000, so int16_t holds each sample. The cast
    // to uint16_t keeps the two's complement bits, which are then stored low byte first.
    const auto v = uint16_t(int16_t(std::lround(8000 * std::sin(0.07 * double(i)) + int(rng() % 2001) - 1000)));
    sound[2 * i] = uint8_t(v);
    sound[2 * i + 1] = uint8_t(v >> 8);
  }
  const int32_t gains[5] = {6, -9, 12, -3, 15};
  snx::Equalizer5 eq;
  if (!eq.Configure(f, gains)) state.SkipWithError("configure");
  std::vector<uint8_t> work = sound;
  for (auto _ : state) {
    // Process overwrites its buffer, so the original sound is copied back before each pass,
    // outside the timing.
    state.PauseTiming();
    work = sound;
    eq.Reset();
    state.ResumeTiming();
    eq.Process(work.data(), frames);
    benchmark::DoNotOptimize(work.data());
    benchmark::ClobberMemory();
  }
  // Each iteration covers 10 s of sound; 20 iterations in 0.5 s give 400.
  state.counters["x_realtime"] =
      benchmark::Counter(10.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Equalise10s)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The 256-tap FIR filter over 3 million complex samples (both parts, as the signals
// window filters a block). The counter ns_per_sample is per complex sample.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "wave_lib.h"

namespace {

void BM_Fir256(benchmark::State& state) {
  const int32_t n = 3000000, taps = 256;
  wavelib::WaveLibContext ctx;
  wavelib::ComplexVector v = wavelib::VectorPairNew(ctx, n);
  std::mt19937 g(1);
  std::uniform_real_distribution<double> u(-1000, 1000);
  for (int32_t i = 0; i < n; ++i) {
    v.re->data[size_t(i)] = u(g);
    v.im->data[size_t(i)] = u(g);
  }
  double h[taps];
  for (int j = 0; j < taps; ++j) h[j] = std::round(100 * std::sin(M_PI * (j + 0.5) / taps));
  wavelib::ComplexVector out = wavelib::VectorPairNew(ctx, n);
  for (auto _ : state) {
    wavelib::FirFilter(ctx, *v.re, *out.re, h, taps);
    wavelib::FirFilter(ctx, *v.im, *out.im, h, taps);
    benchmark::DoNotOptimize(out.re->data.data());
    benchmark::DoNotOptimize(out.im->data.data());
  }
  state.counters["ns_per_sample"] = benchmark::Counter(
      double(n) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_Fir256)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

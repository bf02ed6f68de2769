// The level spectrum against FFTW on the same work: n samples and n zeros through a
// real 2n-point transform. "Levels" runs include the dB conversion of the n bins;
// "Transform" runs are the transform alone.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "fft.h"

namespace {

std::vector<double> Noise(size_t n) {
  std::mt19937_64 rng(n);
  std::uniform_real_distribution<double> d(-1000, 1000);
  std::vector<double> x(n);
  for (auto& v : x) v = d(rng);
  return x;
}

void BM_SnxLevels(benchmark::State& state) {
  const auto n = uint32_t(state.range(0));
  const auto x = Noise(n);
  std::vector<double> out(n);
  for (auto _ : state) {
    snx::LevelSpectrum(x.data(), n, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_FftwLevels(benchmark::State& state) {
  const auto n = size_t(state.range(0));
  const auto x = Noise(n);
  double* in = fftw_alloc_real(2 * n);
  fftw_complex* bins = fftw_alloc_complex(n + 1);
  fftw_plan plan = fftw_plan_dft_r2c_1d(int(2 * n), in, bins, FFTW_MEASURE);
  std::vector<double> out(n);
  for (auto _ : state) {
    std::memcpy(in, x.data(), n * sizeof(double));
    std::memset(in + n, 0, n * sizeof(double));
    fftw_execute(plan);
    const double dc = std::fabs(bins[0][0]);
    out[0] = dc < 1.0 ? 0.0 : 20.0 * std::log10(dc);
    for (size_t k = 1; k < n; ++k) {
      const double p = bins[k][0] * bins[k][0] + bins[k][1] * bins[k][1];
      out[k] = p < 1.0 ? 0.0 : 10.0 * std::log10(p);
    }
    benchmark::DoNotOptimize(out.data());
  }
  fftw_destroy_plan(plan);
  fftw_free(bins);
  fftw_free(in);
}

void BM_SnxTransform(benchmark::State& state) {
  const auto n = size_t(state.range(0));
  const auto x = Noise(n);
  std::vector<double> buf(2 * n);
  for (auto _ : state) {
    std::memcpy(buf.data(), x.data(), n * sizeof(double));
    std::memset(buf.data() + n, 0, n * sizeof(double));
    snx::RealFft(buf.data(), uint32_t(2 * n), +1);
    benchmark::DoNotOptimize(buf.data());
  }
}

void BM_FftwTransform(benchmark::State& state) {
  const auto n = size_t(state.range(0));
  const auto x = Noise(n);
  double* in = fftw_alloc_real(2 * n);
  fftw_complex* bins = fftw_alloc_complex(n + 1);
  fftw_plan plan = fftw_plan_dft_r2c_1d(int(2 * n), in, bins, FFTW_MEASURE);
  for (auto _ : state) {
    std::memcpy(in, x.data(), n * sizeof(double));
    std::memset(in + n, 0, n * sizeof(double));
    fftw_execute(plan);
    benchmark::DoNotOptimize(bins);
  }
  fftw_destroy_plan(plan);
  fftw_free(bins);
  fftw_free(in);
}

BENCHMARK(BM_SnxLevels)->Arg(1024)->Arg(8192)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FftwLevels)->Arg(1024)->Arg(8192)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnxTransform)->Arg(1024)->Arg(8192)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FftwTransform)->Arg(1024)->Arg(8192)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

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
#include "ratio.h"

namespace {

std::vector<double> Noise(size_t n) {
  std::mt19937_64 rng(n);
  std::uniform_real_distribution<double> d(-1000, 1000);
  std::vector<double> x(n);
  for (auto& v : x) v = d(rng);
  return x;
}

// The n samples of x followed by n zeros, into dst (2n values).
void ZeroPadded(double* dst, const std::vector<double>& x) {
  const size_t n = x.size();
  std::memcpy(dst, x.data(), n * sizeof(double));
  std::memset(dst + n, 0, n * sizeof(double));
}

// FFTW's real 2n-point transform of n samples and n zeros, planned once.
class FftwPadded {
 public:
  explicit FftwPadded(size_t n)
      : in_(fftw_alloc_real(2 * n)),
        bins_(fftw_alloc_complex(n + 1)),
        plan_(fftw_plan_dft_r2c_1d(int(2 * n), in_, bins_, FFTW_MEASURE)) {}
  ~FftwPadded() {
    fftw_destroy_plan(plan_);
    fftw_free(bins_);
    fftw_free(in_);
  }
  FftwPadded(const FftwPadded&) = delete;
  FftwPadded& operator=(const FftwPadded&) = delete;

  // The n + 1 bins of x (n samples) padded with n zeros.
  const fftw_complex* Run(const std::vector<double>& x) {
    ZeroPadded(in_, x);
    fftw_execute(plan_);
    return bins_;
  }

 private:
  double* in_;
  fftw_complex* bins_;
  fftw_plan plan_;
};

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
  FftwPadded fft(n);
  std::vector<double> out(n);
  for (auto _ : state) {
    const fftw_complex* bins = fft.Run(x);
    const double dc = std::fabs(bins[0][0]);
    out[0] = dc < 1.0 ? 0.0 : 20.0 * std::log10(dc);
    for (size_t k = 1; k < n; ++k) {
      const double p = bins[k][0] * bins[k][0] + bins[k][1] * bins[k][1];
      out[k] = p < 1.0 ? 0.0 : 10.0 * std::log10(p);
    }
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_SnxTransform(benchmark::State& state) {
  const auto n = size_t(state.range(0));
  const auto x = Noise(n);
  std::vector<double> buf(2 * n);
  for (auto _ : state) {
    ZeroPadded(buf.data(), x);
    snx::RealFft(buf.data(), uint32_t(2 * n), +1);
    benchmark::DoNotOptimize(buf.data());
  }
}

void BM_FftwTransform(benchmark::State& state) {
  const auto n = size_t(state.range(0));
  const auto x = Noise(n);
  FftwPadded fft(n);
  for (auto _ : state) {
    const fftw_complex* bins = fft.Run(x);
    benchmark::DoNotOptimize(bins);
  }
}

BENCHMARK(BM_SnxLevels)->Arg(1024)->Arg(8192)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FftwLevels)->Arg(1024)->Arg(8192)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnxTransform)->Arg(1024)->Arg(8192)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FftwTransform)->Arg(1024)->Arg(8192)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The levels within 1.5 times FFTW's; the transforms shown beside them.
  return orvbench::RunWithRatios(argc, argv,
                                 {{"BM_SnxLevels/1024", "BM_FftwLevels/1024", 1.5},
                                  {"BM_SnxLevels/8192", "BM_FftwLevels/8192", 1.5},
                                  {"BM_SnxTransform/1024", "BM_FftwTransform/1024"},
                                  {"BM_SnxTransform/8192", "BM_FftwTransform/8192"}});
}

// The toolkit FFT against single-precision FFTW: complex, forward, unnormalised, one
// thread, plans made outside the timing, natural output order, in place. Every timed
// iteration first restores the input (the same copy for both), so values never grow.
// The counter rel_err is ||y - ref|| / ||ref|| against double-precision FFTW.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ratio.h"
#include "wave_lib.h"

namespace {

struct Signal {
  std::vector<float> re, im;
  std::vector<std::complex<double>> ref;  // double-precision transform of the same values
};

// Both benchmarks read the same values for a given m, because the generator is seeded with m and
// the result is kept in a static cache. The cache is sized once to 32 entries and never grows, so
// returned references stay valid for later calls; m must therefore lie in 0..31.
const Signal& SignalFor(int m) {
  static std::vector<Signal> cache(32);
  Signal& s = cache[size_t(m)];
  if (!s.re.empty()) return s;
  const size_t n = size_t(1) << m;
  std::mt19937 g{static_cast<unsigned>(m)};
  std::uniform_real_distribution<float> u(-1, 1);
  s.re.resize(n);
  s.im.resize(n);
  for (size_t i = 0; i < n; ++i) {
    s.re[i] = u(g);
    s.im[i] = u(g);
  }
  fftw_complex* buf = fftw_alloc_complex(n);
  // ESTIMATE planning leaves the arrays alone, and buf is filled only afterwards. The transform
  // runs in place, so buf holds the reference spectrum after fftw_execute.
  fftw_plan p = fftw_plan_dft_1d(int(n), buf, buf, FFTW_FORWARD, FFTW_ESTIMATE);
  for (size_t i = 0; i < n; ++i) {
    buf[i][0] = s.re[i];
    buf[i][1] = s.im[i];
  }
  fftw_execute(p);
  s.ref.resize(n);
  for (size_t i = 0; i < n; ++i) s.ref[i] = {buf[i][0], buf[i][1]};
  fftw_destroy_plan(p);
  fftw_free(buf);
  return s;
}

// get(i) must return bin i as a double-precision complex value. std::norm is the squared
// magnitude, so the square root of the two sums' ratio is a ratio of Euclidean lengths.
template <class Get>
double RelError(const Signal& s, Get get) {
  double num = 0, den = 0;
  for (size_t i = 0; i < s.ref.size(); ++i) {
    num += std::norm(get(i) - s.ref[i]);
    den += std::norm(s.ref[i]);
  }
  return std::sqrt(num / den);
}

void BM_WaveFft(benchmark::State& state) {
  const int m = int(state.range(0));
  const size_t n = size_t(1) << m;
  const Signal& s = SignalFor(m);
  std::vector<float> re(n), im(n);
  re = s.re;
  im = s.im;
  // This untimed run also supplies the output for rel_err, which has to be read before the loop
  // overwrites re and im.
  wavelib::FftFloat(m, re.data(), im.data(), true);  // twiddles made outside the timing
  state.counters["rel_err"] = RelError(s, [&](size_t i) { return std::complex<double>(re[i], im[i]); });
  for (auto _ : state) {
    std::memcpy(re.data(), s.re.data(), n * sizeof(float));
    std::memcpy(im.data(), s.im.data(), n * sizeof(float));
    wavelib::FftFloat(m, re.data(), im.data(), true);
    benchmark::DoNotOptimize(re.data());
    benchmark::DoNotOptimize(im.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}

void BM_FftwFloat(benchmark::State& state) {
  const int m = int(state.range(0));
  const size_t n = size_t(1) << m;
  const Signal& s = SignalFor(m);
  fftwf_complex* src = fftwf_alloc_complex(n);
  fftwf_complex* buf = fftwf_alloc_complex(n);
  // MEASURE planning runs trial transforms that overwrite buf, so the samples are written only
  // after the plan exists. They go to src, which no transform touches, and are copied into buf
  // before each run.
  fftwf_plan p = fftwf_plan_dft_1d(int(n), buf, buf, FFTW_FORWARD, FFTW_MEASURE);
  for (size_t i = 0; i < n; ++i) {
    src[i][0] = s.re[i];
    src[i][1] = s.im[i];
  }
  std::memcpy(buf, src, n * sizeof(fftwf_complex));
  fftwf_execute(p);
  state.counters["rel_err"] =
      RelError(s, [&](size_t i) { return std::complex<double>(buf[i][0], buf[i][1]); });
  for (auto _ : state) {
    std::memcpy(buf, src, n * sizeof(fftwf_complex));
    fftwf_execute(p);
    benchmark::DoNotOptimize(buf);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
  fftwf_destroy_plan(p);
  fftwf_free(buf);
  fftwf_free(src);
}

}  // namespace

// The arguments are exponents of two: 12 means 4096 points and 21 means 2097152.
BENCHMARK(BM_WaveFft)->Arg(12)->Arg(13)->Arg(17)->Arg(21)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FftwFloat)->Arg(12)->Arg(13)->Arg(17)->Arg(21)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  // Within 1.5 times FFTW's time at every size.
  std::vector<orvbench::Ratio> ratios;
  // These strings must equal the registered run names, argument included, since RatioReporter
  // silently leaves out a pair when it can't find either name.
  for (const char* m : {"12", "13", "17", "21"})
    ratios.push_back({std::string("BM_WaveFft/") + m, std::string("BM_FftwFloat/") + m, 1.5});
  return orvbench::RunWithRatios(argc, argv, ratios);
}

// Modulation analysis of one 500 ms block at 100 kHz (50000 complex samples of the
// simulator with its default parameters), against one forward FFT of the same block
// in the same run. The toolkit's FFT takes a power of two: the block is zero-padded to
// 65536 samples. Both are timed on the thread's CPU clock, so that a busy machine
// does not bend the ratio. Counters: analysis_ms, fft_ms and their ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "dsp_sim.h"
#include "modulation.h"

namespace {

// CPU time of this thread, ms.
double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

void BM_AnalyzeModulation(benchmark::State& state) {
  const int32_t fs = 100000, n = 50000;
  std::vector<uint32_t> words(n);
  orv::Rng rng(1);
  dsp::DspSimulateBlock(dsp::DemoDsp{}, 1000, 200, fs, n, words.data(), rng);

  dsp::SimDspDriver driver;
  dsp::DspUi ui;
  dsp::DspStation st(driver, ui);
  st.wave.sampleRate = fs;

  // One FFT of the same block, best of several runs.
  wavelib::WaveLibContext fctx;
  wavelib::ComplexVector in = wavelib::VectorPairNew(fctx, 0);
  wavelib::ComplexVector out = wavelib::VectorPairNew(fctx, 0);
  dsp::UnpackBlock(words.data(), n, in);
  double fftMs = 1e300;
  for (int i = 0; i < 20; ++i) {
    const double t0 = CpuMs();
    wavelib::Fft(fctx, out, in, 16, 0, true);
    benchmark::DoNotOptimize(out.re->data.data());
    fftMs = std::min(fftMs, CpuMs() - t0);
  }

  double total = 0;
  int64_t runs = 0;
  TModResult r;
  for (auto _ : state) {
    state.PauseTiming();
    dsp::UnpackBlock(words.data(), n, st.block);
    r = TModResult{};
    r.tone = 1000;
    r.time = 500;
    state.ResumeTiming();
    const double t0 = CpuMs();
    dsp::AnalyzeModulation(st, r);
    total += CpuMs() - t0;
    ++runs;
    benchmark::DoNotOptimize(r.AM);
  }
  const double analysisMs = runs ? total / double(runs) : 0;
  state.counters["analysis_ms"] = analysisMs;
  state.counters["fft_ms"] = fftMs;
  state.counters["ratio_to_fft"] = fftMs > 0 ? analysisMs / fftMs : 0;
}

}  // namespace

BENCHMARK(BM_AnalyzeModulation)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

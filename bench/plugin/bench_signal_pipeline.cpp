// One block through the signals window's whole processing (unpack, 256-tap FIR, band-
// pass, then the spectrum, amplitude/phase or modulation view) at the largest block:
// 10 s at 300 kHz, 3 000 000 samples of the simulator. Timed on the thread's CPU clock.
// Counters: block_ms (processing time) and realtime_pct (its share of the block's
// own duration).
#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

#include "dsp_sim.h"
#include "signal_pipeline.h"

namespace {

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

struct NullUi : dsp::DspUi {
  void ProcessMessages() override {}
};

void BM_SignalBlock(benchmark::State& state) {
  const int32_t view = int32_t(state.range(0));
  const int32_t fs = 300000, ms = 10000, n = int32_t(int64_t(fs) * ms / 1000);
  std::vector<uint32_t> words(static_cast<size_t>(n));
  orv::Rng rng(1);
  dsp::DspSimulateBlock(dsp::DemoDsp{}, 1000, 200, fs, n, words.data(), rng);

  dsp::SimDspDriver driver;
  NullUi ui;
  dsp::DspStation st(driver, ui);
  st.sampleRate = fs;
  st.sampleCount = n;
  st.blockTimeMs = ms;
  dsp::SignalPipeline pipe(st);
  dsp::BlockOptions opt;
  opt.view = view;
  opt.fir = true;
  opt.filter = true;
  opt.filterFo = 200;
  opt.filterDf = 1000;
  opt.spectrum.log = true;
  opt.spectrum.average = true;
  double total = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const double t0 = CpuMs();
    auto out = pipe.Process(words.data(), n, opt);
    benchmark::DoNotOptimize(out.fo);
    total += CpuMs() - t0;
    ++runs;
  }
  const double per = runs ? total / double(runs) : 0;
  state.counters["block_ms"] = per;
  state.counters["realtime_pct"] = per / ms * 100;
}
BENCHMARK(BM_SignalBlock)->Arg(dsp::svSpectrum)->Arg(dsp::svAmpPhase)->Arg(dsp::svModulation)
    ->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

// Cost of one trace: processing a 1024-point raw trace into corrected levels and
// polyline (against a plain copy of the trace as the floor), and synthesising a trace
// from a signal list of 50 lines.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "acquisition.h"
#include "demo_view.h"
#include "ratio.h"
#include "simulator.h"

namespace {

// Antenna, amplifier and feeder tables looked up linearly in log frequency, the way
// the panorama corrects levels.
class TableCorrection : public TLevelCorrection {
 public:
  TableCorrection() {
    for (double mhz = 1; mhz <= 3000; mhz *= 1.6) {
      ant_.push_back({mhz, 10 + 8 * std::log10(mhz)});
      amp_.push_back({mhz, 20 - std::log10(mhz)});
      fdr_.push_back({mhz, 0.5 * std::sqrt(mhz / 100)});
    }
  }
  double At(int64_t hz) const override {
    const double f = double(hz) * 1e-6;
    return Interp(ant_, f) - Interp(amp_, f) + Interp(fdr_, f);
  }

 private:
  struct Row {
    double f, v;
  };
  static double Interp(const std::vector<Row>& t, double f) {
    if (t.empty()) return 0;
    if (f <= t.front().f) return t.front().v;
    if (f >= t.back().f) return t.back().v;
    size_t i = 0;
    while (t[i + 1].f < f) ++i;
    const double a = std::log10(t[i].f), b = std::log10(t[i + 1].f);
    return t[i].v + (t[i + 1].v - t[i].v) * (std::log10(f) - a) / (b - a);
  }
  std::vector<Row> ant_, amp_, fdr_;
};

std::string FiftyLines() {
  std::string t = "NW=6\r\nNL=0\r\n";
  for (int i = 0; i < 50; ++i) {
    const double mhz = 34.6 + i * 0.098;
    t += (i % 2 ? "-" : "") + std::to_string(mhz) + ";" + std::to_string(30 + i % 25) + ";" +
         std::to_string(3 + i % 20) + "\r\n";
  }
  return t;
}

struct Setup {
  std::unique_ptr<TRPUdata> rec = std::make_unique<TRPUdata>();
  std::unique_ptr<TRpuLink> link = std::make_unique<TRpuLink>();
  TSimulator sim;
  uint32_t saved[kMaxPoints];
  Setup() {
    orvtest::SetDemoView(*rec, kMaxPoints);
    rec->PlotHeight = 400;
    rec->TopLevel = 90;
    rec->Settings.FilterOrder = 9;
    link->FullScale = 3600;
    link->PixelStep = 0.8f;
    sim.Seed(1);
    sim.ParseTable(FiftyLines(), "/", nullptr);
    sim.SimSweep(*rec, 3600, saved);
  }
};

// range(0): with the correction tables; range(1): with smoothing.
void BM_ProcessTrace(benchmark::State& state) {
  Setup s;
  if (state.range(0)) SetLevelCorrection(std::make_shared<TableCorrection>());
  s.rec->Settings.FilterOrder = state.range(1) ? 9 : 0;
  const TSweepContext c{s.rec.get(), s.link.get(), &s.sim};
  for (auto _ : state) {
    std::memcpy(s.link->RawTrace, s.saved, sizeof s.saved);
    ProcessTrace(c);
    benchmark::DoNotOptimize(s.rec->Levels[kMaxPoints - 1]);
  }
  SetLevelCorrection(nullptr);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProcessTrace)->Args({1, 1})->Args({0, 1})->Args({1, 0})->Args({0, 0});

// The floor: copying the same 1024-point trace.
void BM_CopyTrace(benchmark::State& state) {
  Setup s;
  for (auto _ : state) {
    std::memcpy(s.link->RawTrace, s.saved, sizeof s.saved);
    benchmark::DoNotOptimize(s.link->RawTrace);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CopyTrace);

void BM_SimSweep50Lines(benchmark::State& state) {
  Setup s;
  for (auto _ : state) {
    s.sim.SimSweep(*s.rec, 3600, s.link->RawTrace);
    benchmark::DoNotOptimize(s.link->RawTrace[kMaxPoints - 1]);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SimSweep50Lines);

}  // namespace

int main(int argc, char** argv) {
  // A smoothed trace within 10 us; each against the same trace without smoothing.
  return orvbench::RunWithRatios(argc, argv,
                                 {{"BM_ProcessTrace/1/1", "BM_ProcessTrace/1/0", 0, 10e-6},
                                  {"BM_ProcessTrace/0/1", "BM_ProcessTrace/0/0", 0, 10e-6},
                                  {"BM_ProcessTrace/1/0", "BM_CopyTrace"}});
}

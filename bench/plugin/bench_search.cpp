// Cost of the search's work on one 1024-point trace: the adaptive threshold, the peak
// search (against the threshold alone and with a background database), the device-off
// threshold, and as the floor one plain pass over the trace. After the runs, each is
// reported in µs per trace and as a multiple of the plain pass of the same run.
// Run with --benchmark_repetitions=5 on a busy machine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "peaks.h"
#include "threshold.h"

namespace {

using namespace orv::search;

constexpr int kN = 1024;

// Noise around 20 dBuV with 20 lines of 10 to 40 dB.
struct Trace {
  std::vector<float> L = std::vector<float>(kN), T = std::vector<float>(kN),
                     D = std::vector<float>(kN);
  PeakSearch in;
  Trace() {
    std::mt19937 g(3);
    std::normal_distribution<float> noise(20.0f, 1.5f);
    for (float& v : L) v = noise(g);
    std::uniform_int_distribution<int> at(5, kN - 6);
    std::uniform_real_distribution<float> height(10, 40);
    for (int k = 0; k < 20; ++k) {
      const int i = at(g);
      const float h = height(g);
      for (int j = -3; j <= 3; ++j) L[size_t(i + j)] += h / float(1 + j * j);
    }
    ComputeThreshold(L, 6, T);
    for (float& v : D) v = 25;
    in.L = L;
    in.T = T;
    in.D = D;
    in.Squelch = 6;
    in.FilterOrder = 9;
    in.Rbw = 10000;
    in.Axis.Centre = 100000000;
    in.Axis.Span = 10000000;
    in.Axis.HalfSpan = 5000000;
    in.Axis.Points = kN;
  }
};

void BM_ComputeThreshold(benchmark::State& state) {
  Trace t;
  for (auto _ : state) {
    ComputeThreshold(t.L, 6, t.T);
    benchmark::DoNotOptimize(t.T.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComputeThreshold);

// range(0): with the background database.
void BM_FindPeaks(benchmark::State& state) {
  Trace t;
  t.in.UseDatabase = state.range(0) != 0;
  std::vector<FramePeak> rows;
  rows.reserve(64);
  for (auto _ : state) {
    FindPeaks(t.in, 9, rows);
    benchmark::DoNotOptimize(rows.data());
    benchmark::ClobberMemory();
  }
  state.counters["rows"] = double(rows.size());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindPeaks)->Arg(0)->Arg(1);

void BM_OffSweepThreshold(benchmark::State& state) {
  Trace t;
  for (auto _ : state) {
    OffSweepThreshold(t.L, 6, t.T);
    benchmark::DoNotOptimize(t.T.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OffSweepThreshold);

// The floor: one pass that reads every point and writes one value per point.
void BM_OnePass(benchmark::State& state) {
  Trace t;
  for (auto _ : state) {
    const float* l = t.L.data();
    float* o = t.T.data();
    for (int i = 0; i < kN; ++i) o[i] = l[i] + 6.0f;
    benchmark::DoNotOptimize(o);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OnePass);

// Console output as usual, and the CPU time per trace of each benchmark kept for the
// summary: the least of its repetitions (--benchmark_repetitions), the one least
// disturbed by other work on the machine.
class Summary : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0) {
        const double t = r.cpu_accumulated_time / double(r.iterations);
        const auto [it, added] = seconds.emplace(r.run_name.str(), t);
        if (!added && t < it->second) it->second = t;
      }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Summary summary;
  benchmark::RunSpecifiedBenchmarks(&summary);
  benchmark::Shutdown();
  const auto floor = summary.seconds.find("BM_OnePass");
  if (floor == summary.seconds.end() || floor->second <= 0) return 0;
  std::printf("\nper 1024-point trace (one plain pass: %.3f us)\n", floor->second * 1e6);
  for (const auto& [name, s] : summary.seconds)
    if (name != "BM_OnePass")
      std::printf("  %-24s %9.3f us  %7.1f x one pass\n", name.c_str(), s * 1e6, s / floor->second);
  return 0;
}

// A benchmark main that prints, after the usual table, each measured run as a ratio to
// its anchor from the same run of the program (the same work done by a well-known
// library, or the plain floor of the work), and whether the ratio meets its goal.
// Times are CPU times per iteration, the least over repetitions, so that other work on
// the machine bends the ratio as little as it can; run with
// --benchmark_repetitions=5 on a busy machine.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace orvbench {

struct Ratio {
  std::string subject;  // full run name, "BM_Name/arg"
  std::string anchor;
  double goal = 0;      // the ratio must not exceed it; 0: shown without a goal
  double within = 0;    // seconds the subject itself must stay under; 0: no such goal
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Iteration && r.iterations > 0) {
        const double s = r.cpu_accumulated_time / double(r.iterations);
        auto [it, fresh] = seconds_.emplace(r.run_name.str(), s);
        if (!fresh) it->second = std::min(it->second, s);
      } else if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        // Only the aggregates are reported (--benchmark_report_aggregates_only).
        medians_[r.run_name.str()] = r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::FILE* out = stdout;
    bool header = false;
    const auto& seconds = seconds_.empty() ? medians_ : seconds_;
    for (const Ratio& q : ratios_) {
      auto s = seconds.find(q.subject), a = seconds.find(q.anchor);
      if (s == seconds.end() || a == seconds.end() || a->second <= 0) continue;
      if (!header) {
        std::fprintf(out, "\nRatios (CPU time, %s):\n",
                     seconds_.empty() ? "median of the repetitions" : "least of the repetitions");
        header = true;
      }
      const double ratio = s->second / a->second;
      std::fprintf(out, "  %-34s %11s / %-30s %11s = %8.3f", q.subject.c_str(),
                   Time(s->second).c_str(), q.anchor.c_str(), Time(a->second).c_str(), ratio);
      if (q.goal > 0)
        std::fprintf(out, "   goal <= %.2f: %s", q.goal, ratio <= q.goal ? "met" : "NOT MET");
      if (q.within > 0) {
        std::fprintf(out, "   goal under %s: %s", Time(q.within).c_str(),
                     s->second < q.within ? "met" : "NOT MET");
      }
      std::fprintf(out, "\n");
    }
    std::fflush(out);
  }

 private:
  static std::string Time(double s) {
    char b[32];
    if (s >= 1) std::snprintf(b, sizeof b, "%.3f s", s);
    else if (s >= 1e-3) std::snprintf(b, sizeof b, "%.3f ms", s * 1e3);
    else std::snprintf(b, sizeof b, "%.3f us", s * 1e6);
    return b;
  }

  std::vector<Ratio> ratios_;
  std::map<std::string, double> seconds_, medians_;  // seconds per iteration
};

// In place of BENCHMARK_MAIN().
inline int RunWithRatios(int argc, char** argv, std::vector<Ratio> ratios) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(std::move(ratios));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace orvbench

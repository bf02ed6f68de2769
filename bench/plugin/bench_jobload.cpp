// Loading a job file of 10, 100, 400 and 1000 sub-jobs, against one plain read of the
// same file: the run's load (the job, then every sub-job for the frame check, then the
// first one again) and the job editor's capability check (the job, the sub-job list,
// every sub-job against the analyzer). Both must grow linearly with the sub-jobs, so
// their ratio to the plain read stays about the same at every size.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "helpers.h"
#include "inifile.h"
#include "jobfile.h"
#include "jobrun.h"
#include "jobvalidate.h"
#include "ratio.h"

namespace {

using namespace orv;

struct Lists {
  std::vector<int32_t> rbw{100, 300, 1000, 3000, 10000, 30000, 100000, 300000, 1000000, 3000000};
  std::vector<int32_t> vbw{10, 30, 100, 300, 1000, 3000, 10000, 30000, 100000, 300000, 1000000};
  std::vector<int32_t> att{0, 10, 20, 30, 40, 50, 60, 70};
  std::vector<int32_t> ref{30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  TRPUdata rec{};
  Lists() {
    rec.RbwList = {0, int32_t(rbw.size()), rbw.data()};
    rec.VbwList = {0, int32_t(vbw.size()), vbw.data()};
    rec.AttList = {0, int32_t(att.size()), att.data()};
    rec.RefList = {0, int32_t(ref.size()), ref.data()};
    rec.Points = 500;
    rec.FLow = 9000;
    rec.FHigh = 3000000000LL;
    rec.AnalyzerLow = 9000;
    rec.AnalyzerHigh = 3000000000LL;
    rec.MinSweepFreq = 20;
    SetHelperRecord(&rec);
  }
};

Lists& TheLists() {
  static Lists l;
  return l;
}

const std::string& Dir() {
  static const std::string d = [] {
    char t[] = "/tmp/bench_jobload_XXXXXX";
    const char* p = ::mkdtemp(t);
    if (!p) std::abort();
    return std::string(p) + "/";
  }();
  return d;
}

std::string Slurp(const std::string& path) {
  std::string s;
  if (!ReadWholeFile(path, s)) std::abort();
  return s;
}

// A job of n sub-jobs, each band 900 kHz wide, written by the editor's own writers
// (one small file per section, so the setup costs no more than the sizes need).
std::string JobFile(int n) {
  static std::map<int, std::string> made;
  auto it = made.find(n);
  if (it != made.end()) return it->second;
  TheLists();
  const std::string part = Dir() + "part.jbf";
  std::string text;
  {
    ::unlink(part.c_str());
    TIniFile ini(part);
    JobMain j = JobMainDefaults(JobReader::Editor);
    j.EComp = true;
    j.HComp = false;
    j.FList = "250|500|1000|2000|4000|";
    if (!WriteJobMain(ini, j, JobRecordInfoOf(TheLists().rec))) std::abort();
    text = Slurp(part);
  }
  for (int i = 0; i < n; ++i) {
    ::unlink(part.c_str());
    TIniFile ini(part);
    ini.Hold();
    SubJob s = SubJobDefaults(JobReader::Editor);
    s.Fmin = 1000000 + int64_t(i) * 1000000;
    s.Fmax = s.Fmin + 900000;
    s.SpanScan = 300000;
    s.SpanMode = 50000;
    if (!WriteSubJob(ini, "Подзадание " + std::to_string(i + 1), s) || !ini.Commit()) std::abort();
    text += "\r\n" + Slurp(part);
  }
  const std::string path = Dir() + "job" + std::to_string(n) + ".jbf";
  if (!AtomicWriteFile(path, text)) std::abort();
  made[n] = path;
  return path;
}

void SetSize(benchmark::State& state, const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  state.counters["bytes"] = double(st.st_size);
}

// The anchor: the file read whole, as one plain read.
void BM_ReadJobFile(benchmark::State& state) {
  const std::string path = JobFile(int(state.range(0)));
  std::string bytes;
  for (auto _ : state) {
    if (!ReadWholeFile(path, bytes)) state.SkipWithError("read");
    benchmark::DoNotOptimize(bytes.data());
  }
  SetSize(state, path);
}

// The run's load of a job: [MAIN], the sub-job list, each sub-job's blocks.
void BM_RunLoadJob(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::string path = JobFile(n);
  TRpuCmdPort rx(&TheLists().rec, nullptr);
  TDialogOperator op;
  TResultsModel results;
  TJobRun run(rx, op, results);
  run.JobDir = Dir();
  run.CurJob = "job" + std::to_string(n);
  for (auto _ : state) {
    if (!run.LoadJobFile(path, false) || int(run.SubJobs.size()) != n) state.SkipWithError("load");
    benchmark::DoNotOptimize(run.Sub.SearchBlock);
  }
  SetSize(state, path);
}

// The job editor's check of a job against the analyzer and the antenna paths.
void BM_EditorCapabilityCheck(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::string path = JobFile(n);
  for (auto _ : state) {
    TIniFile ini(path);
    const JobMain job = ReadJobMain(ini, JobReader::Editor);
    const std::vector<std::string> subs = ListSubJobSections(ini);
    const CapabilityCheck c = CheckJobCapability(ini, job, subs, TheLists().rec);
    if (int(c.Subs.size()) != n || !c.Fits()) state.SkipWithError("check");
    benchmark::DoNotOptimize(JobHasRun(ini));
  }
  SetSize(state, path);
}

BENCHMARK(BM_ReadJobFile)->Arg(10)->Arg(100)->Arg(400)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunLoadJob)->Arg(10)->Arg(100)->Arg(400)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorCapabilityCheck)->Arg(10)->Arg(100)->Arg(400)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<orvbench::Ratio> ratios;
  for (const char* n : {"10", "100", "400", "1000"}) {
    // A job of 400 sub-jobs loads within 50 ms.
    const double within = std::string(n) == "400" ? 0.050 : 0;
    const std::string read = std::string("BM_ReadJobFile/") + n;
    ratios.push_back({std::string("BM_RunLoadJob/") + n, read, 0, within});
    ratios.push_back({std::string("BM_EditorCapabilityCheck/") + n, read, 0, within});
  }
  return orvbench::RunWithRatios(argc, argv, ratios);
}

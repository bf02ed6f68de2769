// A simulated analyzer for the search procedures: a noise floor with a little
// deterministic noise, two lines of the device under test (100 and 200 MHz) that are
// there only while the device is on, and an ambient line (150 MHz) that is always
// there. Lines take the shape of the resolution filter in force, so a narrower RBW
// gives a narrower peak. And a job run around it: one job "Job1" with two sub-jobs
// over 30-300 MHz.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "clock.h"
#include "frames.h"
#include "inifile.h"
#include "jobrun.h"
#include "orvantdata.h"
#include "proc_common.h"
#include "test_results_util.h"

namespace orvtest {

struct SimLine {
  int64_t F;
  float U;
  bool Device;  // false: ambient, present with the device off too
};

class SimAnalyzer : public orv::TReceiverPort {
 public:
  explicit SimAnalyzer(TRPUdata& rec) : rec_(rec) {}
  const int32_t* power = nullptr;  // the run's device power

  std::vector<SimLine> lines{{100000000, 60, true}, {200000000, 55, true}, {150000000, 50, false}};
  float floor = 20;
  // The panel corrects every trace for the antenna path of the component the mode bits
  // name: here the H path adds this much, the E path nothing.
  float hPath = 0;
  int failRun = 0;                  // the n-th Run fails (0: none)
  int failSweep = 0;                // the n-th Sweep fails (0: none)
  std::function<void(int)> onTrace;  // after every trace, with the trace count
  int runs = 0, sweeps = 0, traces = 0;
  std::vector<uint32_t> runModes;    // plug-in mode of every Run
  std::vector<int32_t> runPowers;    // device power of every Run

  TRPUdata& Record() override { return rec_; }
  void Reset() override { PluginModeSet(rec_, 0); }
  void SetSettings(TRpuSettings* b) override {
    if (b) rec_.Settings = *b;
    if (b) sent.push_back(*b);
    if (events) events->push_back("block " + std::to_string(int64_t(rec_.Settings.Span)));
  }
  // When set: the settings blocks and calibrations, in one order with the prompts.
  std::vector<std::string>* events = nullptr;
  std::vector<TRpuSettings> sent;  // every block applied, in order
  int TrimFreq(TRpuSettings*) override { return 1000; }
  bool Run(TRpuSettings* b) override {
    if (b) rec_.Settings = *b;
    ++runs;
    runModes.push_back(PluginModeGet(rec_));
    runPowers.push_back(Power());
    if (runs == failRun) return false;
    Fill();
    return true;
  }
  bool Sweep() override {
    if (++sweeps == failSweep) return false;
    Fill();
    return true;
  }
  void ShowSpectrum() override {}
  void SetEnabled(int) override {}
  int SpecMode(int n) override { return n; }
  bool IncValue(TRpuList*) override { return false; }
  bool SetValue(TRpuList*) override { return true; }
  void SetFreq(int64_t hz) override {
    rec_.Settings.Freq = hz;
    tunes.push_back(hz);
  }
  std::vector<int64_t> tunes;
  void Calibrate() override {
    if (events) events->push_back("calibrate");
  }
  void Polyline(TRpuPolyline* line) override {
    if (line && line->levels) drawn.push_back({line->colour, {line->levels, line->levels + line->count}});
  }
  std::vector<std::pair<int32_t, std::vector<float>>> drawn;  // colour, levels

  // Level of the simulated spectrum at f, without noise.
  float LevelAt(int64_t f) const {
    const double rbw = double(int64_t(rec_.Settings.RBW));
    double v = floor;
    for (const SimLine& l : lines) {
      if (l.Device && Power() != 1) continue;
      const double x = double(f - l.F) / rbw;
      v = std::max(v, double(l.U) - 12.0 * x * x);
    }
    return float(v);
  }

 private:
  // Uniform noise in [-0.5, 0.5) dB, a fixed sequence per trace and point.
  static float Noise(uint32_t trace, uint32_t i) {
    uint32_t h = trace * 2654435761u ^ (i + 0x9e3779b9u) * 40503u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return float(h % 1000u) / 1000.0f - 0.5f;
  }
  void Fill() {
    ++traces;
    const int32_t n = rec_.Points;
    const float path = (PluginModeGet(rec_) & 4u) ? hPath : 0;
    for (int32_t i = 0; i < n; ++i) {
      const float clean = LevelAt(orv::PointToFreq(rec_, i));
      rec_.Levels[i] = path + (clean > floor ? clean : floor + Noise(uint32_t(traces), uint32_t(i)));
    }
    rec_.TraceStatus = 0;
    if (onTrace) onTrace(traces);
  }

  int32_t Power() const { return power ? *power : -1; }
  TRPUdata& rec_;
};

// Answers every operator prompt with OK unless told otherwise; records them.
class SimOperator : public orv::TOperatorPort {
 public:
  std::vector<std::string> prompts;
  std::vector<bool> answers;  // next answers; none left: OK
  std::vector<std::string>* events = nullptr;  // as the analyzer's
  bool ShowWarning(const std::string& text, const std::string& second, uint32_t) override {
    prompts.push_back(text + "|" + second);
    if (events) events->push_back(prompts.back());
    if (answers.empty()) return true;
    const bool a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  void ShowWait(const std::string&, const std::string&, const std::string&) override {}
  void HideWait() override {}
  void ProcessMessages() override {
    if (onMessages) onMessages();
  }
  std::function<void()> onMessages;  // what the interface does while the run waits
};

// The job run with the signal procedures over the simulated analyzer.
class ProcTest : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    orv::SetTimeScale(0.001);
    dobj::SysDir = dir.string() + "/";
    script = std::make_unique<DialogScript>(dir, "6");
    std::filesystem::create_directories(dir / "brena");
    prog = dir.string() + "/";
    WriteFile(dir / "AFU.ini", "");
    WriteFile(dir / "orvant.ini", "[Brena]\r\nSelect=Job1\r\n");
    WriteFile(JobFile(), "[MAIN]\r\n");
    data = std::make_unique<orv::TOrvantData>((dir / "AFU.ini").string(), &r.rec);
    results.SignalData = data.get();
    results.Rec = &r.rec;
    run.ProgDir = prog;
    run.JobDir = prog + "brena/";
    run.IniPath = prog + "orvant.ini";
    run.Procedures = &procs;
    run.JobLoader = [this](orv::TJobRun& j, const std::string&) {
      j.Job = job;
      j.SubJobs = subJobs;
      return true;
    };
    run.SubJobLoader = [this](orv::TJobRun& j, const std::string&, int i) {
      const Band& b = bands[size_t(i)];
      j.Sub.Fmin = b.fmin;
      j.Sub.Fmax = b.fmax;
      j.Sub.Squelch = 7;
      Block(j.Sub.SearchBlock, searchSpan, 100000);
      Block(j.Sub.ModeBlock, 1000000, modeRbw);
      return true;
    };
    job.EComp = true;
    rx.power = &run.Power;
    r.rec.Settings.FilterOrder = 4;
  }
  void TearDown() override {
    script.reset();
    orv::SetTimeScale(1);
    dobj::SysDir.clear();
    ScratchTest::TearDown();
  }

  static void Block(TRpuSettings& b, int64_t span, int64_t rbw) {
    b.Span = span;
    b.HalfSpan = span / 2;
    b.RBW = rbw;
    b.FilterOrder = 4;
  }
  std::filesystem::path JobFile() const { return dir / "brena" / "Job1.jbf"; }
  std::string JobKey(const std::string& section, const std::string& key) {
    orv::TIniFile ini(JobFile().string());
    return ini.ReadString(section, key, "<none>");
  }

  // Starts a run with the given operations; the end text it showed.
  std::string Start(orv::TRunOps ops) {
    run.Ops = ops;
    script->Answer("6");
    EXPECT_TRUE(run.Start());
    auto lines = script->Lines();
    return lines.empty() ? "" : lines.back();
  }
  static orv::TRunOps Ops(bool find, bool ver = false, bool corr = false) {
    orv::TRunOps o;
    o.Find = find;
    o.Ver = ver;
    o.Corr = corr;
    return o;
  }
  std::vector<orv::TSignal> Signals(int comp = orv::kCompE) { return results.Tables.Signals(comp); }
  std::vector<int64_t> Freqs(int comp = orv::kCompE) {
    std::vector<int64_t> v;
    for (auto& s : Signals(comp)) v.push_back(s.F);
    return v;
  }
  // Builds the background database of the E component with the current job.
  std::string BuildDatabase() {
    orv::TRunOps o;
    o.CreatingDB = true;
    return Start(o);
  }

  struct Band {
    int64_t fmin, fmax;
  };
  std::vector<Band> bands{{30000000, 160000000}, {160000000, 300000000}};
  std::vector<std::string> subJobs{"Band1", "Band2"};
  int64_t searchSpan = 20000000;
  int64_t modeRbw = 10000;  // RBW of the correction settings

  std::string prog;
  TestRecord r;
  SimAnalyzer rx{r.rec};
  SimOperator op;
  orv::TSignalProcedures procs;
  orv::TResultsModel results;
  std::unique_ptr<orv::TOrvantData> data;
  orv::TJobRun run{rx, op, results};
  std::unique_ptr<DialogScript> script;
  orv::TRunJobParams job;
};

}  // namespace orvtest

// The signal search over a simulated analyzer: the device's lines are found and the
// ambient line is not, in both sweep orders and for both components; the trace file
// keeps every frame with its device-off threshold; the job file tells how far the
// search got; a trace file that can't be made ends the run with its reason.
#include "proc_test_sim.h"

using namespace orv;
using orvtest::ProcTest;

namespace {

constexpr int64_t kDevice1 = 100000000, kDevice2 = 200000000;

// Whether every signal lies near one of the device's lines and each line has one.
void ExpectDeviceLinesOnly(const std::vector<TSignal>& sigs, int64_t tolerance) {
  ASSERT_EQ(sigs.size(), 2u);
  EXPECT_NEAR(double(sigs[0].F), double(kDevice1), double(tolerance));
  EXPECT_NEAR(double(sigs[1].F), double(kDevice2), double(tolerance));
  for (const TSignal& s : sigs) {
    EXPECT_EQ(s.stat, kStatNew);
    EXPECT_EQ(s.rbw, 100000);
    EXPECT_GT(s.dF, 100000);  // half the run plus one RBW
    EXPECT_DOUBLE_EQ(s.N, kNoiseNotMeasured);
  }
}

}  // namespace

TEST_F(ProcTest, SearchFindsTheDeviceLinesNotTheAmbientOneInEitherOrderAndComponent) {
  struct Case {
    int32_t comOrder;
    bool h;
  } cases[] = {{0, false}, {1, false}, {0, true}, {2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.comOrder) + (c.h ? " H" : " E"));
    job.ComOrder = c.comOrder;
    job.EComp = !c.h;
    job.HComp = c.h;
    rx.runs = 0;
    rx.runModes.clear();
    rx.runPowers.clear();
    EXPECT_EQ(Start(Ops(true)), "|Задание завершено!");
    const int comp = c.h ? kCompH : kCompE;
    ExpectDeviceLinesOnly(Signals(comp), 20000);

    // Every sweep is a measuring one, marked off when the device is off, and an H
    // sweep keeps the H bit.
    ASSERT_FALSE(rx.runModes.empty());
    for (size_t i = 0; i < rx.runModes.size(); ++i) {
      const uint32_t want = 1u | (rx.runPowers[i] == 1 ? 0u : 2u) | (c.h ? 4u : 0u);
      EXPECT_EQ(rx.runModes[i], want) << i;
    }
    // ComOrder 0: the whole band off, then the whole band on; otherwise each frame off
    // and then on. Either way every frame is swept once each way.
    const size_t sweeps = rx.runPowers.size();
    ASSERT_EQ(sweeps % 2, 0u);
    for (size_t i = 0; i < sweeps; ++i) {
      const int32_t want = c.comOrder == 0 ? (i < sweeps / 2 ? 0 : 1) : int32_t(i % 2);
      EXPECT_EQ(rx.runPowers[i], want) << i;
    }

    // One trace record per frame; each holds the device-on trace with the threshold
    // of the device-off sweep (the ambient line's frame: its top plus the squelch).
    TOrvantData file((dir / "AFU.ini").string(), &r.rec);
    const std::string name = (dir / "brena" / (c.h ? "Job1.h1" : "Job1.e1")).string();
    ASSERT_TRUE(file.OpenTraceFile(name, nullptr));
    EXPECT_EQ(size_t(file.Trace().Count), sweeps / 2);
    bool sawAmbient = false, sawDevice = false;
    while (file.ReadTraceRecord()) {
      const TRpuSettings s = file.Trace().Settings;
      const int64_t lo = s.Freq - s.HalfSpan, hi = s.Freq + s.HalfSpan;
      const auto& L = file.TraceLevels;
      const int32_t top = int32_t(std::max_element(L.begin(), L.end()) - L.begin());
      if (lo < 150000000 && 150000000 < hi) {
        sawAmbient = true;
        // The ambient line is the same off and on: off, its top and neighbours + 7 dB.
        EXPECT_GE(file.Threshold[top], L[size_t(top)] + 7.0f - 0.01f);
        EXPECT_NEAR(L[size_t(top)], 50.0f, 0.5f);
      }
      if (lo < kDevice1 && kDevice1 < hi) {
        sawDevice = true;
        EXPECT_NEAR(L[size_t(top)], 60.0f, 0.5f);      // the device on
        EXPECT_LT(file.Threshold[top], 20.0f + 8.0f);  // the floor off, plus the squelch
      }
    }
    EXPECT_TRUE(sawAmbient);
    EXPECT_TRUE(sawDevice);
    EXPECT_EQ(JobKey("Sweep", "End"), "OK");
  }
}

TEST_F(ProcTest, SearchEndedByAFailedSweepSaysSoAndLeavesTheBandItReached) {
  job.ComOrder = 0;
  rx.failRun = 3;
  EXPECT_EQ(Start(Ops(true)), "|Задание снято из-за ошибки анализатора спектра!");
  // No device-on pass on a partial device-off pass.
  EXPECT_EQ(rx.runs, 3);
  for (int32_t p : rx.runPowers) EXPECT_EQ(p, 0);
  EXPECT_TRUE(Signals().empty());
  EXPECT_EQ(JobKey("Sweep", "End"), "");
}

TEST_F(ProcTest, SearchStoppedByTheOperatorRecordsHowFarTheBandsGot) {
  job.ComOrder = 1;
  // Stop in the second sub-job: the first band is done, the end is that band's last frame.
  rx.onTrace = [&](int n) {
    if (rx.Record().Settings.Freq > 200000000 && n > 2) run.Stop();
  };
  EXPECT_EQ(Start(Ops(true)), "|Задание остановлено оператором!");
  const std::string end = JobKey("Sweep", "End");
  EXPECT_NE(end, "OK");
  EXPECT_NE(end, "");
  // Signals found before the stop stay.
  ASSERT_FALSE(Signals().empty());
  EXPECT_NEAR(double(Signals()[0].F), double(kDevice1), 20000.0);
}

TEST_F(ProcTest, ATraceFileThatCannotBeMadeEndsTheRunBeforeAnySweep) {
  std::filesystem::create_directories(dir / "brena" / "Job1.e1");
  EXPECT_EQ(Start(Ops(true)), "|Задание снято из-за ошибки файла данных!");
  EXPECT_EQ(rx.runs, 0);
  bool told = false;
  for (auto& l : script->Lines()) told = told || l.find("Job1.e1") != std::string::npos;
  EXPECT_TRUE(told);
}

TEST_F(ProcTest, ATraceFileCutShortBeforeTheDevicesPassEndsTheRunWithItsOwnReason) {
  job.ComOrder = 0;
  // While the device is switched on for the second pass, the trace file loses its tail.
  bool cut = false;
  op.onMessages = [&] {
    if (cut || run.Power != 1) return;
    cut = true;
    const auto f = dir / "brena" / "Job1.e1";
    std::filesystem::resize_file(f, std::filesystem::file_size(f) / 2);
  };
  EXPECT_EQ(Start(Ops(true)), "|Задание снято из-за ошибки файла данных!");
  EXPECT_TRUE(cut);
  EXPECT_NE(JobKey("Sweep", "End"), "OK");
}

// The job's results file with signals in both components: whatever a run does not
// search keeps its signals, in the tables and in the file. A component's table is
// emptied only when its own search starts.
TEST_F(ProcTest, ARunKeepsTheResultsOfEveryComponentItDoesNotSearch) {
  job.HComp = true;
  const std::filesystem::path brn = dir / "brena" / "Job1.brn";
  auto fill = [&] {
    results.Tables.Define();
    for (int64_t f : {40000000LL, 50000000LL}) results.Tables.AddSignal(kCompE, orvtest::Sig(f, 30));
    for (int64_t f : {60000000LL, 70000000LL, 80000000LL})
      results.Tables.AddSignal(kCompH, orvtest::Sig(f, 35));
    results.ResultsPath = brn.string();
    ASSERT_TRUE(results.SwitchComponent(kCompE, true));
  };
  struct Case {
    const char* what;
    std::function<void()> arrange;
    orv::TRunOps ops;
    const char* end;
  } cases[] = {
      {"search stopped at the first antenna prompt", [&] { op.answers = {false}; }, Ops(true),
       "|Задание остановлено оператором!"},
      {"database build", [] {}, [] { orv::TRunOps o; o.CreatingDB = true; return o; }(),
       "|Задание завершено!"},
      {"database build stopped at the first antenna prompt", [&] { op.answers = {false}; },
       [] { orv::TRunOps o; o.CreatingDB = true; return o; }(), "|Задание остановлено оператором!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(fill());
    const std::string before = orvtest::ReadFile(brn);
    ASSERT_FALSE(before.empty());
    c.arrange();
    EXPECT_EQ(Start(c.ops), c.end);
    EXPECT_EQ(results.Tables.Count(kCompE), 2);
    EXPECT_EQ(results.Tables.Count(kCompH), 3);
    EXPECT_TRUE(orvtest::ReadFile(brn) == before) << "the results file changed";
    op.answers.clear();
  }

  // A search stopped in E: E holds what it found so far, H (never reached) its own.
  ASSERT_NO_FATAL_FAILURE(fill());
  const std::vector<TSignal> h = results.Tables.Signals(kCompH);
  rx.onTrace = [&](int) {
    if (rx.Record().Settings.Freq > 210000000) run.Stop();
  };
  EXPECT_EQ(Start(Ops(true)), "|Задание остановлено оператором!");
  rx.onTrace = nullptr;
  TResultTables back;
  ASSERT_TRUE(back.Load(brn.string()));
  const std::vector<TSignal> e = back.Signals(kCompE);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_NEAR(double(e[0].F), double(kDevice1), 20000.0);
  EXPECT_NEAR(double(e[1].F), double(kDevice2), 20000.0);
  EXPECT_EQ(back.Signals(kCompH), h);
}

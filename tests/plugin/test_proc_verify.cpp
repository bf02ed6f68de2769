// Verification and correction over a simulated analyzer: the device's lines keep
// their status and are refined to the line, the ambient line and a line that is not
// there are rejected, the 6 dB rule, groups per frame and sub-job, and nothing deleted
// or measured again after a failed pass.
#include "proc_test_sim.h"

using namespace orv;
using orvtest::ProcTest;

namespace {

TSignal Sig(int64_t f, double u) {
  TSignal s;
  s.F = f;
  s.U = u;
  s.rbw = 100000;
  s.dF = 150000;
  return s;
}

}  // namespace

TEST_F(ProcTest, FoundLinesSurviveVerificationAndCorrectionBringsThemToTheLine) {
  for (int32_t comOrder : {0, 1}) {
    SCOPED_TRACE(comOrder);
    job.ComOrder = comOrder;
    ASSERT_EQ(Start(Ops(true)), "|Задание завершено!");
    const auto found = Signals();
    ASSERT_EQ(found.size(), 2u);
    // A second correction must not widen the window: run it twice.
    for (int pass = 0; pass < 2; ++pass) {
      EXPECT_EQ(Start(Ops(false, pass == 0, true)), "|Задание завершено!");
      const auto sigs = Signals();
      ASSERT_EQ(sigs.size(), 2u);
      const int64_t lines[] = {100000000, 200000000};
      const float levels[] = {60, 55};
      for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(sigs[i].stat, kStatNew);
        EXPECT_NEAR(double(sigs[i].F), double(lines[i]), 5000.0);
        EXPECT_NEAR(sigs[i].U, levels[i], 1.5);
        EXPECT_EQ(sigs[i].rbw, 10000);         // the correction's bandwidth
        EXPECT_EQ(sigs[i].dF, found[i].dF);    // still the half width of the search
      }
    }
  }
}

TEST_F(ProcTest, VerificationRejectsWhatIsThereWithTheDeviceOffOrMissingWithItOn) {
  struct Case {
    const char* what;
    TSignal extra;
    int16_t stat;
  } cases[] = {
      {"ambient line", Sig(150000000, 50), kStatRejected},
      // With the device off the ambient peak is more than 6 dB below this level.
      {"ambient 6.5 dB under the signal", Sig(150000000, 56.5), kStatNew},
      {"ambient 5.5 dB under the signal", Sig(150000000, 55.5), kStatRejected},
      {"nothing there", Sig(250000000, 40), kStatRejected},
  };
  for (int32_t comOrder : {0, 1})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " " + std::to_string(comOrder));
      job.ComOrder = comOrder;
      job.AutoDel = false;
      ASSERT_EQ(Start(Ops(true)), "|Задание завершено!");
      results.Tables.AddSignal(kCompE, c.extra);
      results.RemoveDuplicates(false);  // in frequency order
      // A status left from before is reset by the device-off measurement.
      results.Tables.SetStat(kCompE, 0, kStatRejected);
      EXPECT_EQ(Start(Ops(false, true)), "|Задание завершено!");
      const auto sigs = Signals();
      ASSERT_EQ(sigs.size(), 3u);
      for (const TSignal& s : sigs)
        EXPECT_EQ(s.stat, s.F == c.extra.F ? c.stat : kStatNew) << s.F;

      // With AutoDel the rejected ones go.
      job.AutoDel = true;
      EXPECT_EQ(Start(Ops(false, true)), "|Задание завершено!");
      EXPECT_EQ(Signals().size(), c.stat == kStatRejected ? 2u : 3u);
    }
}

TEST_F(ProcTest, AFailedVerificationPassDeletesNothingAndMakesNoSecondPass) {
  job.ComOrder = 0;
  job.AutoDel = true;
  ASSERT_EQ(Start(Ops(true)), "|Задание завершено!");
  results.Tables.AddSignal(kCompE, Sig(150000000, 50));
  results.RemoveDuplicates(false);
  // Device-off pass: groups at 100, 150 and 200 MHz; the third sweep fails.
  rx.runs = 0;
  rx.runPowers.clear();
  rx.failRun = 3;
  EXPECT_EQ(Start(Ops(false, true)), "|Задание снято из-за ошибки анализатора спектра!");
  EXPECT_EQ(rx.runPowers, (std::vector<int32_t>{0, 0, 0}));
  const auto sigs = Signals();
  ASSERT_EQ(sigs.size(), 3u);  // the rejected one stays for the operator to see
  EXPECT_EQ(sigs[1].stat, kStatRejected);
}

TEST_F(ProcTest, NeighbouringSignalsShareAFrameUpToTheSubJobsEnd) {
  job.ComOrder = 1;
  results.Tables.Define();
  for (int64_t f : {155000000LL, 158000000LL, 161000000LL, 290000000LL})
    results.Tables.AddSignal(kCompE, Sig(f, 40));
  results.SwitchComponent(kCompE, false);
  std::vector<std::pair<int64_t, int>> sweeps;  // centre and sub-job of each sweep
  rx.onTrace = [&](int) { sweeps.push_back({r.rec.Settings.Freq, run.SubJobIndex}); };
  // Verification keeps the list (no search): it does not load a new one.
  run.JobLoader = [this](TJobRun& j, const std::string&) {
    j.Job = job;
    j.SubJobs = subJobs;
    return true;
  };
  run.Ops = Ops(false, true);
  script->Answer("6");
  ASSERT_TRUE(run.Start());
  const std::vector<std::pair<int64_t, int>> want = {
      {156500000, 0}, {156500000, 0},  // 155 and 158 MHz: one frame, off and on
      {161000000, 1}, {161000000, 1},  // above the first band: the next sub-job
      {290000000, 1}, {290000000, 1},
  };
  EXPECT_EQ(sweeps, want);
}

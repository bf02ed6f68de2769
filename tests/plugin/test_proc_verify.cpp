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

namespace {

// What the results window would show of the run's progress.
struct ProgressView : orv::TRunView {
  std::vector<std::pair<int, int>> bar;
  std::vector<std::string> labels;
  std::vector<int> modes;
  void ShowProgress(int position, int maximum) override { bar.emplace_back(position, maximum); }
  void ShowProgressText(const std::string& text) override { labels.push_back(text); }
  void ShowReceiverMode(int mode) override { modes.push_back(mode); }
};

}  // namespace

TEST_F(ProcTest, TheRunShowsItsProgressCountsAndReceiverMode) {
  ProgressView view;
  run.View = &view;
  ASSERT_EQ(Start(Ops(true)), "|Задание завершено!");
  // The search counts frames band by band: from 0 up by one, never beyond the band.
  ASSERT_FALSE(view.bar.empty());
  EXPECT_EQ(view.bar.front(), std::make_pair(0, 7));  // 30-160 MHz in 20 MHz frames
  int bands = 0;
  for (size_t k = 0; k < view.bar.size(); ++k) {
    const auto [pos, max] = view.bar[k];
    EXPECT_LE(pos, max);
    if (pos == 0) ++bands;
    else EXPECT_EQ(pos, view.bar[k - 1].first + 1) << k;
  }
  EXPECT_EQ(bands, 2);
  EXPECT_TRUE(view.labels.empty());
  EXPECT_TRUE(view.modes.empty());
  ASSERT_EQ(Signals().size(), 2u);

  view = ProgressView{};
  ASSERT_EQ(Start(Ops(false, true, true)), "|Задание завершено!");
  EXPECT_EQ(view.labels, (std::vector<std::string>{
                             "Верификацировано сигналов: 0 из 2", "Верификацировано сигналов: 1 из 2",
                             "Верификацировано сигналов: 2 из 2", "Скорректировано сигналов: 0 из 2",
                             "Скорректировано сигналов: 1 из 2", "Скорректировано сигналов: 2 из 2"}));
  EXPECT_EQ(view.bar.back(), std::make_pair(2, 2));
  // Verification works in the search mode, correction in its own, each sub-job anew.
  ASSERT_FALSE(view.modes.empty());
  EXPECT_EQ(view.modes.front(), 1);
  EXPECT_EQ(view.modes.back(), 2);
  EXPECT_TRUE(std::is_sorted(view.modes.begin(), view.modes.end()));
  run.View = nullptr;
}

// Narrow correction settings: at 1 kHz a line is a few points wide, so a signal's
// middle often lies on a flank, with the floor a point further out. Whichever flank,
// each line is corrected onto its top.
TEST_F(ProcTest, ANarrowCorrectionBandwidthBringsEveryLineToItsTop) {
  modeRbw = 1000;
  r.rec.Points = 1000;  // a point every 1 kHz of the 1 MHz frame, one on each line
  ASSERT_EQ(Start(Ops(true)), "|Задание завершено!");
  ASSERT_EQ(Signals().size(), 2u);
  // Signals around each line at a few offsets, so the windows' middles fall on both
  // flanks and on the top.
  results.Tables.ClearSignals(kCompE);
  for (int64_t line : {100000000LL, 200000000LL})
    for (int64_t off : {-3000, -1000, 0, 1000, 3000}) results.Tables.AddSignal(kCompE, Sig(line + off, 30));
  results.SwitchComponent(kCompE, false);
  ASSERT_EQ(Start(Ops(false, false, true)), "|Задание завершено!");
  // Corrected onto one point, the signals of a line merge into one.
  ASSERT_EQ(Signals().size(), 2u);
  for (const TSignal& s : Signals()) {
    SCOPED_TRACE(s.F);
    const bool first = s.F < 150000000;
    EXPECT_NEAR(double(s.F), first ? 100000000.0 : 200000000.0, 1000.0);
    EXPECT_NEAR(s.U, first ? 60.0 : 55.0, 0.5);
  }
}

// With the switch worked by hand and a pause for the antenna, the operator is asked in
// the order of the work: the sub-job's settings go to the receiver and are calibrated,
// the antenna is set, and only then is the device switched for the first sweep. The
// job's two sub-jobs each hold one of the signals: at the move to the second one the
// antenna is set first, then its settings go to the receiver.
TEST_F(ProcTest, VerificationAndCorrectionPromptInTheOrderOfTheWork) {
  job.ComOrder = 1;
  ASSERT_EQ(Start(Ops(true)), "|Задание завершено!");
  ASSERT_EQ(Signals().size(), 2u);
  ASSERT_EQ(subJobs.size(), 2u);
  job.ManComm = true;
  job.Pause = true;
  std::vector<std::string> events;
  rx.events = &events;
  op.events = &events;
  const std::string connect = "Подсоедините\nк анализатору\nантенну: №1|(электрическая составляющая)";
  const std::string off = "Выключите\nисследуемое\nустройство|", on = "Включите\nисследуемое\nустройство|";
  struct Case {
    const char* what;
    orv::TRunOps ops;
    std::vector<std::string> all;
  } cases[] = {
      {"verification", Ops(false, true),
       {"calibrate", connect, "block 20000000", "calibrate",
        "Настройте\nположение антенны\nдля верификации сигналов|(Band1)", off, on,
        "Настройте\nположение антенны\nдля верификации сигналов|(Band2)", "block 20000000", off, on}},
      {"correction", Ops(false, false, true),
       {"calibrate", connect, on, "block 1000000", "calibrate",
        "Настройте\nположение антенны\nдля коррекции сигналов|(Band1)",
        "Настройте\nположение антенны\nдля коррекции сигналов|(Band2)", "block 1000000"}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    events.clear();
    c.ops.Calibrate = true;
    EXPECT_EQ(Start(c.ops), "|Задание завершено!");
    EXPECT_EQ(events, c.all);
  }
  rx.events = op.events = nullptr;
}

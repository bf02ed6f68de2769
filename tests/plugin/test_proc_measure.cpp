// Level, modulation and noise measurement over the simulated analyzer and the
// simulated DSP module: the level of a zero-span trace, one tone row per tone of the
// list (a failed row for a tone that can't be measured), the sound rule, the noise
// with the device off, sub-job stepping, the correction first, and the end reasons.
#include "dsp_test_util.h"
#include "proc_measure.h"
#include "proc_test_sim.h"
#include "random.h"

using namespace orv;
using orvtest::ProcTest;

namespace {

class MeasureProc : public ProcTest {
 protected:
  void SetUp() override {
    ProcTest::SetUp();
    ::setenv("SNX_BACKEND", "null", 1);
    orv::RandSeed(4242);
    r.rec.IFFreq = 21400000;
    st.record = &r.rec;
    st.progDir = prog;
    st.jobDir = prog + "brena/";
    driver.flags = &st.thread;
    run.Procedures = &procs;
    procs.OnProgress = [this](int, int, const std::string& label) { labels.push_back(label); };
    job.FList = "1000|2000|3000|";
    job.IzmTime = 100;
    job.CorrIzm = false;
    job.IzmSnd = true;
    job.TimeOn = job.TimeOff = 0;
    Block(run.MeasureBlock, 2000000, 100000);
    results.Tables.Define();
  }
  void TearDown() override {
    ::unsetenv("SNX_BACKEND");
    ProcTest::TearDown();
  }
  void Seed(std::initializer_list<TSignal> sigs) {
    for (const TSignal& s : sigs) results.Tables.AddSignal(kCompE, s);
    results.SwitchComponent(kCompE, false);
  }
  static TSignal S(int64_t f, double u, int16_t stat = kStatNew) {
    TSignal s;
    s.F = f;
    s.U = u;
    s.rbw = 100000;
    s.dF = 150000;
    s.stat = stat;
    return s;
  }
  std::vector<TModRec> Mods(int i) { return results.Tables.Mods(kCompE, i); }
  std::string Run(TRunOps ops) { return Start(ops); }
  static TRunOps Izmer(bool signal, bool noise) {
    TRunOps o;
    o.Izmer = signal;
    o.IzmN = noise;
    return o;
  }
  std::vector<std::string> States() const { return ui.states; }

  dsptest::RecordingUi ui;
  dsptest::TestDriver driver;
  dsp::DspStation st{driver, ui};
  TMeasureProcedures procs{&st};
  std::vector<std::string> labels;
};

}  // namespace

TEST(ToneCheck, RangeOfATone) {
  struct Case {
    int64_t tone;
    int32_t time;
    int64_t rate;
    TToneCheck want;
  } cases[] = {
      {1000, 500, 100000, TToneCheck::Ok},
      {0, 500, 100000, TToneCheck::Field},
      {-5, 500, 100000, TToneCheck::Field},
      {40000, 500, 100000, TToneCheck::Field},   // beyond the 16-bit field
      {11025, 500, 100000, TToneCheck::Rate},    // half the sound's sample rate
      {11024, 500, 100000, TToneCheck::Ok},
      {5000, 500, 10000, TToneCheck::Rate},      // half the block's sample rate
      {4999, 500, 10000, TToneCheck::Ok},
      {4999, 500, 0, TToneCheck::Ok},            // block rate unknown
      {300, 10, 100000, TToneCheck::TooShort},   // 3 periods in a 10 ms block
      {400, 10, 100000, TToneCheck::Ok},         // 4 periods
  };
  for (const Case& c : cases)
    EXPECT_EQ(CheckTone(c.tone, c.time, c.rate), c.want) << c.tone << " " << c.time << " " << c.rate;
  EXPECT_EQ(ToneOfToken("1000"), 1000);
  EXPECT_EQ(ToneOfToken("abc"), 0);
  EXPECT_EQ(ToneOfToken(""), 0);
}

TEST_F(MeasureProc, ToneListGivesOneRowPerToneAndTheLevelOfTheZeroSpanTrace) {
  struct Case {
    std::string flist;
    std::vector<int16_t> tones;
  } cases[] = {
      {"1000|2000|3000|", {1000, 2000, 3000}},
      {"1000", {1000}},
      {"", {}},
      {"abc|", {}},
      {"|0|", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flist);
    results.Tables.Define();
    Seed({S(100000000, 40)});
    // Rows of an earlier measurement go.
    results.Select(0);
    results.AddMod(TModRec{500, 1, 2, 3, 4, 5});
    job.FList = c.flist;
    EXPECT_EQ(Run(Izmer(true, false)), "|Задание завершено!");
    const auto sigs = Signals();
    ASSERT_EQ(sigs.size(), 1u);
    EXPECT_NEAR(sigs[0].U, 60.0, 0.01);  // the line's level at its centre
    EXPECT_EQ(sigs[0].F, 100000000);
    const auto mods = Mods(0);
    std::vector<int16_t> tones;
    for (const TModRec& m : mods) tones.push_back(m.F);
    EXPECT_EQ(tones, c.tones);
    for (const TModRec& m : mods) {
      // The simulator modulates at 1000 Hz only.
      if (m.F == 1000) {
        EXPECT_NEAR(m.am, 7.0, 0.5);
        EXPECT_NEAR(m.fm, 0.4, 0.05);
      } else {
        EXPECT_LT(m.am, 1.0);
        EXPECT_GE(m.am, 0.0);
      }
    }
  }
}

TEST_F(MeasureProc, ToneIsStoredOnTheTimeGridWhileTheStateLineNamesItAsListed) {
  job.FList = "1003";
  job.IzmTime = 500;
  Seed({S(100000000, 40)});
  std::vector<std::string> shown;
  struct View : TRunView {
    std::vector<std::string>* out;
    void ShowState(const std::string& t) override { out->push_back(t); }
  } view;
  view.out = &shown;
  run.View = &view;
  EXPECT_EQ(Run(Izmer(true, false)), "|Задание завершено!");
  ASSERT_EQ(Mods(0).size(), 1u);
  EXPECT_EQ(Mods(0)[0].F, 1004);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Измерение модуляции на 1003 Гц"), shown.end());
  run.View = nullptr;
}

TEST_F(MeasureProc, ToneOutsideItsRangeOrThatCannotSoundIsAFailedRow) {
  job.FList = "40000|-5|12000|1000|";
  Seed({S(100000000, 40)});
  EXPECT_EQ(Run(Izmer(true, false)), "|Задание завершено!");
  const auto mods = Mods(0);
  ASSERT_EQ(mods.size(), 4u);
  const int16_t f[] = {INT16_MAX, -5, 12000};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(mods[size_t(i)].F, f[i]);
    EXPECT_EQ(mods[size_t(i)].am, kModFailed);
    EXPECT_EQ(mods[size_t(i)].fm, kModFailed);
    EXPECT_EQ(mods[size_t(i)].amn, kModFailed);
    EXPECT_EQ(mods[size_t(i)].fmn, kModFailed);
  }
  EXPECT_NEAR(mods[3].am, 7.0, 0.5);
  // The tone list shows the failed rows without values, the measured one with its own.
  results.Select(0);
  ASSERT_EQ(results.ModRows.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    const TModRow& row = results.ModRows[size_t(i)];
    EXPECT_EQ(row.Am + row.Amn + row.Fm + row.Fmn + row.Fdev, "") << i;
  }
  EXPECT_NE(results.ModRows[3].Am, "");
  EXPECT_NE(results.ModRows[3].Fdev, "");
  // A sound card that can't be opened: every tone is a failed row, none an AM result.
  ::setenv("SNX_BACKEND", "no-such-device", 1);
  job.FList = "1000|2000";
  script->Answer("6");
  run.Ops = Izmer(true, false);
  ASSERT_TRUE(run.Start());
  const auto failed = Mods(0);
  ASSERT_EQ(failed.size(), 2u);
  for (const TModRec& m : failed) EXPECT_EQ(m.am, kModFailed);
  EXPECT_EQ(failed[0].F, 1000);
}

TEST_F(MeasureProc, SoundOfTheFirstSignalOnlyInARunAndAlwaysFromTheMenu) {
  Seed({S(100000000, 40), S(200000000, 40)});
  EXPECT_EQ(Run(Izmer(true, false)), "|Задание завершено!");
  EXPECT_EQ(driver.noiseStarts, 3);  // three tones of the first signal
  const auto first = Mods(0), second = Mods(1);
  ASSERT_EQ(first.size(), 3u);
  ASSERT_EQ(second.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_GE(first[k].Usnd, 66);
    EXPECT_LT(first[k].Usnd, 76);
    EXPECT_EQ(second[k].Usnd, first[k].Usnd) << k;
  }
  run.Job.FList = "1000|2000";  // the loaded job's list
  results.Select(1);
  const int before = driver.noiseStarts;
  script->Answer("");
  ASSERT_TRUE(run.MeasureSelected(true, false, false));
  EXPECT_EQ(driver.noiseStarts, before + 2);  // the menu measures the sound
  ASSERT_EQ(Mods(1).size(), 2u);
  EXPECT_GE(Mods(1)[1].Usnd, 66);
  // In a run without IzmSnd every signal gets its own reading.
  job.IzmSnd = false;
  job.FList = "1000|2000";
  const int again = driver.noiseStarts;
  EXPECT_EQ(Run(Izmer(true, false)), "|Задание завершено!");
  EXPECT_EQ(driver.noiseStarts, again + 4);
  // A rejected first signal lends nothing: the first signal measured takes the sound,
  // the later ones copy it row by row.
  job.IzmSnd = true;
  job.FList = "1000|2000";
  results.Tables.AddSignal(kCompE, S(300000000, 40));
  results.Tables.ClearMods(kCompE, 0);
  results.Tables.AddMod(kCompE, 0, TModRec{1000, 12.5, 0, 0, 0, 0});
  results.Tables.SetStat(kCompE, 0, kStatRejected);
  results.Refill();
  const int third = driver.noiseStarts;
  EXPECT_EQ(Run(Izmer(true, false)), "|Задание завершено!");
  EXPECT_EQ(driver.noiseStarts, third + 2);  // signal 1 only
  ASSERT_EQ(Mods(1).size(), 2u);
  ASSERT_EQ(Mods(2).size(), 2u);
  EXPECT_GE(Mods(1)[0].Usnd, 66);
  for (size_t k = 0; k < 2; ++k) EXPECT_EQ(Mods(2)[k].Usnd, Mods(1)[k].Usnd);
  EXPECT_EQ(Mods(0).size(), 1u);  // the rejected one keeps its old row
  EXPECT_FLOAT_EQ(float(Mods(0)[0].Usnd), 12.5f);
}

// A signal of the shown component measured from the list's menu is read through that
// component's antenna path, after a run that ended with the panel reset too.
TEST_F(MeasureProc, TheMenuMeasuresWithTheShownComponentsAntennaPath) {
  rx.hPath = 15;
  job.HComp = true;
  for (int comp : {kCompE, kCompH}) results.Tables.AddSignal(comp, S(100000000, 40));
  EXPECT_EQ(Run(Izmer(false, true)), "|Задание завершено!");
  ASSERT_EQ(results.Component, kCompH);
  EXPECT_NEAR(results.Tables.Signals(kCompE)[0].N, 20.0, 0.6);
  EXPECT_NEAR(results.Tables.Signals(kCompH)[0].N, 35.0, 0.6);
  EXPECT_EQ(PluginModeGet(r.rec), 0u);  // the run's end resets the panel
  for (int comp : {kCompH, kCompE}) {
    SCOPED_TRACE(comp);
    const double path = comp == kCompH ? 15 : 0;
    results.SwitchComponent(comp, false);
    results.Select(0);
    // The noise with the device off (the menu leaves the switch as it is), then the signal.
    run.SetDevicePower(0, false);
    script->Answer("");
    ASSERT_TRUE(run.MeasureSelected(false, true, false));
    ASSERT_TRUE(run.MeasureSelected(true, false, false));
    const TSignal s = results.Tables.Signals(comp)[0];
    EXPECT_NEAR(s.U, 60.0 + path, 0.01);
    EXPECT_NEAR(s.N, 20.0 + path, 0.6);
  }
}

TEST_F(MeasureProc, NoiseWithTheDeviceOffPerGroupAndOutsideTheTrace) {
  // 100 and 100.2 MHz share a frame; the second is rejected and still measured.
  Seed({S(100000000, 40), S(100200000, 40, kStatRejected), S(200000000, 40)});
  EXPECT_EQ(Run(Izmer(false, true)), "|Задание завершено!");
  const auto sigs = Signals();
  ASSERT_EQ(sigs.size(), 3u);
  for (const TSignal& s : sigs) {
    EXPECT_NEAR(s.N, 20.0, 0.6) << s.F;  // the floor: the device's lines are off
    EXPECT_EQ(s.U, 40);
  }
  // Every measuring sweep ran with the device off.
  ASSERT_EQ(rx.runModes.size(), 2u);
  for (uint32_t m : rx.runModes) EXPECT_EQ(m & 3u, 3u);
  for (int32_t p : rx.runPowers) EXPECT_EQ(p, 0);
  EXPECT_EQ(labels.back(), "Измерено шумов: 3 из 2");
}

TEST_F(MeasureProc, SignalOutsideTheNoiseTraceGetsNoNoise) {
  // A receiver that can't tune above 150 MHz: the 200 MHz signal is not in its trace.
  struct Clamping : orvtest::SimAnalyzer {
    using SimAnalyzer::SimAnalyzer;
    void SetFreq(int64_t hz) override { SimAnalyzer::SetFreq(std::min<int64_t>(hz, 150000000)); }
  } clamp{r.rec};
  clamp.power = &run.Power;
  TJobRun run2{clamp, op, results};
  run2.ProgDir = run.ProgDir;
  run2.JobDir = run.JobDir;
  run2.IniPath = run.IniPath;
  run2.Procedures = &procs;
  run2.JobLoader = run.JobLoader;
  run2.SubJobLoader = run.SubJobLoader;
  run2.MeasureBlock = run.MeasureBlock;
  Seed({S(100000000, 40, kStatNew), S(200000000, 40)});
  results.Tables.SetSignal(kCompE, 1, [] {
    TSignal s = S(200000000, 40);
    s.N = 33;
    return s;
  }());
  results.Refill();
  run2.Ops = Izmer(false, true);
  script->Answer("6");
  ASSERT_TRUE(run2.Start());
  const auto sigs = Signals();
  EXPECT_NEAR(sigs[0].N, 20.0, 0.6);
  EXPECT_EQ(sigs[1].N, kNoiseNotMeasured);
  results.Refill();
  EXPECT_EQ(results.Rows[1].Noise, "");
}

TEST_F(MeasureProc, SubJobsMoveOnOneEntryPerSignalAboveTheBand) {
  struct Case {
    std::vector<Band> bands;
    std::vector<std::string> names;
    std::vector<int> measuredIn;  // sub-job of each signal's level sweep
  } cases[] = {
      // One sub-job: never changed, a signal above its Fmax is measured with it.
      {{{30000000, 160000000}}, {"Band1"}, {0, 0}},
      // Three: 280 MHz is above the first band: the next entry, not the one that holds
      // it, though the second holds no signal.
      {{{30000000, 120000000}, {120000000, 160000000}, {160000000, 300000000}},
       {"Band1", "Band2", "Band3"},
       {0, 1}},
  };
  for (const Case& c : cases) {
    bands = c.bands;
    subJobs = c.names;
    results.Tables.Define();
    Seed({S(100000000, 40), S(280000000, 40)});
    std::vector<int> measured;
    rx.onTrace = [&](int) {
      if (r.rec.Settings.Span == 0) measured.push_back(run.SubJobIndex);
    };
    job.FList = "";
    EXPECT_EQ(Run(Izmer(true, false)), "|Задание завершено!");
    // Two traces per level.
    std::vector<int> perSignal;
    for (size_t k = 0; k < measured.size(); k += 2) perSignal.push_back(measured[k]);
    EXPECT_EQ(perSignal, c.measuredIn);
    rx.onTrace = nullptr;
  }
}

TEST_F(MeasureProc, CorrectionFirstStartsWithTheCorrectionBlock) {
  job.CorrIzm = true;
  job.FList = "1000";
  Seed({S(100003000, 40)});
  std::vector<std::pair<int64_t, int64_t>> traces;  // span and RBW of each trace
  rx.onTrace = [&](int) { traces.push_back({r.rec.Settings.Span, r.rec.Settings.RBW}); };
  rx.sent.clear();
  EXPECT_EQ(Run(Izmer(true, false)), "|Задание завершено!");
  // The first block the measurement applies is the correction's, not a zero span.
  const auto first = std::find_if(rx.sent.begin(), rx.sent.end(), [](const TRpuSettings& b) {
    return int64_t(b.Span) == 0 || int64_t(b.RBW) == 10000;
  });
  ASSERT_NE(first, rx.sent.end());
  EXPECT_EQ(int64_t(first->Span), 1000000);
  EXPECT_EQ(int64_t(first->RBW), 10000);
  ASSERT_GE(traces.size(), 3u);
  EXPECT_EQ(traces[0], (std::pair<int64_t, int64_t>{1000000, 10000}));  // correction
  EXPECT_EQ(traces[1].first, 0);                                        // zero span
  const auto sigs = Signals();
  EXPECT_NEAR(double(sigs[0].F), 100000000.0, 2000.0);  // refined to the line
  EXPECT_NEAR(sigs[0].U, 60.0, 0.5);
}

TEST_F(MeasureProc, FailuresEndTheRunWithTheirOwnReason) {
  Seed({S(100000000, 40)});
  // The DSP module does not open.
  driver.openResult = dsp::kDspNotFound;
  std::string end = Run(Izmer(true, false));
  EXPECT_EQ(end, "|Задание снято из-за ошибки модуля ЦОС или измерителя шума!");
  // The receiver refuses the correction sweep.
  driver.openResult = 0;
  job.CorrIzm = true;
  rx.failRun = rx.runs + 1;
  end = Run(Izmer(true, false));
  EXPECT_EQ(end, "|Задание снято из-за ошибки анализатора спектра!");
  // And the noise sweep.
  job.CorrIzm = false;
  rx.failRun = rx.runs + 1;
  end = Run(Izmer(false, true));
  EXPECT_EQ(end, "|Задание снято из-за ошибки анализатора спектра!");
  // The panel refuses the sweep of the level (its antenna path can't be applied): the
  // level is not measured.
  rx.failSweep = rx.sweeps + 1;
  const std::vector<TModRec> mods = Mods(0);
  const double level = results.Tables.Signals(kCompE)[0].U;
  end = Run(Izmer(true, false));
  EXPECT_EQ(end, "|Задание снято из-за ошибки анализатора спектра!");
  EXPECT_EQ(rx.sweeps, rx.failSweep);
  EXPECT_EQ(Mods(0), mods);
  EXPECT_EQ(results.Tables.Signals(kCompE)[0].U, level);
  // No station at all.
  TMeasureProcedures none;
  run.Procedures = &none;
  end = Run(Izmer(true, false));
  EXPECT_EQ(end, "|Задание снято из-за ошибки модуля ЦОС или измерителя шума!");
}

TEST_F(MeasureProc, StopBeforeASignalKeepsTheRowsMadeSoFar) {
  Seed({S(100000000, 40), S(200000000, 40)});
  job.FList = "1000|2000";
  // The operator stops while the first tone of the first signal is measured.
  int tones = 0;
  struct View : TRunView {
    std::function<void(const std::string&)> on;
    void ShowState(const std::string& t) override { if (on) on(t); }
  } view;
  view.on = [&](const std::string& t) {
    if (t.rfind("Измерение модуляции на ", 0) == 0 && ++tones == 1) run.Stop();
  };
  run.View = &view;
  EXPECT_EQ(Run(Izmer(true, true)), "|Задание остановлено оператором!");
  run.View = nullptr;
  EXPECT_EQ(Mods(0).size(), 1u);  // the tone under way ends, the next one is not begun
  EXPECT_TRUE(Mods(1).empty());
  EXPECT_EQ(Signals()[1].N, kNoiseNotMeasured);
}

TEST_F(MeasureProc, ProgressCountsEveryRowPassed) {
  Seed({S(100000000, 40), S(150000000, 40, kStatRejected), S(200000000, 40)});
  job.FList = "";
  EXPECT_EQ(Run(Izmer(true, false)), "|Задание завершено!");
  const std::vector<std::string> want = {"Измерено сигналов: 0 из 3", "Измерено сигналов: 1 из 3",
                                         "Измерено сигналов: 2 из 3", "Измерено сигналов: 3 из 3"};
  EXPECT_EQ(labels, want);
  EXPECT_EQ(Signals()[1].U, 40);  // the rejected one is not measured
}

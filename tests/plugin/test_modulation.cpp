// Modulation measurement: time and tone grids, the bandwidth choice, the analysis of
// simulated blocks, and the measurement with its tone, sound level, dump and failures.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <thread>

#include "dsp_test_util.h"
#include "modulation.h"
#include "signal_cs.h"

using namespace dsp;
using dsptest::DspTest;

namespace {

TEST(ModGrid, MeasurementTime) {
  const std::pair<int32_t, int32_t> cases[] = {
      {300, 500}, {120, 125}, {40, 40},     {-5, 10},      {10, 10},     {11, 20},
      {26, 40},   {500, 500}, {501, 1000},  {750, 1000},   {751, 1000},  {1499, 1000},
      {1500, 2000}, {9999, 10000}, {10000, 10000}, {2000000000, 10000},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(NormalizeMeasTime(in), out) << in;
}

TEST(ModGrid, ToneOnTheNearestBin) {
  struct Case {
    int32_t tone, ms, want;
  };
  const Case cases[] = {
      {1003, 500, 1004},  // grid 2 Hz: a remainder of 1 is a tie and goes up
      {1002, 500, 1002},
      {1003, 100, 1000},  // grid 10 Hz: nearest, not the step above
      {1007, 100, 1010},
      {1005, 100, 1010},  // tie
      {1003, 125, 1000},  // grid 8 Hz
      {1, 100, 10},       // never 0
      {0, 100, 10},
      {-30, 40, 25},
      {1003, 0, 1003},    // no time: unchanged
      {1003, 2000, 1003}, // grid 1 Hz
      {2147483647, 10, 2147483600},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundToTimeGrid(c.tone, c.ms), c.want) << c.tone << "@" << c.ms;
}

TEST(ModGrid, BandwidthChoice) {
  const std::pair<int64_t, int32_t> cases[] = {
      {50000, 2}, {500000, 3}, {10000, 0}, {10001, 1}, {0, 0}, {-5, 0}, {300000, 3},
      {int64_t(1) << 40, 3},
  };
  for (const auto& [hz, idx] : cases) EXPECT_EQ(ChooseBandIndex(kSimBandTable, hz), idx) << hz;
  const uint32_t empty[] = {0};
  EXPECT_EQ(ChooseBandIndex(empty, 1000), -1);
  EXPECT_EQ(ChooseBandIndex(nullptr, 1000), -1);
  // The signals window's choice for a receiver bandwidth: none above the widest.
  EXPECT_EQ(SelectBandwidth(kSimBandTable, 30000), 1);
  EXPECT_EQ(SelectBandwidth(kSimBandTable, 30001), 2);
  EXPECT_EQ(SelectBandwidth(kSimBandTable, 300001), -1);
  EXPECT_EQ(SelectBandwidth(nullptr, 1), -1);
}

TEST(ModGrid, UnpackIsPlainSixteenBit) {
  wavelib::WaveLibContext ctx;
  wavelib::ComplexVector v = wavelib::VectorPairNew(ctx, 0);
  const uint32_t words[] = {0x7FFF8000u, 0x80007FFFu, 0x75310001u, 0xFFFFFFFEu};
  UnpackBlock(words, 4, v);
  ASSERT_EQ(v.re->count, 4);
  EXPECT_EQ(v.re->data, (std::vector<double>{32767, -32768, 30001, -1}));
  EXPECT_EQ(v.im->data, (std::vector<double>{-32768, 32767, 1, -2}));
}

// ---- Analysis of simulated blocks ----

class Analysis : public DspTest {
 protected:
  // One block of the simulator, with its parameters, tone fm and offset fo, at fs for
  // ms, unpacked into the station.
  void Simulate(const DemoDsp& p, int32_t fm, int32_t fo, int32_t fs, int32_t ms, uint64_t seed = 1) {
    const int32_t n = fs / 1000 * ms;
    std::vector<uint32_t> words(static_cast<size_t>(n));
    orv::Rng rng(seed);
    DspSimulateBlock(p, fm, fo, fs, n, words.data(), rng);
    st.wave.sampleRate = float(fs);
    UnpackBlock(words.data(), n, st.block);
  }
  // Such a block at 100 kHz for 500 ms, analysed for tone.
  TModResult Analyse(const DemoDsp& p, int32_t fm, int32_t tone, int32_t fo = 200,
                     uint64_t seed = 1) {
    Simulate(p, fm, fo, 100000, 500, seed);
    TModResult r;
    r.tone = tone;
    r.time = 500;
    r.bandwidth = 100000;
    EXPECT_TRUE(AnalyzeModulation(st, r, &last));
    return r;
  }
  ModAnalysis last;
};

TEST_F(Analysis, ThirtyPercentAm) {
  DemoDsp p;
  p.AM = 0.30;
  p.FM = 0;
  for (uint64_t seed : {1, 2, 3}) {
    const TModResult r = Analyse(p, 1000, 1000, 200, seed);
    EXPECT_NEAR(r.AM, 30.0, 0.3) << seed;
    EXPECT_NEAR(r.A, 500, 5) << seed;
    EXPECT_LT(r.PM, 0.01) << seed;
    EXPECT_NEAR(r.Fo, 200, 5) << seed;
  }
}

TEST_F(Analysis, UnmodulatedCarrier) {
  DemoDsp p;
  p.AM = 0;
  p.FM = 0;
  for (uint64_t seed : {4, 5, 6}) {
    const TModResult r = Analyse(p, 1000, 1000, 200, seed);
    EXPECT_LT(r.AM, 0.1) << seed;
    EXPECT_LT(r.PM, 0.005) << seed;
    // Of the order of the noise.
    EXPECT_LT(r.AM, 5 * r.AMN) << seed;
    EXPECT_LT(r.PM, 5 * r.PMN + 1e-4) << seed;
    EXPECT_GT(r.AMN, 0);
    EXPECT_GT(r.PMN, 0);
  }
}

TEST_F(Analysis, DefaultSimulatorModulation) {
  const DemoDsp p;  // the defaults of "demo.dsp"
  for (uint64_t seed : {7, 8, 9}) {
    const TModResult r = Analyse(p, 1000, 1000, p.F1, seed);
    EXPECT_NEAR(r.AM, 7.0, 0.3) << seed;
    EXPECT_NEAR(r.PM, 0.4, 0.03) << seed;
    EXPECT_NEAR(r.Fo, 200, 10) << seed;
  }
  // At another tone the block shows no modulation.
  const TModResult other = Analyse(p, 1000, 1500);
  EXPECT_LT(other.AM, 0.5);
  EXPECT_LT(other.PM, 0.03);
}

TEST_F(Analysis, CleanSignalGivesExactValuesAndNoNoise) {
  DemoDsp p;
  p.Nmod = 0;
  p.Nstab = 0;
  p.Amp = 10000;
  p.AM = 0.2;
  p.FM = 0.25;
  TModResult r = Analyse(p, 2000, 2000, -1500);
  EXPECT_NEAR(r.AM, 20.0, 0.02);
  EXPECT_NEAR(r.PM, 0.25, 0.001);
  EXPECT_EQ(r.Fo, -1500);
  EXPECT_NEAR(r.A, 10000, 5);

  // Nothing but the carrier: every side bin is (nearly) zero. The noise values stay
  // numbers, the first pass's, never 0/0.
  p.AM = 0;
  p.FM = 0;
  r = Analyse(p, 2000, 2000, 0);
  EXPECT_FALSE(std::isnan(r.AMN));
  EXPECT_FALSE(std::isnan(r.PMN));
  EXPECT_LT(r.AMN, 0.01);
  EXPECT_LT(r.AM, 0.01);
}

TEST_F(Analysis, SideBinNoiseLeavesOutTheBinsThatStandOut) {
  // A second tone two bins away from the measured one stands far above the noise:
  // the first pass counts it, the second does not.
  DemoDsp p;
  p.AM = 0.2;
  p.FM = 0;
  TModResult r = Analyse(p, 1004, 1000);
  const double j2 = last.Ma[kSideBins + 2];
  double all = 0, quiet = 0;
  int nQuiet = 0;
  for (int j = 0; j < 2 * kSideBins + 1; ++j) {
    if (j == kSideBins) continue;
    all += last.Ma[j] * last.Ma[j];
  }
  const double first = std::sqrt(all / 24);
  for (int j = 0; j < 2 * kSideBins + 1; ++j) {
    if (j == kSideBins || !(last.Ma[j] < 3 * first)) continue;
    quiet += last.Ma[j] * last.Ma[j];
    ++nQuiet;
  }
  ASSERT_GT(j2, 3 * first);
  EXPECT_EQ(nQuiet, 23);
  EXPECT_NEAR(last.ra, std::sqrt(quiet / nQuiet), 1e-9 * last.ra);
  EXPECT_LT(r.AMN, 0.1);
  EXPECT_LT(r.AM, 0.5);
}

TEST_F(Analysis, BinViewAndStatusLabel) {
  const DemoDsp p;
  st.acquireMs = 512;
  const TModResult r = Analyse(p, 1000, 1000);
  ASSERT_EQ(ui.binsA.size(), 25u);
  ASSERT_EQ(ui.binsP.size(), 25u);
  EXPECT_DOUBLE_EQ(ui.binsA[12], last.Ma[12]);
  EXPECT_DOUBLE_EQ(ui.binsP[0], last.Mp[0]);
  EXPECT_FLOAT_EQ(ui.binSpacing, 2.0f);
  EXPECT_EQ(ui.binFirst, 1000 - 24);
  EXPECT_FLOAT_EQ(ui.binXScale, 0.05f);
  EXPECT_EQ(ui.binRate, 0);  // a frequency axis
  // Afterwards: amplitude and phase at full length, the sample rate back.
  EXPECT_EQ(st.block.re->count, 50000);
  EXPECT_EQ(st.block.im->count, 50000);
  EXPECT_FLOAT_EQ(st.wave.sampleRate, 100000);
  EXPECT_EQ(ui.modStatus, last.status);
  EXPECT_EQ(last.status, ModulationStatusText(r, last.ra, 50000, 512));
  EXPECT_EQ(last.status.rfind("A=", 0), 0u);
  EXPECT_NE(last.status.find("\nN=50000\nT=0.51c\nFo="), std::string::npos) << last.status;
}

// The settings the signals window allows, down to its shortest block (10 ms) and its
// lowest tone (200 Hz, two periods in such a block): the simulator's modulation (AM
// 7 %, PM 0.4 rad) is found at each.
TEST_F(Analysis, EveryBlockTimeAndToneOfTheWindow) {
  const DemoDsp p;
  struct Case {
    int32_t ms, fs, tone;
  } cases[] = {{10, 10000, 200},  {20, 10000, 200},   {10, 300000, 200}, {10, 10000, 300},
               {10, 30000, 500},  {40, 100000, 200},  {125, 10000, 1000}, {10, 10000, 4000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ms) + " ms, " + std::to_string(c.fs) + " Hz, tone " +
                 std::to_string(c.tone));
    Simulate(p, c.tone, p.F1, c.fs, c.ms, 11);
    TModResult r;
    r.tone = c.tone;
    r.time = c.ms;
    r.bandwidth = c.fs;
    ASSERT_TRUE(AnalyzeModulation(st, r, &last));
    EXPECT_NEAR(r.PM, 0.4, 0.05);
    EXPECT_NEAR(r.AM, 7.0, 1.0);
  }
}

// A block can't be analysed for no tone: refused, with no figure left behind.
TEST_F(Analysis, NoToneIsRefused) {
  const DemoDsp p;
  for (int32_t tone : {0, -200}) {
    SCOPED_TRACE(tone);
    Simulate(p, 1000, p.F1, 100000, 500);
    ui.modStatus.clear();
    TModResult r;
    r.tone = tone;
    r.time = 500;
    r.bandwidth = 100000;
    r.PM = r.AM = 5;
    EXPECT_FALSE(AnalyzeModulation(st, r, &last));
    EXPECT_EQ(r.PM, 0);
    EXPECT_EQ(r.AM, 0);
    EXPECT_EQ(r.PMN, 0);
    EXPECT_EQ(r.AMN, 0);
    EXPECT_EQ(ui.modStatus, "");
  }
}

TEST(ModText, StatusLabelFormat) {
  TModResult r;
  r.tone = 1000;
  r.A = 499.96f;
  r.AMN = 0.012345f;
  r.AM = 7.00004f;
  r.PMN = 0.000123f;
  r.PM = 0.4f;
  r.Fo = -37;
  EXPECT_EQ(ModulationStatusText(r, 1234.5, 50000, 1499),
            "A=500.0\nШа=0.05\nШа=0.0123%\nAM=7.0000%\nШф=0.00012\nФМ=0.40000\n"
            "ЧМ=0.400 кГц\nN=50000\nT=1.50c\nFo=-37Гц\n");
}

// ---- The measurement ----

class Measure : public DspTest {
 protected:
  void SetUp() override {
    DspTest::SetUp();
    ASSERT_TRUE(InitDspAndNoiseMeter(st, true, true, true));
    driver.SetTone(1000);
    driver.SetOffset(200);
    ui.states.clear();
  }
  TModResult Wanted(int32_t tone = 1000, int32_t time = 300, int32_t band = 50000) {
    TModResult r;
    r.tone = tone;
    r.time = time;
    r.bandwidth = band;
    r.sound = 99;
    return r;
  }
};

TEST_F(Measure, MeasuresTheSimulatorsModulation) {
  TModResult r = Wanted();
  bool soundOk = false;
  ASSERT_TRUE(MeasureModulation(st, r, true, &soundOk));
  EXPECT_EQ(r.time, 500);
  EXPECT_EQ(r.tone, 1000);
  EXPECT_EQ(r.bandwidth, 50000);  // the caller's
  EXPECT_EQ(st.sampleRate, 100000);
  EXPECT_EQ(st.sampleCount, 50000);
  EXPECT_NEAR(r.AM, 7.0, 0.3);
  EXPECT_NEAR(r.PM, 0.4, 0.03);
  EXPECT_NEAR(r.Fo, 200, 10);
  EXPECT_TRUE(soundOk);
  EXPECT_GE(r.sound, 66);
  EXPECT_LT(r.sound, 76);
  EXPECT_EQ(st.noise.param, 100);
  EXPECT_EQ(driver.noiseStarts, 1);
  EXPECT_EQ(ui.states, (std::vector<std::string>{
                           "Измерение модуляции на 1000 Гц", "Измерение звука на 1000 Гц",
                           "Звук измерен на 1000 Гц", "Расчет закончен на 1000 Гц"}));
  // The thread was held through the acquisition and is released at the end; the
  // settings stay for the signals window.
  EXPECT_EQ(driver.holdSeenByAcquire, 1);
  EXPECT_EQ(st.thread.hold.load(), 0);
  EXPECT_EQ(st.thread.pendingCount.load(), 50000);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Measure, WithoutSoundAndOnTheTimeGrid) {
  driver.SetTone(1004);
  TModResult r = Wanted(1003, 500, 500000);
  bool soundOk = true;
  ASSERT_TRUE(MeasureModulation(st, r, false, &soundOk));
  EXPECT_EQ(r.tone, 1004);
  EXPECT_EQ(st.sampleRate, 300000);
  EXPECT_EQ(st.sampleCount, 150000);
  EXPECT_NEAR(r.AM, 7.0, 0.3);
  EXPECT_FALSE(soundOk);
  EXPECT_EQ(r.sound, 0);
  EXPECT_EQ(driver.noiseStarts, 0);
  EXPECT_EQ(ui.states, std::vector<std::string>{"Расчет закончен на 1004 Гц"});
}

TEST_F(Measure, NoiseMeterFailureIsNoReading) {
  struct Case {
    int32_t status;
    bool ready;
    std::string state;
  };
  const Case cases[] = {{-2, false, "Ошибка шумомера на 1000 Гц"},
                        {1, false, "Шумомер не ответил на 1000 Гц"}};
  for (const auto& c : cases) {
    driver.noiseStatus = c.status;
    driver.noiseReady = c.ready;
    ui.states.clear();
    TModResult r = Wanted();
    bool soundOk = true;
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(MeasureModulation(st, r, true, &soundOk)) << c.status;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_FALSE(soundOk);
    EXPECT_EQ(r.sound, 0);
    EXPECT_NEAR(r.AM, 7.0, 0.3);  // the modulation itself is measured
    ASSERT_EQ(ui.states.size(), 4u);
    EXPECT_EQ(ui.states[2], c.state);
  }
}

TEST_F(Measure, BusyThreadIsAFailedMeasurement) {
  st.thread.busy = 1;
  TModResult r = Wanted();
  r.AM = r.PM = r.AMN = r.PMN = 5;
  EXPECT_FALSE(MeasureModulation(st, r, true));
  EXPECT_EQ(r.AM, 0);
  EXPECT_EQ(r.PM, 0);
  EXPECT_EQ(r.AMN, 0);
  EXPECT_EQ(r.PMN, 0);
  EXPECT_EQ(r.sound, 0);
  EXPECT_EQ(driver.acquires, 0);
  EXPECT_EQ(st.thread.hold.load(), 0);  // the window goes on
}

TEST_F(Measure, ToneThatCannotSoundIsAFailedMeasurementWithAMessage) {
  ::setenv("SNX_BACKEND", "no-such-device", 1);
  TModResult r = Wanted();
  EXPECT_FALSE(MeasureModulation(st, r, true));
  EXPECT_EQ(r.AM, 0);
  EXPECT_EQ(r.PM, 0);
  EXPECT_EQ(driver.acquires, 0);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], Utf8("ОШИБКА|Ошибка инициализации звуковой карты!"));
  EXPECT_EQ(st.thread.hold.load(), 0);
}

TEST_F(Measure, IncompleteBlockIsAFailedMeasurement) {
  driver.shortBy = 1;
  TModResult r = Wanted();
  EXPECT_FALSE(MeasureModulation(st, r, false));
  EXPECT_EQ(driver.acquires, 1);
  EXPECT_EQ(r.AM, 0);
  EXPECT_EQ(r.PM, 0);
  EXPECT_EQ(st.thread.hold.load(), 0);
  ui.dump = true;
  EXPECT_FALSE(MeasureModulation(st, r, false));
  EXPECT_FALSE(std::filesystem::exists(st.jobDir + "_1000.cs"));
}

TEST_F(Measure, DumpHoldsTheBlockAsAcquired) {
  std::filesystem::create_directories(st.jobDir);
  ui.dump = true;
  TModResult r = Wanted(1000, 100, 20000);  // 30 kHz selected
  ASSERT_TRUE(MeasureModulation(st, r, false));
  const std::string bytes = orvtest::ReadFile(st.jobDir + "_1000.cs");
  ASSERT_EQ(bytes.size(), 20u + 4u * 3000u);
  wavelib::SignalSnapshot snap;
  std::string error;
  ASSERT_TRUE(wavelib::ParseSignalCs(bytes, {10, 30, 100, 300, 0}, snap, error)) << error;
  EXPECT_EQ(snap.tone, 1000);
  EXPECT_EQ(snap.time, 100);
  EXPECT_EQ(snap.bandwidth, 30000);
  EXPECT_EQ(snap.words, st.buffer);
  ui.dump = false;
  std::filesystem::remove(st.jobDir + "_1000.cs");
  ASSERT_TRUE(MeasureModulation(st, r, false));
  EXPECT_FALSE(std::filesystem::exists(st.jobDir + "_1000.cs"));
}

}  // namespace

// The signals window's block processing: the FIR filter, the band-pass, the spectrum
// with its peak, averaging and log scale, the views' outcomes and the cursor read-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "dsp_test_util.h"
#include "modulation.h"
#include "signal_pipeline.h"

using namespace dsp;

namespace {

// A pure complex tone of amplitude a at f Hz, packed as sample words.
std::vector<uint32_t> ToneWords(double f, double fs, int32_t n, double a = 1000) {
  std::vector<uint32_t> w(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const double ph = 2 * M_PI * f * i / fs;
    w[size_t(i)] = PackSample(a * std::cos(ph), a * std::sin(ph));
  }
  return w;
}

double Rms(const std::vector<double>& v, size_t from) {
  double s = 0;
  for (size_t i = from; i < v.size(); ++i) s += v[i] * v[i];
  return std::sqrt(s / double(v.size() - from));
}

class Pipeline : public dsptest::DspTest {
 protected:
  // A station at 10 kHz with blocks of 100 ms (1000 samples).
  void SetUp() override {
    DspTest::SetUp();
    Ready(0, 100);
  }
  wavelib::ComplexVector Pair(int32_t n) { return wavelib::VectorPairNew(st.wave, n); }
  SignalPipeline pipe{st};
};

TEST(FirTaps, WholeSymmetricAndSumming) {
  const auto& h = FirTaps();
  double sum = 0;
  for (int i = 0; i < kFirTaps; ++i) {
    EXPECT_EQ(h[size_t(i)], h[size_t(kFirTaps - 1 - i)]) << i;
    EXPECT_EQ(h[size_t(i)], std::trunc(h[size_t(i)])) << i;
    sum += h[size_t(i)];
  }
  EXPECT_EQ(sum, 32936);
  EXPECT_EQ(h[127], 1482);
  EXPECT_EQ(h[5], 1);
}

TEST_F(Pipeline, FirIsNotNormalisedAndPassesTheBand) {
  // A steady value comes out multiplied by the taps' sum in the middle of the block.
  std::vector<uint32_t> dc(1000, PackSample(1, 0));
  BlockOptions opt;
  opt.fir = true;
  pipe.Process(dc.data(), 1000, opt);
  EXPECT_NEAR(st.block.re->data[500], 32936, 1e-6);
  EXPECT_NEAR(st.block.im->data[500], 0, 1e-9);
}

TEST_F(Pipeline, BandPassKeepsItsCentreAndDropsTheRest) {
  struct Case { double f; double lo, hi; } cases[] = {{1000, 0.9, 1.1}, {3000, 0, 0.05}, {-1000, 0, 0.05}};
  for (const Case& c : cases) {
    auto w = ToneWords(c.f, 10000, 1000, 1000);
    BlockOptions opt;
    opt.filter = true;
    opt.filterFo = 1000;
    opt.filterDf = 100;
    pipe.Process(w.data(), 1000, opt);
    // Amplitude in the second half, after the filter has settled, relative to the input.
    std::vector<double> mag;
    for (size_t i = 0; i < 1000; ++i) mag.push_back(std::hypot(st.block.re->data[i], st.block.im->data[i]));
    const double gain = Rms(mag, 500) / 1000;
    EXPECT_GE(gain, c.lo) << c.f;
    EXPECT_LE(gain, c.hi) << c.f;
  }
}

TEST_F(Pipeline, SpectrumFindsTheCarrierBetweenBins) {
  // 1000 samples -> 512 bins of 19.53 Hz; 1234 Hz lies between two of them.
  for (double f : {1234.0, -2000.0, 200.0}) {
    auto w = ToneWords(f, 10000, 1000);
    BlockOptions opt;
    opt.view = svSpectrum;
    const BlockOutcome out = pipe.Process(w.data(), 1000, opt);
    ASSERT_TRUE(out.haveFo);
    EXPECT_EQ(out.spectrum.n, 512);
    EXPECT_NEAR(out.fo, f, 10.0) << f;  // the centroid lands within half a bin
    EXPECT_EQ(out.spectrum.firstBin, -5000);
    EXPECT_NEAR(out.spectrum.spacing, 10000.0 / 512, 1e-9);
    EXPECT_EQ(pipe.Spectrum.re->count, 512);
    EXPECT_NE(out.status.find("Fo=" + std::to_string(out.fo)), std::string::npos);
  }
}

TEST_F(Pipeline, AveragingRestartsWhenSwitchedOnAndWhenTheLengthChanges) {
  auto loud = ToneWords(1000, 10000, 1000, 2000);
  auto soft = ToneWords(1000, 10000, 1000, 1000);
  BlockOptions opt;
  opt.view = svSpectrum;
  opt.spectrum.average = true;
  const int32_t k = pipe.Process(loud.data(), 1000, opt).spectrum.peak;
  const double p1 = pipe.Spectrum.re->data[size_t(k)];
  pipe.Process(soft.data(), 1000, opt);
  EXPECT_NEAR(pipe.Spectrum.re->data[size_t(k)], p1 * 0.75, p1 * 1e-6);  // mean of 2 and 1
  // A shorter block: the sum starts again instead of adding bins of another length.
  // (600 samples still make 512 bins and keep adding.)
  Ready(0, 60);
  EXPECT_EQ(pipe.Process(soft.data(), 600, opt).spectrum.n, 512);
  EXPECT_EQ(pipe.spectrumState.blocks, 3);
  Ready(0, 30);
  const BlockOutcome o2 = pipe.Process(soft.data(), 300, opt);
  EXPECT_EQ(o2.spectrum.n, 256);
  EXPECT_EQ(pipe.spectrumState.blocks, 1);
  EXPECT_NEAR(pipe.Spectrum.re->data[size_t(o2.spectrum.peak)],
              *std::max_element(pipe.Spectrum.re->data.begin(), pipe.Spectrum.re->data.end()), 1e-9);
  // Switched off and on again: a fresh sum.
  opt.spectrum.average = false;
  pipe.Process(soft.data(), 300, opt);
  opt.spectrum.average = true;
  pipe.Process(loud.data(), 300, opt);
  EXPECT_EQ(pipe.spectrumState.blocks, 1);
}

TEST_F(Pipeline, LogScaleIsRelativeToThePeakAndGuardsAZeroBlock) {
  auto w = ToneWords(1000, 10000, 1000);
  BlockOptions opt;
  opt.view = svSpectrum;
  opt.spectrum.log = true;
  const BlockOutcome o = pipe.Process(w.data(), 1000, opt);
  const auto& s = pipe.Spectrum.re->data;
  EXPECT_NEAR(s[size_t(o.spectrum.peak)], 40, 0.01);
  EXPECT_EQ(s[0], -40);
  for (double v : s) {
    EXPECT_GE(v, -40);
    EXPECT_LE(v, 40.01);
  }
  // Locked: the reference of the last unlocked block stays, so a block half as loud
  // shows its peak 6 dB lower.
  auto half = ToneWords(1000, 10000, 1000, 500);
  opt.spectrum.lockScale = true;
  pipe.Process(half.data(), 1000, opt);
  EXPECT_NEAR(pipe.Spectrum.re->data[size_t(o.spectrum.peak)], 40 - 6.02, 0.05);
  // All zero: no NaN or infinity anywhere, locked or not.
  std::vector<uint32_t> zero(1000, 0);
  for (bool lock : {false, true}) {
    opt.spectrum.lockScale = lock;
    pipe.Process(zero.data(), 1000, opt);
    for (double v : pipe.Spectrum.re->data) ASSERT_TRUE(std::isfinite(v));
  }
}

TEST_F(Pipeline, AdcViewTakesPlainHighHalvesWithoutTheirMean) {
  // High halves 31000, -31000 (as int16), 0x8000 = -32768 and 100.
  std::vector<uint32_t> w = {uint32_t(31000) << 16 | 5, uint32_t(uint16_t(-31000)) << 16,
                             0x80000000u | 0x1234, uint32_t(100) << 16};
  BlockOptions opt;
  opt.view = svAdc;
  pipe.Process(w.data(), 4, opt);
  const double mean = (31000.0 - 31000 - 32768 + 100) / 4;
  EXPECT_DOUBLE_EQ(st.block.re->data[0], 31000 - mean);
  EXPECT_DOUBLE_EQ(st.block.re->data[2], -32768 - mean);
  for (double v : st.block.im->data) EXPECT_EQ(v, 0);
  EXPECT_EQ(st.wave.sampleRate, float(kAdcRate));
}

TEST_F(Pipeline, ViewsOfASimulatedCarrier) {
  // The simulator's carrier at 200 Hz with its default 7 % AM and 0.4 rad PM at 1000 Hz.
  DemoDsp p;
  p.Nstab = 0;
  std::vector<uint32_t> w(1000);
  orv::Rng rng(3);
  DspSimulateBlock(p, 1000, 200, 10000, 1000, w.data(), rng);
  BlockOptions opt;
  opt.tone = 1000;
  opt.view = svAmpPhase;
  BlockOutcome o = pipe.Process(w.data(), 1000, opt);
  EXPECT_TRUE(o.haveFo);
  EXPECT_NEAR(o.fo, 200, 2);
  EXPECT_NEAR(o.A, 500, 10);
  EXPECT_NEAR(wavelib::VectorMean(st.wave, *st.block.re, 0, 1000), 0, 1e-6);
  EXPECT_EQ(o.status.substr(0, 7), "N=1000\n");
  opt.view = svModulation;
  o = pipe.Process(w.data(), 1000, opt);
  EXPECT_NEAR(pipe.lastModulation.AM, 7, 1);
  EXPECT_NEAR(pipe.lastModulation.PM, 0.4, 0.05);
  EXPECT_NEAR(o.fo, 200, 2);
  EXPECT_NE(ui.modStatus.find("AM="), std::string::npos);
  EXPECT_EQ(ui.binsA.size(), 25u);
  EXPECT_EQ(st.block.re->count, 1000);  // back to the block's length
}

TEST(CursorText, FrequencyAndLevelInTheReadoutsForm) {
  struct Case { double hz, db; const char* want; } cases[] = {
      {5300, -23, "5,3кГц; -23дБ"},
      {-1260, -80.4, "-1,3кГц; -80дБ"},
      {0, 12.6, "0,0кГц; 13дБ"},
      {-20, 0, "0,0кГц; 0дБ"},
      {150000, 40, "150,0кГц; 40дБ"}};
  for (const Case& c : cases) EXPECT_EQ(CursorText(c.hz, c.db), c.want) << c.hz;
  EXPECT_DOUBLE_EQ(BinLevelDb(1000, false), 60);
  EXPECT_DOUBLE_EQ(BinLevelDb(0, false), -200);
  EXPECT_DOUBLE_EQ(BinLevelDb(-12, true), -12);
}

TEST_F(Pipeline, SyncStartsAtARisingCrossing) {
  wavelib::WaveVector& v = *wavelib::VectorNew(st.wave, 400);
  for (int i = 0; i < 400; ++i) v.data[size_t(i)] = 100 * std::sin(2 * M_PI * (i + 30) / 100.0);
  const int32_t at = SyncOffset(st.wave, v, 1.0);
  // Below -10 first (sample 22), then above +10 at the next rising edge (sample 72).
  EXPECT_GT(at, 60);
  EXPECT_LT(at, 75);
  EXPECT_GT(v.data[size_t(at)], 10);
  EXPECT_LE(v.data[size_t(at - 1)], 10);
  wavelib::WaveVector& flat = *wavelib::VectorNew(st.wave, 10);
  EXPECT_EQ(SyncOffset(st.wave, flat, 1.0), 10);
}

}  // namespace

// Trimming a settings block to the analyzer's range and frequency grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "trimfreq.h"

namespace {

using namespace orv;

// The simulated analyzer: 9 kHz .. 2.7 GHz; RBW 10 kHz keeps 15 kHz off each end,
// so the usable band is 24 kHz .. 2 699 985 kHz.
TTrimLimits Analyzer() {
  TTrimLimits l;
  l.AnalyzerLow = 9000;
  l.AnalyzerHigh = 2700000000;
  l.FLow = 9000;
  l.FHigh = 2700000000;
  return l;
}

struct Case {
  const char* name;
  int64_t freq, span, rbw;
  TTrimLimits lim;
  int64_t wantFreq, wantSpan;
  uint32_t wantFlags;
  int32_t wantStep;
};

TTrimLimits With(TTrimLimits l, int64_t fLow, int64_t fHigh, int32_t spanDigits = 3,
                 int32_t centreDigits = 0) {
  l.FLow = fLow;
  l.FHigh = fHigh;
  l.SpanDigits = spanDigits;
  l.CentreDigits = centreDigits;
  return l;
}

const TTrimLimits kA = Analyzer();

// No analyzer margins: the antenna limits alone.
TTrimLimits Bare() {
  TTrimLimits l;
  l.AnalyzerHigh = 1000000000000;
  return l;
}

const Case kCases[] = {
    {"on the grid: unchanged", 37000000, 5000000, 10000, kA, 37000000, 5000000, 0, 1000},
    {"centre 0 rises to low + half span", 0, 5000000, 10000, kA, 2524000, 5000000,
     kTrimLeftEdge, 1000},
    {"left edge below the range", 1000000, 5000000, 10000, kA, 2524000, 5000000,
     kTrimLeftEdge, 1000},
    {"right edge above the range", 2699000000, 5000000, 10000, kA, 2697485000, 5000000,
     kTrimRightEdge, 1000},
    {"span wider than the range", 37000000, 3000000000, 10000, kA, 1350000000, 2699000000,
     kTrimSpanTooWide | kTrimLeftEdge | kTrimRightEdge, 1000000},
    {"span rounded down", 37000000, 5001234, 10000, kA, 37000000, 5001000, kTrimSpanRounded,
     1000},
    {"span rounded up", 37000000, 5001734, 10000, kA, 37000000, 5002000, kTrimSpanRounded,
     1000},
    {"centre rounded down", 37000400, 5000000, 10000, kA, 37000000, 5000000, kTrimFreqRounded,
     1000},
    {"centre rounded up", 37000600, 5000000, 10000, kA, 37001000, 5000000, kTrimFreqRounded,
     1000},
    {"zero span: 1 Hz grid", 37000001, 0, 10000, kA, 37000001, 0, 0, 1},
    {"zero span at the bottom of the range", 5, 0, 10000, kA, 24000, 0, kTrimLeftEdge, 1},
    {"zero span at the top of the range", 2700000000, 0, 10000, kA, 2699985000, 0,
     kTrimRightEdge, 1},
    {"centre grid of its own", 37012345, 5000000, 10000, With(kA, 9000, 2700000000, 3, 2),
     37000000, 5000000, kTrimFreqRounded, 100000},
    {"antenna limits narrow the band", 38000000, 5000000, 10000,
     With(kA, 30000000, 40000000), 37500000, 5000000, kTrimRightEdge, 1000},
    {"band as wide as the span", 37000000, 10000000, 10000, With(kA, 30000000, 40000000),
     35000000, 10000000, kTrimRightEdge, 10000},
    // The centre grid (100 Hz) has no point in the band: the edge steps swing the centre
    // between 1000 and 1100 and shrink the span at every swing. The span stops at 0 and
    // the centre ends inside the band.
    {"no grid point fits", 1030, 10, 0, With(Bare(), 1011, 1060, 0, 1), 1011, 0,
     kTrimFreqRounded | kTrimLeftEdge | kTrimRightEdge, 100},
    {"negative span", 37000000, -5, 10000, kA, 37000000, 0, kTrimSpanRounded, 1},
};

class TrimFreqCases : public ::testing::TestWithParam<Case> {};

TEST_P(TrimFreqCases, TrimsToRangeAndGrid) {
  const Case& c = GetParam();
  TRpuSettings b{};
  b.Freq = c.freq;
  b.Span = c.span;
  b.RBW = c.rbw;
  uint32_t flags = 0xFF;
  const int32_t step = TrimFreq(b, c.lim, flags);
  EXPECT_EQ(+b.Freq, c.wantFreq);
  EXPECT_EQ(+b.Span, c.wantSpan);
  EXPECT_EQ(+b.HalfSpan, c.wantSpan / 2);
  EXPECT_EQ(flags, c.wantFlags);
  EXPECT_EQ(step, c.wantStep);
  // Whatever the request, the result lies in the usable band.
  const int64_t m = c.rbw + c.rbw / 2;
  EXPECT_GE(+b.Span, 0);
  EXPECT_GE(+b.Freq - b.HalfSpan, std::max(c.lim.AnalyzerLow + m, c.lim.FLow));
  EXPECT_LE(+b.Freq + b.HalfSpan, std::min(c.lim.AnalyzerHigh - m, c.lim.FHigh));
}

INSTANTIATE_TEST_SUITE_P(Table, TrimFreqCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

TEST(TrimFreq, BandLeftEmptyByTheRbwMarginsIsRefused) {
  TTrimLimits lim;
  lim.AnalyzerLow = 9000;
  lim.AnalyzerHigh = 20000;  // 11 kHz of range against 2 x 15 kHz of margins
  lim.FLow = 9000;
  lim.FHigh = 20000;
  TRpuSettings b{};
  b.Freq = 15000;
  b.Span = 1000;
  b.HalfSpan = 500;
  b.RBW = 10000;
  uint32_t flags = 0;
  EXPECT_EQ(TrimFreq(b, lim, flags), 1);
  EXPECT_EQ(flags, kTrimBandEmpty);
  EXPECT_EQ(+b.Freq, 15000);
  EXPECT_EQ(+b.Span, 1000);
  EXPECT_EQ(+b.HalfSpan, 500);
}

TEST(TrimFreq, RecordFormTakesItsLimitsAndSetsTrimFlags) {
  TRPUdata rec{};
  rec.AnalyzerLow = 9000;
  rec.AnalyzerHigh = 2700000000;
  rec.FLow = 9000;
  rec.FHigh = 2700000000;
  rec.TrimFlags = 0x40;
  TRpuSettings b{};
  b.Freq = 37000400;
  b.Span = 5000000;
  b.RBW = 10000;
  EXPECT_EQ(TrimFreq(b, rec, 3, 0), 1000);
  EXPECT_EQ(+rec.TrimFlags, kTrimFreqRounded);
  EXPECT_EQ(+b.Freq, 37000000);
  // The record's own block, trimmed in place.
  rec.Settings = b;
  rec.Settings.Span = 5000400;
  EXPECT_EQ(TrimFreq(rec.Settings, rec, 3, 0), 1000);
  EXPECT_EQ(+rec.Settings.Span, 5000000);
  EXPECT_EQ(+rec.TrimFlags, kTrimSpanRounded);
}

}  // namespace

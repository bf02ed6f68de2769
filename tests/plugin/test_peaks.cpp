// Peak search over one frame, the device-off threshold and the order of sweeps.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "peaks.h"

using namespace orv::search;

namespace {

// An axis whose point i lies at start + i x step Hz.
TraceAxis Axis(int32_t points, int64_t start, int64_t step) {
  TraceAxis a;
  a.Span = step * points;
  a.HalfSpan = a.Span / 2;
  a.Centre = start + a.HalfSpan;
  a.Points = points;
  return a;
}

constexpr int64_t kStart = 1000000, kStep = 1000, kRbw = 100;

TEST(TraceAxis, PointsAndFrequencies) {
  TRpuSettings b{};
  b.Freq = 100000000;
  b.Span = 10000000;
  b.HalfSpan = 5000000;
  const TraceAxis a = TraceAxis::Of(b, 1000);
  EXPECT_EQ(a.PointToFreq(0), 95000000);
  EXPECT_EQ(a.PointToFreq(500), 100000000);
  EXPECT_EQ(a.PointToFreq(999), 104990000);
  EXPECT_EQ(a.FreqToPoint(100000000), 500);
  EXPECT_EQ(a.FreqToPoint(95000000), 0);
  EXPECT_EQ(a.FreqToPoint(95004999), 0);  // rounds to the nearer point
  EXPECT_EQ(a.FreqToPoint(95006000), 1);
  EXPECT_EQ(a.FreqToPoint(94000000), -99);  // truncated toward zero
  // Far outside: held at the int32 limits instead of overflowing.
  EXPECT_EQ(a.FreqToPoint(std::numeric_limits<int64_t>::max() / 2),
            std::numeric_limits<int32_t>::max());
  // Zero span: every point lies at the centre, every frequency at the middle point.
  b.Span = b.HalfSpan = 0;
  EXPECT_EQ(TraceAxis::Of(b, 1000).FreqToPoint(130000000), 500);
  EXPECT_EQ(TraceAxis::Of(b, 1000).PointToFreq(7), 100000000);
  EXPECT_EQ(TraceAxis::Of(b, 0).FreqToPoint(100000000), 0);
}

struct PeakCase {
  const char* name;
  std::vector<float> L, T, D;
  bool useDb;
  double squelch;
  int32_t k, first;
  std::vector<FramePeak> rows;
};

void PrintTo(const PeakCase& c, std::ostream* os) { *os << c.name; }

class FindPeaksTable : public ::testing::TestWithParam<PeakCase> {};

TEST_P(FindPeaksTable, Rows) {
  const PeakCase& c = GetParam();
  PeakSearch in;
  in.L = c.L;
  in.T = c.T;
  in.D = c.D;
  in.UseDatabase = c.useDb;
  in.Squelch = c.squelch;
  in.FilterOrder = c.k;
  in.Rbw = kRbw;
  in.Axis = Axis(int32_t(c.L.size()), kStart, kStep);
  std::vector<FramePeak> rows{{1, 2, 3}};  // whatever was there goes
  FindPeaks(in, c.first, rows);
  ASSERT_EQ(rows.size(), c.rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    EXPECT_EQ(rows[r].F, c.rows[r].F) << "row " << r;
    EXPECT_FLOAT_EQ(rows[r].U, c.rows[r].U) << "row " << r;
    EXPECT_EQ(rows[r].dF, c.rows[r].dF) << "row " << r;
  }
}

// Frequency of point i and the row of a run from point a to point b.
int64_t P(int i) { return kStart + i * kStep; }
FramePeak Row(int a, int b, float u) {
  return {(P(a) + P(b)) / 2, u, int32_t((P(b) - P(a)) / 2 + kRbw)};
}

const std::vector<float> kFlat1(10, 1.0f);

INSTANTIATE_TEST_SUITE_P(
    Runs, FindPeaksTable,
    ::testing::Values(
        PeakCase{"RunInTheMiddle", {0, 0, 0, 5, 6, 5, 0, 0, 0, 0}, kFlat1, {}, false, 0, 0, 0,
                 {Row(2, 6, 6)}},
        PeakCase{"RunAtPointZeroStartsThere", {5, 5, 0, 0, 0, 0, 0, 0, 0, 0}, kFlat1, {}, false,
                 0, 0, 0, {Row(0, 2, 5)}},
        PeakCase{"RunAtTheLastPointEndsThere", {0, 0, 0, 0, 0, 0, 0, 0, 4, 7}, kFlat1, {}, false,
                 0, 0, 0, {Row(7, 9, 7)}},
        PeakCase{"LastSearchedPointIsNMinusKMinus1", {0, 0, 0, 0, 0, 0, 4, 4, 9, 9}, kFlat1, {},
                 false, 0, 2, 0, {Row(5, 7, 4)}},
        PeakCase{"PointsBeforeTheFirstAreNotSearched", {9, 9, 0, 0, 4, 0, 0, 0, 0, 0}, kFlat1,
                 {}, false, 0, 2, 2, {Row(3, 5, 4)}},
        PeakCase{"RunAtTheFirstPointReachesBack", {9, 9, 4, 0, 0, 0, 0, 0, 0, 0}, kFlat1, {},
                 false, 0, 2, 2, {Row(1, 3, 4)}},
        PeakCase{"TwoRuns", {0, 3, 0, 0, 0, 0, 8, 2, 0, 0}, kFlat1, {}, false, 0, 0, 0,
                 {Row(0, 2, 3), Row(5, 8, 8)}},
        PeakCase{"LevelOfTheLargestExcessNotTheHighestLevel",
                 {0, 0, 5, 6, 0, 0, 0, 0, 0, 0},
                 {0, 0, 0, 4, 0, 0, 0, 0, 0, 0},
                 {}, false, 0, 0, 0, {Row(1, 4, 5)}},
        PeakCase{"EqualToTheThresholdIsNotAbove", kFlat1, kFlat1, {}, false, 0, 0, 0, {}},
        PeakCase{"FirstBeyondTheSearchedPoints", {9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, kFlat1, {},
                 false, 0, 2, 8, {}},
        // With the database a point must also stand above D by more than the squelch in
        // whole dB: 10 - 8.5 truncates to 1, which is not above 1.
        PeakCase{"DatabaseExcessInWholeDb",
                 {0, 0, 0, 10, 0, 0, 10, 0, 0, 0},
                 kFlat1,
                 {9, 9, 9, 8.5f, 9, 9, 8, 9, 9, 9},
                 true, 1, 0, 0, {Row(5, 7, 10)}},
        PeakCase{"DatabaseBelowDIsNotAbove", {0, 0, 0, 10, 0, 0, 0, 0, 0, 0}, kFlat1,
                 std::vector<float>(10, 10.5f), true, 0, 0, 0, {}},
        // The level follows the larger excess, over T or over D: point 4's excess over D
        // (9) beats point 3's over T (8).
        PeakCase{"DatabaseLevelOfTheLargerExcess",
                 {0, 0, 0, 10, 12, 0, 0, 0, 0, 0},
                 {0, 0, 0, 2, 9, 0, 0, 0, 0, 0},
                 {0, 0, 0, 8, 3, 0, 0, 0, 0, 0},
                 true, 0, 0, 0, {Row(2, 5, 12)}},
        PeakCase{"DatabaseLevelOverTWhenItsExcessIsLarger",
                 {0, 0, 0, 10, 11, 0, 0, 0, 0, 0},
                 {0, 0, 0, 0, 8, 0, 0, 0, 0, 0},
                 {0, 0, 0, 7, 6, 0, 0, 0, 0, 0},
                 true, 0, 0, 0, {Row(2, 5, 10)}},
        // Without a database threshold of the trace's length only T counts.
        PeakCase{"DatabaseMissingComparesWithTAlone", {0, 0, 0, 10, 0, 0, 0, 0, 0, 0}, kFlat1,
                 {}, true, 50, 0, 0, {Row(2, 4, 10)}},
        // A threshold shorter than the trace limits the search to its points.
        PeakCase{"ShortThresholdLimitsTheSearch", {0, 0, 0, 0, 0, 0, 0, 0, 9, 9},
                 std::vector<float>(8, 1.0f), {}, false, 0, 0, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FindPeaks, FrameRowsAboveFmaxAreDropped) {
  const std::vector<FramePeak> rows{{100, 1, 1}, {200, 1, 1}, {350, 1, 1}, {150, 1, 1}};
  struct Case {
    int64_t fmax;
    size_t kept;
  } cases[] = {{50, 0}, {100, 1}, {349, 2}, {350, 4}, {1000, 4}};
  for (const Case& c : cases) EXPECT_EQ(RowsUpTo(rows, c.fmax), c.kept) << c.fmax;
  // The row at 150 after the one above 300 is dropped with it.
  EXPECT_EQ(RowsUpTo(rows, 300), 2u);
}

TEST(FindPeaks, NewSignalFromARow) {
  const Signal s = NewSignal({123456789, -3.5f, 4500}, (int64_t(1) << 32) + 10000);
  EXPECT_EQ(s.F, 123456789);
  EXPECT_FLOAT_EQ(s.U, -3.5f);
  EXPECT_EQ(s.dF, 4500);
  EXPECT_FLOAT_EQ(s.N, -100.0f);
  EXPECT_EQ(s.Rbw, 10000);  // the low 32 bits
  EXPECT_EQ(s.Stat, kStatNew);
}

TEST(OffSweepThreshold, HighestNeighbourPlusSquelch) {
  struct Case {
    std::vector<float> L, T;
  } cases[] = {
      {{1, 5, 2, 0, 3}, {7, 7, 7, 5, 5}},
      {{4, 1}, {6, 6}},
      {{-3}, {-1}},
  };
  for (const Case& c : cases) {
    std::vector<float> t(c.L.size(), -99);
    OffSweepThreshold(c.L, 2.0, t);
    EXPECT_EQ(t, c.T);
  }
  std::vector<float> none;
  OffSweepThreshold(none, 2.0, none);  // nothing to do, nothing touched
}

// The search without a database: the device-off sweep sets the threshold, the
// device-on sweep of the same frame is searched against it. A line present with the
// device off too is not found; the device's line is.
TEST(OffSweepThreshold, SearchFindsOnlyTheDeviceLine) {
  const int n = 200;
  std::vector<float> off(n), on(n);
  for (int i = 0; i < n; ++i) off[i] = 20.0f + float((i * 37) % 7) * 0.3f;  // noise
  off[50] += 30;  // ambient line
  off[51] += 25;
  on = off;
  on[50] += 0.5f;  // the ambient line moves a little between sweeps
  on[120] += 28;   // the device's line
  on[121] += 20;
  std::vector<float> t(n);
  OffSweepThreshold(off, 6.0, t);
  PeakSearch in;
  in.L = on;
  in.T = t;
  in.Rbw = kRbw;
  in.Axis = Axis(n, kStart, kStep);
  std::vector<FramePeak> rows;
  FindPeaks(in, 0, rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].F, (P(119) + P(122)) / 2);
  EXPECT_FLOAT_EQ(rows[0].U, on[120]);
}

// Walks a band of `frames` frames per the plan and records every sweep as
// "pass:frame:off/on"; a pass that ends early stops at frame `failAt` of pass `failPass`.
std::vector<std::string> Walk(int32_t comOrder, int frames, int failPass = -1, int failAt = -1,
                              PassEnd how = PassEnd::Complete) {
  const std::vector<Pass> plan = PlanPasses(comOrder);
  std::vector<std::string> sweeps;
  for (size_t p = 0; p < plan.size(); ++p) {
    PassEnd end = PassEnd::Complete;
    for (int f = 0; f < frames && end == PassEnd::Complete; ++f) {
      if (int(p) == failPass && f == failAt) {
        end = how;
        break;
      }
      for (Power w : plan[p].Sweeps)
        sweeps.push_back(std::to_string(p + 1) + ":" + std::to_string(f) + ":" +
                         (w == Power::On ? "on" : "off"));
    }
    if (!RunNextPass(plan, p, end)) break;
  }
  return sweeps;
}

TEST(PlanPasses, SweepsPerComOrder) {
  using V = std::vector<std::string>;
  // The whole band off, then the whole band on: two passes.
  EXPECT_EQ(Walk(0, 3), (V{"1:0:off", "1:1:off", "1:2:off", "2:0:on", "2:1:on", "2:2:on"}));
  // Off and on per frame: one pass with two sweeps per frame.
  const V perFrame{"1:0:off", "1:0:on", "1:1:off", "1:1:on", "1:2:off", "1:2:on"};
  EXPECT_EQ(Walk(1, 3), perFrame);
  EXPECT_EQ(Walk(7, 3), perFrame);
  EXPECT_EQ(Walk(-1, 3), perFrame);
}

TEST(PlanPasses, NoSecondPassAfterAnIncompleteFirst) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Walk(0, 3, 0, 2, PassEnd::Failed), (V{"1:0:off", "1:1:off"}));
  EXPECT_EQ(Walk(0, 3, 0, 1, PassEnd::Stopped), (V{"1:0:off"}));
  // A failure in the last pass ends the run just the same.
  EXPECT_EQ(Walk(0, 2, 1, 1, PassEnd::Failed), (V{"1:0:off", "1:1:off", "2:0:on"}));
}

}  // namespace

// Grouping signals into frames, matching them with a frame's peaks, the verdicts of a
// verification, and the correction from the peak around a signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "matching.h"
#include "peaks.h"

using namespace orv::search;

namespace {

constexpr int64_t MHz = 1000000, kHz = 1000;

Signal Sig(int64_t f, float u = 40, int32_t dF = 0, int16_t stat = kStatNew) {
  Signal s;
  s.F = f;
  s.U = u;
  s.dF = dF;
  s.Stat = stat;
  return s;
}

TEST(MatchSignal, NearerThanTheWiderHalfWidth) {
  const int64_t rbw = 1000;
  struct Case {
    const char* name;
    Signal s;
    std::vector<FramePeak> rows;
    int32_t match;
  } cases[] = {
      // No width of its own: 3 RBW.
      {"dF0Within3Rbw", Sig(100000, 40, 0), {{102999, 1, 0}}, 0},
      {"dF0At3RbwIsOut", Sig(100000, 40, 0), {{103000, 1, 0}}, -1},
      {"dF0Below", Sig(100000, 40, 0), {{97001, 1, 0}}, 0},
      // The peak's own width when it is wider.
      {"PeakWidthWhenLarger", Sig(100000, 40, 0), {{104000, 1, 5000}}, 0},
      {"OwnWidth", Sig(100000, 40, 500), {{100600, 1, 100}}, -1},
      {"OwnWidthInside", Sig(100000, 40, 500), {{100499, 1, 100}}, 0},
      {"FirstMatchingRow", Sig(100000, 40, 0), {{200000, 1, 0}, {101000, 1, 0}, {100000, 1, 0}}, 1},
      {"NoRows", Sig(100000, 40, 0), {}, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchSignal(c.s, c.rows, rbw), c.match) << c.name;
}

TEST(VerifyGroup, VerdictsWithTheDeviceOffAndOn) {
  const int64_t rbw = 1000;
  struct Case {
    const char* name;
    Power power;
    int16_t statBefore;
    std::vector<FramePeak> rows;  // the signal stands at 100 kHz with 40 dBuV
    int16_t statAfter;
  } cases[] = {
      {"OffNothingThere", Power::Off, kStatNew, {}, kStatNew},
      {"OffPeakAsStrong", Power::Off, kStatNew, {{100000, 40, 0}}, kStatRejected},
      {"OffPeak6dBBelowStillFound", Power::Off, kStatNew, {{100000, 34, 0}}, kStatRejected},
      {"OffPeakMoreThan6dBBelowNotFound", Power::Off, kStatNew, {{100000, 33.9f, 0}}, kStatNew},
      // With the device off every signal starts afresh.
      {"OffResetsRejected", Power::Off, kStatRejected, {}, kStatNew},
      {"OffResetsMarked", Power::Off, kStatDangerous, {{100000, 10, 0}}, kStatNew},
      {"OnFound", Power::On, kStatNew, {{100500, 20, 0}}, kStatNew},
      {"OnFoundKeepsRejected", Power::On, kStatRejected, {{100000, 40, 0}}, kStatRejected},
      {"OnMissing", Power::On, kStatNew, {{200000, 40, 0}}, kStatRejected},
      {"OnMissingRejectsAMarkedSignal", Power::On, kStatDangerous, {}, kStatRejected},
  };
  for (const Case& c : cases) {
    std::vector<Signal> g{Sig(100000, 40, 0, c.statBefore)};
    EXPECT_EQ(VerifyGroup(g, c.rows, c.power, rbw), c.statAfter != c.statBefore ? 1 : 0)
        << c.name;
    EXPECT_EQ(g[0].Stat, c.statAfter) << c.name;
  }
}

// Signals of a band, walked group by group the way a verification or a correction
// tunes the receiver: each group is one frame within its sub-job.
struct Walked {
  int32_t first, count, subJob;
  int64_t centre;
  bool operator==(const Walked&) const = default;
};
void PrintTo(const Walked& w, std::ostream* os) {
  *os << "{" << w.first << "," << w.count << ",sub " << w.subJob << ",c " << w.centre << "}";
}

std::vector<Walked> WalkGroups(const std::vector<Signal>& s, const std::vector<int64_t>& fmax,
                               int64_t span, int64_t rbw, int32_t k) {
  std::vector<Walked> out;
  int32_t sub = 0;
  for (int32_t i = 0; i < int32_t(s.size());) {
    sub = SubJobForSignal(fmax, sub, s[size_t(i)].F);
    const Group g = GroupSignalsInFrame(s, i, {span, rbw, k, fmax[size_t(sub)]});
    out.push_back({i, g.Count, sub, g.Centre});
    i += g.Count + 1;
  }
  return out;
}

TEST(GroupSignalsInFrame, GroupsWithinThreeQuartersOfTheSpan) {
  // Span 1 MHz, RBW 1 kHz: a group reaches 750 - 6 = 744 kHz from its first signal.
  const std::vector<Signal> s{Sig(100 * MHz), Sig(100 * MHz + 500 * kHz),
                              Sig(100 * MHz + 744 * kHz), Sig(100 * MHz + 745 * kHz),
                              Sig(102 * MHz)};
  using W = std::vector<Walked>;
  EXPECT_EQ(WalkGroups(s, {300 * MHz}, MHz, kHz, 0),
            (W{{0, 2, 0, 100 * MHz + 372 * kHz}, {3, 0, 0, 100 * MHz + 745 * kHz}, {4, 0, 0, 102 * MHz}}));
  // The filter order's points count against the reach, as whole units.
  EXPECT_EQ(WalkGroups(s, {300 * MHz}, MHz, kHz, 9)[0], (Walked{0, 1, 0, 100 * MHz + 250 * kHz}));
  // A group ends at the sub-job's Fmax; the next signal starts a group in the next
  // sub-job.
  EXPECT_EQ(WalkGroups(s, {100 * MHz + 600 * kHz, 300 * MHz}, MHz, kHz, 0),
            (W{{0, 1, 0, 100 * MHz + 250 * kHz}, {2, 1, 1, 100 * MHz + 744500 }, {4, 0, 1, 102 * MHz}}));
  // Signals above the last sub-job's band stay in it.
  EXPECT_EQ(WalkGroups(s, {99 * MHz}, MHz, kHz, 0).size(), 5u);
}

TEST(GroupSignalsInFrame, OutsideTheTable) {
  const std::vector<Signal> s{Sig(100 * MHz)};
  for (int32_t i : {-1, 1, 5}) {
    const Group g = GroupSignalsInFrame(s, i, {MHz, kHz, 0, 200 * MHz});
    EXPECT_EQ(g.Count, 0);
    EXPECT_EQ(g.Centre, 0);
  }
}

TEST(SubJobForSignal, MovesOnWhileAboveTheBand) {
  const std::vector<int64_t> fmax{100, 200, 300, 400};
  struct Case {
    int32_t current;
    int64_t f;
    int32_t sub;
  } cases[] = {
      {0, 50, 0},  {0, 100, 0}, {0, 101, 1}, {0, 350, 3},  // past two bands at once
      {1, 50, 1},                                          // never back
      {3, 999, 3}, {0, 999, 3},                            // the last band keeps them
      {-2, 150, 1}, {9, 150, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SubJobForSignal(fmax, c.current, c.f), c.sub) << c.current << " " << c.f;
  EXPECT_EQ(SubJobForSignal({}, 2, 5), 2);
}

// A verification per the plan: a fake receiver answers each sweep with the peaks it
// sees for the device state. The device's line keeps status 0, a line that is there
// with the device off is rejected, and a line that the device-on sweep no longer
// shows is rejected too; both switching orders agree. A pass that ends early leaves
// no deletion of rejected signals behind it.
struct VerifyRun {
  std::vector<int16_t> stats;
  bool deleted;
};

VerifyRun Verify(int32_t comOrder, bool autoDel, int failGroup = -1) {
  std::vector<Signal> s{Sig(100 * MHz, 40), Sig(150 * MHz, 35), Sig(200 * MHz, 30)};
  std::map<Power, std::vector<FramePeak>> seen{
      {Power::Off, {{150 * MHz + 2 * kHz, 36, 0}}},
      {Power::On, {{100 * MHz - 1 * kHz, 41, 0}, {150 * MHz, 35, 0}}},
  };
  const std::vector<Pass> plan = PlanPasses(comOrder);
  PassEnd end = PassEnd::Complete;
  for (size_t p = 0; p < plan.size(); ++p) {
    end = PassEnd::Complete;
    for (int32_t i = 0; i < int32_t(s.size()) && end == PassEnd::Complete;) {
      const Group g = GroupSignalsInFrame(s, i, {10 * MHz, 10 * kHz, 0, 300 * MHz});
      for (Power w : plan[p].Sweeps) {
        if (i == failGroup) {
          end = PassEnd::Failed;
          break;
        }
        VerifyGroup(std::span<Signal>(s).subspan(size_t(i), size_t(g.Count) + 1), seen[w], w,
                    10 * kHz);
      }
      i += g.Count + 1;
    }
    if (!RunNextPass(plan, p, end)) break;
  }
  VerifyRun r;
  r.deleted = AutoDeleteRejected(autoDel, end);
  for (const Signal& x : s) r.stats.push_back(x.Stat);
  return r;
}

TEST(Verification, DeviceLineKeptAmbientAndVanishedRejected) {
  using V = std::vector<int16_t>;
  for (int32_t order : {0, 1}) {
    const VerifyRun r = Verify(order, true);
    EXPECT_EQ(r.stats, (V{kStatNew, kStatRejected, kStatRejected})) << order;
    EXPECT_TRUE(r.deleted) << order;
    EXPECT_FALSE(Verify(order, false).deleted) << order;
  }
  // The sweep of the second signal's group fails: the run stops there and nothing is
  // deleted on the partial verdicts.
  for (int32_t order : {0, 1}) {
    const VerifyRun r = Verify(order, true, 1);
    EXPECT_FALSE(r.deleted) << order;
    EXPECT_EQ(r.stats[2], kStatNew) << order;
  }
}

struct NearCase {
  const char* name;
  std::vector<float> p;
  int32_t lo, hi;
  double thr;
  int32_t peak;
};

TEST(FindPeakNear, WalksOutFromTheMiddle) {
  const NearCase cases[] = {
      {"PeakInTheMiddle", {0, 1, 2, 5, 2, 1, 0}, 0, 7, 3, 3},
      {"PeakBesideTheMiddle", {0, 1, 2, 4, 6, 1, 0}, 0, 7, 10, 4},
      // The middle lies on a falling edge: the side walking down the edge stops at its
      // first drop of more than the threshold; the other side climbs to the maximum.
      {"FallingEdgeStopsItsSideAtOnce", {10, 9, 8, 2, 1, 0, 0}, 0, 7, 3, 0},
      {"FallingEdgeWithWideThreshold", {10, 9, 8, 2, 1, 0, 0}, 0, 7, 100, 0},
      // A narrow line beside the middle of a flat floor: the side walking away over the
      // floor sees the other side's rise as a drop, yet the climb goes on to the top.
      {"NarrowLineBesideTheMiddle", {0, 0, 0, 0, 0, 0, 0, 5, 10, 20, 10, 5, 0, 0}, 0, 14, 6, 9},
      // The middle on a flank of a line, a drop of more than the threshold just beside
      // it on the far side: the walk still climbs to the top, on either flank.
      {"MiddleOnTheLowerFlank", {0, 0, 0, 0, 5, 7, 9, 7, 5, 0}, 0, 10, 1, 6},
      {"MiddleOnTheUpperFlank", {0, 5, 7, 9, 7, 5, 0, 0, 0, 0}, 0, 10, 1, 3},
      {"MiddleOnTheLowerFlankOfAStep", {20, 20, 20, 20, 20, 48, 60, 48, 20, 20, 20}, 0, 11, 14, 6},
      {"MiddleOnTheUpperFlankOfAStep", {20, 20, 20, 48, 60, 48, 20, 20, 20, 20, 20}, 0, 11, 14, 4},
      {"PeakAtTheLowEnd", {9, 1, 1, 1, 1}, 0, 5, 20, 0},
      // The range is clamped to the trace.
      {"RangeClampedToTheTrace", {0, 1, 9, 1, 0}, -20, 40, 1, 2},
      {"HighEndPastTheTrace", {0, 0, 1, 9, 3, 0}, 2, 99, 1, 3},
      {"OnePoint", {4, 5, 6}, 1, 2, 1, 1},
      {"OnePointAtZero", {4, 5, 6}, 0, 1, 1, 0},
      {"EmptyRange", {4, 5, 6}, 2, 2, 1, -1},
      {"RangeBeyondTheTrace", {4, 5, 6}, 3, 9, 1, -1},
      {"RangeBeforeTheTrace", {4, 5, 6}, -9, -2, 1, -1},
  };
  for (const NearCase& c : cases)
    EXPECT_EQ(FindPeakNear(c.p.data(), c.lo, c.hi, int32_t(c.p.size()), c.thr), c.peak) << c.name;
}

// A 101-point trace at 1 kHz per point from 10 MHz: a noise floor at 20 dBuV and a
// line at point 52 whose slopes fall 2 dB per point.
struct CorrectionFixture {
  std::vector<float> L = std::vector<float>(101, 20.0f);
  Correction c;
  CorrectionFixture() {
    for (int i = 0; i < 101; ++i) L[size_t(i)] = std::max(20.0f, 47.0f - 2.0f * float(std::abs(i - 52)));
    c.L = L;
    c.Axis.Points = 101;
    c.Axis.Span = 101 * kHz;
    c.Axis.HalfSpan = c.Axis.Span / 2;
    c.Axis.Centre = 10 * MHz + c.Axis.HalfSpan;
    c.ScanRbw = 3 * kHz;
    c.Rbw = 1 * kHz;
    c.Squelch = 6;
  }
};

TEST(CorrectSignal, MovesToThePeakAndKeepsTheHalfWidth) {
  CorrectionFixture f;
  Signal s = Sig(10 * MHz + 50 * kHz, 30, 2 * kHz);
  s.Rbw = 3000;
  ASSERT_TRUE(CorrectSignal(s, f.c));
  EXPECT_EQ(s.F, 10 * MHz + 52 * kHz);
  EXPECT_FLOAT_EQ(s.U, 47);
  EXPECT_EQ(s.Rbw, 1000);  // of the settings in force
  EXPECT_EQ(s.dF, 2 * kHz);
  // Corrected again: the same window, the same result; the width never doubles.
  ASSERT_TRUE(CorrectSignal(s, f.c));
  EXPECT_EQ(s.F, 10 * MHz + 52 * kHz);
  EXPECT_EQ(s.dF, 2 * kHz);
}

TEST(CorrectSignal, NoWidthTakesTheSearchRbw) {
  CorrectionFixture f;
  Signal s = Sig(10 * MHz + 49 * kHz, 30, 0);
  ASSERT_TRUE(CorrectSignal(s, f.c));
  EXPECT_EQ(s.F, 10 * MHz + 52 * kHz);
  EXPECT_EQ(s.dF, 3 * kHz);
}

TEST(CorrectSignal, OutsideTheTraceIsLeftAlone) {
  CorrectionFixture f;
  for (int64_t freq : {9 * MHz, 10 * MHz - 1600, 10 * MHz + 101 * kHz, 20 * MHz}) {
    Signal s = Sig(freq, 30, 50 * kHz);
    const Signal before = s;
    EXPECT_FALSE(CorrectSignal(s, f.c)) << freq;
    EXPECT_EQ(s.F, before.F);
    EXPECT_EQ(s.dF, before.dF);
    EXPECT_FLOAT_EQ(s.U, before.U);
  }
  // Zero span: no frequency axis, no window around the signal, nothing to correct.
  Correction zero = f.c;
  zero.Axis.Span = zero.Axis.HalfSpan = 0;
  Signal s = Sig(10 * MHz + 52 * kHz, 30, 2 * kHz);
  EXPECT_FALSE(CorrectSignal(s, zero));
}

// A window reaching past either end of the trace is cut at the ends.
TEST(CorrectSignal, WindowPastTheEnds) {
  CorrectionFixture f;
  std::fill(f.L.begin(), f.L.end(), 20.0f);
  f.L[1] = f.L[99] = 60;
  Signal low = Sig(10 * MHz + 1 * kHz, 30, 3 * kHz);
  ASSERT_TRUE(CorrectSignal(low, f.c));
  EXPECT_EQ(low.F, 10 * MHz + 1 * kHz);
  EXPECT_FLOAT_EQ(low.U, 60);
  Signal high = Sig(10 * MHz + 99 * kHz, 30, 3 * kHz);
  ASSERT_TRUE(CorrectSignal(high, f.c));
  EXPECT_EQ(high.F, 10 * MHz + 99 * kHz);
  EXPECT_FLOAT_EQ(high.U, 60);
}

}  // namespace

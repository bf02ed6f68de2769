// Automatic frequency tracking: the search window, the filter and the peak that the
// receiver or the marker follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "aft.h"
#include "initext.h"

namespace {

using namespace orv;

// A flat trace of 500 points (y 200) over 37 MHz +- 2.5 MHz: 10 kHz per point.
struct Trace {
  std::vector<int32_t> y = std::vector<int32_t>(500, 200);
  TAftInput in;
  Trace() {
    in.Freq = 37000000;
    in.Span = 5000000;
    in.HalfSpan = 2500000;
    in.RBW = 10000;
    in.Target = 37000000;
    in.Points = 500;
    in.Y = y.data();
  }
  int64_t FreqOf(int index) const { return in.Freq - in.HalfSpan + int64_t(index) * 10000; }
};

TAftParams Params(int filter, int zona, int mode = 1) {
  TAftParams p;
  p.Filter = filter;
  p.Zona = zona;
  p.Mode = mode;
  return p;
}

TEST(AftWindow, WidthFromRbwToHalfSpan) {
  struct Case {
    const char* name;
    int64_t rbw;
    int zona;
    int64_t zone;
    int32_t half;
  } cases[] = {
      {"RBW at half the span: the window is half the span", 2500000, 10, 2500000, 125},
      {"RBW above half the span", 3000000, 0, 2500000, 125},
      {"bar at 0: the RBW", 10000, 0, 10000, 1},
      {"bar at 10 of 50", 10000, 10, 508000, 25},
      {"bar at the end: half the span", 10000, 50, 2500000, 125},
  };
  for (const Case& c : cases) {
    Trace t;
    t.in.RBW = c.rbw;
    TAftResult r;
    ASSERT_TRUE(TrackPeak(t.in, Params(0, c.zona), r)) << c.name;
    EXPECT_EQ(r.Zone, c.zone) << c.name;
    EXPECT_EQ(r.Half, c.half) << c.name;
    EXPECT_EQ(r.Filter, 1) << c.name;
  }
}

TEST(AftWindow, NoTrackingWithoutAFrequencyAxis) {
  struct Case {
    const char* name;
    int32_t sweepMode;
    int64_t span, rbw;
    int32_t points;
  } cases[] = {
      {"zero span", 1, 5000000, 10000, 500},
      {"span 0", 0, 0, 10000, 500},
      {"RBW 0", 0, 5000000, 0, 500},
      {"fewer Hz than points", 0, 400, 10000, 500},
      {"no trace", 0, 5000000, 10000, 0},
      {"more points than the buffers hold", 0, 5000000, 10000, 5000},
  };
  for (const Case& c : cases) {
    Trace t;
    t.in.SweepMode = c.sweepMode;
    t.in.Span = c.span;
    t.in.HalfSpan = c.span / 2;
    t.in.RBW = c.rbw;
    t.in.Points = c.points;
    TAftResult r;
    EXPECT_FALSE(TrackPeak(t.in, Params(1, 10), r)) << c.name;
  }
}

TEST(AftPeak, SinglePointSearchFindsTheStrongestPointInTheWindow) {
  Trace t;
  t.y[262] = 50;   // inside the window (25 points either side of 250)
  t.y[300] = 10;   // stronger, but outside it
  TAftResult r;
  ASSERT_TRUE(TrackPeak(t.in, Params(0, 10), r));
  EXPECT_EQ(r.Filter, 1);
  EXPECT_EQ(r.Peak, 262);
  EXPECT_EQ(r.Level, 50);
  EXPECT_EQ(r.PeakFreq, t.FreqOf(262));
}

TEST(AftPeak, EqualLevelsGiveTheFirst) {
  Trace t;
  t.y[255] = 60;
  t.y[240] = 60;
  t.y[245] = 60;
  TAftResult r;
  ASSERT_TRUE(TrackPeak(t.in, Params(0, 10), r));
  EXPECT_EQ(r.Peak, 240);

  // With a filter: two equal groups, the first window wins.
  Trace g;
  g.in.RBW = 50000;  // filter of 5 points at the bar's end
  for (int i = 235; i < 240; ++i) g.y[i] = 100;
  for (int i = 260; i < 265; ++i) g.y[i] = 100;
  ASSERT_TRUE(TrackPeak(g.in, Params(50, 10), r));
  EXPECT_EQ(r.Filter, 5);
  EXPECT_EQ(r.FilterHalf, 2);
  EXPECT_EQ(r.Level, 100);
  EXPECT_EQ(r.Peak, 234 + 3);  // start of the best window (one before the group) + (5 + 1) / 2
}

TEST(AftPeak, FirstWindowIsReportedAtItsOwnCentre) {
  // Filter of 5 points, half window of 27 points around point 251: the search starts
  // with the window 222..226 (centre 224).
  Trace t;
  t.in.RBW = 50000;
  for (int i = 222; i <= 226; ++i) t.y[i] = 40;
  TAftResult r;
  ASSERT_TRUE(TrackPeak(t.in, Params(50, 10), r));
  ASSERT_EQ(r.Filter, 5);
  ASSERT_EQ(r.Half, 27);
  EXPECT_EQ(r.Peak, 224);
  EXPECT_EQ(r.PeakFreq, t.FreqOf(224));
  EXPECT_EQ(r.Level, 40);
  // The same group one point further right is found by the sliding window.
  Trace u;
  u.in.RBW = 50000;
  for (int i = 223; i <= 227; ++i) u.y[i] = 40;
  ASSERT_TRUE(TrackPeak(u.in, Params(50, 10), r));
  EXPECT_EQ(r.Peak, 225);
}

TEST(AftPeak, NoPeakLeavesTheTargetWhereItIs) {
  struct Case {
    const char* name;
    int filter;
    int32_t y;  // every point
  } cases[] = {
      {"flat trace", 0, 200},
      {"flat trace with a filter", 50, 200},
      {"everything far below the plot", 0, 20000},
  };
  for (const Case& c : cases) {
    Trace t;
    t.in.RBW = 50000;
    std::fill(t.y.begin(), t.y.end(), c.y);
    // Sweep after sweep, the target is handed on as tracking does.
    for (int sweep = 0; sweep < 5; ++sweep) {
      TAftResult r;
      ASSERT_TRUE(TrackPeak(t.in, Params(c.filter, 10), r)) << c.name;
      EXPECT_FALSE(r.Found) << c.name;
      EXPECT_EQ(r.PeakFreq, 37000000) << c.name << " sweep " << sweep;
      EXPECT_EQ(r.Peak, 250) << c.name;  // the marker stays on the target
      t.in.Target = r.PeakFreq;
    }
  }
  // One point above a flat trace is a peak.
  Trace t;
  t.y[230] = 199;
  TAftResult r;
  ASSERT_TRUE(TrackPeak(t.in, Params(0, 10), r));
  EXPECT_TRUE(r.Found);
  EXPECT_EQ(r.Peak, 230);
}

TEST(AftPeak, FilterPrefersABroadSignalToASpike) {
  Trace t;
  t.in.RBW = 110000;  // 11 points at the bar's end
  t.y[245] = 20;      // a single spike
  for (int i = 255; i < 266; ++i) t.y[i] = 60;  // a signal as wide as the filter
  TAftResult r;
  ASSERT_TRUE(TrackPeak(t.in, Params(50, 10), r));
  EXPECT_EQ(r.Filter, 11);
  EXPECT_EQ(r.Peak, 260);
  EXPECT_EQ(r.Level, 60);
  ASSERT_TRUE(TrackPeak(t.in, Params(0, 10), r));
  EXPECT_EQ(r.Peak, 245);  // without the filter the spike wins
}

TEST(AftPeak, TargetAwayFromTheCentre) {
  Trace t;
  t.in.Target = t.FreqOf(480);
  t.y[475] = 30;
  t.y[250] = 10;  // the centre is not searched
  TAftResult r;
  ASSERT_TRUE(TrackPeak(t.in, Params(0, 10), r));
  // The window shrinks so that it stays inside the band: 2 x (2.5 MHz - 2.3 MHz).
  EXPECT_EQ(r.Zone, 400000);
  EXPECT_EQ(r.Half, 20);
  EXPECT_EQ(r.Peak, 475);
  EXPECT_EQ(r.PeakFreq, t.FreqOf(475));
}

TEST(AftPeak, TargetAtTheBandEdgeIsPulledInside) {
  Trace t;
  t.in.Target = t.in.Freq - t.in.HalfSpan;  // the left edge
  t.y[0] = 5;
  t.y[2] = 40;
  TAftResult r;
  ASSERT_TRUE(TrackPeak(t.in, Params(0, 10), r));
  EXPECT_LE(r.Zone, 0);  // no room left: one point either side
  EXPECT_EQ(r.Half, 1);
  EXPECT_EQ(r.Peak, 2);  // the centre is pulled to index 2: 1..2 searched, not the edge
  EXPECT_EQ(r.PeakFreq, t.FreqOf(2));

  t.in.Target = t.in.Freq + t.in.HalfSpan + 1000000;  // beyond the right edge
  t.y[497] = 30;
  ASSERT_TRUE(TrackPeak(t.in, Params(0, 10), r));
  EXPECT_EQ(r.Peak, 497);
}

TEST(AftPeak, BandTooSmallForWindowAndFilterGivesTheMiddleOfTheBounds) {
  // 40 points of 10 Hz (and 39 Hz left over): a filter of 19 points and a window of
  // 11 points each side don't fit together.
  std::vector<int32_t> y(40, 200);
  y[3] = 0;
  TAftInput in;
  in.Freq = 1000;
  in.Span = 439;
  in.HalfSpan = 219;
  in.RBW = 219;
  in.Target = 1000;
  in.Points = 40;
  in.Y = y.data();
  TAftResult r;
  ASSERT_TRUE(TrackPeak(in, Params(50, 10), r));
  EXPECT_EQ(r.Filter, 19);
  EXPECT_EQ(r.Half, 11);
  EXPECT_EQ(r.Peak, 20);
}

TEST(AftPeak, ClampMidTable) {
  struct Case {
    int64_t v;
    int32_t lo, hi, want;
  } cases[] = {
      {5, 2, 9, 5}, {0, 2, 9, 2}, {12, 2, 9, 9}, {5, 9, 2, 5}, {100, 21, 19, 20},
      {-5000000000LL, 0, 10, 0}, {5000000000LL, 0, 10, 10},
  };
  for (const Case& c : cases) EXPECT_EQ(ClampMid(c.v, c.lo, c.hi), c.want) << c.v;
}

TEST(AftPeak, NoSearchReadsPastTheTrace) {
  // Every target, span and filter over a short trace stays inside it (ASan watches).
  for (int points : {8, 9, 16, 33}) {
    std::vector<int32_t> y(size_t(points), 100);
    for (int64_t span : {int64_t(points), int64_t(points) * 7 + 3, int64_t(points) * 1000}) {
      for (int filter : {0, 25, 50}) {
        for (int64_t off : {-span, -span / 2, int64_t(0), span / 3, span * 2}) {
          TAftInput in;
          in.Freq = 1000000;
          in.Span = span;
          in.HalfSpan = span / 2;
          in.RBW = span;
          in.Target = in.Freq + off;
          in.Points = points;
          in.Y = y.data();
          TAftResult r;
          if (!TrackPeak(in, Params(filter, 25), r)) continue;
          EXPECT_GE(r.Peak, 0);
          EXPECT_LT(r.Peak, points);
          EXPECT_GE(r.Filter, 1);
        }
      }
    }
  }
}

TEST(AftSettings, ReadWithDefaultsAndClampedAndWrittenBack) {
  IniText ini;
  TAftParams p = LoadAftParams(ini);
  EXPECT_EQ(p.Filter, 0);
  EXPECT_EQ(p.Zona, 10);
  EXPECT_EQ(p.Mode, 1);
  ASSERT_TRUE(ini.Parse("[AFT]\r\nFilter=70\r\nZona=-3\r\nMode=5\r\n"));
  p = LoadAftParams(ini);
  EXPECT_EQ(p.Filter, 50);
  EXPECT_EQ(p.Zona, 0);
  EXPECT_EQ(p.Mode, 1);
  ASSERT_TRUE(SaveAftParams(ini, Params(7, 20, 0)));
  EXPECT_EQ(ini.ReadString("AFT", "Filter", ""), "7");
  EXPECT_EQ(ini.ReadString("AFT", "Zona", ""), "20");
  EXPECT_EQ(ini.ReadString("AFT", "Mode", ""), "0");
}

TEST(AftSettings, ZoneReadOutIsClampedToItsNineDigits) {
  EXPECT_EQ(AftZoneText(508000), "000508000");
  EXPECT_EQ(AftZoneText(0), "000000000");
  EXPECT_EQ(AftZoneText(-25000), "000000000");
  EXPECT_EQ(AftZoneText(4500000000LL), "999999999");
}

}  // namespace

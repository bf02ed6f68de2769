// Frames across a band, and points and frequencies of a trace.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "frames.h"
#include "test_results_util.h"

using namespace orv;

namespace {

using Frames = std::vector<std::pair<int64_t, int32_t>>;  // centre, first point

// One row of the walk: the record's settings before the first frame, and the frames the stepper
// must then give, in order.
struct Band {
  const char* what;
  int64_t centre;   // the record's centre before the first frame
  int64_t span;
  int32_t points;
  int16_t filter;
  int64_t fmax;
  int64_t grid;     // the trim rounds centres down to this grid; 0 leaves them
  Frames frames;
};

// Fills the record from the row, then calls Next on a new stepper until it refuses. HalfSpan is
// set beside Span, since the record holds both. The trim hook stays in rx, so it captures the grid
// by value.
Frames Walk(const Band& b, orvtest::FakeReceiver& rx) {
  TRPUdata& rec = rx.Record();
  rec.Settings.Freq = b.centre;
  rec.Settings.Span = b.span;
  rec.Settings.HalfSpan = b.span / 2;
  rec.Settings.FilterOrder = b.filter;
  rec.Points = b.points;
  if (b.grid) rx.Trim = [g = b.grid](TRpuSettings& s) { s.Freq = s.Freq / g * g; };
  TFrameStepper st;
  Frames out;
  int64_t c = 0;
  int32_t first = -1;
  // The guard turns a stepper that never ends into a failed comparison instead of a hung test.
  for (int guard = 0; guard < 1000 && st.Next(rx, c, first, b.fmax); ++guard)
    out.emplace_back(c, first);
  return out;
}

TEST(Frames, StepAcrossTheBand) {
  // With 1000 Hz a point, filter order 10 gives up 10 points at each edge, so centres advance by
  // 980 points: 100490000 to 101470000. That frame is used up to 101960000. The last one, centred
  // on 101510000, starts at 101010000, so its first new point is 950. Trimming it to 101500000
  // leaves that 950 unchanged.
  const Band bands[] = {
      {"filter order 0: frames abut and every point is searched", 100500000, 1000000, 1000, 0,
       102000000, 0, {{100500000, 0}, {101500000, 0}}},
      {"frames overlap by the filter's points; the last is pulled back to end at Fmax",
       100500000, 1000000, 1000, 10, 102000000, 0,
       {{100490000, 10}, {101470000, 10}, {101510000, 950}}},
      {"a first frame reaching past Fmax is the only one", 100500000, 1000000, 1000, 10,
       100700000, 0, {{100490000, 10}}},
      {"a frame that ends a little past Fmax is pulled back onto the band end", 100500000,
       1000000, 1000, 10, 101000000, 0, {{100490000, 10}, {100510000, 970}}},
      {"a trimmed centre equal to the one before ends the band", 100500000, 1000000, 1000, 10,
       102000000, 100000, {{100490000, 10}, {101470000, 10}, {101500000, 950}}},
      {"a band below the first frame's end", 100500000, 1000000, 1000, 0, 100000000, 0,
       {{100500000, 0}}},
  };
  for (const Band& b : bands) {
    // A new record and receiver for each band, so no centre or trim hook carries over.
    orvtest::TestRecord r;
    orvtest::FakeReceiver rx(r.rec);
    EXPECT_EQ(Walk(b, rx), b.frames) << b.what;
  }
}

TEST(Frames, PulledBackFrameIsWrittenToTheRecordAndTrimmed) {
  orvtest::TestRecord r;
  orvtest::FakeReceiver rx(r.rec);
  Band b{"", 100500000, 1000000, 1000, 10, 102000000, 100000, {}};
  Walk(b, rx);
  EXPECT_EQ(int64_t(r.rec.Settings.Freq), 101500000);
  // The first trim turns 101510000 into 101500000; the second gives the same centre again, which
  // ends the walk.
  EXPECT_EQ(rx.trims, 2);  // each pull-back trims once
}

TEST(Frames, SpansThatCannotBeSteppedAreRefused) {
  // Both edges count: 2 x 5 of 10 points leaves no step, while 2 x 4 leaves two points.
  struct Case {
    int64_t span;
    int32_t points;
    int16_t filter;
    bool ok;
  } cases[] = {
      {1000000, 1001, 9, true},
      {1000000, 1001, 0, true},
      {0, 1001, 9, false},        // zero span
      {1000000, 0, 9, false},     // no points
      {1000000, 10, 5, false},    // the overlap eats the whole step
      {1000000, 10, 4, true},
      {-5, 1001, 0, false},
  };
  for (const Case& c : cases) {
    TRpuSettings s{};
    s.Span = c.span;
    s.HalfSpan = c.span / 2;
    s.FilterOrder = c.filter;
    EXPECT_EQ(FrameStepOk(s, c.points), c.ok) << c.span << " " << c.points << " " << c.filter;
    orvtest::TestRecord r;
    orvtest::FakeReceiver rx(r.rec);
    Band b{"", 100000000, c.span, c.points, c.filter, 200000000, 0, {}};
    if (!c.ok) {
      EXPECT_TRUE(Walk(b, rx).empty());
    }
  }
}

TEST(Frames, PointsAndFrequencies) {
  orvtest::TestRecord r;
  r.rec.Points = 1001;
  r.rec.Settings.Freq = 100000000;
  r.rec.Settings.Span = 1000000;
  r.rec.Settings.HalfSpan = 500000;
  // Points round to nearest, halves up: the centre lies at 500.5 and gives 501, and 499 Hz above
  // the start is 0.4995, so 0. The upper band edge gives 1001, one past the last index.
  struct Case {
    int64_t hz;
    int32_t point;
  } cases[] = {{99500000, 0}, {100000000, 501}, {100500000, 1001}, {99500500, 1}, {99500499, 0}};
  for (const Case& c : cases) EXPECT_EQ(FreqToPoint(r.rec, c.hz), c.point) << c.hz;
  EXPECT_EQ(PointToFreq(r.rec, 0), 99500000);
  EXPECT_EQ(PointToFreq(r.rec, 1001), 100500000);
  EXPECT_EQ(PointToFreq(r.rec, 500), 99999500);
  // Zero span: every point lies at the centre.
  r.rec.Settings.Span = 0;
  r.rec.Settings.HalfSpan = 0;
  // With no span to divide by, any frequency gives the middle point, 1001 / 2 cut to 500.
  EXPECT_EQ(FreqToPoint(r.rec, 100000000), 500);
  EXPECT_EQ(FreqToPoint(r.rec, 123), 500);
  EXPECT_EQ(PointToFreq(r.rec, 700), 100000000);
  r.rec.Points = 0;
  EXPECT_EQ(FreqToPoint(r.rec, 100000000), 0);
  EXPECT_EQ(PointToFreq(r.rec, 3), 100000000);
}

}  // namespace

// The adaptive threshold, the background database's statistics and records, and the
// lines handed to the panorama.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dialogs.h"
#include "orvantdata.h"
#include "peaks.h"
#include "rpudata.h"
#include "test_support.h"
#include "text.h"
#include "threshold.h"

using namespace orv::search;

namespace {

struct LineCase {
  const char* name;
  std::vector<float> L;
  double d;
  std::vector<float> T;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class ThresholdLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ThresholdLine, Values) {
  const LineCase& c = GetParam();
  // The line left by an earlier frame lies below this one: none of it may remain.
  std::vector<float> t(c.L.size(), 0.0f);
  ComputeThreshold(c.L, c.d, t);
  ASSERT_EQ(t.size(), c.T.size());
  for (size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], c.T[i], 1e-5) << "point " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Traces, ThresholdLine,
    ::testing::Values(
        // Valleys at points 1 and 5: straight between them, level outside; the backward
        // line is the same.
        LineCase{"StraightBetweenValleys", {12, 10, 14, 14, 14, 12, 16}, 5,
                 {15, 15, 15.5f, 16, 16.5f, 17, 17}},
        // No rise above 0.015 dB: the minimum is the only valley.
        LineCase{"FlatTraceIsHorizontal", std::vector<float>(8, 40), 3,
                 std::vector<float>(8, 43)},
        LineCase{"TinyRipplesAreNoValleys", {40.01f, 40, 40.01f, 40, 40.01f, 40}, 3,
                 std::vector<float>(6, 43)},
        // Falling all the way: the only valley is the last point, and the whole frame
        // gets the line through it.
        LineCase{"FallingTraceValleyAtTheLastPoint", {20, 19, 18, 17, 16, 15, 14, 13}, 3,
                 std::vector<float>(8, 16)},
        LineCase{"RisingTraceValleyAtTheFirstPoint", {13, 14, 15, 16, 17, 18, 19, 20}, 3,
                 std::vector<float>(8, 16)},
        LineCase{"OnePoint", {25}, 2, {27}},
        LineCase{"TwoPoints", {25, 20}, 2, {22, 22}}),
    [](const auto& info) { return std::string(info.param.name); });

// A dip in a signal's top lies more than the offset above the last valley: it is not a
// valley, so the line runs along the noise floor under the signal.
TEST(ComputeThreshold, HighValleyNotTaken) {
  const std::vector<float> L{10, 9.9f, 12, 30, 29, 31, 12, 10, 10.5f, 10};
  std::vector<float> t(L.size());
  ComputeThreshold(L, 6, t);
  for (int i = 3; i <= 5; ++i) {
    EXPECT_GT(t[i], 15.8f) << i;
    EXPECT_LT(t[i], 16.1f) << i;
    EXPECT_GT(L[i], t[i]) << i;
  }
}

TEST(ComputeThreshold, NonPositiveOffsetKeepsTheLastLine) {
  const std::vector<float> L{12, 10, 14, 14, 14, 12, 16};
  std::vector<float> t(L.size());
  ComputeThreshold(L, 5, t);
  const std::vector<float> kept = t;
  const std::vector<float> other{50, 60, 70, 80, 90, 99, 99};
  for (double d : {0.0, -3.0}) {
    ComputeThreshold(other, d, t);
    EXPECT_EQ(t, kept) << d;
  }
  std::vector<float> none;
  ComputeThreshold(none, 5, none);
}

// The line works on at most 1024 points; what lies beyond is not touched.
TEST(ComputeThreshold, AtMost1024Points) {
  std::vector<float> L(1100, 30.0f), t(1100, -5.0f);
  ComputeThreshold(L, 4, t);
  EXPECT_FLOAT_EQ(t[0], 34);
  EXPECT_FLOAT_EQ(t[1023], 34);
  EXPECT_FLOAT_EQ(t[1024], -5);
}

TEST(BackgroundFrame, MeanAndDeviationOfTwentyTraces) {
  BackgroundFrame f(4);
  f.Begin(3);
  std::vector<float> mean(3, -1), dev(3, -1);
  for (int k = 0; k < 20; ++k) {
    EXPECT_FALSE(f.Statistics(mean, dev)) << "incomplete after " << k;
    const std::vector<float> trace{float(k), 7.0f, k % 2 ? 11.0f : 9.0f};
    EXPECT_EQ(f.Add(trace, true), k == 19);
  }
  ASSERT_TRUE(f.Statistics(mean, dev));
  EXPECT_FLOAT_EQ(mean[0], 9.5f);
  EXPECT_FLOAT_EQ(dev[0], float(std::sqrt(35.0)));  // 665 / 19
  EXPECT_FLOAT_EQ(mean[1], 7);
  EXPECT_FLOAT_EQ(dev[1], 0);
  EXPECT_FLOAT_EQ(mean[2], 10);
  EXPECT_FLOAT_EQ(dev[2], float(std::sqrt(20.0 / 19.0)));
  // A 21st sweep changes nothing.
  EXPECT_TRUE(f.Add(std::vector<float>{1000, 1000, 1000}, true));
  ASSERT_TRUE(f.Statistics(mean, dev));
  EXPECT_FLOAT_EQ(mean[0], 9.5f);
}

// An overloaded sweep steps the receiver's range: the traces taken before it don't
// count, so all 20 share one range.
TEST(BackgroundFrame, OverloadStartsTheFrameAgain) {
  BackgroundFrame f(2);
  f.Begin(2);
  for (int k = 0; k < 15; ++k) f.Add(std::vector<float>{80, 80}, true);
  EXPECT_FALSE(f.Add(std::vector<float>{99, 99}, false));
  EXPECT_EQ(f.Count(), 0);
  for (int k = 0; k < 19; ++k) EXPECT_FALSE(f.Add(std::vector<float>{20, 30}, true));
  EXPECT_TRUE(f.Add(std::vector<float>{20, 30}, true));
  std::vector<float> mean(2), dev(2);
  ASSERT_TRUE(f.Statistics(mean, dev));
  EXPECT_FLOAT_EQ(mean[0], 20);
  EXPECT_FLOAT_EQ(mean[1], 30);
  // A new frame starts empty.
  f.Begin(2);
  EXPECT_EQ(f.Count(), 0);
  EXPECT_FALSE(f.Statistics(mean, dev));
}

// --- The database on file -------------------------------------------------------------

TRpuSettings Frame(int64_t centre, int64_t span) {
  TRpuSettings b{};
  b.Freq = centre;
  b.Span = span;
  b.HalfSpan = span / 2;
  b.RBW = 10000;
  return b;
}

class Database : public ::testing::Test {
 protected:
  static constexpr int32_t kN = 64;
  void SetUp() override {
    rec->Points = kN;
    rec->TopLevel = 90;
    rec->DynRange = 80;
    orv::dlg::SetScript(Path("dialogs.log"), "");
    data = std::make_unique<orv::TOrvantData>(Path("AFU.ini"), rec.get());
  }
  void TearDown() override { orv::dlg::SetScript("", ""); }
  std::string Path(const std::string& name) const { return (dir.path() / name).string(); }
  // The logged boxes, back in cp1251.
  std::string Boxes() const { return orv::Utf8ToCp1251(orvtest::ReadFile(Path("dialogs.log"))); }

  // Writes one record per frame whose mean is level + the frame's index, deviation 1.
  void Build(const std::vector<TRpuSettings>& frames, float level) {
    ASSERT_TRUE(data->CreateEnvFile(Path("job.Edb"), nullptr));
    for (size_t k = 0; k < frames.size(); ++k) {
      for (int i = 0; i < kN; ++i) {
        data->Mean[size_t(i)] = level + float(k);
        data->Deviation[size_t(i)] = 1;
      }
      ASSERT_TRUE(data->WriteEnvRecord(&frames[k]));
    }
    data->CloseEnvFile();
    ASSERT_TRUE(data->OpenEnvFile(Path("job.Edb"), nullptr));
  }

  orvtest::ScratchDir dir{"orvant-search"};
  std::unique_ptr<TRPUdata> rec = std::make_unique<TRPUdata>();
  std::unique_ptr<orv::TOrvantData> data;
};

// Each record read brings its own threshold at once; a database shorter than the band
// ends the search with reason 3 at the first missing record.
TEST_F(Database, ThresholdFollowsEachRecordAndAShortDatabaseEnds) {
  const std::vector<TRpuSettings> frames{Frame(100000000, 10000000), Frame(109000000, 10000000)};
  Build(frames, 20);
  ASSERT_EQ(NextDatabaseFrame(*data, frames[0], kN), 0);
  EXPECT_FLOAT_EQ(data->ThresholdCurve[10], 23.6f);
  ASSERT_EQ(NextDatabaseFrame(*data, frames[1], kN), 0);
  EXPECT_FLOAT_EQ(data->ThresholdCurve[10], 24.6f);
  EXPECT_EQ(Boxes(), "");
  EXPECT_EQ(NextDatabaseFrame(*data, Frame(118000000, 10000000), kN), kEndDatabaseUnreadable);
  EXPECT_NE(Boxes().find("ОШИБКА ЧТЕНИЯ!"), std::string::npos);
}

TEST_F(Database, RecordOfAnotherFrameIsRefused) {
  const std::vector<TRpuSettings> frames{Frame(100000000, 10000000)};
  struct Case {
    TRpuSettings frame;
    int32_t reason;
  } cases[] = {
      {Frame(100000000, 10000000), 0},
      {Frame(100000000, 5000000), kEndDatabaseMismatch},  // another span
      {Frame(100001000, 10000000), kEndDatabaseMismatch},  // another centre
  };
  for (const Case& c : cases) {
    data->CloseEnvFile();
    Build(frames, 20);
    EXPECT_EQ(NextDatabaseFrame(*data, c.frame, kN), c.reason);
  }
}

TEST_F(Database, ReferenceLineValues) {
  Build({Frame(100000000, 10000000)}, 30);
  ASSERT_EQ(NextDatabaseFrame(*data, Frame(100000000, 10000000), kN), 0);
  data->Deviation[40] = 5;  // one wide point widens its neighbours
  LineValues line(kReferenceColour);
  PrepareReferenceLine(*data, kN, line);
  ASSERT_EQ(line.Levels().size(), size_t(kN));
  for (int i = 0; i < kN; ++i)
    EXPECT_FLOAT_EQ(line.Levels()[size_t(i)], i >= 37 && i <= 43 ? 48.0f : 33.6f) << i;
  const TRpuPolyline p = line.Polyline();
  const int32_t count = p.count, colour = p.colour;
  const float* levels = p.levels;
  EXPECT_EQ(count, kN);
  EXPECT_EQ(colour, 0xFF0000);
  EXPECT_EQ(levels, line.Levels().data());
}

TEST(LineValues, ReallocatedOnlyWhenTheCountChanges) {
  LineValues line(kThresholdColour);
  std::vector<float> a(10, 1), b(10, 2), c(4, 3);
  line.Assign(a);
  const float* first = line.Polyline().levels;
  line.Assign(b);
  const float* again = line.Polyline().levels;
  EXPECT_EQ(again, first);
  EXPECT_FLOAT_EQ(line.Levels()[9], 2);
  line.Assign(c);
  const TRpuPolyline p = line.Polyline();
  const int32_t count = p.count, colour = p.colour;
  EXPECT_EQ(count, 4);
  const float* levels = p.levels;
  EXPECT_EQ(colour, 0x008080);
  EXPECT_FLOAT_EQ(levels[3], 3);
}

// A database built with an ambient line present, then a device-on sweep of the same
// frame: only the device's line is found, and the database's mean sits at the noise
// floor.
TEST_F(Database, BuiltWithTheAmbientLineThenSearched) {
  const float floor = 20.0f;
  std::mt19937 g(7);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  auto sweep = [&](bool deviceOn) {
    std::vector<float> l(kN);
    for (int i = 0; i < kN; ++i) l[size_t(i)] = floor + noise(g);
    l[20] = 50 + noise(g) * 0.3f;  // ambient line
    if (deviceOn) l[45] = 45 + noise(g) * 0.3f;
    return l;
  };
  const TRpuSettings frame = Frame(100000000, 10000000);
  BackgroundFrame collect(kN);
  collect.Begin(kN);
  while (!collect.Complete()) collect.Add(sweep(false), true);
  ASSERT_TRUE(data->CreateEnvFile(Path("job.Edb"), nullptr));
  ASSERT_TRUE(collect.Statistics(data->Mean, data->Deviation));
  ASSERT_TRUE(data->WriteEnvRecord(&frame));
  data->CloseEnvFile();
  ASSERT_TRUE(data->OpenEnvFile(Path("job.Edb"), nullptr));
  ASSERT_EQ(NextDatabaseFrame(*data, frame, kN), 0);

  double sum = 0;
  int count = 0;
  for (int i = 0; i < kN; ++i)
    if (i < 17 || i > 23) {
      sum += data->Mean[size_t(i)];
      ++count;
    }
  EXPECT_NEAR(sum / count, floor, 0.5);

  const std::vector<float> on = sweep(true);
  std::vector<float> t(kN);
  ComputeThreshold(on, 6, t);
  PeakSearch in;
  in.L = on;
  in.T = t;
  in.D = data->ThresholdCurve;
  in.UseDatabase = true;
  in.Squelch = 6;
  in.Rbw = 10000;
  in.Axis = TraceAxis::Of(frame, kN);
  std::vector<FramePeak> rows;
  FindPeaks(in, 0, rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NEAR(double(rows[0].F), double(in.Axis.PointToFreq(45)), 1.5 * 10000000 / kN);
  EXPECT_FLOAT_EQ(rows[0].U, on[45]);
}

}  // namespace

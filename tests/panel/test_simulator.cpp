// The receiver simulator: driver answers, signal list, synthesised levels, zero-span
// envelopes and trace accumulation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "random.h"
#include "simulator.h"
#include "test_support.h"

namespace {

constexpr double kF = 3600.0;  // raw full scale of the simulator
constexpr int32_t kDR = 80;    // its dynamic range

// A record set up for one sweep: N points over span around freq.
TRPUdata Record(int64_t freq, int64_t span, int32_t points, int32_t ref = 70, int64_t rbw = 1000) {
  TRPUdata r{};
  r.Settings.Freq = freq;
  r.Settings.Span = span;
  r.Settings.HalfSpan = span / 2;
  r.Settings.RefLevel = ref;
  r.Settings.Att = 0;
  r.Settings.RBW = rbw;
  r.Points = points;
  r.DynRange = kDR;
  return r;
}

double Level(const TRPUdata& r, uint32_t c) {
  return (r.Settings.RefLevel - r.DynRange) + r.DynRange * double(c) / kF;
}

std::string Fixture(const char* name) { return std::string(ORVANT_FIXTURES) + "/panel/" + name; }

TEST(SimGetCmd, AnswersTheDriverTable) {
  struct Case {
    int32_t code;
    const char* out1;
    const char* out2;
    int32_t result;
  } cases[] = {
      {0, "IP;MDS W;TDF B;AUNITS DBUV;TRA;", "", 0}, {1, "", "", -2},   {2, "?;", "", -1},
      {3, "", "", -1},     {4, "9000", "", -1},  {5, "2700000000", "", -1}, {6, "500", "", -1},
      {7, "", "", -100},   {8, "", "", -2},      {19, "", "", -2},      {23, "", "", -2},
      {10, ":INP:ATT ", "DB;", -1},              {11, "80", "", -1},    {13, "90", "", -1},
      {21, "3600", "", -1}, {22, "10", "", -1},  {26, "900", "", -1},   {27, "", "", -1},
      {28, "", "", -1},    {29, "", "", -1},     {30, "0", "", -1},     {31, "0", "", -1},
      {24, "", "", -1},    {36, "", "", -1},     {41, "", "", -1},      {37, "50", "", -1},
      {38, "20", "", -1},  {43, "10700000", "", -1},
  };
  TSimulator sim;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    char o1[256] = "junk1", o2[256] = "junk2";
    EXPECT_EQ(sim.SimGetCmd(c.code, o1, o2), c.result);
    EXPECT_STREQ(o1, c.out1);
    EXPECT_STREQ(o2, c.out2);
  }
  // Codes the driver does not handle leave both texts alone.
  for (int32_t code : {15, 20, 42, 44, -1, 1000}) {
    char o1[256] = "keep1", o2[256] = "keep2";
    EXPECT_EQ(sim.SimGetCmd(code, o1, o2), -1) << code;
    EXPECT_STREQ(o1, "keep1");
    EXPECT_STREQ(o2, "keep2");
  }
}

TEST(SimGetCmd, EnumeratesBandwidths) {
  TSimulator sim;
  char o1[256], o2[256];
  const int32_t rbw[] = {300, 1000, 3000, 10000, 30000, 100000, 300000, 1000000};
  for (int round = 0; round < 2; ++round) {
    std::strcpy(o1, "x");
    std::strcpy(o2, "y");
    ASSERT_EQ(sim.SimGetCmd(39, o1, o2), 8) << "round " << round;
    EXPECT_STREQ(o1, "");
    EXPECT_STREQ(o2, "");
    for (int32_t v : rbw) {
      ASSERT_EQ(sim.SimGetCmd(39, o1, o2), v);
      EXPECT_EQ(std::string(o2), std::to_string(v));
    }
  }
  EXPECT_EQ(sim.SimGetCmd(40, o1, o2), 11);
  EXPECT_EQ(sim.SimGetCmd(40, o1, o2), 10);
  EXPECT_STREQ(o1, "10 Hz");
  EXPECT_EQ(sim.SimGetCmd(40, o1, o2), 30);
  // Another handled code in between starts the enumeration again.
  EXPECT_EQ(sim.SimGetCmd(6, o1, o2), -1);
  EXPECT_EQ(sim.SimGetCmd(40, o1, o2), 11);
  // So does switching to the other list half-way.
  EXPECT_EQ(sim.SimGetCmd(39, o1, o2), 8);
  EXPECT_EQ(sim.SimGetCmd(39, o1, o2), 300);
  EXPECT_STREQ(o1, "300 Hz");
  EXPECT_EQ(sim.SimGetCmd(40, o1, o2), 11);
  int32_t last = 0;
  for (int i = 0; i < 11; ++i) last = sim.SimGetCmd(40, o1, o2);
  EXPECT_EQ(last, 1000000);
  EXPECT_STREQ(o1, "1 MHz");
  EXPECT_EQ(sim.SimGetCmd(40, o1, o2), 11);
}

TEST(SimTable, ParsesSignalLines) {
  TSimulator sim;
  std::vector<std::string> zs;
  sim.ParseTable(
      "; comment\r\n\r\nNW=2,5\r\n100;60;\r\n-100;60;5\nNL=abc\r37.5;;\r\n;x\r\n0;50;10\r\n"
      "abc;40;7\r\n1.5;45,5;oops\r\nSZ=zs.ini\r\n",
      "/prog/", [&](const std::string& p) { zs.push_back(p); });
  EXPECT_DOUBLE_EQ(sim.NoiseSwing, 2.5);
  EXPECT_DOUBLE_EQ(sim.NoiseLevel, 10.0);  // not a number
  ASSERT_EQ(sim.Signals.size(), 4u);         // frequency 0 is ignored
  struct {
    double f;
    float l, w;
  } want[] = {{100000, 60, 30}, {-100000, 60, 5}, {37500, 0, 30}, {1500, 45.5f, 30}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(sim.Signals[i].Freq, want[i].f) << i;
    EXPECT_FLOAT_EQ(sim.Signals[i].Level, want[i].l) << i;
    EXPECT_FLOAT_EQ(sim.Signals[i].Width, want[i].w) << i;
  }
  ASSERT_EQ(zs.size(), 1u);
  EXPECT_EQ(zs[0], "/prog/zs.ini");
}

TEST(SimTable, KeepsAtMostTheBoundedNumberOfSignals) {
  TSimulator sim;
  std::string text;
  for (int i = 0; i < kMaxSimSignals + 50; ++i) text += "-" + std::to_string(10 + i) + ";40;5\r\n";
  sim.ParseTable(text, "/", nullptr);
  EXPECT_EQ(sim.Signals.size(), size_t(kMaxSimSignals));
  // Out-of-range numbers fall back to the defaults instead of becoming infinities.
  TSimulator big;
  big.ParseTable("1e400;1e39;1e39\r\nNW=1e999\r\n", "/", nullptr);
  EXPECT_TRUE(big.Signals.empty());
  EXPECT_DOUBLE_EQ(big.NoiseSwing, 10.0);
}

TEST(SimTable, ZeroSpanPaths) {
  struct {
    const char* name;
    const char* path;
  } cases[] = {
      {"zs", "zs"},                       // shorter than 3: as written
      {"zs.ini", "/prog/zs.ini"},         // relative to the program folder
      {"WND\\zs.ini", "/prog/WND/zs.ini"},
      {"C:\\data\\zs.ini", "C:/data/zs.ini"},
      {"/abs/zs.ini", "/abs/zs.ini"},
  };
  for (const auto& c : cases) EXPECT_EQ(TSimulator::ZeroSpanPath(c.name, "/prog/"), c.path);
}

TEST(SimTable, OversizedFilesAreRefusedUnread) {
  const orvtest::ScratchDir scratch("sim_big");
  const std::string dir = scratch.str() + "/";
  {
    std::ofstream big(dir + "big.tab", std::ios::binary);
    big.seekp(std::streamoff(kMaxSimFileBytes));
    big.put('\n');
  }
  orvtest::WriteFile(dir + "demo.tab", "-37;40;5\r\nSZ=big.tab\r\n");
  TSimulator sim;
  std::string err;
  EXPECT_FALSE(sim.LoadTable(dir + "big.tab", dir, err));
  EXPECT_EQ(err, "Файл \"" + dir + "big.tab\" слишком велик");
  // An oversized envelope file is named, and the signals stay.
  EXPECT_TRUE(sim.LoadTable(dir + "demo.tab", dir, err));
  EXPECT_EQ(err, "Файл \"" + dir + "big.tab\" слишком велик");
  EXPECT_EQ(sim.Signals.size(), 1u);
  EXPECT_TRUE(sim.ZeroSpan.empty());
}

TEST(SimTable, MissingFileLeavesNoiseOnly) {
  TSimulator sim;
  sim.Signals.push_back({1000, 50, 10});
  std::string err;
  EXPECT_FALSE(sim.LoadTable("/nonexistent/demo.tab", "/nonexistent/", err));
  EXPECT_NE(err.find("/nonexistent/demo.tab"), std::string::npos);
  EXPECT_TRUE(sim.Signals.empty());
  EXPECT_TRUE(sim.ZeroSpan.empty());
}

// Levels of the noise-free simulator (NW=0) at chosen offsets from a signal.
TEST(SimSweep, ExactLevelsOfLinesAndCombs) {
  struct Case {
    const char* table;
    double offsetKHz;
    double level;
  } cases[] = {
      // Single line at 100 MHz, 60 dBuV, 5 kHz wide (wider than the 1 kHz RBW).
      {"-100;60;5", 0, 60},
      {"-100;60;5", 10, 60 * std::exp(-4.0)},
      {"-100;60;5", -20, 60 * std::exp(-16.0)},
      // Narrower than the RBW: the line takes the RBW's width.
      {"-100;60;0,5", 0, 60},
      // Comb at 100 MHz, 50 dBuV, lines every 200 kHz under a 400 kHz envelope.
      {"100;50;20", 0, 50},
      {"100;50;20", 10, 50 * std::exp(-0.000625 - 0.25)},
      {"100;50;20", 200, 50 * std::exp(-0.25)},
      {"100;50;20", -200, 50 * std::exp(-0.25)},
      {"100;50;20", 400, 50 * std::exp(-1.0)},
      {"100;50;20", 100, 0},
      // Two lines add above the floor.
      {"-100;30;5\r\n-100,01;20;5", 10, 30 * std::exp(-4.0) + 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " @ " + std::to_string(c.offsetKHz));
    TSimulator sim;
    sim.ParseTable(std::string("NW=0\r\nNL=0\r\n") + c.table, "/", nullptr);
    // 10 kHz per point, point 50 at 100 MHz; floor g = 10 log10(1) + 0 + 0 = 0.
    TRPUdata r = Record(100000000, 1000000, 100);
    uint32_t raw[kMaxPoints] = {};
    sim.SimSweep(r, kF, raw);
    const int i = 50 + int(std::lround(c.offsetKHz / 10));
    EXPECT_NEAR(Level(r, raw[i]), c.level, kDR / kF + 1e-9);
    EXPECT_LE(Level(r, raw[i]), c.level + 1e-9);  // truncated, never rounded up
  }
}

TEST(SimSweep, DeviceOffRemovesTestSignalsOnly) {
  TSimulator sim;
  sim.ParseTable("NW=0\r\nNL=0\r\n100;50;20\r\n-100,3;40;5\r\n", "/", nullptr);
  TRPUdata r = Record(100000000, 1000000, 100);
  uint32_t raw[kMaxPoints] = {};
  sim.SimSweep(r, kF, raw);
  EXPECT_NEAR(Level(r, raw[50]), 50, 0.03);
  EXPECT_NEAR(Level(r, raw[80]), 40, 0.03);
  PluginModeSet(r, 2);
  sim.SimSweep(r, kF, raw);
  EXPECT_NEAR(Level(r, raw[50]), 0, 0.03);  // the comb is gone: floor only
  EXPECT_NEAR(Level(r, raw[70]), 0, 0.03);
  EXPECT_NEAR(Level(r, raw[80]), 40, 0.03);  // the single line stays
}

TEST(SimSweep, NoiseOnlyStaysAroundTheFloor) {
  TSimulator sim;
  sim.Seed(7);
  sim.ParseTable("; only comments\r\nNW=6\r\nNL=20\r\n", "/", nullptr);
  TRPUdata r = Record(37000000, 5000000, 1024, 70, 10000);
  r.Settings.Att = 10;
  const double g = 10 + 20 + 10;
  uint32_t raw[kMaxPoints] = {};
  double lo = 1e9, hi = -1e9;
  for (int sweep = 0; sweep < 5; ++sweep) {
    sim.SimSweep(r, kF, raw);
    for (int i = 0; i < 1024; ++i) {
      lo = std::min(lo, Level(r, raw[i]));
      hi = std::max(hi, Level(r, raw[i]));
    }
  }
  EXPECT_GE(lo, g - 3 - kDR / kF);
  EXPECT_LT(hi, g + 3);
  EXPECT_LT(lo, g - 2.5);  // the swing is used
  EXPECT_GT(hi, g + 2.5);
  // Below the reference range the counts stop at 0.
  r.Settings.RefLevel = 200;
  sim.SimSweep(r, kF, raw);
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(raw[i], 0u);
}

TEST(SimSweep, SeededRunsRepeat) {
  orv::RandSeed(1234);
  TSimulator a;
  a.Reseed();
  orv::RandSeed(1234);
  TSimulator b;
  b.Reseed();
  TRPUdata r = Record(37000000, 5000000, 500);
  uint32_t ra[kMaxPoints], rb[kMaxPoints];
  a.SimSweep(r, kF, ra);
  b.SimSweep(r, kF, rb);
  EXPECT_EQ(std::memcmp(ra, rb, 500 * sizeof(uint32_t)), 0);
}

TEST(SimSweep, ZeroWidthAndDegenerateSettingsStayFinite) {
  TSimulator sim;
  sim.ParseTable("NW=0\r\nNL=0\r\n100;50;0\r\n-100,2;40;0\r\n", "/", nullptr);
  struct {
    int64_t rbw;
    int32_t dr;
    int32_t points;
  } cases[] = {{1000, kDR, 100}, {0, kDR, 100}, {-5, kDR, 100}, {1000, 0, 100},
               {1000, -80, 100}, {1000, kDR, 5000}, {1000, kDR, -3}};
  for (const auto& c : cases) {
    TRPUdata r = Record(100000000, 1000000, c.points, 70, c.rbw);
    r.DynRange = c.dr;
    uint32_t raw[kMaxPoints + 8];
    std::fill(std::begin(raw), std::end(raw), 0xABCDu);
    sim.SimSweep(r, kF, raw);
    // Never more than the buffer's 1024 points are written.
    for (int i = kMaxPoints; i < kMaxPoints + 8; ++i) ASSERT_EQ(raw[i], 0xABCDu);
    if (c.points < 0) {
      EXPECT_EQ(raw[0], 0xABCDu);
    }
  }
  // A zero-width comb shows as one line of the RBW's width at its frequency.
  TRPUdata r = Record(100000000, 1000000, 100);
  uint32_t raw[kMaxPoints] = {};
  sim.SimSweep(r, kF, raw);
  EXPECT_NEAR(Level(r, raw[50]), 50, 0.03);
  EXPECT_NEAR(Level(r, raw[51]), 0, 0.03);
  EXPECT_NEAR(Level(r, raw[70]), 40, 0.03);
  for (double f : {100000.0, 100000.001, 99990.0})
    for (double rbw : {0.0, 1.0})
      for (bool off : {false, true}) EXPECT_TRUE(std::isfinite(sim.SimSignalSum(f, 0, rbw, off)));
}

TEST(SimZeroSpan, EnvelopeShapesTheSignalNearTheCentre) {
  TSimulator sim;
  std::string err;
  ASSERT_TRUE(sim.LoadTable(Fixture("demo_zs.tab"), std::string(ORVANT_FIXTURES) + "/panel/", err)) << err;
  EXPECT_TRUE(err.empty());
  // VAL=0 in the file: still a table normalised to 0 .. 1, no NaN.
  ASSERT_EQ(sim.ZeroSpan.size(), 4u);
  EXPECT_FLOAT_EQ(sim.ZeroSpan[0], 0.0f);
  EXPECT_FLOAT_EQ(sim.ZeroSpan[1], 0.5f);
  EXPECT_FLOAT_EQ(sim.ZeroSpan[2], 1.0f);
  EXPECT_FLOAT_EQ(sim.ZeroSpan[3], 0.5f);
  // Zero span on the single line at 37 MHz: 6 points, more than the table holds.
  TRPUdata r = Record(37000000, 0, 6);
  uint32_t raw[kMaxPoints] = {};
  sim.SimSweep(r, kF, raw);
  const double want[] = {0, 20, 40, 20, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(Level(r, raw[i]), want[i], 0.03) << i;
  // Far from every signal the envelope is not applied: the plain sum (floor).
  r.Settings.Freq = 60000000;
  sim.SimSweep(r, kF, raw);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(Level(r, raw[i]), 0, 0.03) << i;
}

TEST(SimZeroSpan, FileBounds) {
  struct Case {
    const char* text;
    size_t size;
    float first, last;
  } cases[] = {
      {"[DEV]\r\nSIZ=3\r\nVAL=100\r\n[Zero Span]\r\n0=10\r\n1=20\r\n2=30\r\n", 3, 0, 1},
      {"[DEV]\r\nSIZ=2\r\n[Zero Span]\r\n0=7\r\n1=7\r\n", 2, 1, 1},      // flat: full height
      {"[DEV]\r\nSIZ=5000\r\n[Zero Span]\r\n1023=1\r\n", 1024, 0, 1},  // at most 1024 entries
      {"[dev]\r\nsiz=2\r\nVAL=-1\r\n[zero span]\r\n0=1\r\n1=0\r\n", 2, 0, 1},
      {"[DEV]\r\nSIZ=0\r\n", 0, 0, 0},
      {"[DEV]\r\nSIZ=-4\r\n", 0, 0, 0},
      {"[DEV]\r\nSIZ=abc\r\n[Zero Span]\r\n499=4\r\n", 500, 0, 1},      // default 500
      {"[DEV]\r\nSIZ=2\r\n[Zero Span]\r\n00=5\r\n1=x\r\n", 2, 1, 1},    // "00" is no key
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TSimulator sim;
    EXPECT_EQ(sim.ParseZeroSpan(c.text), c.size > 0);
    ASSERT_EQ(sim.ZeroSpan.size(), c.size);
    if (c.size) {
      EXPECT_FLOAT_EQ(sim.ZeroSpan.front(), c.first);
      EXPECT_FLOAT_EQ(sim.ZeroSpan.back(), c.last);
    }
    for (float v : sim.ZeroSpan) ASSERT_TRUE(v >= 0 && v <= 1);
  }
  // Only the first table is taken.
  TSimulator sim;
  EXPECT_TRUE(sim.ParseZeroSpan("[DEV]\r\nSIZ=2\r\n"));
  EXPECT_FALSE(sim.ParseZeroSpan("[DEV]\r\nSIZ=3\r\n"));
  EXPECT_EQ(sim.ZeroSpan.size(), 2u);
}

TEST(SimTraceHold, AccumulationModes) {
  struct Case {
    int32_t mode;
    uint32_t sweeps[3];
    uint32_t shown[3];
  } cases[] = {
      {kModeShow, {5, 9, 1}, {5, 9, 1}},
      {kModeStop, {5, 9, 1}, {5, 9, 1}},
      {kModeMaxHold, {5, 9, 1}, {5, 9, 9}},
      {kModeAverage, {5, 9, 2}, {5, 7, 5}},
      {kModeMinHold, {5, 9, 1}, {5, 5, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    TSimulator sim;
    for (int s = 0; s < 3; ++s) {
      uint32_t raw[2] = {c.sweeps[s], 100};
      sim.SimTraceHold(2, c.mode, raw);
      EXPECT_EQ(raw[0], c.shown[s]) << "sweep " << s;
    }
  }
}

TEST(SimTraceHold, ModeChangeRestartsAndLongAveragesDoNotOverflow) {
  TSimulator sim;
  uint32_t raw[1] = {100};
  sim.SimTraceHold(1, kModeMaxHold, raw);
  raw[0] = 300;
  sim.SimTraceHold(1, kModeMaxHold, raw);
  EXPECT_EQ(raw[0], 300u);
  raw[0] = 10;  // switching to average: this is the first sweep of the new run
  sim.SimTraceHold(1, kModeAverage, raw);
  EXPECT_EQ(raw[0], 10u);
  raw[0] = 20;
  sim.SimTraceHold(1, kModeAverage, raw);
  EXPECT_EQ(raw[0], 15u);
  // Full-scale counts summed over many sweeps stay full scale.
  for (int s = 0; s < 1000; ++s) {
    uint32_t big[1] = {0xFFFFFFF0u};
    sim.SimTraceHold(1, kModeMinHold + 10, big);  // unknown mode: untouched
  }
  for (int s = 0; s < 1000; ++s) {
    raw[0] = 0xFFFFFFF0u;
    sim.SimTraceHold(1, kModeAverage, raw);
    ASSERT_EQ(raw[0], 0xFFFFFFF0u) << s;
  }
  // Counts beyond the accumulator are never touched, nor a null trace.
  sim.SimTraceHold(100000, kModeAverage, nullptr);
}

}  // namespace

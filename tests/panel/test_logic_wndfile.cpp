// Panorama window files: written whole, read back bounded, older files too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "helpers.h"
#include "initext.h"
#include "rpusettings.h"
#include "test_support.h"
#include "wndfile.h"

namespace {

// Checks saving, building and reading panorama window files, and the INI parser and level
// formatting beneath them. Most tests start from a saved file or INI text, load it into an
// IniText, then hand that to LoadRpuSettings for the receiver settings or to ReadWndContents for
// the trace, with WndDefaults standing in for unusable keys. Record supplies the receiver lists
// that settings are loaded against: it points them at its own arrays and registers itself as the
// shared helper record until its destructor clears that. So it must outlive the load, and a copy
// would still point at the first object's arrays.
struct Record {
  TRPUdata rec{};
  int32_t rbw[4] = {1000, 10000, 100000, 1000000};
  int32_t vbw[3] = {300, 3000, 30000};
  int32_t att[6] = {0, 10, 20, 30, 40, 50};
  int32_t ref[7] = {30, 40, 50, 60, 70, 80, 90};
  Record() {
    std::memset(&rec, 0, sizeof rec);
    rec.RbwList = {3, 4, rbw};
    rec.VbwList = {2, 3, vbw};
    rec.AttList = {0, 6, att};
    rec.RefList = {0, 7, ref};
    orv::SetHelperRecord(&rec);
  }
  ~Record() { orv::SetHelperRecord(nullptr); }
};

// In zero span (sweepMode 1) Span is 0 while SavedSpan keeps 10 MHz, so a test can tell which of
// the two reaches the file. RefIdx 3 picks 60 from Record's ref array.
TRpuSettings Block(int32_t sweepMode) {
  TRpuSettings b{};
  b.Freq = 100000000;
  b.Span = sweepMode ? 0 : 10000000;
  b.SavedSpan = 10000000;
  b.AttIdx = 1;
  b.RefIdx = 3;
  b.RBW = 100000;
  b.VBW = 30000;
  b.SpecMode = 2;
  b.SweepMode = sweepMode;
  b.SweepTime = 100;
  b.FilterOrder = 9;
  return b;
}

class WndFile : public orvtest::ScratchTest {
 protected:
  // A rising sawtooth, so neighbouring points differ and a shifted index shows up. Point 1 is 20 +
  // 0.37 - 1.25 = 19.12, point 2 is 20 + 0.74 - 2.5 = 18.24.
  std::vector<float> Levels(int n) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[size_t(i)] = float(20.0 + 0.37 * i - (i % 7) * 1.25);
    return v;
  }
  // The trace borrows both pointers: the vector and the antenna set must stay alive and unresized
  // until the save or build is done. A null afu means no antenna path.
  orv::WndTrace Trace(const std::vector<float>& levels, const TAfuSet* afu) {
    orv::WndTrace t;
    t.mainShow = 0;
    t.afu = afu;
    t.analyzerName = "Имитатор";
    t.points = int32_t(levels.size());
    t.dynRange = 80;
    t.topLevel = 60;
    t.levels = levels.data();
    return t;
  }
};

TEST_F(WndFile, SavedTraceAndSettingsOpenAgain) {
  TAfuSet afu{};
  afu.antenna.name = "П6-31";
  afu.amplifier.name = "";
  afu.feeder.name = "Кабель 5 м";
  const std::vector<float> levels = Levels(501);
  const std::string path = (dir / "a.wnd").string();
  ASSERT_TRUE(orv::SaveWndFile(path, Block(0), 25, "Sim.dev", Trace(levels, &afu)));

  orv::IniText ini;
  ASSERT_TRUE(ini.Load(path));
  Record r;
  orv::LoadRpuSettings(ini, r.rec, "Sim.dev", true);
  // Unary plus passes the macro a temporary value instead of a reference to the record's field.
  EXPECT_EQ(+r.rec.Settings.Freq, 100000000);
  EXPECT_EQ(+r.rec.Settings.Span, 10000000);
  EXPECT_EQ(+r.rec.Settings.RBW, 100000);
  EXPECT_EQ(+r.rec.Settings.FilterOrder, 9);
  EXPECT_EQ(+r.rec.ProgDelay, 25);
  EXPECT_EQ(ini.ReadInteger("Main", "Show", -1), 0);

  orv::WndDefaults d;
  // Differs from the 501 points saved, so the count checked below can't have come from the
  // default.
  d.points = 1024;
  d.refLevel = 60;
  const orv::WndContents c = orv::ReadWndContents(ini, d);
  EXPECT_TRUE(c.currentFormat);
  EXPECT_TRUE(c.afuOn);
  EXPECT_EQ(c.antenna, "П6-31");
  EXPECT_EQ(c.feeder, "Кабель 5 м");
  EXPECT_EQ(c.analyzer, "Имитатор");
  EXPECT_FALSE(c.zeroSpanData);
  EXPECT_EQ(c.points, 501);
  EXPECT_EQ(c.dynRange, 80);
  EXPECT_EQ(c.topLevel, 60);
  ASSERT_EQ(c.levels.size(), levels.size());
  // Levels are stored with two decimals, so rounding may shift one by up to 0.005; the rest of the
  // tolerance is for float error.
  for (size_t i = 0; i < levels.size(); ++i) EXPECT_NEAR(c.levels[i], levels[i], 0.0051) << i;
}

TEST_F(WndFile, ZeroSpanWithoutAntennaPath) {
  const std::vector<float> levels = Levels(3);
  const std::string text =
      orv::BuildWndText(Block(1), 0, "Sim.dev", Trace(levels, nullptr));
  EXPECT_NE(text.find("[Zero Span]\r\n0=20.00\r\n1=19.12\r\n2=18.24\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("[Frequency Span]"), std::string::npos);
  // The block's Span is 0 here; the file gets SavedSpan instead, so the width to return to is not
  // lost. Loading still yields Span 0, because the sweep mode says zero span.
  EXPECT_NE(text.find("Span=00.010.000.000\r\n"), std::string::npos);
  EXPECT_NE(text.find("[AFU]\r\nRPU=Имитатор\r\n"), std::string::npos);
  EXPECT_EQ(text.find("ANT="), std::string::npos);

  orv::IniText ini;
  ASSERT_TRUE(ini.Parse(text));
  Record r;
  orv::LoadRpuSettings(ini, r.rec, "Sim.dev", true);
  EXPECT_EQ(+r.rec.Settings.SweepMode, 1);
  EXPECT_EQ(+r.rec.Settings.Span, 0);
  const orv::WndContents c = orv::ReadWndContents(ini, orv::WndDefaults{});
  // Without an antenna path the analyzer name is still written under [AFU], so the file counts as
  // the current format while afuOn stays false.
  EXPECT_TRUE(c.currentFormat);
  EXPECT_FALSE(c.afuOn);
  EXPECT_TRUE(c.zeroSpanData);
  ASSERT_EQ(c.levels.size(), 3u);
  EXPECT_FLOAT_EQ(c.levels[2], 18.24f);
}

TEST_F(WndFile, OlderFileKeepsRawCountsAndRangeInTens) {
  orv::IniText ini;
  ASSERT_TRUE(ini.Load(std::string(ORVANT_FIXTURES) + "/panel/old_format.wnd"));
  Record r;
  orv::LoadRpuSettings(ini, r.rec, "Sim.dev", true);
  EXPECT_EQ(+r.rec.Settings.Span, 10000000);
  EXPECT_EQ(+r.rec.Settings.RefIdx, 3);
  orv::WndDefaults d;
  d.points = 1024;
  d.refLevel = 60;
  d.rawFullScale = 1000;
  const orv::WndContents c = orv::ReadWndContents(ini, d);
  EXPECT_FALSE(c.currentFormat);
  EXPECT_FALSE(c.afuOn);
  EXPECT_EQ(c.points, 5);
  EXPECT_EQ(c.dynRange, 80);
  // Not the 1000 given as the default, so the fallback was not used.
  EXPECT_DOUBLE_EQ(c.rawFullScale, 4000);
  EXPECT_EQ(c.raw, (std::vector<int32_t>{0, 1000, 2000, 4000, 3000}));
  EXPECT_TRUE(c.levels.empty());
  // A 200-row plot: 0 at the bottom, full scale at the top.
  EXPECT_EQ(orv::WndRawToY(0, c.rawFullScale, 200), 200);
  // A quarter of full scale rises a quarter of the plot: 200 - 200 * 1000 / 4000 = 150.
  EXPECT_EQ(orv::WndRawToY(1000, c.rawFullScale, 200), 150);
  EXPECT_EQ(orv::WndRawToY(4000, c.rawFullScale, 200), 0);
  // A zero full scale can't be divided by; the point goes to the bottom row.
  EXPECT_EQ(orv::WndRawToY(INT32_MAX, 0.0, 200), 200);
  // A count far above full scale is held at four plot heights above the top, -4 * 200, so the row
  // number stays small.
  EXPECT_EQ(orv::WndRawToY(INT32_MAX, 1.0, 200), -800);
}

TEST_F(WndFile, DamagedDeviceKeysKeepTheDefaults) {
  // The accepted point counts run from 2 to 1024: 1, 1025 and text fall back to 700. A range of
  // zero, below zero or 1e9 gives 100, and a top that is not wholly a number, such as 12abc, gives
  // the REF level 55.
  struct Case {
    const char* dev;
    int32_t points, dynRange, topLevel;
  } cases[] = {
      {"SIZ=1\r\nM_M=0\r\nVAL=x", 700, 100, 55},
      {"SIZ=1025\r\nM_M=-3\r\nVAL=", 700, 100, 55},
      {"SIZ=x\r\nM_M=1e9\r\nVAL=12abc", 700, 100, 55},
      {"SIZ=2\r\nM_M=70\r\nVAL=90", 2, 70, 90},
      {"SIZ=1024", 1024, 100, 55},
  };
  for (const Case& c : cases) {
    orv::IniText ini;
    ASSERT_TRUE(ini.Parse(std::string("[AFU]\r\nRPU=x\r\n[DEV]\r\n") + c.dev +
                          "\r\n[Frequency Span]\r\n0=1.5\r\n1=nan\r\n2=1e300\r\n3=abc\r\n"));
    orv::WndDefaults d;
    d.points = 700;
    d.refLevel = 55;
    const orv::WndContents got = orv::ReadWndContents(ini, d);
    EXPECT_EQ(got.points, c.points) << c.dev;
    EXPECT_EQ(got.dynRange, c.dynRange) << c.dev;
    EXPECT_EQ(got.topLevel, c.topLevel) << c.dev;
    // The size follows the point count, not the number of keys present: four keys still give 700
    // levels in the first case.
    ASSERT_EQ(got.levels.size(), size_t(c.points)) << c.dev;
    EXPECT_FLOAT_EQ(got.levels[0], 1.5f);
    EXPECT_FLOAT_EQ(got.levels[1], 0.0f);  // no number: the level of a missing key
    // In the two-point case the last level is the one written as nan; in the longer ones its key
    // is missing.
    EXPECT_TRUE(std::isfinite(got.levels.back()));
    // The 1e300 entry must come back limited to a million in size, or it would overflow a float.
    for (float v : got.levels) EXPECT_LE(std::fabs(v), 1.0e6f);
  }
}

// A strong negative correction puts the top of the plot at 0 dBuV or below: such a top
// is read back as written, only a missing or non-numeric one takes the REF level.
TEST_F(WndFile, TopLevelAtOrBelowZeroOpensAsWritten) {
  // Numbers are clamped to -300..300: -301 becomes -300, and 9999999999, too big for 32 bits,
  // becomes 300. Text, an empty value and a missing key give the REF level 55.
  struct Case {
    const char* val;  // nullptr: no key
    int32_t topLevel;
  } cases[] = {
      {"0", 0},    {"-20", -20}, {"-300", -300}, {"300", 300}, {"17", 17},
      {"-301", -300}, {"9999999999", 300}, {"abc", 55}, {"", 55}, {nullptr, 55},
  };
  for (const Case& c : cases) {
    std::string text = "[AFU]\r\nRPU=x\r\n[DEV]\r\nSIZ=2\r\nM_M=100\r\n";
    if (c.val) text += std::string("VAL=") + c.val + "\r\n";
    text += "[Frequency Span]\r\n0=-40.00\r\n1=-41.00\r\n";
    orv::IniText ini;
    ASSERT_TRUE(ini.Parse(text));
    orv::WndDefaults d;
    d.points = 2;
    d.refLevel = 55;
    EXPECT_EQ(orv::ReadWndContents(ini, d).topLevel, c.topLevel) << (c.val ? c.val : "(none)");
  }
  // The program's own file of such a trace comes back with its top.
  const std::vector<float> levels(16, -45.0f);
  orv::WndTrace t = Trace(levels, nullptr);
  t.topLevel = -10;
  orv::IniText ini;
  ASSERT_TRUE(ini.Parse(orv::BuildWndText(Block(0), 0, "Sim.dev", t)));
  orv::WndDefaults d;
  // Far from -10, so falling back to the REF level would fail the check.
  d.refLevel = 90;
  EXPECT_EQ(orv::ReadWndContents(ini, d).topLevel, -10);
}

// Older files keep their range in tens of dB; without a usable one the range is ten
// times the default 10.
TEST_F(WndFile, OlderFileRangeDefaultsToTenTensOfDecibels) {
  struct Case {
    const char* mm;  // nullptr: no key
    int32_t dynRange;
  } cases[] = {{"8", 80}, {"10", 100}, {nullptr, 100}, {"0", 100}, {"-3", 100}, {"x", 100}};
  for (const Case& c : cases) {
    // No [AFU] section, unlike the current-format texts above, and the result is expected to be
    // read as an older file. Its M_M is multiplied by ten: 8 gives 80.
    std::string text = "[DEV]\r\nSIZ=2\r\nVAL=1000\r\n";
    if (c.mm) text += std::string("M_M=") + c.mm + "\r\n";
    text += "[Frequency Span]\r\n0=10\r\n1=20\r\n";
    orv::IniText ini;
    ASSERT_TRUE(ini.Parse(text));
    const orv::WndContents got = orv::ReadWndContents(ini, orv::WndDefaults{});
    EXPECT_FALSE(got.currentFormat);
    EXPECT_EQ(got.dynRange, c.dynRange) << (c.mm ? c.mm : "(none)");
  }
}

TEST_F(WndFile, OlderFileDefaultsComeFromTheLiveTrace) {
  orv::IniText ini;
  ASSERT_TRUE(ini.Parse("[DEV]\r\nSIZ=4\r\nM_M=0\r\nVAL=0\r\n[Frequency Span]\r\n1=77\r\n2=oops\r\n"));
  const int32_t live[3] = {5, 6, 7};  // shorter than the file's count
  orv::WndDefaults d;
  d.points = 3;
  d.rawFullScale = 900;
  d.raw = live;
  // Bounds the reads from live: the file asks for 4 points, and the fourth has no live count
  // behind it.
  d.rawCount = 3;
  const orv::WndContents c = orv::ReadWndContents(ini, d);
  EXPECT_EQ(c.points, 4);
  EXPECT_EQ(c.dynRange, 100);  // no usable range: ten times the default 10
  EXPECT_DOUBLE_EQ(c.rawFullScale, 900);
  // Point 0 has no key and takes live 5; point 1 is the file's 77; point 2 is not a number and
  // takes live 7; point 3 lies past the live counts and becomes 0.
  EXPECT_EQ(c.raw, (std::vector<int32_t>{5, 77, 7, 0}));
}

TEST_F(WndFile, WrittenWholeOverTheOldFile) {
  const std::string path = (dir / "b.wnd").string();
  // Key 900 also falls within the new trace's 0..1023, so both a leftover section and a stale
  // level would break the comparison below.
  orvtest::WriteFile(path, "[Junk]\r\nold=1\r\n[Frequency Span]\r\n900=1\r\n");
  const std::vector<float> levels = Levels(1024);
  ASSERT_TRUE(orv::SaveWndFile(path, Block(0), 0, "Sim.dev", Trace(levels, nullptr)));
  const std::string text = orvtest::ReadFile(path);
  EXPECT_EQ(text, orv::BuildWndText(Block(0), 0, "Sim.dev", Trace(levels, nullptr)));
  EXPECT_EQ(text.find("[Junk]"), std::string::npos);
  EXPECT_NE(text.find("\r\n1023="), std::string::npos);
  // Nothing but the file itself is left in the folder.
  int files = 0;
  // Adds 1 for a regular file, so a temporary file left behind by the save would raise the total
  // to 2.
  for (const auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(WndFile, FailedSaveIsReported) {
  const std::vector<float> levels = Levels(10);
  // The parent folder does not exist, and the save must return false rather than create it.
  EXPECT_FALSE(orv::SaveWndFile((dir / "missing" / "c.wnd").string(), Block(0), 0, "Sim.dev",
                                Trace(levels, nullptr)));
  std::filesystem::create_directory(dir / "d.wnd");  // a folder in the file's place
  EXPECT_FALSE(orv::SaveWndFile((dir / "d.wnd").string(), Block(0), 0, "Sim.dev",
                                Trace(levels, nullptr)));
}

// A tiny negative must lose its sign along with its digits, NaN and infinity are written as 0.00,
// and huge values stop at a million, the same bound the reader is held to.
TEST(WndLevelText, FixedTwoDecimals) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {{45.234, "45.23"}, {-12.0, "-12.00"}, {0.005, "0.01"}, {-0.001, "0.00"},
               {NAN, "0.00"},     {INFINITY, "0.00"}, {1e300, "1000000.00"}};
  for (const Case& c : cases) EXPECT_EQ(orv::FormatWndLevel(c.v), c.text) << c.v;
}

TEST(IniText, NamesMatchWithoutCaseAndTheFirstOneCounts) {
  orv::IniText ini;
  // Mixes both line endings, spaces around a name and value, a repeated key, a commented-out key
  // and a second [DEV] that continues the first [dev].
  ASSERT_TRUE(ini.Parse("junk=1\n[dev]\r\n siz = 12 \r\nSIZ=99\r\n;M_M=5\r\n[Имя]\r\nКлюч=Значение\r\n"
                        "[DEV]\r\nVAL=7\r\n[broken\r\nM_M=3\r\n"));
  EXPECT_EQ(ini.ReadInteger("DEV", "SIZ", 0), 12);
  EXPECT_EQ(ini.ReadInteger("Dev", "VAL", 0), 7);
  EXPECT_EQ(ini.ReadInteger("DEV", "M_M", 0), 3);  // a broken header line is no section
  EXPECT_EQ(ini.ReadString("иМЯ", "КЛЮЧ", ""), "Значение");
  EXPECT_EQ(ini.ReadString("none", "junk", "d"), "d");
  // The second argument is the size limit: 100 characters against 99 are refused. The failed parse
  // also drops what was loaded before, so DEV is gone.
  EXPECT_FALSE(ini.Parse(std::string(100, 'x'), 99));
  EXPECT_FALSE(ini.SectionExists("DEV"));
}

}  // namespace

// Receiver settings in [RPU] of the main settings file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "helpers.h"
#include "inifile.h"
#include "initext.h"
#include "rpusettings.h"
#include "test_support.h"

namespace {

// The lists point into the arrays of the same object, so a copy would still refer to the
// original's arrays. The record is also registered as the helpers' record for its lifetime: keep
// one at a time, since the destructor of any of them withdraws the registration.
struct Record {
  TRPUdata rec{};
  int32_t rbw[5] = {1000, 3000, 10000, 100000, 1000000};
  int32_t vbw[4] = {300, 3000, 30000, 300000};
  int32_t att[6] = {0, 10, 20, 30, 40, 50};
  int32_t ref[7] = {30, 40, 50, 60, 70, 80, 90};
  Record() {
    std::memset(&rec, 0, sizeof rec);
    // RBW and VBW start on their last entries, 1 MHz and 300 kHz, which differ from the values the
    // tests expect, so a load that left the cursor's value in place would show.
    rec.RbwList = {4, 5, rbw};
    rec.VbwList = {3, 4, vbw};
    rec.AttList = {0, 6, att};
    rec.RefList = {0, 7, ref};
    orv::SetHelperRecord(&rec);
  }
  ~Record() { orv::SetHelperRecord(nullptr); }
};

class RpuSettings : public orvtest::ScratchTest {
 protected:
  std::string Ini() { return (dir / "orvant.ini").string(); }
};

TEST_F(RpuSettings, SavedSettingsComeBackAndOtherSectionsStay) {
  // A section of another owner is there before the save, to show that saving rewrites [RPU] alone.
  orvtest::WriteFile(dir / "orvant.ini", "[IEEE488]\r\nBoard=1\r\n");
  TRpuSettings b{};
  b.Freq = 123456000;
  b.Span = 2000000;
  b.AttIdx = 2;
  b.RefIdx = 4;
  b.RBW = 100000;
  b.VBW = 3000;
  b.SpecMode = 2;
  b.SweepMode = 0;
  b.SweepTime = 200;
  b.SweepCount = 7;
  b.FilterOrder = 9;
  {
    orv::TIniFile ini(Ini());
    orv::IniFileStore store(ini);
    // The delay of 15 is stored under the device's name as the key, so each device has its own.
    ASSERT_TRUE(orv::SaveRpuSettings(store, b, 15, "Sim.dev"));
  }
  const std::string text = orvtest::ReadFile(dir / "orvant.ini");
  EXPECT_NE(text.find("[IEEE488]\r\nBoard=1\r\n"), std::string::npos);
  // Frequencies are written in groups of three digits, padded with zeros to eleven digits.
  EXPECT_NE(text.find("Frequency=00.123.456.000\r\n"), std::string::npos);
  EXPECT_NE(text.find("Sim.dev=15\r\n"), std::string::npos);

  Record r;
  orv::TIniFile ini(Ini());
  orv::IniFileStore store(ini);
  orv::LoadRpuSettings(store, r.rec, "Sim.dev", true);
  const TRpuSettings got = r.rec.Settings;
  EXPECT_EQ(got.Freq, 123456000);
  EXPECT_EQ(got.Span, 2000000);
  // The saved block left HalfSpan at 0: loading works it out from the span.
  EXPECT_EQ(got.HalfSpan, 1000000);
  EXPECT_EQ(got.AttIdx, 2);
  // For ATT and REF the index is stored and the value found from it: 2 gives 20 dB, 4 gives 30 +
  // 40 = 70.
  EXPECT_EQ(got.Att, 20);
  EXPECT_EQ(got.RefIdx, 4);
  EXPECT_EQ(got.RefLevel, 70);
  // For RBW and VBW it is the other way round: the value is stored and the index found in the
  // list, 100000 at 3 and 3000 at 1.
  EXPECT_EQ(got.RBWIdx, 3);
  EXPECT_EQ(got.RBW, 100000);
  EXPECT_EQ(got.VBWIdx, 1);
  EXPECT_EQ(got.SpecMode, 2);
  EXPECT_EQ(got.SweepTime, 200);
  // The sweep count is not carried over: 7 was in the saved block and 0 comes back.
  EXPECT_EQ(got.SweepCount, 0);
  EXPECT_EQ(got.FilterOrder, 9);
  // The unary plus makes a temporary copy, since the check takes its arguments by reference and a
  // packed field can't be bound to one.
  EXPECT_EQ(+r.rec.ProgDelay, 15);
  EXPECT_EQ(+r.rec.TopLevel, 70);
}

TEST_F(RpuSettings, EmptyFileGivesTheDefaults) {
  Record r;
  orv::TIniFile ini(Ini());
  orv::IniFileStore store(ini);
  orv::LoadRpuSettings(store, r.rec, "Sim.dev", true);
  const TRpuSettings got = r.rec.Settings;
  EXPECT_EQ(got.Freq, 37000000);
  EXPECT_EQ(got.Span, 5000000);
  EXPECT_EQ(got.RefIdx, 5);
  EXPECT_EQ(got.RefLevel, 80);
  EXPECT_EQ(got.RBW, 10000);
  EXPECT_EQ(got.VBW, 3000);
  EXPECT_EQ(got.AttIdx, 0);
  EXPECT_EQ(got.SweepTime, 50);
  EXPECT_EQ(got.SweepMode, 0);
  EXPECT_EQ(got.FilterOrder, 0);
  EXPECT_EQ(+r.rec.ProgDelay, 0);
  EXPECT_EQ(+r.rec.TopLevel, 80);
}

TEST_F(RpuSettings, ZeroSpanSurvivesARestart) {
  TRpuSettings b{};
  b.Freq = 50000000;
  b.Span = 0;
  b.SavedSpan = 2000000;
  b.SweepMode = 1;
  b.SweepTime = 100;
  {
    orv::TIniFile ini(Ini());
    orv::IniFileStore store(ini);
    ASSERT_TRUE(orv::SaveRpuSettings(store, b, 0, "Sim.dev"));
    // In zero span the key holds the span to return to, not the 0 in use. Loading with sweep mode
    // 1 puts it into SavedSpan and leaves Span at 0.
    EXPECT_EQ(ini.ReadString("RPU", "Span", ""), "00.002.000.000");
  }
  Record r;
  orv::TIniFile ini(Ini());
  orv::IniFileStore store(ini);
  orv::LoadRpuSettings(store, r.rec, "Sim.dev", true);
  EXPECT_EQ(+r.rec.Settings.SweepMode, 1);
  EXPECT_EQ(+r.rec.Settings.Span, 0);
  EXPECT_EQ(+r.rec.Settings.SavedSpan, 2000000);
}

TEST_F(RpuSettings, DamagedValuesFallBackToTheirDefaults) {
  struct Case {
    const char* key;
    const char* value;
  } cases[] = {
      {"Span", "5 MHz"},    {"Frequency", "-00.001.000.000"}, {"typSpec", "9"},
      {"razv", "-1"},       {"SweepTime", "-5"},             {"Sim.dev", "999999"},
      {"Sim.dev", "-1"},    {"REF_Level", "x"},              {"Filtr", "yes"},
  };
  for (const Case& c : cases) {
    // One damaged key per file. All fields are checked in each case, so a bad value must give its
    // own default and also leave the others at theirs.
    orvtest::WriteFile(dir / "orvant.ini", std::string("[RPU]\r\n") + c.key + "=" + c.value + "\r\n");
    Record r;
    orv::TIniFile ini(Ini());
    orv::IniFileStore store(ini);
    orv::LoadRpuSettings(store, r.rec, "Sim.dev", true);
    const TRpuSettings got = r.rec.Settings;
    EXPECT_EQ(got.Span, 5000000) << c.key;
    EXPECT_EQ(got.Freq, 37000000) << c.key;
    EXPECT_EQ(got.SpecMode, 0) << c.key;
    EXPECT_EQ(got.SweepMode, 0) << c.key;
    EXPECT_EQ(got.SweepTime, 50) << c.key;
    EXPECT_EQ(got.RefIdx, 5) << c.key;
    EXPECT_EQ(got.FilterOrder, 0) << c.key;
    EXPECT_EQ(+r.rec.ProgDelay, 0) << c.key;
  }
}

TEST_F(RpuSettings, AttenuatorIndexOnlyWithAnAttenuator) {
  orvtest::WriteFile(dir / "orvant.ini", "[RPU]\r\nAtt=3\r\n");
  Record r;
  orv::TIniFile ini(Ini());
  orv::IniFileStore store(ini);
  orv::LoadRpuSettings(store, r.rec, "", false);
  EXPECT_EQ(+r.rec.Settings.AttIdx, 0);
  // The same file and record again: only the last argument differs, and with it the stored index 3
  // becomes 30 dB.
  orv::LoadRpuSettings(store, r.rec, "", true);
  EXPECT_EQ(+r.rec.Settings.AttIdx, 3);
  EXPECT_EQ(+r.rec.Settings.Att, 30);
}

// The REF levels usable grow with the attenuation (seven at 0 dB, one more for every
// 10 dB, eleven at most): a stored index is limited to those of its attenuation.
TEST_F(RpuSettings, ReferenceLevelIsLimitedByTheStoredAttenuation) {
  struct Case {
    int att, ref;
    bool attenuator;
    int wantRef, wantLevel;
  } cases[] = {
      {2, 8, true, 8, 110},    // 20 dB: nine levels, 30 .. 110 dBuV
      {2, 9, true, 8, 110},    // beyond them: the highest of the nine
      {0, 7, true, 6, 90},     // 0 dB: the seven of the list
      {5, 10, true, 10, 130},  // 50 dB: eleven levels
      {5, 12, true, 10, 130},
      {3, 8, false, 6, 90},    // no attenuator: the list alone
      {1, -2, true, 0, 30},
  };
  for (const Case& c : cases) {
    orvtest::WriteFile(dir / "orvant.ini", "[RPU]\r\nAtt=" + std::to_string(c.att) +
                                               "\r\nREF_Level=" + std::to_string(c.ref) + "\r\n");
    Record r;
    // A list of one entry is a receiver without an attenuator. The stored Att=3 must then not
    // widen the REF range, so index 8 drops to 6, the last of the list.
    if (!c.attenuator) r.rec.AttList = {0, 1, r.att};
    orv::TIniFile ini(Ini());
    orv::IniFileStore store(ini);
    orv::LoadRpuSettings(store, r.rec, "", c.attenuator);
    const std::string name = "Att=" + std::to_string(c.att) + " REF_Level=" + std::to_string(c.ref);
    EXPECT_EQ(+r.rec.Settings.RefIdx, c.wantRef) << name;
    // The level is 30 + 10 x index. Index 8 gives 110, which is beyond the seven values in the
    // record's list, so it has to be calculated.
    EXPECT_EQ(+r.rec.Settings.RefLevel, c.wantLevel) << name;
    EXPECT_EQ(+r.rec.RefList.cur, c.wantRef) << name;
    EXPECT_EQ(+r.rec.TopLevel, c.wantLevel) << name;
  }
}

TEST(ProgDelay, EntryTexts) {
  struct Case {
    const char* text;
    bool ok;
    int32_t ms;
  } cases[] = {{"100", true, 100}, {" 20 ", true, 20}, {"0", true, 0}, {"10000", true, 10000},
               {"10001", false, 0}, {"-1", false, 0}, {"abc", false, 0}, {"", false, 0},
               {"99999999999999999999", false, 0}, {"1.5", false, 0}};
  for (const Case& c : cases) {
    // A value no valid text can give: it shows that a refused text leaves the caller's variable
    // untouched. The range is 0 to 10000 with both ends allowed, spaces around the number are
    // accepted, and digits too many for an integer are refused, not wrapped.
    int32_t ms = -7;
    EXPECT_EQ(orv::ParseProgDelay(c.text, ms), c.ok) << c.text;
    if (c.ok) EXPECT_EQ(ms, c.ms) << c.text;
    else EXPECT_EQ(ms, -7) << c.text;
  }
}

}  // namespace

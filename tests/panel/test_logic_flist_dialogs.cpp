// The centre-frequency dialog's checks and requests, and the neighbourhood view's
// settings in [Mode].
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dialogs.h"
#include "freqspan.h"
#include "helpers.h"
#include "initext.h"
#include "tunedlg.h"

namespace {

using namespace orv;

// Seven typed digits get four zeros on the right: "0003700" becomes 37 MHz, not 3.7 kHz. A blank
// inside counts as 0. Unlike the list's entry field this one has no ceiling.
TEST(CentreDialog, FieldsKeepElevenDigits) {
  struct Case {
    std::string typed, want;
  } cases[] = {
      {"00037000000", "00037000000"}, {"0003700", "00037000000"}, {"00 37000000", "00037000000"},
      {"", "00000000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(SpanEntryText(c.typed), c.want) << c.typed;
}

// Both checks return an empty text for valid input and otherwise the message to show; the numbers
// come back through the reference arguments. A range needs its maximum strictly above its minimum,
// so equal ends are refused.
TEST(CentreDialog, ChecksOfTheTwoButtons) {
  int64_t v = 0;
  EXPECT_EQ(CheckCentreField("00037000000", v), "");
  EXPECT_EQ(v, 37000000);
  EXPECT_EQ(CheckCentreField("abc", v), "Неправильный ввод!");

  struct Case {
    const char* name;
    std::string a, b, message;
  } cases[] = {
      {"a range", "00001000000", "00003000000", ""},
      {"equal ends", "00001000000", "00001000000", "Fмакс меньше или равно Fмин!"},
      {"ends the wrong way round", "00003000000", "00001000000", "Fмакс меньше или равно Fмин!"},
      {"bad minimum", "x", "00003000000", "Неправильный ввод Fмин!"},
      {"bad maximum", "00001000000", "", "Неправильный ввод Fмакс!"},
  };
  for (const Case& c : cases) {
    int64_t a = 0, b = 0;
    EXPECT_EQ(CheckRangeFields(c.a, c.b, a, b), c.message) << c.name;
  }
}

// The arguments after the result are the centre, the two range ends and the present span. mrOk
// takes the centre and leaves the span at 5 MHz; mrYes takes the range, with centre (1 + 3) / 2 =
// 2 MHz and span 3 - 1 = 2 MHz.
TEST(CentreDialog, RequestOfEachResult) {
  struct Case {
    const char* name;
    int result;
    bool asks;
    int64_t centre, span;
  } cases[] = {
      {"centre keeps the span", dlg::mrOk, true, 37000000, 5000000},
      {"range 1 MHz .. 3 MHz", dlg::mrYes, true, 2000000, 2000000},
      {"cancel", dlg::mrCancel, false, 0, 0},
      {"closed", dlg::mrNone, false, 0, 0},
  };
  for (const Case& c : cases) {
    int64_t f = 0, s = 0;
    EXPECT_EQ(CentreDialogRequest(c.result, 37000000, 1000000, 3000000, 5000000, f, s), c.asks) << c.name;
    // Without a request the two outputs mean nothing and are not checked.
    if (!c.asks) continue;
    EXPECT_EQ(f, c.centre) << c.name;
    EXPECT_EQ(s, c.span) << c.name;
  }
}

// A record with filled bandwidth lists. The lists point into the arrays of the same object, so it
// must outlive each use of rec, and a copy would still point into the original.
struct Lists {
  TRPUdata rec{};
  int32_t rbw[8] = {300, 1000, 3000, 10000, 30000, 100000, 300000, 1000000};
  int32_t vbw[4] = {10, 100, 1000, 3000};
  Lists() {
    // Clearing has to come before the lists are set, or it would wipe their pointers and counts.
    std::memset(&rec, 0, sizeof rec);
    rec.RbwList = {7, 8, rbw};
    rec.VbwList = {3, 4, vbw};
  }
};

TEST(ModeSettings, DefaultsOnReadAndTheBlock) {
  IniText ini;
  const TModeIni m = LoadModeIni(ini);
  EXPECT_EQ(m.RefIdx, 7);
  EXPECT_EQ(m.AttIdx, 0);
  EXPECT_EQ(m.Span, "00.001.000.000");
  EXPECT_EQ(m.RBW, 1000);
  EXPECT_EQ(m.VBW, 1000);
  EXPECT_EQ(m.SweepTime, 300);
  Lists l;
  const TRpuSettings b = ModeBlock(m, l.rec);
  EXPECT_EQ(b.Span, 1000000);
  EXPECT_EQ(b.HalfSpan, 500000);
  EXPECT_EQ(b.RBWIdx, 1);
  EXPECT_EQ(b.VBWIdx, 2);
  EXPECT_EQ(b.SweepTime, 300);
  EXPECT_EQ(b.SweepMode, 0);
  // Before the panel fills the lists the bandwidths have no index yet.
  TRPUdata empty{};
  EXPECT_EQ(ModeBlock(m, empty).RBWIdx, -1);
}

// Bandwidths are stored in Hz, not as list positions, so the index is found anew from the list in
// use: 10000 is entry 3 here.
TEST(ModeSettings, WrittenAndReadBack) {
  IniText ini;
  TModeIni m;
  m.RefIdx = 3;
  m.AttIdx = 2;
  m.Span = FormatFreqGrouped(200000);
  m.RBW = 10000;
  m.VBW = 3000;
  m.SweepTime = 1000;
  ASSERT_TRUE(SaveModeIni(ini, m));
  EXPECT_EQ(ini.ReadString("Mode", "RBW", ""), "10000");
  EXPECT_EQ(ini.ReadString("Mode", "Span", ""), "00.000.200.000");
  const TModeIni back = LoadModeIni(ini);
  EXPECT_EQ(back.RefIdx, 3);
  EXPECT_EQ(back.AttIdx, 2);
  EXPECT_EQ(back.Span, "00.000.200.000");
  EXPECT_EQ(back.RBW, 10000);
  EXPECT_EQ(back.VBW, 3000);
  EXPECT_EQ(back.SweepTime, 1000);
  Lists l;
  EXPECT_EQ(ModeBlock(back, l.rec).RBWIdx, 3);  // "10 кГц" again
}

// The two functions fall back differently. The text function replaces an entry with any bad
// character as a whole, so "15a" gives "2000" and not "15"; the number function gives 100 for text
// that is no number.
TEST(ModeSettings, SweepTimeEntry) {
  EXPECT_EQ(ModeSweepTimeText("1500"), "1500");
  EXPECT_EQ(ModeSweepTimeText("15a"), "2000");
  EXPECT_EQ(ModeSweepTimeText(""), "2000");
  EXPECT_EQ(ModeSweepTimeOf("1500"), 1500);
  EXPECT_EQ(ModeSweepTimeOf("x"), 100);
}

}  // namespace

/*
 * Checks the small text, number, file and list helpers against fixed tables of input and expected
 * result. Most cases are pure calls, but the file tests work inside a scratch folder supplied by
 * their fixture. The value-list tests share one record that has to be registered with the helpers
 * before a call and unregistered afterwards, because bandwidth conversion and list selection
 * depend on whether an argument belongs to that record. Edge rows cover empty text, clamped
 * indexes, saturation and the ends of the 64-bit range.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "helpers.h"
#include "test_support.h"

using namespace orv;

TEST(FrequencyText, FormatsAndParsesBack) {
  struct Case { int64_t hz; const char* text; } cases[] = {
      {0, "00.000.000.000"},
      {1000000, "00.001.000.000"},
      {2700000000LL, "02.700.000.000"},
      {37000000, "00.037.000.000"},
      {99999999999LL, "99.999.999.999"},
      {123456789012LL, "12.345.678.9012"},  // twelve digits keep all, dots after 2nd, 5th, 8th
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatFreqGrouped(c.hz), c.text) << c.hz;
    EXPECT_EQ(StrToInt64NoDots(c.text), c.hz) << c.text;
  }
}

// The padded width is eleven characters including the sign, so -5 gets ten digits and 5 gets
// eleven. Text that is not wholly a number, such as 12x, parses to 0 and not to its leading
// digits.
TEST(FrequencyText, NegativeKeepsSignInFront) {
  EXPECT_EQ(FormatInt64Padded(-5), "-0000000005");
  EXPECT_EQ(FormatInt64Padded(5), "00000000005");
  EXPECT_EQ(StrToInt64NoDots(FormatFreqGrouped(-5)), -5);
  EXPECT_EQ(StrToInt64NoDots("abc"), 0);
  EXPECT_EQ(StrToInt64NoDots(""), 0);
  EXPECT_EQ(StrToInt64NoDots("12x"), 0);
}

TEST(Numbers, FloatParsingTakesEitherSeparator) {
  struct Case { const char* text; double def; double want; } cases[] = {
      {"1,5", -1000, 1.5}, {"1.5", -1000, 1.5}, {"", -1000, -1000},
      {"abc", -1000, -1000}, {"-2,25", 0, -2.25}, {"1,5,5", -7, -7}, {" 3 ", 0, 3},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(StrToFloatDef(c.text, c.def), c.want) << c.text;
}

// RoundInt takes halves away from zero and saturates at the 32-bit limit. RoundTenth is much
// stricter about rounding up: 2.9 and 2.5 both stay at 2, while 2.95 gives 3.
TEST(Numbers, Rounding) {
  EXPECT_EQ(RoundInt(-2.5), -3);
  EXPECT_EQ(RoundInt(2.5), 3);
  EXPECT_EQ(RoundInt(2.49), 2);
  EXPECT_EQ(RoundInt(1e12), INT32_MAX);
  EXPECT_EQ(RoundTenth(2.95), 3);
  EXPECT_EQ(RoundTenth(2.9), 2);
  EXPECT_EQ(RoundTenth(2.5), 2);
  // Halving an odd value must agree with integer division: 37000001 * 0.5 is 18500000.5 and has to
  // give 18500000.
  for (int64_t s : {0LL, 1LL, 37000000LL, 37000001LL, 2699991000LL})
    EXPECT_EQ(RoundTenth(double(s) * 0.5), s / 2) << s;
  EXPECT_EQ(Clamp(5, 0, 3), 3);
  EXPECT_EQ(Clamp(-1, 0, 3), 0);
  EXPECT_EQ(LevelFromIndex(2), 50);
}

// An interval that sticks out is shifted whole, keeping its width: 95..110 against a limit of 100
// becomes 85..100. One wider than the limits, such as 0..500 in 10..100, shrinks to the limits.
// The last row reports a move although both ends come back unchanged.
TEST(Numbers, ClipInterval) {
  struct Case { int64_t lo, hi, minLo, maxHi, wantLo, wantHi; bool moved; } cases[] = {
      {5, 15, 10, 100, 10, 20, true},
      {20, 30, 10, 100, 20, 30, false},
      {95, 110, 10, 100, 85, 100, true},
      {0, 500, 10, 100, 10, 100, true},
      // Near the ends of the 64-bit range nothing wraps.
      {INT64_MIN, 0, 0, 100, 0, 100, true},
      {INT64_MIN, INT64_MIN + 10, 0, INT64_MAX, 0, 10, true},
      {-10, 10, INT64_MIN, INT64_MAX, -10, 10, false},
      {INT64_MAX - 10, INT64_MAX, INT64_MIN, 0, -10, 0, true},
      {INT64_MIN, INT64_MAX, INT64_MIN, INT64_MAX, INT64_MIN, INT64_MAX, true},
  };
  for (const auto& c : cases) {
    int64_t lo = c.lo, hi = c.hi;
    EXPECT_EQ(ClipInterval64(lo, hi, c.minLo, c.maxHi), c.moved);
    EXPECT_EQ(lo, c.wantLo);
    EXPECT_EQ(hi, c.wantHi);
  }
}

// Positions are 1-based, and a scan leaves pos just after the separator. The last token is treated
// as if a separator followed it, so in the four-character text pos ends at 6, where further scans
// give empty text and leave pos alone.
TEST(Tokens, ScanWalksText) {
  int pos = 1;
  EXPECT_EQ(ScanToken("ab;c", ";", pos), "ab");
  EXPECT_EQ(pos, 4);
  EXPECT_EQ(ScanToken("ab;c", ";", pos), "c");
  EXPECT_EQ(pos, 6);
  EXPECT_EQ(ScanToken("ab;c", ";", pos), "");
  EXPECT_EQ(pos, 6);
  pos = 1;
  // Adjacent separators produce empty tokens, so an empty result alone does not mean the end of
  // the text.
  EXPECT_EQ(ScanToken(";;x", ";", pos), "");
  EXPECT_EQ(ScanToken(";;x", ";", pos), "");
  EXPECT_EQ(ScanToken(";;x", ";", pos), "x");
  pos = 0;
  EXPECT_EQ(ScanToken("abc", ";", pos), "");
  EXPECT_EQ(pos, 0);
}

TEST(Tokens, CutAndFirst) {
  std::string s = "12=34";
  EXPECT_EQ(CutToken(s, "="), "12");
  EXPECT_EQ(s, "34");
  // With no separator left, the whole remainder is the token and the source string becomes empty.
  EXPECT_EQ(CutToken(s, "="), "34");
  EXPECT_EQ(s, "");
  EXPECT_EQ(FirstToken("a b", " "), "a");
}

TEST(Texts, EndsWithPosBetweenReplace) {
  // A text does not count as ending with itself; at least one character must come before the
  // suffix.
  EXPECT_FALSE(EndsWith("abc", "abc"));
  EXPECT_TRUE(EndsWith("xabc", "abc"));
  EXPECT_FALSE(EndsWith("ab", "abc"));
  // The third argument is the 1-based start and the fourth an upper bound, with 0 for none. The
  // result is a 1-based position, or 0 when nothing is found.
  EXPECT_EQ(TextPosFrom("b", "abcb", 1, 0), 2);
  EXPECT_EQ(TextPosFrom("b", "abcb", 3, 0), 4);
  EXPECT_EQ(TextPosFrom("cb", "abcb", 1, 3), 0);  // must end before position 3
  EXPECT_EQ(TextPosFrom("cb", "abcb", 1, 4), 3);  // a bound at the length means the whole text
  EXPECT_EQ(TextPosFrom("", "abc", 1, 0), 0);
  EXPECT_EQ(TextPosFrom("a", "", 1, 0), 0);
  EXPECT_EQ(TextPosFrom("a", "abc", 9, 0), 0);
  EXPECT_EQ(TextBetween("key=<val>;", "<", ">"), "val");
  EXPECT_EQ(TextBetween("key=val", "<", ">"), "");
  EXPECT_EQ(ReplaceAll("a.b.c", ".", ""), "abc");
  // Inserted text is not scanned again, otherwise replacing a with aa would never finish.
  EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
}

using FilesTest = orvtest::ScratchTest;

TEST_F(FilesTest, ListFilesMatchesMaskWithoutFolders) {
  for (const char* n : {"a.dpm", "B.DPM", "c.txt"}) std::ofstream(dir / n) << "x";
  std::filesystem::create_directory(dir / "d.dpm");
  // The mask ignores case, the folder d.dpm is left out although its name matches, and the
  // upper-case name sorts first. Each name ends with a line break.
  EXPECT_EQ(ListFiles((dir / "*.dpm").string()), "B.DPM\na.dpm\n");
  EXPECT_EQ(ListFiles((dir / "*.none").string()), "");
  EXPECT_EQ(ListFiles((dir / "missing" / "*.*").string()), "");
}

TEST_F(FilesTest, FileToStringIsByteExact) {
  // The explicit length keeps the bytes after the embedded zero, which a plain C string would cut
  // off.
  std::string bytes("a\0b\r\n\xFF", 6);
  std::ofstream(dir / "f.bin", std::ios::binary) << bytes;
  EXPECT_EQ(FileToString((dir / "f.bin").string()), bytes);
  EXPECT_EQ(FileToString((dir / "none").string()), "");
  EXPECT_EQ(FileToString(""), "");
}

TEST_F(FilesTest, LStringRoundTripAndBadLengths) {
  std::string path = (dir / "l.bin").string();
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(WriteLString(f, "Антенна"));
    ASSERT_TRUE(WriteLString(f, ""));
    std::fclose(f);
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  EXPECT_EQ(ReadLString(f), "Антенна");
  EXPECT_EQ(ReadLString(f), "");
  EXPECT_EQ(ReadLString(f), "");  // end of file
  std::fclose(f);

  // A length larger than the rest of the file, and a negative one, give the empty text.
  for (uint32_t len : {1000u, 0x80000000u}) {
    std::FILE* w = std::fopen(path.c_str(), "wb");
    // The length prefix is four bytes, low byte first; only three bytes follow it, so 1000 runs
    // past the end and 0x80000000 is negative as a signed value.
    unsigned char b[4] = {uint8_t(len), uint8_t(len >> 8), uint8_t(len >> 16), uint8_t(len >> 24)};
    std::fwrite(b, 1, 4, w);
    std::fwrite("abc", 1, 3, w);
    std::fclose(w);
    std::FILE* r = std::fopen(path.c_str(), "rb");
    EXPECT_EQ(ReadLString(r), "") << len;
    std::fclose(r);
  }
}

class ValueLists : public ::testing::Test {
 protected:
  void SetUp() override {
    rec = {};
    // The initialisers are the current index, the count and the values; RBW starts at 7 so that a
    // later change of selection shows.
    rec.RbwList = {7, 8, rbw};
    rec.VbwList = {0, 3, vbw};
    rec.AttList = {0, 6, att};
    rec.RefList = {0, 7, ref};
    SetHelperRecord(&rec);
  }
  // The helpers hold a pointer to rec, which dies with the fixture, so it is withdrawn here.
  void TearDown() override { SetHelperRecord(nullptr); }
  int32_t rbw[8] = {300, 1000, 3000, 10000, 30000, 100000, 300000, 1000000};
  int32_t vbw[3] = {10, 100, 1000};
  int32_t att[6] = {0, 10, 20, 30, 40, 50};
  int32_t ref[7] = {30, 40, 50, 60, 70, 80, 90};
  TRPUdata rec;
};

TEST_F(ValueLists, GetClampsAndSelects) {
  int32_t i = 99;
  // Index 99 is clamped to 5 and written back through the argument; with false as the last
  // argument the list's own selection stays put.
  EXPECT_EQ(ValueListGet(rec.AttList, i, false), 50);
  EXPECT_EQ(i, 5);
  EXPECT_EQ(rec.AttList.cur, 0);
  i = -3;
  EXPECT_EQ(ValueListGet(rec.AttList, i, true), 0);
  EXPECT_EQ(rec.AttList.cur, 0);
  i = 2;
  ValueListGet(rec.AttList, i, true);
  EXPECT_EQ(rec.AttList.cur, 2);
}

TEST_F(ValueLists, EmptyListReadsNothing) {
  // The value pointer is null, so a helper that read even one entry of an empty list would crash.
  TRpuList empty{0, 0, nullptr};
  int32_t i = 4;
  EXPECT_EQ(ValueListGet(empty, i, true), 0);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(ValueListIndexOf(empty, 5), -1);
  EXPECT_EQ(ValueListFind(empty, 5), -1);
}

TEST_F(ValueLists, IndexOfConvertsOldBandwidthCodes) {
  // RBW code 3 means 10 kHz; VBW code 3 means 300 Hz; 10 and more are taken as they are.
  EXPECT_EQ(ValueListIndexOf(rec.RbwList, 3), 3);
  EXPECT_EQ(ValueListIndexOf(rec.RbwList, 10), 0);
  EXPECT_EQ(ValueListIndexOf(rec.VbwList, 3), 2);  // 300 Hz -> first value >= is 1000
  EXPECT_EQ(ValueListIndexOf(rec.VbwList, 2), 1);  // 100 Hz
  int32_t plain[3] = {100, 300, 1000};
  TRpuList l{0, 3, plain};
  // The search gives the first value not below the one asked for, and the last index when all are
  // smaller.
  EXPECT_EQ(ValueListIndexOf(l, 5000), 2);
  EXPECT_EQ(ValueListIndexOf(l, 3), 0);  // not the record's list: no conversion
}

TEST_F(ValueLists, SelectAndFind) {
  struct Sink : ItemIndexSink {
    int index = -2;
    void SetItemIndex(int i) override { index = i; }
  } combo;
  EXPECT_TRUE(ValueListSelect(combo, rec.RbwList, 3));  // 10 kHz held
  EXPECT_EQ(combo.index, 3);
  // 20000 is not in the list, so the call returns false but still selects index 4, the next larger
  // value, 30000.
  EXPECT_FALSE(ValueListSelect(combo, rec.RbwList, 20000));
  EXPECT_EQ(combo.index, 4);
  int32_t twice[4] = {1, 2, 2, 3};
  TRpuList l{0, 4, twice};
  EXPECT_EQ(ValueListFind(l, 2), 1);
  EXPECT_EQ(ValueListFind(l, 9), -1);
}

TEST_F(ValueLists, RecalcFillsDerivedFieldsAndSelectsOnlyForOwnBlock) {
  TRpuSettings b{};
  b.Span = 37000001;
  b.AttIdx = 2;
  b.RefIdx = 99;
  b.RBWIdx = 5;
  b.VBWIdx = -1;
  // Out-of-range indexes are clamped and written back before use: RefIdx 99 becomes 6 and gives
  // 90, VBWIdx -1 becomes 0 and gives 10.
  RecalcReceiverValues(b);
  EXPECT_EQ(b.HalfSpan, 18500000);
  EXPECT_EQ(b.Att, 20);
  EXPECT_EQ(b.RefLevel, 90);
  EXPECT_EQ(b.RefIdx, 6);
  EXPECT_EQ(b.RBW, 100000);
  EXPECT_EQ(b.VBW, 10);
  EXPECT_EQ(b.VBWIdx, 0);
  EXPECT_EQ(rec.AttList.cur, 0);  // a copy does not move the lists

  // The values are nearly the same as before, but the block passed is now the registered record's
  // own, and that is what moves the list selections.
  rec.Settings = b;
  rec.Settings.AttIdx = 4;
  RecalcReceiverValues(rec.Settings);
  EXPECT_EQ(rec.AttList.cur, 4);
  EXPECT_EQ(rec.RbwList.cur, 5);
  EXPECT_EQ(rec.RefList.cur, 6);
}

TEST(MaskMatch, WindowsRules) {
  struct Case { const char* name; const char* mask; bool match; } cases[] = {
      {"BrenaI.dpm", "*.dpm", true}, {"BRENAI.DPM", "*.dpm", true}, {"noext", "*.*", true},
      {"a.dpm.bak", "*.dpm", false}, {"ab", "a?", true}, {"a", "a?", false},
      {"Антенна.ini", "антенна.*", true}, {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*c", false},
  };
  // The last row has many stars and no final c, a case where trying every split would take
  // exponential time. A question mark needs exactly one character, and *.* also accepts a name
  // without a dot.
  for (const auto& c : cases) EXPECT_EQ(MatchMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

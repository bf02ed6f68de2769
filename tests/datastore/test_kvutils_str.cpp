// Text cutting, searching, numbers, letters and collation of the utility unit.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "kvutils.h"

using namespace kv;

TEST(KvSearch, PosFrom) {
  struct Case {
    std::string sub, s;
    int from, to, want;
  };
  // Positions count from 1, and 0 means not found, also for an empty sub or s. A "to" of 0 sets no
  // limit. "bc" in "abcd" occupies 2 to 3, so with to = 3 it does not end before the limit and the
  // result is 0.
  const std::vector<Case> cases = {
      {"b", "abc", 1, 0, 2},
      {"c", "abc", 1, 3, 3},     // to = Length(s): to the end
      {"b", "abcd", 1, 2, 0},    // would end at 2 = to: must end before it
      {"b", "abcd", 1, 3, 2},
      {"bc", "abcd", 1, 3, 0},
      {"a", "abca", 2, 0, 4},
      {"a", "abca", 5, 0, 0},    // from past the end
      {"a", "abca", 0, 0, 1},    // from below 1 counts as 1
      {"", "abc", 1, 0, 0},
      {"a", "", 1, 0, 0},
      {"abcd", "abc", 1, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PosFrom(c.sub, c.s, c.from, c.to), c.want) << c.sub << " in " << c.s;
  // Without "to" the search runs to the end of s: from 2 on, the next "a" is at 4.
  EXPECT_EQ(PosFrom("a", "abca", 2), 4);
}

TEST(KvCut, SelStrWalksLines) {
  const std::string s = "ab\r\ncd\rx";
  // pos counts from 1 and moves behind the line break. "\r\n" is one break, so "ab" takes 1 to 4
  // and the next line starts at 5; the lone "\r" at 7 is a break as well. After the last line pos
  // is Length(s) + 1 = 9.
  int pos = 1;
  EXPECT_EQ(SelStr(s, pos), "ab");
  EXPECT_EQ(pos, 5);
  EXPECT_EQ(SelStr(s, pos), "cd");
  EXPECT_EQ(pos, 8);
  EXPECT_EQ(SelStr(s, pos), "x");
  EXPECT_EQ(pos, 9);
  EXPECT_EQ(SelStr(s, pos), "");  // past the end: pos unchanged
  EXPECT_EQ(pos, 9);
  // A pos below 1 counts as 1.
  pos = -3;
  EXPECT_EQ(SelStr(s, pos), "ab");
  int p2 = 1;
  EXPECT_EQ(SelStr("", p2), "");
  EXPECT_EQ(p2, 1);
}

TEST(KvCut, SelFragm) {
  struct Case {
    std::string s, begin, end;
    int pos;
    std::string want;
    int wantPos, wantStart;
  };
  // wantStart is where the fragment begins and wantPos the place behind the end mark. In
  // "x<a>y</a>z" the begin mark takes 2 to 4, "y" is at 5 and the end mark at 6 to 9, hence 5 and
  // 10. Without an end mark pos becomes Length(s) + 1. An empty result with start -1 means that
  // the begin mark is missing; in "ab" with "b" the fragment is there but empty, so start is 3.
  const std::vector<Case> cases = {
      {"x<a>y</a>z", "<a>", "</a>", 1, "y", 10, 5},
      {"x<a>y</a>z", "<b>", "</a>", 1, "", 11, -1},   // begin missing
      {"k=v", "=", "", 1, "v", 4, 3},                 // no end: to the end of s
      {"k=v;w", "=", "#", 1, "v;w", 6, 3},            // end missing: to the end
      {"abc;d", "", ";", 2, "bc", 5, 2},              // empty begin: pos itself
      {"a=1;b=2;", "=", ";", 4, "2", 9, 7},           // from a later pos
      {"ab", "b", "", 1, "", 3, 3},                   // begin at the very end
  };
  for (const auto& c : cases) {
    int pos = c.pos, start = -1;
    EXPECT_EQ(SelFragm(c.s, c.begin, c.end, pos, start), c.want) << c.s;
    EXPECT_EQ(pos, c.wantPos) << c.s;
    EXPECT_EQ(start, c.wantStart) << c.s;
  }
  EXPECT_EQ(SelFragm("<t>1</t>", "<t>", "</t>"), "1");
}

TEST(KvCut, SelPart1) {
  const std::string s = "a;b,,c";
  // 0 is below the first position and counts as 1. The parts of "a;b,,c" then leave pos at 3, 5, 6
  // and 7. The empty third part and the empty fifth result look alike; pos tells them apart, as 7
  // is past the end of s.
  int pos = 0;
  std::vector<std::string> got;
  for (int i = 0; i < 5; ++i) got.push_back(SelPart1(s, ";,", pos));
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "", "c", ""}));
  EXPECT_EQ(pos, 7);
  // With no delimiters the whole text is one part.
  EXPECT_EQ(SelPart1("abc", ""), "abc");
  EXPECT_EQ(SelPart1("", ";"), "");
}

TEST(KvCut, GetPartHAndGetWord) {
  struct Case {
    std::string s, delims, want, rest;
    char found;
  };
  // The delimiter that comes first in s ends the part, whatever its place in the list: "a;b,c" is
  // cut at ";" although "," is listed first. The part and its delimiter are removed from s, so
  // repeated calls walk through the text. With no delimiter in s, the rest is empty and found is
  // 0.
  const std::vector<Case> cases = {
      {"abc;def", ";", "abc", "def", ';'},
      {"abc", ";", "abc", "", 0},
      {"a,b;c", ",;", "a", "b;c", ','},
      {"a;b,c", ",;", "a", "b,c", ';'},
      {";x", ";", "", "x", ';'},
      {"", ";", "", "", 0},
      {"abc", "", "abc", "", 0},
  };
  for (const auto& c : cases) {
    std::string s = c.s;
    // A start value that no case expects, so a call that left found alone would fail.
    char found = 'q';
    EXPECT_EQ(GetPartH(s, c.delims, found), c.want) << c.s;
    EXPECT_EQ(s, c.rest) << c.s;
    EXPECT_EQ(found, c.found) << c.s;
  }
  std::string t = "12|34";
  EXPECT_EQ(GetPartH(t, '|'), "12");
  EXPECT_EQ(t, "34");

  struct W {
    std::string s, word, rest;
  };
  // Space and ";", ",", "\\" and ":" each end a word, and the one that ended it is removed too.
  for (const auto& w : std::vector<W>{{"abc;def", "abc", "def"},
                                      {"abc", "abc", ""},
                                      {"a b", "a", "b"},
                                      {"a,b", "a", "b"},
                                      {"a\\b", "a", "b"},
                                      {"a:b", "a", "b"},
                                      {"", "", ""}}) {
    std::string s = w.s;
    EXPECT_EQ(GetWord(s), w.word) << w.s;
    EXPECT_EQ(s, w.rest) << w.s;
  }
}

TEST(KvCut, ReplaceSubStr) {
  struct Case {
    std::string s, oldS, newS, want;
  };
  // When the new text is shorter, matches formed by a replacement are replaced again: six spaces
  // shrink to one. Otherwise the search goes on behind the new text, or "a" to "aa" would never
  // end. In "abab" the first step gives "baab", the second "baba"; the "ab" now at 2 is not taken.
  const std::vector<Case> cases = {
      {"a   b", "  ", " ", "a b"},          // shortening repeats until none is left
      {"x      y", "  ", " ", "x y"},
      {"aXbX", "X", "YY", "aYYbYY"},
      {"aa", "a", "aa", "aaaa"},            // old inside new: goes on behind it
      {"abab", "ab", "ba", "baba"},         // equal lengths: overwritten in place
      {"AbAb", "ab", "x", "AbAb"},          // case-sensitive
      {"abc", "", "x", "abc"},
      {"", "a", "b", ""},
      {"\r\n\r\n\r\nz", "\r\n\r\n", "\r\n", "\r\nz"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReplaceSubStr(c.s, c.oldS, c.newS), c.want) << c.s;
}

TEST(KvNumbers, StrToLongSaturates) {
  struct Case {
    std::string s;
    int32_t want;
  };
  // Reading stops at the first character that is no digit, so a leading space gives 0. A value out
  // of range becomes the nearest limit. The 26-digit numbers would overflow 64 bits too, so
  // limiting only at the end of the reading would be too late.
  for (const auto& c : std::vector<Case>{{"123", 123},
                                         {"-45x", -45},
                                         {"x", 0},
                                         {"-", 0},
                                         {"", 0},
                                         {" 5", 0},
                                         {"2147483647", INT32_MAX},
                                         {"2147483648", INT32_MAX},
                                         {"-2147483648", INT32_MIN},
                                         {"99999999999999999999999999", INT32_MAX},
                                         {"-99999999999999999999999999", INT32_MIN}})
    EXPECT_EQ(StrToLong(c.s), c.want) << c.s;
}

TEST(KvNumbers, GetNumber) {
  struct Case {
    std::string s;
    int32_t want;
    std::string rest;
    char next;
  };
  // The number and the one character behind it are removed from s, and that character goes to
  // next, or a space if s ended. A "-" without a digit is no number and stays. The digits of a
  // number that is too long are still consumed, so ";" is found behind it.
  const std::vector<Case> cases = {
      {"12.5", 12, "5", '.'},
      {"12", 12, "", ' '},
      {"-3,x", -3, "x", ','},
      {"abc", 0, "abc", '?'},     // no number: s unchanged
      {"-x", 0, "-x", '?'},
      {"", 0, "", '?'},
      {"123456789012345678901234567890;z", INT32_MAX, "z", ';'},
  };
  for (const auto& c : cases) {
    std::string s = c.s;
    // Stays "?" where no number is found, which shows that next is left alone then.
    char next = '?';
    EXPECT_EQ(GetNumber(s, next), c.want) << c.s;
    EXPECT_EQ(s, c.rest) << c.s;
    EXPECT_EQ(next, c.next) << c.s;
  }
}

TEST(KvNumbers, StrToFltGivesThePlainDecimalValue) {
  struct Case {
    std::string s;
    double want;
  };
  // Point and comma both start the fraction, and spaces between digits are skipped. In "-0.5" the
  // whole part is 0, which has no sign as an integer, so the minus must be kept apart from it.
  // 5000000000.5 needs a whole part wider than 32 bits.
  const std::vector<Case> cases = {
      {"12.25", 12.25}, {"3,5", 3.5},   {"-2.5", -2.5},      {"-0.5", -0.5},
      {".5", 0.5},      {"-.25", -0.25}, {"1 000,5", 1000.5}, {"12.25abc", 12.25},
      {"7", 7},         {"7.", 7},       {"abc", 0},          {"", 0},
      {"-", 0},         {"0.001", 0.001}, {"5000000000.5", 5000000000.5},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(StrToFlt(c.s), c.want) << c.s;
}

TEST(KvNumbers, StrToFix) {
  struct Case {
    std::string s;
    int d;
    int32_t want;
  };
  // The result is the value times 10 to the power d, as an integer. Missing decimals count as
  // zeros: "1.5" with d = 3 gives 1500. Surplus ones are dropped, not rounded: "1.239" with d = 2
  // gives 123. A result out of range becomes the nearest limit.
  const std::vector<Case> cases = {
      {"12.5", 2, 1250},   {"-2.5", 1, -25},         {"-0.5", 1, -5},
      {".5", 2, 50},       {"1.239", 2, 123},        {"7", 0, 7},
      {"1.5x", 3, 1500},   {"3,25", 2, 325},         {"", 2, 0},
      {"12.9", 0, 12},     {"99999999999", 2, INT32_MAX}, {"-99999999999", 0, INT32_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToFix(c.s, c.d), c.want) << c.s << " d=" << c.d;
}

TEST(KvNumbers, FltToStrRoundsHalfUp) {
  struct Case {
    double x;
    int d;
    std::string want;
  };
  // A fraction that rounds to zeros is dropped, otherwise its zeros stay: 2.001 gives "2", 1.5
  // gives "1.50". Exactly 0 is empty text, while 0.004 gives "0". Negative ties go away from zero:
  // -2.5 gives "-3". A d of 5 yields three decimals, and a d of -1 acts like 0. 12.344999 must
  // stay "12.34", so the allowance for ties has to be tiny.
  const std::vector<Case> cases = {
      {1.5, 2, "1.50"},   {2.001, 2, "2"},     {0.004, 2, "0"},     {-2.5, 1, "-2.5"},
      {0, 3, ""},         {-0.004, 2, "0"},    // never "-0"
      {-0.0001, 0, "0"},  {2.5, 0, "3"},       {-2.5, 0, "-3"},     {0.5, 0, "1"},
      {0.125, 2, "0.13"},  // a tie goes up
      // Levels as the operator reads them: a written tie goes up, also where the double
      // lies just below it.
      {12.345, 2, "12.35"}, {0.15, 1, "0.2"},  {9.995, 2, "10"},    {1.005, 2, "1.01"},
      {2.675, 2, "2.68"},   {-12.345, 2, "-12.35"}, {0.0005, 3, "0.001"}, {99.95, 1, "100"},
      {12.344999, 2, "12.34"}, {1.0051, 2, "1.01"}, {0.05, 1, "0.1"},
      {-0.05, 1, "-0.1"}, {3.14159, 2, "3.14"}, {12.0, 2, "12"},   {1.23456, 5, "1.235"},
      {7.9, -1, "8"},     {1e10, 1, "10000000000"}, {0.07, 3, "0.070"},
  };
  for (const auto& c : cases) EXPECT_EQ(FltToStr(c.x, c.d), c.want) << c.x << " d=" << c.d;
}

TEST(KvLetters, CaseMapping) {
  struct Case {
    std::string s, up, low;
  };
  // Upper case merges Ё with Е, so it can't be undone. Lower case leaves both Ё and ё as they are,
  // so the two stay different after it.
  const std::vector<Case> cases = {
      {"abcXYZ", "ABCXYZ", "abcxyz"},
      {"абвгдежзийклмнопрстуфхцчшщъыьэюя", "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ",
       "абвгдежзийклмнопрстуфхцчшщъыьэюя"},
      {"ЁёЖ", "ЕЕЖ", "Ёёж"},  // Ё and ё upper to Е; lower keeps Ё
      {"1§-«»", "1§-«»", "1§-«»"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RusUpperCase(c.s), c.up);
    EXPECT_EQ(RusLowerCase(c.s), c.low);
  }
}

TEST(KvLetters, CompStringAndCollation) {
  struct Case {
    std::string a, b;
    bool cs;
    int want;
  };
  // With cs the raw bytes are compared, so "abc" comes after "ABC" (97 > 65). Without it
  // CollationKey decides: ё against Е is 198 against 197. The first difference settles it, so "ёж"
  // follows the longer "ежик"; if there is none, the shorter text comes first.
  const std::vector<Case> cases = {
      {"ё", "Е", false, 1},     // Ё after Е
      {"Ё", "Ж", false, -1},    // and before Ж
      {"ёж", "ежик", false, 1},
      {"Ежик", "ёж", false, -1},
      {"жук", "ЁЖ", false, 1},
      {"abc", "ABC", false, 0},
      {"абв", "АБВ", false, 0},
      {"ab", "abc", false, -1},
      {"abc", "ab", true, 1},
      {"abc", "ABC", true, 1},
      {"я", "а", true, 1},
      {"Я", "а", true, -1},    // bytes: 223 < 224
      {"Я", "а", false, 1},
      {"", "", true, 0},
      {"", "a", false, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(CompString(c.a, c.b, c.cs), c.want) << c.a << "|" << c.b;
  // Keys of the whole alphabet: Е < Ё < Ж, case folded.
  EXPECT_EQ(CollationKey(static_cast<unsigned char>('a')), 'A');
  // In CP1251 Ё and ё lie outside the run of the alphabet, at 168 and 184. They get key 198, and
  // the letters from Ж on move up by one to make room: Я goes from 223 to 224. Small letters are
  // folded first: ж is 230 - 32 + 1 = 199. Key 224 does not clash with the byte of а, which folds
  // to 192.
  EXPECT_EQ(CollationKey(197), 197);  // Е
  EXPECT_EQ(CollationKey(168), 198);  // Ё
  EXPECT_EQ(CollationKey(184), 198);  // ё
  EXPECT_EQ(CollationKey(198), 199);  // Ж
  EXPECT_EQ(CollationKey(230), 199);  // ж
  EXPECT_EQ(CollationKey(255), 224);  // я
  EXPECT_EQ(CollationKey(223), 224);  // Я
  // A byte that is no letter keeps its value as its key.
  EXPECT_EQ(CollationKey(167), 167);
}

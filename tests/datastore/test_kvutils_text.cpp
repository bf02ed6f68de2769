// Field lists, fragments, filters, trimming, conversions, e-mail and HTML helpers and
// the editing script of the utility unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "kvutils.h"

using namespace kv;

// Runs the string helpers of kvutils.h over tables of inputs with the results they must give, so
// the rows serve as the written rules for edge cases. The tests share no fixture or state, and
// their order does not matter. Helpers that edit their argument get a copy of the row's string,
// and both the returned value and what is left of the text are compared. Positions passed in and
// out count from 1, and a cursor ends up behind the part just read. Expected positions count "§"
// and Cyrillic letters as one character.
TEST(KvFields, GetAndSetSubFld) {
  struct G {
    std::string s, name, want;
  };
  // Names match without regard to case, and a last entry without its "§" is still read. An empty
  // result does not tell a missing field from an empty one: "B" in "A=1§" and "a" in "A=§B=2§"
  // both give "".
  const std::vector<G> gets = {
      {"A=1§NAME=x§", "Name", "x"},
      {"XNAME=1§NAME=2§", "name", ""},  // the first NAME= lies inside another name
      {"A=1§", "a", "1"},
      {"A=1", "A", "1"},
      {"A=§B=2§", "a", ""},
      {"ИМЯ=Петя§", "имя", "Петя"},
      {"A=1§", "B", ""},
      {"", "A", ""},
  };
  for (const auto& g : gets) EXPECT_EQ(GetSubFld(g.s, g.name), g.want) << g.s << " " << g.name;

  struct S {
    std::string s, name, value, want;
  };
  // The name is written in upper case whatever the caller passes, so "c" with "3" appends "C=3§".
  // An append goes straight onto the end of the text: behind an unclosed "A=1" the new entry runs
  // into the old one.
  const std::vector<S> sets = {
      {"A=1§B=2§", "b", "", "A=1§"},         // empty value removes, appends nothing
      {"A=1§B=2§", "a", "5", "B=2§A=5§"},    // a changed field moves to the end
      {"A=1§", "c", "3", "A=1§C=3§"},
      {"", "x", "1", "X=1§"},
      {"A=1", "a", "2", "A=1A=2§"},          // no "§" behind the entry: nothing removed
      {"XA=1§", "a", "2", "XA=1§A=2§"},
  };
  for (const auto& c : sets) {
    // SetSubFld changes its argument, and the failure message still needs the row's original text.
    std::string s = c.s;
    SetSubFld(s, c.name, c.value);
    EXPECT_EQ(s, c.want) << c.s << " " << c.name;
  }
}

TEST(KvFields, GetStrSectionKeepsNesting) {
  // The entry for B fills positions 5 to 16, its inner "§" included; the "§" at 17 separates it
  // from C, which starts at 18. After the last entry the cursor is 22, one past the 21 characters.
  const std::string s = "A=1§B=§X=1§Y=2§§§C=3§";
  int pos = 1;
  EXPECT_EQ(GetStrSection(s, pos), "A=1");
  EXPECT_EQ(pos, 5);
  EXPECT_EQ(GetStrSection(s, pos), "B=§X=1§Y=2§§");
  EXPECT_EQ(pos, 18);
  EXPECT_EQ(GetStrSection(s, pos), "C=3");
  EXPECT_EQ(pos, 22);
  int p2 = 1;
  EXPECT_EQ(GetStrSection("A=1", p2), "A=1");
  // Without a closing "§" the cursor lands on length + 2, as if a separator had stood at position
  // 4. A loop over sections therefore has to test for "beyond the length", not for one exact end
  // value.
  EXPECT_EQ(p2, 5);
  int p3 = 1;
  // In a nested list a "§" on the last or last but one position ends the entry.
  EXPECT_EQ(GetStrSection("A=§B=1§§", p3), "A=§B=1");
  // The "§" at 7 is taken as the separator, so the cursor stays on the last "§" at 8 and not
  // behind the text.
  EXPECT_EQ(p3, 8);
}

TEST(KvFragments, SelFragmDelAndDelFragm) {
  struct F {
    std::string s, b, e, want, rest;
  };
  // The marks are removed together with the fragment but are not returned. A missing end mark
  // makes the fragment run to the end of the text; a missing begin mark leaves the text alone.
  for (const auto& c : std::vector<F>{{"a<b>x</b>c", "<b>", "</b>", "x", "ac"},
                                      {"a<b>x", "<b>", "</b>", "x", "a"},
                                      {"abc", "<b>", "</b>", "", "abc"}}) {
    std::string s = c.s;
    EXPECT_EQ(SelFragmDel(s, c.b, c.e), c.want) << c.s;
    EXPECT_EQ(s, c.rest) << c.s;
  }
  struct D {
    std::string s, b, e;
    int n;
    std::string rest;
  };
  for (const auto& c : std::vector<D>{{"a/*1*/b/*2*/c", "/*", "*/", 2, "abc"},
                                      {"a/*1*/b/*2", "/*", "*/", 2, "ab"},
                                      {"a#b#c", "#", "", 1, "a"},
                                      {"abc", "", "x", 0, "abc"},
                                      {"<<x>>y", "<", ">", 1, ">y"}}) {
    std::string s = c.s;
    EXPECT_EQ(DelFragm(s, c.b, c.e), c.n) << c.s;
    EXPECT_EQ(s, c.rest) << c.s;
  }
}

TEST(KvFragments, BracketsCountsAndEnds) {
  // The scan starts as if a bracket were already open. The pair around y balances out, the ")" at
  // 6 closes the outer level, and the cursor moves to 7.
  int pos = 1;
  EXPECT_EQ(SelBrackets("x(y)z)", "()", pos), "x(y)z");
  EXPECT_EQ(pos, 7);
  pos = 1;
  EXPECT_EQ(SelBrackets("a(b)", "()", pos), "a(b)");
  // No unmatched ")" was found, so the whole rest is returned and the cursor is length + 2, the
  // same end value GetStrSection gives.
  EXPECT_EQ(pos, 6);
  pos = 3;
  EXPECT_EQ(SelBrackets("f(a,(b)),c", "()", pos), "a,(b)");
  EXPECT_EQ(pos, 9);
  pos = 2;
  // A bracket pair needs two characters; with one, the result is empty and the cursor does not
  // move.
  EXPECT_EQ(SelBrackets("abc", "(", pos), "");
  EXPECT_EQ(pos, 2);

  // Occurrences may overlap: "aa" starts at positions 1, 2 and 3 of "aaaa". The pattern is the
  // first argument, the text the second.
  EXPECT_EQ(RepCount("aa", "aaaa"), 3);
  EXPECT_EQ(RepCount("aa", "aaa"), 2);
  EXPECT_EQ(RepCount("", "abc"), 0);
  EXPECT_EQ(RepCount("x", "abc"), 0);
  EXPECT_EQ(CommonPart("abcd", "abxy"), "ab");
  EXPECT_EQ(CommonPart("", "a"), "");
  EXPECT_EQ(CommonPart("Ab", "ab"), "");
  // The first argument is a set of single characters, not a substring: the last hit is the "/" at
  // 4. Zero means that none occurs, which positions counted from 1 leave free.
  EXPECT_EQ(LastDelim("\\/", "a\\b/c"), 4);
  EXPECT_EQ(LastDelim(";", "abc"), 0);
  std::string f = "file.txt";
  EXPECT_TRUE(StrEndDel(f, ".txt"));
  EXPECT_EQ(f, "file");
  EXPECT_FALSE(StrEndDel(f, ".txt"));
  EXPECT_EQ(f, "file");
}

TEST(KvFilters, StrLikeSQLAndStrFilter) {
  struct L {
    std::string s, p;
    bool want;
  };
  // The pattern has to cover the whole text, so "ab" does not match "abc". "_" takes exactly one
  // character, while "%" may take none, as behind "ab" in "a_%".
  for (const auto& c : std::vector<L>{{"abc", "a%", true},
                                      {"abc", "a_c", true},
                                      {"abc", "%b", false},
                                      {"ab", "a_%", true},
                                      {"abc", "abc", true},
                                      {"abc", "ab", false},
                                      {"", "%", true}})
    EXPECT_EQ(StrLikeSQL(c.s, c.p), c.want) << c.s << " ~ " << c.p;

  // Unlike StrLikeSQL, the last part need not reach the end of the text: "*b*e" accepts "abcdef"
  // with the "f" left over. Parts may not share characters: for "ab*b" the first part uses up
  // positions 1 and 2 of "abc", and the "c" that remains holds no "b".
  for (const auto& c : std::vector<L>{
           {"abc", "", false},
           {"abcdef", "abc*", true},
           {"abcdef", "b*", false},     // the first part must begin s
           {"abcdef", "*b*e", true},
           {"abcdef", "*a", true},      // a match at position 1
           {"abcdef", "*d*f", true},
           {"abcdef", "*d*x", false},   // a final one-character part is tested
           {"abc", "ab*b", false},      // each part lies behind the previous one
           {"abab", "ab*b", true},
           {"aa", "*aa*a", false},
           {"aXbXc", "a*b*c", true},
           {"abc", "*", true},
           {"ab\rcd", "ab*cd", true},
           {"abxcd", "ab*x\rd", true},  // after the first part "\r" ends a part too
       })
    EXPECT_EQ(StrFilter(c.s, c.p), c.want) << c.s << " / " << c.p;
}

TEST(KvFilters, TrimmingAndSelection) {
  struct T {
    std::string s, lead, trail, want;
  };
  // Control characters go from both ends even when the sets are empty, but blanks go only if
  // listed, hence " ab " in the second row. In the first row the front loses a tab and two blanks,
  // the end loses the line break, the blank and the dot, and the inner blank stays.
  for (const auto& c : std::vector<T>{{"\t  ab c. \r\n", " ", " .", "ab c"},
                                      {"\x01 ab \x02", "", "", " ab "},
                                      {" \t ", " ", "", ""},
                                      {"..a..", ".", ".", "a"},
                                      {"a", "", "a", "a"},  // never the first kept character
                                      {"", "", "", ""}})
    EXPECT_EQ(SuperTrim(c.s, c.lead, c.trail), c.want);

  // The limit counts the three dots, so 8 leaves five characters of text. A limit below three
  // still yields the dots, making the result longer than the limit.
  EXPECT_EQ(TruncStr("0123456789", 8), "01234...");
  EXPECT_EQ(TruncStr("abc", 8), "abc");
  EXPECT_EQ(TruncStr("abcdef", 2), "...");
  EXPECT_EQ(SelDigits("a1b2"), "12");
  EXPECT_EQ(SelDigits("abc"), "0");
  struct N {
    std::string s, want;
  };
  // A zero gives the same empty result as text that is no number or too large for an int, so
  // callers cannot tell these cases apart.
  for (const auto& c : std::vector<N>{{"0", ""}, {"12", "12"}, {"-5", "-5"}, {"1x", ""},
                                      {"99999999999", ""}, {"", ""}, {"-", ""}})
    EXPECT_EQ(CheckNumber(c.s), c.want) << c.s;
  EXPECT_EQ(MinInteger(3, -2), -2);
  // The order follows character codes: Latin before Cyrillic, and a capital before the small
  // letters of its alphabet.
  EXPECT_EQ(SortChars("cбaА"), "acАб");
  EXPECT_EQ(WrapFIO("Иванов И.И."), "И.И.Иванов");
  EXPECT_EQ(WrapFIO("Иванов"), "Иванов");

  // The -1 values show later whether a failed search writes to the outputs; it must not. On
  // success start is the first character of the part and end is one past its last: 11 + 11
  // characters = 22.
  int start = -1, end = -1;
  const std::string html = "<a title=\"Привет мир.\">";
  EXPECT_EQ(SelRusPart(html, 1, 100, start, end), "Привет мир.");
  EXPECT_EQ(start, 11);
  EXPECT_EQ(end, 22);
  EXPECT_EQ(SelRusPart("x=Слово  |y", 1, 100, start, end), "Слово");
  start = end = -1;
  EXPECT_EQ(SelRusPart("latin only", 1, 100, start, end), "");
  EXPECT_EQ(start, -1);
  EXPECT_EQ(end, -1);
  EXPECT_EQ(SelRusPart("ab Где", 1, 3, start, end), "");  // the letter lies behind to
}

TEST(KvConversions, HexAndSymbols) {
  struct S {
    char c;
    int want;
  };
  // The values follow the character codes with a gap: small letters lie 32 above the capitals, so
  // 'a' is 10 + 32 = 42 and not 10. A result of 255 marks a character outside the range.
  for (const auto& c : std::vector<S>{{'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'a', 42},
                                      {'z', 67}, {'!', 255}, {'\xC0', 255}})
    EXPECT_EQ(SymToBin(c.c), c.want) << c.c;
  struct H {
    std::string s;
    int n;
    int64_t want;
  };
  // The count caps how many digits are read, and reading stops quietly at the first character that
  // is no capital hex digit. More than 16 digits do not fail: the high bits drop out, and eighteen
  // F leave all 64 bits set, which is -1.
  for (const auto& c : std::vector<H>{{"1F", 2, 31},
                                      {"1f", 2, 1},  // lower case stops the reading
                                      {"FF", 1, 15},
                                      {"G1", 2, 0},
                                      {"", 5, 0},
                                      {"7FFFFFFFFFFFFFFF", 16, INT64_MAX},
                                      {"FFFFFFFFFFFFFFFFFF", 18, -1}})
    EXPECT_EQ(HexToInt(c.s, c.n), c.want) << c.s;
}

TEST(KvConversions, SevenBitPackingRoundTrips) {
  const unsigned char one = 0xA5;
  const std::string packed = BinToStr(&one, 1);
  EXPECT_EQ(packed.size(), 2u);
  unsigned char back[4] = {9, 9, 9, 9};
  EXPECT_EQ(StrToBin(packed, back, 4), 1);
  EXPECT_EQ(back[0], 0xA5);
  // The buffer held 9 here, so the call also writes behind the one byte it reports. Callers must
  // not keep data of their own in the rest of the buffer they pass.
  EXPECT_EQ(back[1], 0);

  std::vector<unsigned char> data(40);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 97 + 13);
  data[5] = 0;
  data[39] = 0;  // a trailing zero byte survives too
  for (int n = 0; n <= 40; ++n) {
    const std::string s = BinToStr(data.data(), n);
    // This is 8 * n / 7 rounded up, seven bits to a character: 1 byte takes 2 characters, 7 take
    // 8, and 8 take 10.
    EXPECT_EQ(static_cast<int>(s.size()), (8 * n + 6) / 7) << n;
    for (char c : s) {
      // Plain char may be signed, and then codes from 192 up would compare as negative. The two
      // allowed ranges hold 64 codes each, 128 together, just enough for seven bits.
      const unsigned char u = static_cast<unsigned char>(c);
      EXPECT_TRUE((u >= '0' && u <= 'o') || u >= 192) << int(u);
    }
    // The filler 0xEE occurs nowhere in the data, so a byte that was not written cannot pass as a
    // match.
    std::vector<unsigned char> out(48, 0xEE);
    EXPECT_EQ(StrToBin(s, out.data(), n), n) << n;
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + n, out.begin())) << n;
  }
  unsigned char small[2];
  // Too small a buffer gives 0 and not a partial count, the same answer as for empty input.
  EXPECT_EQ(StrToBin(BinToStr(data.data(), 10), small, 2), 0);  // does not fit
  EXPECT_EQ(StrToBin("", small, 2), 0);
}

TEST(KvConversions, UnicodeCodesAndAddresses) {
  EXPECT_EQ(RusStrToUnicode("AЁёАя"), u"AЁёАя");
  EXPECT_EQ(RusStrToUnicode(""), u"");
  EXPECT_EQ(RusStrToUnicode("\x96").size(), 1u);

  struct W {
    std::string s, want, rest;
  };
  // The digits that were converted are cut from the text. They are read in pairs, and an odd count
  // leaves the first digit on its own: "123" is "1" and then 23, giving "1N". A leading zero or a
  // character that is no digit converts nothing and leaves the text as it was.
  for (const auto& c : std::vector<W>{{"", "", ""},
                                      {"0123", "", "0123"},
                                      {"!", "!", "!"},
                                      {"1011x", "AB", "x"},
                                      {"123", "1N", ""},
                                      {"36", "a", ""},
                                      {"100", "1!", ""},
                                      {"99", "\xA0", ""}}) {
    std::string s = c.s;
    EXPECT_EQ(WideCodeToCode(s), c.want) << c.s;
    EXPECT_EQ(s, c.rest) << c.s;
  }

  struct I {
    std::string s;
    uint32_t want;
  };
  // Parts fill the address from the high byte down and missing ones stay zero. A bad part ends the
  // reading, so the 3 and 4 behind "x" are lost. 300 is 0x12C, of which only the low byte 0x2C is
  // kept. Without any dot the number is the address itself.
  for (const auto& c : std::vector<I>{{"127.0.0.1", 0x7F000001u},
                                      {"10.1", 0x0A010000u},
                                      {"1.x.3.4", 0x01000000u},
                                      {"300.1.1.1", 0x2C010101u},
                                      {"12345", 12345u},
                                      {"", 0u}})
    EXPECT_EQ(StrToIPAd(c.s), c.want) << c.s;
  EXPECT_EQ(IntToIPAddr(0x7F000001u), "127.0.0.1");
  EXPECT_EQ(StrToIPAd(IntToIPAddr(0xC0A8FF01u)), 0xC0A8FF01u);
}

TEST(KvConversions, BarCodes) {
  struct B {
    std::string s;
    bool want;
  };
  // The digits are weighted 1 and 3 in turn so that the digit before the check digit gets 3, and
  // the sum must be a multiple of 10: 4006381333931 gives 89 + 1 = 90, 96385074 gives 86 + 4 = 90.
  // True for "123" means only that nothing contradicted it. '/' is the character just before '0'.
  for (const auto& c : std::vector<B>{{"4006381333931", true},
                                      {"4006381333932", false},
                                      {"96385074", true},
                                      {"96385075", false},
                                      {"400638133393", false},  // 12 digits
                                      {"123", true},            // too short to check
                                      {"400638133393X", false}, // not a digit
                                      {"9638507/", false},
                                      {"abcd", false}})
    EXPECT_EQ(ChkBarCod(c.s), c.want) << c.s;
}

TEST(KvMail, CheckEmailAndMakeHREF) {
  struct E {
    std::string s;
    bool want;
  };
  // Capitals are refused, so callers have to lower the case first. A dot may not begin the address
  // or touch the "@", and the part behind the "@" needs a dot.
  for (const auto& c : std::vector<E>{{"ivan.petrov@mail.ru", true},
                                      {"ivan.Petrov@mail.ru", false},
                                      {"ivan@.mail.ru", false},
                                      {".ivan@mail.ru", false},
                                      {"ivan.@mail.ru", false},
                                      {"ivan@mailru", false},
                                      {"ivan", false},
                                      {"@mail.ru", false},
                                      {"a_b~c&d@x-y.ru", true},
                                      {"", false}})
    EXPECT_EQ(CheckEmail(c.s), c.want) << c.s;
  EXPECT_FALSE(CheckEmail("a@" + std::string(120, 'b') + ".ru"));

  // The comma and the blank each end a piece, so an empty piece lies between them and shows up as
  // "; ; ".
  EXPECT_EQ(MakeHREF("www.site.ru, ivan@mail.ru"),
            "<a href=\"http://www.site.ru\" target=blank>www.site.ru</a>; ; "
            "<a href=\"mailto:ivan@mail.ru\">ivan@mail.ru</a>");
  EXPECT_EQ(MakeHREF("plain"), "plain");
  EXPECT_EQ(MakeHREF("a@b"), "a@b");
  EXPECT_EQ(MakeHREF("x@y.ru;z"), "<a href=\"mailto:x@y.ru\">x@y.ru</a>; z");
  EXPECT_EQ(MakeHREF(""), "");
  std::string many;
  for (int i = 0; i < 20000; ++i) many += "a;";
  // The 20000 letters are joined by 19999 separators of two characters, 20000 * 3 - 2 in total;
  // the last ";" adds no empty piece. The size also exercises a long list of pieces.
  EXPECT_EQ(MakeHREF(many).size(), 20000u * 3 - 2);
}

TEST(KvMail, GetEmailFldAndHTMLtoText) {
  const std::string msg =
      "From: a\r\nSubject: Hello\r\n\tworld\r\n  again  \r\nTo: b\r\n\r\nbody";
  // Continuation lines begin with a blank or tab and are joined with one blank each, the outer
  // blanks dropped. Field names are case-sensitive, unlike those of GetSubFld.
  EXPECT_EQ(GetEmailFld("Subject", msg), "Hello world again");
  EXPECT_EQ(GetEmailFld("To", msg), "b");
  EXPECT_EQ(GetEmailFld("From", msg), "");  // the first line is not found
  EXPECT_EQ(GetEmailFld("subject", msg), "");
  EXPECT_EQ(GetEmailFld("X", msg), "");

  EXPECT_EQ(HTMLtoText("<table border=1><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr>"
                       "</table>"),
            "\r\n\ta\tb\r\n\tc\r\n");
  // A run of <br> shrinks to one line break, and a tag in capitals is not recognised and stays as
  // text.
  EXPECT_EQ(HTMLtoText("x<br><br><br>y<TR>"), "x\r\ny<TR>");
}

TEST(KvScript, TextProc) {
  struct T {
    std::string text, script;
    bool ok;
    std::string want;
  };
  // A script runs again from its start until a search fails or a pass changes nothing, which is
  // how one ">" and "d" pair removes both comments. In the second row "=" is found, "<;" steps
  // back to the ";" before "key", and "d=" deletes through the "=". The '"' command names a quote
  // character, so that an argument may hold blanks.
  const std::vector<T> cases = {
      {"a/*x*/b/*y*/c", ">/* d*/", true, "abc"},
      {"x;key=1;y", ">= <; d=", true, "x1;y"},
      {"a\r\nb", "r^^ ,", true, "a,b"},
      {"a b a b", "\"' r'a b' x", true, "x x"},
      {"abc", "dc", true, ""},            // the text became empty
      {"abc", "z1", false, "abc"},        // unknown command
      {"abc", ">q", true, "abc"},         // the first search fails: done
      {"abc", "", true, "abc"},
      {"x", ">x i[ ", true, "[x"},       // the script ends at its last blank
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(TextProc(text, c.script), c.ok) << c.script;
    EXPECT_EQ(text, c.want) << c.script;
  }
}

TEST(KvScript, TextProcEndsAtItsLimit) {
  // Each pass finds the same place and inserts before it: it would never end.
  std::string text = "x";
  // Only the final blank sets this script apart from the one in the table above that ends after a
  // single insertion. False reports the stop at a limit, and the text keeps what was inserted
  // until then.
  EXPECT_FALSE(TextProc(text, ">x i["));
  EXPECT_GT(text.size(), 1000u);
  // A replacement that doubles the text every pass stops at the size limit.
  std::string grow = "a";
  EXPECT_FALSE(TextProc(grow, "ra aa"));
  // A pass that starts just below 16 MiB may still double the text, so the bound is twice that
  // size and not the size itself.
  EXPECT_LE(grow.size(), (16u << 20) * 2 + 2);
  // Inserting a long piece at the front again and again: every command moves the
  // whole text, so the run stops on the amount of text walked, well before the size
  // limit.
  std::string front = "x";
  EXPECT_FALSE(TextProc(front, "i" + std::string(2000, '#')));
  EXPECT_LT(front.size(), 16u << 20);
  EXPECT_GT(front.size(), 1u << 20);
  // A long search argument that almost matches everywhere costs its length at every
  // place it is tried: each pass below inserts one "c", then compares about 2000
  // bytes at each of 20000 places and fails. The run stops on the bytes compared
  // after a few hundred passes, not after tens of thousands that would take minutes.
  std::string slow(20000, 'a');
  EXPECT_FALSE(TextProc(slow, "ba ic >" + std::string(2000, 'a') + "b"));
  // The text starts without a "c" and a pass adds one, so counting them counts the passes. One
  // pass compares about 20000 * 2000 = 40 million bytes.
  const size_t passes = static_cast<size_t>(std::count(slow.begin(), slow.end(), 'c'));
  EXPECT_GT(passes, 10u);
  EXPECT_LT(passes, 1000u);
  // A pass that changes nothing ends the script with true.
  std::string same = "abc";
  EXPECT_TRUE(TextProc(same, ">b"));
  EXPECT_EQ(same, "abc");
}

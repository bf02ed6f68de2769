/*
 * Checks how correction tables are read from the sections of an INI text and how values are
 * interpolated in them. The table tests cut a section out with GetIniSection, let Parse turn its
 * rows into Points and look values up, or fill Points by hand. The section tests compare the
 * cut-out text and the values SectionValue finds in it. Messages are expected as strings in
 * tmp.Boxes(), so a test that wants silence checks that it is empty.
 */
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "afu.h"
#include "helpers.h"
#include "test_afu_util.h"

using afutest::Fixture;
using afutest::TempFolder;
using orvtest::ReadFile;
using orv::GetIniSection;
using orv::InterpAFUTable;
using orv::InterpAFUTableHz;
using orv::SectionValue;
using orv::TAfuTable;

namespace {

// The section is cut out first because Parse works on Text; the false asks for the rows as well as
// the key lines.
TAfuTable TableOf(const std::string& file, const std::string& section) {
  TAfuTable t;
  t.Text = GetIniSection(ReadFile(Fixture(file)), section, false);
  t.Parse();
  return t;
}

// Points is flat, with frequency and correction by turns: 100, 10, 1000, 20 means 10 dB at 100 MHz
// and 20 dB at 1000 MHz.
std::vector<double> Pairs(std::initializer_list<double> v) { return std::vector<double>(v); }

}  // namespace

TEST(AfuCorrectionTable, LinearInLogFrequencyClampedAtTheEnds) {
  TempFolder tmp;
  TAfuTable t = TableOf("AFU.ini", "Antenna:П6-51");
  ASSERT_EQ(t.Points, Pairs({100, 10, 1000, 20}));
  // 316.2 MHz lies half-way between 100 and 1000 on a log scale, hence 15 dB. 200 MHz gives 10 +
  // 10 * 0.301 = 13.01 dB, where a linear scale would give about 11.1. Frequencies outside the
  // table, 0 and -5 included, take the value of the nearer end.
  struct Case {
    double mhz, db;
  } cases[] = {
      {316.2, 15.0}, {50, 10}, {2000, 20}, {100, 10}, {1000, 20}, {0, 10}, {-5, 10},
      {std::sqrt(100.0 * 1000.0), 15.0}, {200, 10 + 10 * std::log10(2.0)},
  };
  // The tolerance covers 316.2, which is slightly below the true middle and gives about 14.9996.
  for (const Case& c : cases) EXPECT_NEAR(InterpAFUTable(t, c.mhz), c.db, 1e-3) << c.mhz;
  EXPECT_NEAR(InterpAFUTableHz(t, 316200000), 15.0, 1e-3);
  EXPECT_TRUE(tmp.Boxes().empty());
}

TEST(AfuCorrectionTable, EmptyAndSinglePairTables) {
  TAfuTable empty;
  // An empty table means no correction: exactly 0, also for a frequency of 0.
  EXPECT_EQ(InterpAFUTable(empty, 123.0), 0.0);
  EXPECT_EQ(InterpAFUTableHz(empty, 0), 0.0);
  TAfuTable one;
  one.Points = {50, -3.5};
  // One pair has no segment to interpolate in, so its value holds below, at and above its
  // frequency.
  for (double f : {1.0, 50.0, 51.0, 1e6}) EXPECT_EQ(InterpAFUTable(one, f), -3.5);
}

// The remembered segment must not change any result, whatever order the lookups come in.
TEST(AfuCorrectionTable, LookupOrderDoesNotChangeResults) {
  TAfuTable base;
  // The corrections rise and then fall to 0 at the last pair, so a lookup in a wrong segment shows
  // up in the value.
  base.Points = {1, 2, 10, 4, 100, 6, 1000, 8, 2000, 0};
  std::vector<double> freqs;
  // Gives 28 frequencies from 0.5 to about 2457, so both ends beyond the table (1 and 2000) are
  // covered too.
  for (double f = 0.5; f < 3000; f *= 1.37) freqs.push_back(f);
  std::vector<double> expected;
  for (double f : freqs) {
    // A new copy for each lookup starts from an unused Cache; these results are the reference for
    // the shared table below.
    TAfuTable fresh = base;
    expected.push_back(InterpAFUTable(fresh, f));
  }
  TAfuTable t = base;
  for (size_t i = 0; i < freqs.size(); ++i) EXPECT_EQ(InterpAFUTable(t, freqs[i]), expected[i]);
  for (size_t i = freqs.size(); i-- > 0;) EXPECT_EQ(InterpAFUTable(t, freqs[i]), expected[i]);
  // Jumps between far-apart places, index 0 then 27, 7 then 20, 14 then 13, 21 then 6, so the
  // remembered segment is often the wrong one to start from.
  for (size_t i = 0; i < freqs.size(); i += 7) {
    EXPECT_EQ(InterpAFUTable(t, freqs[i]), expected[i]);
    size_t j = freqs.size() - 1 - i;
    EXPECT_EQ(InterpAFUTable(t, freqs[j]), expected[j]);
  }
  // Cache is the index in Points where a segment starts, so it is even. With 10 values it is at
  // most 6: the segment from 1000 to 2000, whose end pair sits at 8.
  EXPECT_EQ(t.Cache % 2, 0u);
  EXPECT_LE(t.Cache, base.Points.size() - 4);
}

TEST(AfuCorrectionTable, SkipsZeroFrequencyAndUnreadableValuesSilently) {
  TempFolder tmp;
  TAfuTable t = TableOf("afu_rows.ini", "Antenna:Пропуски");
  // 0=5, 5=-1000 and 10=abc are skipped; 1,5=2,0 reads with a decimal comma.
  EXPECT_EQ(t.Points, Pairs({1.5, 2.0, 20, 3.5}));
  // Parsing leaves the remembered segment at the first one.
  EXPECT_EQ(t.Cache, 0u);
  EXPECT_TRUE(tmp.Boxes().empty());
}

TEST(AfuCorrectionTable, UnsortedRowStopsWithMessageKeepingEarlierRows) {
  struct Case {
    const char* section;
    std::vector<double> kept;
  } cases[] = {
      {"Antenna:Убывание", {300, 5}},
      {"Antenna:Повтор", {100, 1}},
  };
  for (const Case& c : cases) {
    // A new folder for each section, so the single message counted below belongs to this one.
    TempFolder tmp;
    TAfuTable t = TableOf("afu_rows.ini", c.section);
    // Reading stops at the row that breaks the order, but the pair before it stays usable.
    EXPECT_EQ(t.Points, c.kept) << c.section;
    EXPECT_EQ(t.Cache, 0u);
    std::vector<std::string> boxes = tmp.Boxes();
    ASSERT_EQ(boxes.size(), 1u) << c.section;
    EXPECT_EQ(boxes[0],
              std::string("О Ш И Б К А|Несортированные данные АФУ: [") + c.section + "]");
  }
}

TEST(AfuCorrectionTable, NoRowsGivesNoDataMessageButNoDeviceIsSilent) {
  const std::string rows = ReadFile(Fixture("afu_rows.ini"));
  // A section that is missing still yields its bare head, so a named device without data is
  // reported. "Feeder:" names no device and yields an empty text, which stays silent. In the case
  // with bare line feeds the message carries the whole text, rows included.
  struct Case {
    std::string text;
    std::string box;  // "" for none
  } cases[] = {
      {GetIniSection(rows, "Antenna:Пустая", false), "О Ш И Б К А|Нет данных АЧХ АФУ: [Antenna:Пустая]"},
      {GetIniSection(rows, "Feeder:Нигде", false), "О Ш И Б К А|Нет данных АЧХ АФУ: [Feeder:Нигде]"},
      {GetIniSection(rows, "Feeder:", false), ""},
      // Rows need a carriage return: a file with bare line feeds holds no readable row.
      {"[Antenna:LF]\n100=1\n1000=2\n", "О Ш И Б К А|Нет данных АЧХ АФУ: [Antenna:LF]\n100=1\n1000=2\n"},
  };
  for (const Case& c : cases) {
    TempFolder tmp;
    TAfuTable t;
    t.Text = c.text;
    // Left-over points, to show that Parse clears the table even when it finds no row.
    t.Points = {1, 1};
    t.Parse();
    EXPECT_TRUE(t.Points.empty());
    std::vector<std::string> boxes = tmp.Boxes();
    if (c.box.empty()) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0], c.box);
    }
  }
}

TEST(AfuIniSections, SectionWholeAndHeadOnly) {
  const std::string ini = ReadFile(Fixture("AFU.ini"));
  EXPECT_EQ(GetIniSection(ini, "Antenna:П6-51", false),
            "[Antenna:П6-51]\r\nType=П6-51\r\nFN=1024\r\nDate=15.03.2027\r\nDest=1\r\n"
            "100=10\r\n1000=20\r\n");
  // With true the text ends before the first row, here 100=10.
  EXPECT_EQ(GetIniSection(ini, "Antenna:П6-51", true),
            "[Antenna:П6-51]\r\nType=П6-51\r\nFN=1024\r\nDate=15.03.2027\r\nDest=1\r\n");
  // The last section runs to the end of the text.
  EXPECT_EQ(GetIniSection(ini, "Feeder:Кабель 5м", false),
            "[Feeder:Кабель 5м]\r\nType=РК50\r\nFN=12\r\nDate=01.02.2027\r\nDest=-1\r\n"
            "100=1\r\n1000=3\r\n");
  // A section of key lines only keeps them all; the next head ends it.
  EXPECT_EQ(GetIniSection(ini, "Analyzer:Имитатор", true),
            "[Analyzer:Имитатор]\r\nName=Имитатор\r\nType=ИМ-1\r\nFN=0001\r\nDate=01.01.2027\r\n");
  // A key line starting with a Cyrillic letter is a key line, not a row.
  const std::string rows = ReadFile(Fixture("afu_rows.ini"));
  EXPECT_EQ(GetIniSection(rows, "Antenna:Пропуски", true),
            "[Antenna:Пропуски]\r\nType=Т\r\nЗамечание=строка с буквы\r\n");
  // Missing sections: nothing for a device not chosen, else a bare head.
  EXPECT_EQ(GetIniSection(ini, "Antenna:", false), "");
  // The part after the colon decides: empty gives an empty text, while a name not found gives its
  // head, with or without the flag.
  EXPECT_EQ(GetIniSection(ini, "Antenna:", true), "");
  EXPECT_EQ(GetIniSection(ini, "Antenna:Нет такой", false), "[Antenna:Нет такой]\r\n");
  EXPECT_EQ(GetIniSection("", "Analyzer:Имитатор", true), "[Analyzer:Имитатор]\r\n");
  // Names match byte for byte.
  EXPECT_EQ(GetIniSection(ini, "antenna:П6-51", false), "[antenna:П6-51]\r\n");
}

TEST(AfuIniSections, HeadOnlyAtTheEndOfTheText) {
  // A last line without a line end is kept as it stands; none is added.
  EXPECT_EQ(GetIniSection("[A:x]\r\nType=1", "A:x", true), "[A:x]\r\nType=1");
  EXPECT_EQ(GetIniSection("[A:x]\r\nType=1\r\n", "A:x", true), "[A:x]\r\nType=1\r\n");
  EXPECT_EQ(GetIniSection("[A:x]", "A:x", true), "[A:x]");
  // The row 5=1 ends the head-only text although no key line comes before it.
  EXPECT_EQ(GetIniSection("[A:x]\r\n5=1\r\n", "A:x", true), "[A:x]\r\n");
}

TEST(AfuIniSections, SectionValueAndDeviceName) {
  const std::string ini = ReadFile(Fixture("AFU.ini"));
  const std::string ant = GetIniSection(ini, "Antenna:П6-51", true);
  EXPECT_EQ(SectionValue(ant, "Type"), "П6-51");
  EXPECT_EQ(SectionValue(ant, "Date"), "15.03.2027");
  // The section has no Name line, so the name is the part of the head after the colon.
  EXPECT_EQ(SectionValue(ant, "Name"), "П6-51");  // from the head
  EXPECT_EQ(SectionValue(ant, "Serial"), "");
  EXPECT_EQ(SectionValue(GetIniSection(ini, "Analyzer:Имитатор", true), "Name"), "Имитатор");
  EXPECT_EQ(SectionValue("", "Name"), "");
  // A text without a head comes back whole as the name.
  EXPECT_EQ(SectionValue("plain", "Name"), "plain");
  EXPECT_EQ(SectionValue("[Antenna:bare]\r\n", "Name"), "bare");
  // The value ends with the text when no line end follows.
  EXPECT_EQ(SectionValue("[x]\r\nType=last", "Type"), "last");
}

TEST(AfuIniSections, ReadsTheFileInAnyLetterCase) {
  TempFolder tmp;
  const std::string bytes = ReadFile(Fixture("AFU.ini"));
  orvtest::WriteFile(tmp.Path("AFU.ini"), bytes);
  EXPECT_EQ(orv::ReadAfuIni(tmp.Path("AFU.ini")), bytes);
  // Only AFU.ini exists in the folder, so on a case-sensitive file system this name is found only
  // by a search that ignores case. A different name or a missing folder reads as empty.
  EXPECT_EQ(orv::ReadAfuIni(tmp.Path("AFU.INI")), bytes);
  EXPECT_EQ(orv::ReadAfuIni(tmp.Path("other.ini")), "");
  EXPECT_EQ(orv::ReadAfuIni(tmp.Path("nofolder/AFU.ini")), "");
}

// A named pipe in place of "AFU.ini" reads as no file at once, in either spelling.
TEST(AfuIniSections, PipeInPlaceOfTheFileDoesNotBlock) {
  TempFolder tmp;
  // Opening a pipe for reading normally waits for a writer, and there is none here. The pipe is
  // met once under its exact name and once through the search that ignores case.
  ASSERT_EQ(::mkfifo(tmp.Path("AFU.INI").c_str(), 0600), 0);
  for (const char* name : {"AFU.INI", "AFU.ini"}) {
    // Starts non-empty, so the check below proves that the read ran and gave an empty text.
    std::string text = "x";
    EXPECT_TRUE(orvtest::ReturnsDespitePipe(tmp.Path("AFU.INI"),
                                            [&] { text = orv::ReadAfuIni(tmp.Path(name)); }))
        << name;
    EXPECT_EQ(text, "") << name;
  }
}

// The sample shipped in the program folder: every device reads whole, sorted, without
// a message, and each names the analyzer of the simulator.
TEST(AfuIniSections, ShippedSampleReadsCleanly) {
  TempFolder tmp;
  const std::string ini = ReadFile(std::string(ORVANT_FIXTURES) + "/../../data/AFU.ini");
  ASSERT_FALSE(ini.empty());
  EXPECT_EQ(SectionValue(GetIniSection(ini, "Analyzer:Имитатор", true), "Name"), "Имитатор");
  int devices = 0;
  // Walks from bracket to bracket and takes the text between them as the section name, so a device
  // added to the sample is tested without a change here.
  for (size_t p = ini.find('['); p != std::string::npos; p = ini.find('[', p + 1)) {
    const size_t e = ini.find(']', p);
    ASSERT_NE(e, std::string::npos);
    const std::string name = ini.substr(p + 1, e - p - 1);
    // The analyzer section is checked above and left out of the row checks; rfind with position 0
    // tests for the prefix.
    if (name.rfind("Analyzer:", 0) == 0) continue;
    TAfuTable t;
    t.Text = GetIniSection(ini, name, false);
    t.Parse();
    // Two pairs are the least that give a segment to interpolate in.
    EXPECT_GE(t.PairCount(), 2u) << name;
    EXPECT_EQ(SectionValue(t.Text, "Name"), name.substr(name.find(':') + 1));
    ++devices;
  }
  // Keeps the test from passing when the loop finds few devices or none.
  EXPECT_GE(devices, 6);
  EXPECT_TRUE(tmp.Boxes().empty());
  // The first line feed must be the second byte of the first CRLF, so a bare one before it fails.
  EXPECT_EQ(ini.find("\n"), ini.find("\r\n") + 1);  // CRLF line ends
}

// The panel's antenna-path rules: its reader of "AFU.ini", the choice of the
// corrected component with the working limits, the correction of a level, and the
// record editor's checks, section rewrite and text exchange.
#include <sys/stat.h>

#include <cmath>
#include <functional>

#include "afu.h"
#include "afu_edit.h"
#include "afu_panel.h"
#include "dialogs.h"
#include "inifile.h"
#include "test_support.h"
#include "text.h"

using namespace orv;

namespace {

// Splits on '\n' and drops one '\r' before it, so CRLF and LF text give the same lines. The text
// after the last '\n' counts as a line too: "a\r\n" gives "a" and "", and an empty text gives one
// empty line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  // The test is <= so that a text ending in '\n' still yields its last, empty line. When no '\n'
  // is left, nl becomes text.size() and pos moves one past it, which ends the loop.
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    size_t end = nl;
    if (end > pos && text[end - 1] == '\r') --end;
    out.push_back(text.substr(pos, end - pos));
    pos = nl + 1;
  }
  return out;
}

// Boxes shown while alive, as "caption|text" lines.
class BoxLog {
 public:
  // The log file has the same name for each object in a test, so the old one is removed first;
  // otherwise boxes from an earlier case would show up in Text(). The script is global state: two
  // of these must not be alive at once, since the first to die switches it off for both.
  explicit BoxLog(const std::filesystem::path& dir, const std::string& answers = "")
      : path_((dir / "boxes.log").string()) {
    std::filesystem::remove(path_);
    dlg::SetScript(path_, answers);
  }
  ~BoxLog() { dlg::SetScript("", ""); }
  // The log is written in UTF-8, while the expected texts are compared in CP1251, hence the
  // conversion. A test that expects no box compares this with an empty string.
  std::string Text() const { return Utf8ToCp1251(orvtest::ReadFile(path_)); }

 private:
  std::string path_;
};

// Rows are MHz=dB. "Bad" starts at frequency 0, "Uns" repeats 100 instead of rising, "Far" begins
// above the end of M1 so that their ranges can't meet, and H1 has a decimal comma: 0,009 MHz is
// 9000 Hz.
const char* kAfu =
    "[Antenna:A1]\r\nType=T\r\nFN=1\r\nDate=d\r\nDest=1\r\n100=10\r\n1000=20\r\n"
    "[Amplifier:M1]\r\nType=M\r\n200=3\r\n500=4\r\n"
    "[Feeder:F1]\r\n150=1\r\n2000=2\r\n"
    "[Antenna:Bad]\r\n0=5\r\n100=6\r\n"
    "[Antenna:Uns]\r\n100=1\r\n100=2\r\n"
    "[Antenna:Far]\r\n5000=1\r\n6000=2\r\n"
    "[Antenna:H1]\r\nDest=0\r\n0,009=42\r\n30=20\r\n";

}  // namespace

class AfuPanel : public orvtest::ScratchTest {};

// Runs the reader both ways: with fill it stores the rows as well as the range, without it just
// the range. An empty name or "Нет" means no device and succeeds with a zero range and no box.
TEST_F(AfuPanel, ReaderRowRules) {
  const auto lines = Lines(kAfu);
  struct Case {
    const char* prefix;
    const char* name;
    bool fill;
    bool ok;
    const char* box;  // expected box text, "" none
    // In Hz, though the file holds MHz. A failed read keeps what it had reached: "Uns" stops at
    // its second row, so low is already 100 MHz, high is still 0 and one pair is stored.
    int64_t low, high;
    size_t pairs;
  };
  const Case cases[] = {
      {kAfuAntenna, "A1", true, true, "", 100000000, 1000000000, 2},
      {kAfuAntenna, "", true, true, "", 0, 0, 0},
      {kAfuAntenna, "Нет", true, true, "", 0, 0, 0},
      {kAfuAntenna, "Nope", true, false, "О Ш И Б К А|Не найдена информация о 'Nope'\n", 0, 0, 0},
      {kAfuAntenna, "Bad", true, false, "О Ш И Б К А|Ошибка в данных о 'Bad'\n", 0, 0, 0},
      {kAfuAntenna, "Uns", true, false, "О Ш И Б К А|Несортированные данные о 'Uns'\n", 100000000, 0, 1},
      // Only the range read: the unsorted rows are accepted.
      {kAfuAntenna, "Uns", false, true, "", 100000000, 100000000, 0},
      {kAfuAntenna, "H1", true, true, "", 9000, 30000000, 2},
      // The prefix is part of the head: an amplifier is no antenna.
      {kAfuAntenna, "M1", true, false, "О Ш И Б К А|Не найдена информация о 'M1'\n", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.fill ? " fill" : " range"));
    BoxLog log(dir);
    // The table and the device start with junk, so the checks below also prove that a filling read
    // clears the table and that the range is reset to 0 when the device is absent or not found.
    std::vector<double> table{1, 2};
    TAfuDevice dev{"x", 7, 8};
    EXPECT_EQ(LoadAFUTable(c.prefix, c.name, &table, lines, &dev, c.fill), c.ok);
    EXPECT_EQ(log.Text(), c.box);
    EXPECT_EQ(dev.fLow, c.low);
    EXPECT_EQ(dev.fHigh, c.high);
    // The table is flat, frequency and level in turn, so two pairs make four numbers.
    if (c.fill) EXPECT_EQ(table.size(), 2 * c.pairs);
    else EXPECT_EQ(table.size(), 2u);  // left alone
  }
}

TEST_F(AfuPanel, MissingFileIsEmptyAndUnreadableFileRefused) {
  std::vector<std::string> lines{"old"};
  // A file that isn't there counts as an empty one: the call succeeds and the old line is dropped.
  // The lack of data is then reported by the lookup of the device.
  EXPECT_TRUE(ReadAfuLines((dir / "AFU.ini").string(), lines));
  EXPECT_TRUE(lines.empty());
  {
    BoxLog log(dir);
    TAfuDevice dev{};
    // A null table is accepted here because fill is false.
    EXPECT_FALSE(LoadAFUTable(kAfuAntenna, "A1", nullptr, lines, &dev, false));
    EXPECT_EQ(log.Text(), "О Ш И Б К А|Не найдена информация о 'A1'\n");
  }
  // Opening a pipe for reading normally blocks until a writer appears, and none ever does here. A
  // reader that didn't refuse it would hang the test.
  ASSERT_EQ(::mkfifo((dir / "pipe.ini").c_str(), 0600), 0);
  EXPECT_FALSE(ReadAfuLines((dir / "pipe.ini").string(), lines));  // returns at once
  orvtest::WriteFile(dir / "AFU.ini", kAfu);
  ASSERT_TRUE(ReadAfuLines((dir / "AFU.ini").string(), lines));
  EXPECT_EQ(lines[0], "[Antenna:A1]");
}

// The first argument picks the set: 1 is E, 2 is H, 0 is none. The working band is the overlap of
// the chosen set's devices, from the highest low end to the lowest high end.
TEST_F(AfuPanel, ChoiceNarrowsTheBandAndCorrects) {
  const auto lines = Lines(kAfu);
  const TAfuNames e{"A1", "M1", "F1"}, h{"H1", "Нет", ""};
  TAfuSet setE{}, setH{};
  BoxLog log(dir);
  const int64_t aLow = 9000, aHigh = 2700000000;

  // setE and setH are filled by the call and handed on to the next ones, so each later choice also
  // has to cope with what the previous one left in them.
  TAfuState s = ApplyAfuChoice(1, lines, e, h, setE, setH, aLow, aHigh);
  EXPECT_TRUE(s.on);
  // Antenna 100..1000 MHz, amplifier 200..500, feeder 150..2000: 200..500 MHz.
  EXPECT_EQ(s.fLow, 200000000);
  EXPECT_EQ(s.fHigh, 500000000);
  EXPECT_EQ(s.rangeLabel, "200 МГц..500 МГц");
  // Every device's range is read, the tables only of the chosen set.
  EXPECT_EQ(setH.antenna.fLow, 9000);
  EXPECT_EQ(setH.antenna.fHigh, 30000000);
  EXPECT_EQ(s.ant.size(), 4u);
  TAfuCorrection corr(s.ant, s.amp, s.fdr);
  // 316.2 MHz: antenna 15 dB, amplifier between 3 and 4, feeder between 1 and 2.
  const double amp = 3 + (std::log10(316.2) - std::log10(200)) / (std::log10(500) - std::log10(200));
  const double fdr = 1 + (std::log10(316.2) - std::log10(150)) / (std::log10(2000) - std::log10(150));
  // Amplifier gain is subtracted and feeder loss added: 15 - 3.5 + 1.29 is about 12.79 dB.
  EXPECT_NEAR(corr.At(316200000), 15.0 - amp + fdr, 1e-3);

  // H: the antenna alone (amplifier "Нет", feeder none) sets the band.
  s = ApplyAfuChoice(2, lines, e, h, setE, setH, aLow, aHigh);
  EXPECT_TRUE(s.on);
  EXPECT_EQ(s.fLow, 9000);
  EXPECT_EQ(s.fHigh, 30000000);
  EXPECT_EQ(s.rangeLabel, "9 кГц..30 МГц");
  // The amplifier table of the E choice must not survive in the new state, or H would be corrected
  // by a device it doesn't have.
  EXPECT_TRUE(s.amp.empty());

  // None: the analyzer's whole range, no tables.
  s = ApplyAfuChoice(0, lines, e, h, setE, setH, aLow, aHigh);
  EXPECT_FALSE(s.on);
  EXPECT_TRUE(s.ant.empty() && s.amp.empty() && s.fdr.empty());
  EXPECT_EQ(s.fLow, aLow);
  EXPECT_EQ(s.fHigh, aHigh);
  EXPECT_EQ(s.rangeLabel, "9 кГц..2.7 ГГц");
  // One log spans all three choices, so this also shows that "Нет" and empty names raise no box.
  EXPECT_EQ(log.Text(), "");
}

TEST_F(AfuPanel, ChoiceStopsAtTheFirstBadDeviceOfItsSetAndReportsNoOverlap) {
  const auto lines = Lines(kAfu);
  const std::string kBad = "О Ш И Б К А|Ошибка в данных о 'Bad'\n";
  struct Case {
    const char* name;
    int index;
    TAfuNames e, h;
    std::string box;
    bool failed, on;
    const char* range;
    // Both sets start zeroed in each case, so a 0 here means that the device failed or was never
    // reached. In the first case eAmp stays 0 because E stops at its antenna; in the last, E is
    // read in full although H fails.
    int64_t eAnt, eAmp, hAnt;  // high ends read
  } cases[] = {
      {"E chosen, its antenna broken: nothing after it in E, no correction; H read all the same",
       1, {"Bad", "M1", "F1"}, {"H1", "", ""}, kBad, true, false, "", 0, 0, 30000000},
      {"H chosen: the broken E antenna neither stops nor spoils it, and is no error of H",
       2, {"Bad", "M1", "F1"}, {"H1", "", ""}, "", false, true, "9 кГц..30 МГц", 0, 0, 30000000},
      {"none chosen: nothing applied, nothing failed",
       0, {"Bad", "M1", "F1"}, {"Uns", "", ""}, "", false, false, "9 кГц..2.7 ГГц", 0, 0, 100000000},
      {"H chosen, its own antenna broken",
       2, {"A1", "M1", "F1"}, {"Bad", "", ""}, kBad, true, false, "", 1000000000, 500000000, 0},
  };
  // The third case names "Uns" in H and still passes: with no set chosen just the ranges are read,
  // and the range read doesn't check the order of rows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TAfuSet setE{}, setH{};
    BoxLog log(dir);
    const TAfuState s = ApplyAfuChoice(c.index, lines, c.e, c.h, setE, setH, 9000, 2700000000);
    EXPECT_EQ(log.Text(), c.box);
    EXPECT_EQ(s.loadFailed, c.failed);
    EXPECT_EQ(s.on, c.on);
    EXPECT_EQ(s.ant.size(), c.on ? 4u : 0u);
    EXPECT_EQ(s.rangeLabel, c.range);
    EXPECT_EQ(setE.antenna.fHigh, c.eAnt);
    EXPECT_EQ(setE.amplifier.fHigh, c.eAmp);
    EXPECT_EQ(setH.antenna.fHigh, c.hAnt);
  }
  TAfuSet setE{}, setH{};
  BoxLog log(dir);
  // Far starts at 5000 MHz and M1 ends at 500 MHz, so the band is empty. That is told by overlap
  // and the blank label, without a box.
  TAfuState s = ApplyAfuChoice(1, lines, {"Far", "M1", ""}, {}, setE, setH, 9000, 2700000000);
  EXPECT_FALSE(s.overlap);
  EXPECT_TRUE(s.rangeLabel.empty());
  EXPECT_EQ(log.Text(), "");
}

TEST(AfuText, NumbersAndFrequencies) {
  // The text ends in the unit's prefix, or in a bare space below 1 kHz, so that "Гц" can be
  // appended directly. The value is rounded to one decimal and a trailing zero dropped: 2040000000
  // is 2.04, then 2.0, then "2 Г".
  const std::pair<int64_t, const char*> freqs[] = {
      {0, "0 "}, {999, "999 "}, {9000, "9 к"}, {150000, "150 к"}, {2700000000, "2.7 Г"},
      {37000000, "37 М"}, {2040000000, "2 Г"}, {123456789, "123.5 М"}};
  for (auto [hz, text] : freqs) EXPECT_EQ(FreqToStr(hz, 1), text) << hz;
  EXPECT_EQ(FloatToStrTrim(2.50, 2), "2.5");
  EXPECT_EQ(FloatToStrTrim(7.0, 2), "7");
  // Two decimals are asked for, but a value this large comes out rounded to a whole number.
  EXPECT_EQ(FloatToStrTrim(12345.6, 2), "12346");
  std::string t = "Antenna:A1";
  EXPECT_TRUE(StripPrefix(t, "Antenna:"));
  EXPECT_EQ(t, "A1");
  // Without a match the text has to stay as it is, which the next check confirms.
  EXPECT_FALSE(StripPrefix(t, "Feeder:"));
  EXPECT_EQ(t, "A1");
}

class AfuEditor : public orvtest::ScratchTest {};

// CheckAfuRecord returns the first problem it meets, in the order name, model, serial number,
// antenna kind, date, number of rows, then the cells. The field, row and column tell where the
// problem is.
TEST_F(AfuEditor, ChecksInTheirOrder) {
  TAfuRecord ok;
  // A valid antenna record; each case spoils a copy of it. Kind 1 is an antenna and 2 an
  // amplifier, and dest matters for the antenna.
  ok.kind = 1, ok.name = "N", ok.type = "T", ok.fn = "1", ok.date = "01.01.2027", ok.dest = 1;
  ok.rows = {{"100", "5"}, {"1000", "7"}};
  struct Case {
    const char* what;
    std::function<void(TAfuRecord&)> edit;
    bool add, chosen;
    TAfuField field;
    int row, col;
    const char* message;
  };
  // "No name" and "model" clear two fields each, which pins the order: the earlier field is the
  // one reported. "Unsorted" repeats 100, so equal frequencies are refused as well as falling
  // ones. A level may have a sign, but a frequency has to begin with a digit, so "+100" fails.
  const Case cases[] = {
      {"all good", [](TAfuRecord&) {}, true, false, TAfuField::None, -1, -1, ""},
      {"no name", [](TAfuRecord& r) { r.name.clear(); r.type.clear(); }, true, false, TAfuField::Name, -1, -1, "Не задано наименование!"},
      {"edit, none chosen", [](TAfuRecord&) {}, false, false, TAfuField::Name, -1, -1, "Не задано наименование!"},
      {"reserved name", [](TAfuRecord& r) { r.name = "Нет"; }, true, false, TAfuField::Name, -1, -1, "Недопустимое наименование!"},
      {"bracket", [](TAfuRecord& r) { r.name = "A]B"; }, true, false, TAfuField::Name, -1, -1, "Недопустимое наименование!"},
      {"blank end", [](TAfuRecord& r) { r.name = "A "; }, true, false, TAfuField::Name, -1, -1, "Недопустимое наименование!"},
      {"model", [](TAfuRecord& r) { r.type.clear(); r.fn.clear(); }, true, false, TAfuField::Type, -1, -1, "Не задана модель!"},
      {"serial", [](TAfuRecord& r) { r.fn.clear(); }, true, false, TAfuField::FN, -1, -1, "Не задан зав.номер!"},
      {"antenna kind", [](TAfuRecord& r) { r.dest = -1; }, true, false, TAfuField::Dest, -1, -1, "Не задан вид антенны!"},
      {"amplifier needs no kind", [](TAfuRecord& r) { r.kind = 2; r.dest = -1; }, true, false, TAfuField::None, -1, -1, ""},
      {"date", [](TAfuRecord& r) { r.date.clear(); }, true, false, TAfuField::Date, -1, -1, "Не задана дата следующей поверки!"},
      {"one row", [](TAfuRecord& r) { r.rows.pop_back(); }, true, false, TAfuField::Grid, -1, -1, "Менее двух строк в таблице!"},
      {"zero frequency", [](TAfuRecord& r) { r.rows[1].first = "0"; }, true, false, TAfuField::Grid, 1, 0, "Ошибка в данных (частота)!"},
      {"frequency no digit", [](TAfuRecord& r) { r.rows[0].first = "+100"; }, true, false, TAfuField::Grid, 0, 0, "Ошибка в данных (частота)!"},
      {"bad level", [](TAfuRecord& r) { r.rows[0].second = "x"; }, true, false, TAfuField::Grid, 0, 1, "Ошибка в данных (уровень)!"},
      {"unsorted", [](TAfuRecord& r) { r.rows[1] = {"100", "6"}; }, true, false, TAfuField::Grid, 1, 0, "Несортированные данные по частоте!"},
      {"comma decimals", [](TAfuRecord& r) { r.rows = {{"0,5", "-3,5"}, {"1,5", "2"}}; }, false, true, TAfuField::None, -1, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TAfuRecord r = ok;
    c.edit(r);
    TAfuCheck chk = CheckAfuRecord(r, c.add, c.chosen);
    EXPECT_EQ(chk.message, c.message);
    EXPECT_EQ(chk.field, c.field);
    // The cell is compared just where a case names one; rows and columns count from 0.
    if (c.row >= 0) {
      EXPECT_EQ(chk.row, c.row);
      EXPECT_EQ(chk.col, c.col);
    }
  }
}

// Saves over an existing section, then reads the file back through the panel's own reader, so the
// writer and the reader are held to the same format.
TEST_F(AfuEditor, SaveReplacesTheSectionAndTheReaderTakesIt) {
  const std::string path = (dir / "AFU.ini").string();
  // A section of another kind comes first, to show that the rewrite carries over heads it has no
  // use for.
  orvtest::WriteFile(path, std::string("[Analyzer:Имитатор]\r\nName=Имитатор\r\n") + kAfu);
  TAfuRecord rec;
  rec.kind = 1, rec.name = "A1", rec.type = "Новая", rec.fn = "9", rec.date = "d2", rec.dest = 2;
  rec.rows = {{"100", "5"}, {"1000", "7"}};
  std::string err;
  ASSERT_TRUE(SaveAfuRecord(path, rec, err)) << err;
  const std::string text = orvtest::ReadFile(path);
  // The old A1 is gone, the new one stands at the end, the rest is untouched.
  EXPECT_EQ(text.find("100=10"), std::string::npos);
  // The analyzer's section now runs straight into M1: neither a row of the old A1 nor a blank line
  // is left between them.
  EXPECT_NE(text.find("[Analyzer:Имитатор]\r\nName=Имитатор\r\n[Amplifier:M1]"), std::string::npos);
  const std::string tail =
      "[Antenna:A1]\r\nType=Новая\r\nFN=9\r\nDate=d2\r\nDest=2\r\n100=5\r\n1000=7\r\n";
  ASSERT_GT(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadAfuLines(path, lines));
  std::vector<double> table;
  TAfuDevice dev{};
  BoxLog log(dir);
  ASSERT_TRUE(LoadAFUTable(kAfuAntenna, "A1", &table, lines, &dev, true));
  EXPECT_EQ(table, (std::vector<double>{100, 5, 1000, 7}));
  // ReadAfuRows gives the cells as text, as the editor holds them, while the table above holds
  // numbers.
  EXPECT_EQ(ReadAfuRows(lines, "Antenna:A1"), rec.rows);

  // An amplifier gets Dest=-1; a new file is made when there is none.
  TAfuRecord amp = rec;
  amp.kind = 2, amp.name = "M9", amp.dest = -1;
  const std::string fresh = (dir / "new.ini").string();
  ASSERT_TRUE(SaveAfuRecord(fresh, amp, err));
  EXPECT_EQ(orvtest::ReadFile(fresh),
            "[Amplifier:M9]\r\nType=Новая\r\nFN=9\r\nDate=d2\r\nDest=-1\r\n100=5\r\n1000=7\r\n");

  // Deleting takes the whole head with its prefix and ignores letter case.
  ASSERT_TRUE(DeleteAfuSection(path, "antenna:a1", err));
  EXPECT_EQ(orvtest::ReadFile(path).find("[Antenna:A1]"), std::string::npos);
}

// Saving and deleting both rewrite the file from what was read. Had they gone on after a partial
// read, the rest of the user's records would be lost, so they must fail and leave each byte in
// place.
TEST_F(AfuEditor, UnreadableFileIsLeftWhole) {
  const std::string path = (dir / "AFU.ini").string();
  orvtest::WriteFile(path, kAfu);
  // Larger than any "AFU.ini" may be: it can't be read whole.
  std::string big(kAfu);
  // 17 MiB: valid sections at the start, then padding with blanks, so the size alone is the
  // obstacle.
  big.resize(size_t(17) << 20, ' ');
  orvtest::WriteFile(path, big);
  TAfuRecord rec;
  rec.name = "Z", rec.type = "T", rec.fn = "1", rec.date = "d", rec.dest = 0;
  rec.rows = {{"1", "1"}, {"2", "2"}};
  std::string err;
  EXPECT_FALSE(SaveAfuRecord(path, rec, err));
  EXPECT_FALSE(err.empty());
  EXPECT_FALSE(DeleteAfuSection(path, "Antenna:A1", err));
  EXPECT_EQ(orvtest::ReadFile(path), big);
  // A pipe in its place is refused at once, never waited on.
  const std::string pipe = (dir / "pipe.ini").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_FALSE(SaveAfuRecord(pipe, rec, err));
}

// Exported rows are tab-separated with CRLF ends. Import is looser: it also takes runs of blanks,
// empty lines and a last line without an end.
TEST(AfuExchange, ExportImportRoundTripAndBadLines) {
  const std::vector<TAfuRow> rows{{"100", "5"}, {"1000", "7,5"}, {"2000", "-3"}};
  const std::string text = ExportAfuRows(rows);
  EXPECT_EQ(text, "100\t5\r\n1000\t7,5\r\n2000\t-3\r\n");
  std::vector<TAfuRow> back;
  int bad = -1;
  ASSERT_TRUE(ImportAfuRows(text, back, bad));
  EXPECT_EQ(back, rows);
  ASSERT_TRUE(ImportAfuRows("\n 100   5 \n\n200\t6", back, bad));
  // The three rows of the first import are gone: a successful import replaces the rows and doesn't
  // append.
  EXPECT_EQ(back, (std::vector<TAfuRow>{{"100", "5"}, {"200", "6"}}));

  // Each text is paired with the number of its bad line, counted from 1. Refused are a frequency
  // that is no number, three fields, a single field and a level of 100 digits.
  const std::pair<std::string, int> refused[] = {
      {"100\t5\nabc\t6\n", 2},
      {"100\t5\t9\n", 1},
      {"100\n", 1},
      {"1\t2\n3\t" + std::string(100, '4') + "\n", 2},
  };
  for (const auto& [t, line] : refused) {
    std::vector<TAfuRow> keep{{"1", "1"}};
    EXPECT_FALSE(ImportAfuRows(t, keep, bad));
    EXPECT_EQ(bad, line);
    // A good first line must not slip in before the bad one is met: on failure the caller's rows
    // stay.
    EXPECT_EQ(keep.size(), 1u);
  }
}

// The grid never drops below two rows by deletion, which matches the least that CheckAfuRecord
// accepts. Inserting puts a blank row at the selection and pushes the old one down, so current
// stays 1 and now points to the blank.
TEST(AfuGridRows, InsertAndDelete) {
  TAfuGrid g;
  g.rows = {{"1", "a"}, {"2", "b"}};
  g.current = 1;
  EXPECT_FALSE(g.DeleteRow());  // two rows stay
  g.InsertRow();
  EXPECT_EQ(g.rows, (std::vector<TAfuRow>{{"1", "a"}, {"", ""}, {"2", "b"}}));
  EXPECT_EQ(g.current, 1);
  g.current = 2;
  EXPECT_TRUE(g.DeleteRow());  // the last one: the selection moves up
  EXPECT_EQ(g.rows.size(), 2u);
  EXPECT_EQ(g.current, 1);
}

// Two lookups exist for the same points and must agree, or a level would depend on which one was
// used. The frequencies lie below the table, on its points, between them and above it.
TEST(AfuLookup, UncachedLookupMatchesTheTableLookup) {
  TAfuTable t;
  t.Points = {0.009, 42, 0.1, 30.5, 1, 21, 10, 18, 30, 20, 1000, 26};
  for (double f : {0.001, 0.009, 0.05, 0.1, 0.5, 3.0, 10.0, 29.9, 30.0, 316.2, 999.0, 5000.0}) {
    SCOPED_TRACE(f);
    EXPECT_DOUBLE_EQ(InterpAfuPoints(t.Points, f), InterpAFUTable(t, f));
  }
  // Halfway between 100 and 1000 on a logarithmic scale, hence 15; a linear scale would give about
  // 12.4.
  EXPECT_NEAR(InterpAfuPoints({100, 10, 1000, 20}, 316.2), 15.0, 1e-3);
  // Outside the table the nearest end level holds, with no extrapolation, and an empty table gives
  // 0, meaning no correction.
  EXPECT_EQ(InterpAfuPoints({100, 10, 1000, 20}, 50), 10);
  EXPECT_EQ(InterpAfuPoints({100, 10, 1000, 20}, 2000), 20);
  EXPECT_EQ(InterpAfuPoints({}, 2000), 0);
}

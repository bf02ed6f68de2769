/*
 * Pins down how a job file is read, written and turned into analyzer settings. Typically a test
 * writes raw bytes into a scratch folder, opens them as a TIniFile and passes that to ReadJobMain
 * or ReadSubJob with the Editor, Check or Run reader, whose defaults and key sets differ. Results
 * are compared as structs, as key-to-text maps against two tables of expected defaults, or as
 * bytes on disk after a write. The settings test carries the Run reader's result on into the
 * measure, search and mode blocks, whose levels and bandwidths come from the value lists of the
 * installed receiver record.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "helpers.h"
#include "inifile.h"
#include "jobfile.h"
#include "test_job_support.h"
#include "test_support.h"

using namespace orv;

namespace {

class JobFileTest : public orvtest::ScratchTest {
 protected:
  std::string Path(const std::string& name = "job.jbf") { return (dir / name).string(); }
  // The bytes go to disk before the TIniFile is opened on them. A second call with the same name
  // replaces the file under an earlier TIniFile, so a test that still needs the first one passes
  // another name.
  TIniFile Make(const std::string& bytes, const std::string& name = "job.jbf") {
    orvtest::WriteFile(dir / name, bytes);
    return TIniFile(Path(name));
  }
  // Being a member, the record is installed before the test body starts and removed when the
  // fixture is destroyed, so no test has to install it itself.
  orvtest::JobRecord rec;
};

// Every value of a reader's result in the form it is written to the file.
std::map<std::string, std::string> Render(const JobMain& j) {
  auto b = [](bool v) { return std::string(v ? "1" : "0"); };
  auto i = [](int64_t v) { return IntToStr(v); };
  return {{"Pause", b(j.Pause)}, {"REF_izm", i(j.RefIzm)}, {"ATT_izm", i(j.AttIzm)},
          {"RBW_izm", i(j.RbwIzm)}, {"VBW_izm", i(j.VbwIzm)}, {"DataBase", i(j.DataBase)},
          {"EDataBaseFile", j.EDataBaseFile}, {"HDataBaseFile", j.HDataBaseFile},
          {"E-comp", b(j.EComp)}, {"H-comp", b(j.HComp)}, {"Calibration", b(j.Calibration)},
          {"FList", j.FList}, {"CorrIzm", b(j.CorrIzm)}, {"IzmSnd", b(j.IzmSnd)},
          {"ManComm", b(j.ManComm)}, {"AutoDel", b(j.AutoDel)}, {"IzmTime", i(j.IzmTime)},
          {"ComOrder", i(j.ComOrder)}, {"ComChan", i(j.ComChan)}, {"Time_ON", i(j.TimeOn)},
          {"Time_OFF", i(j.TimeOff)}, {"Ncom", i(j.Ncom)},
          {"Span_izm", FormatFreqGrouped(j.SpanIzm)}, {"SweepTime_izm", i(j.SweepTimeIzm)},
          {"MaxCount_izm", i(j.MaxCountIzm)}, {"Index_izm", i(j.IndexIzm)},
          {"Filtr_izm", b(j.FiltrIzm)}};
}

// Squelch goes in unconverted because the struct keeps it as text, which lets a value with a
// decimal comma such as 12,5 come through exactly as stored.
std::map<std::string, std::string> Render(const SubJob& s) {
  auto b = [](bool v) { return std::string(v ? "1" : "0"); };
  auto i = [](int64_t v) { return IntToStr(v); };
  auto f = [](int64_t v) { return FormatFreqGrouped(v); };
  return {{"Fmin", f(s.Fmin)}, {"Fmax", f(s.Fmax)}, {"Squelch", s.Squelch},
          {"SpanScan", f(s.SpanScan)}, {"REF_LevelScan", i(s.RefLevelScan)},
          {"AttScan", i(s.AttScan)}, {"VBWScan", i(s.VbwScan)}, {"RBWScan", i(s.RbwScan)},
          {"MaxCountScan", i(s.MaxCountScan)}, {"SweepTimeScan", i(s.SweepTimeScan)},
          {"IndexScan", i(s.IndexScan)}, {"FiltrScan", b(s.FiltrScan)},
          {"VBWMode", i(s.VbwMode)}, {"RBWMode", i(s.RbwMode)},
          {"SweepTimeMode", i(s.SweepTimeMode)}, {"MaxCountMode", i(s.MaxCountMode)},
          {"SpanMode", f(s.SpanMode)}, {"IndexMode", i(s.IndexMode)},
          {"FiltrMode", b(s.FiltrMode)}};
}

// "-": the reader doesn't read the key; a value in the file leaves its default.
struct DefaultRow {
  const char* key;
  const char* editor;
  const char* check;
  const char* run;
  const char* other;  // a valid value different from every default, to show who reads it
};

// Each key here must also be one that Render(JobMain) produces, since the tests look it up with
// at(), which throws on a missing key. The last five rows are read by the run alone. REF_izm shows
// why three columns are needed: 5 for the editor and the check, 7 for the run.
const DefaultRow kMainDefaults[] = {
    {"Pause", "0", "0", "0", "1"},
    {"REF_izm", "5", "5", "7", "3"},
    {"ATT_izm", "0", "0", "0", "2"},
    {"RBW_izm", "30000", "30000", "30000", "1000"},
    {"VBW_izm", "30000", "30000", "30000", "1000"},
    {"DataBase", "0", "0", "0", "1"},
    {"EDataBaseFile", "", "", "", "e.Edb"},
    {"HDataBaseFile", "", "", "", "h.Hdb"},
    {"E-comp", "1", "1", "0", "0"},
    {"H-comp", "1", "1", "0", "0"},
    {"Calibration", "0", "0", "0", "1"},
    {"FList", "1000", "1000", "1000", "250|500|"},
    {"CorrIzm", "1", "1", "1", "0"},
    {"IzmSnd", "1", "1", "1", "0"},
    {"ManComm", "0", "0", "0", "1"},
    {"AutoDel", "0", "0", "0", "1"},
    {"IzmTime", "500", "500", "500", "700"},
    {"ComOrder", "1", "1", "1", "0"},
    {"ComChan", "-1", "-1", "0", "4"},
    {"Time_ON", "400", "400", "400", "900"},
    {"Time_OFF", "400", "400", "400", "900"},
    {"Ncom", "1", "1", "1", "3"},
    {"Span_izm", "-", "-", "00.001.000.000", "00.002.000.000"},
    {"SweepTime_izm", "-", "-", "400", "600"},
    {"MaxCount_izm", "-", "-", "3", "9"},
    {"Index_izm", "-", "-", "2", "1"},
    {"Filtr_izm", "-", "-", "0", "1"},
};

// The check reads just the band limits, the reference level, the attenuation and the four
// bandwidths. Fmin has a different default for each reader: 10 kHz, 1 MHz and 100 kHz. FiltrScan
// has "-" as its other value because a flag can't differ from both the editor's 1 and the run's 0.
const DefaultRow kSubJobDefaults[] = {
    {"Fmin", "00.000.010.000", "00.001.000.000", "00.000.100.000", "00.200.000.000"},
    {"Fmax", "01.000.000.000", "01.000.000.000", "01.000.000.000", "00.300.000.000"},
    {"Squelch", "5", "-", "7", "12,5"},
    {"SpanScan", "-", "-", "00.001.000.000", "00.003.500.000"},
    {"REF_LevelScan", "7", "5", "7", "2"},
    {"AttScan", "0", "0", "0", "3"},
    {"VBWScan", "10000", "10000", "10000", "3000"},
    {"RBWScan", "10000", "10000", "10000", "3000"},
    {"MaxCountScan", "5", "-", "5", "11"},
    {"SweepTimeScan", "50", "-", "400", "80"},
    // The run's default names the averaging spectrum (mode 3), so its index is 1.
    {"IndexScan", "0", "-", "1", "2"},
    {"FiltrScan", "1", "-", "0", "-"},
    {"VBWMode", "300", "300", "300", "100"},
    {"RBWMode", "300", "300", "300", "100"},
    {"SweepTimeMode", "400", "-", "400", "90"},
    {"MaxCountMode", "5", "-", "3", "8"},
    {"SpanMode", "00.000.050.000", "-", "00.001.000.000", "00.000.150.000"},
    {"IndexMode", "0", "-", "2", "1"},
    {"FiltrMode", "0", "-", "0", "1"},
};

}  // namespace

TEST_F(JobFileTest, ReadersDefaultsKeyByKey) {
  TIniFile empty = Make("");
  // The order matters: index 0, 1 and 2 selects the editor, check and run column of the tables
  // below.
  const JobReader readers[] = {JobReader::Editor, JobReader::Check, JobReader::Run};
  for (int r = 0; r < 3; ++r) {
    auto main = Render(ReadJobMain(empty, readers[r]));
    // The empty file has no section "Band", so this also shows that a missing section gives the
    // defaults rather than a failure.
    auto sub = Render(ReadSubJob(empty, "Band", readers[r]));
    for (const auto& row : kMainDefaults) {
      const char* want = r == 0 ? row.editor : r == 1 ? row.check : row.run;
      if (std::string(want) != "-") {
        EXPECT_EQ(main.at(row.key), want) << row.key << " reader " << r;
      }
    }
    for (const auto& row : kSubJobDefaults) {
      const char* want = r == 0 ? row.editor : r == 1 ? row.check : row.run;
      if (std::string(want) != "-") {
        EXPECT_EQ(sub.at(row.key), want) << row.key << " reader " << r;
      }
    }
  }
}

TEST_F(JobFileTest, EachReaderReadsItsOwnKeysOnly) {
  // A file holding every key with a value no reader has as its default.
  std::string bytes = "[MAIN]\r\n";
  for (const auto& row : kMainDefaults) bytes += std::string(row.key) + "=" + row.other + "\r\n";
  bytes += "[Band]\r\n";
  for (const auto& row : kSubJobDefaults)
    if (std::string(row.other) != "-") bytes += std::string(row.key) + "=" + row.other + "\r\n";
  // Stands in for the row skipped above. 0 differs from the editor's default of 1, so it proves
  // that the editor reads the key.
  bytes += "FiltrScan=0\r\n";
  TIniFile ini = Make(bytes);

  const JobReader readers[] = {JobReader::Editor, JobReader::Check, JobReader::Run};
  for (int r = 0; r < 3; ++r) {
    auto main = Render(ReadJobMain(ini, readers[r]));
    auto mainDef = Render(JobMainDefaults(readers[r]));
    for (const auto& row : kMainDefaults) {
      const bool reads = std::string(r == 0 ? row.editor : r == 1 ? row.check : row.run) != "-";
      EXPECT_EQ(main.at(row.key), reads ? row.other : mainDef.at(row.key)) << row.key << " reader " << r;
    }
    auto sub = Render(ReadSubJob(ini, "band", readers[r]));  // section names match in any case
    auto subDef = Render(SubJobDefaults(readers[r]));
    for (const auto& row : kSubJobDefaults) {
      const bool reads = std::string(r == 0 ? row.editor : r == 1 ? row.check : row.run) != "-";
      // Matches the FiltrScan=0 line added to the file by hand.
      std::string other = std::string(row.other) == "-" ? "0" : row.other;
      EXPECT_EQ(sub.at(row.key), reads ? other : subDef.at(row.key)) << row.key << " reader " << r;
    }
  }
}

TEST_F(JobFileTest, KeylessJobTakesEditorDefaultsAndIsWrittenBackWhole) {
  TIniFile ini = Make("");
  JobMain j = ReadJobMain(ini, JobReader::Editor);
  // The record supplies the SIZ, MIN, MAX, tSfrq and tSver lines expected below: 500 points, 9000
  // to 3000000000 Hz, and minimum sweep times of 20 and 10.
  ASSERT_TRUE(WriteJobMain(ini, j, JobRecordInfoOf(rec.rec)));
  SubJob s = ReadSubJob(ini, "Подзадание 0", JobReader::Editor);
  // Set by hand because the editor doesn't read this key, yet the writer must store it: 3500000
  // becomes 00.003.500.000.
  s.SpanScan = 3500000;
  ASSERT_TRUE(WriteSubJob(ini, "Подзадание 0", s));
  // Comparing whole bytes fixes the key order, the CRLF line ends and the blank line between the
  // sections, and also covers LevelScan=0, a key that neither defaults table lists.
  EXPECT_EQ(Read(dir / "job.jbf"),
            "[MAIN]\r\nSubSys=Brena\r\nPause=0\r\nREF_izm=5\r\nATT_izm=0\r\nRBW_izm=30000\r\n"
            "VBW_izm=30000\r\nDataBase=0\r\nEDataBaseFile=\r\nHDataBaseFile=\r\nE-comp=1\r\n"
            "H-comp=1\r\nCalibration=0\r\nSIZ=500\r\nMIN=9000\r\nMAX=3000000000\r\ntSfrq=20\r\n"
            "tSver=10\r\nFList=1000\r\nCorrIzm=1\r\nIzmSnd=1\r\nManComm=0\r\nAutoDel=0\r\n"
            "IzmTime=500\r\nComOrder=1\r\nComChan=-1\r\nTime_ON=400\r\nTime_OFF=400\r\nNcom=1\r\n"
            "\r\n[Подзадание 0]\r\nFmin=00.000.010.000\r\nFmax=01.000.000.000\r\nSquelch=5\r\n"
            "SpanScan=00.003.500.000\r\nREF_LevelScan=7\r\nLevelScan=0\r\nAttScan=0\r\n"
            "VBWScan=10000\r\nRBWScan=10000\r\nMaxCountScan=5\r\nSweepTimeScan=50\r\n"
            "IndexScan=0\r\nFiltrScan=1\r\nVBWMode=300\r\nRBWMode=300\r\nSweepTimeMode=400\r\n"
            "MaxCountMode=5\r\nSpanMode=00.000.050.000\r\nIndexMode=0\r\nFiltrMode=0\r\n");
  // Read back, the editor sees what it wrote; the run takes its own defaults only
  // for the keys the editor never writes.
  EXPECT_EQ(ReadJobMain(ini, JobReader::Editor), j);
  SubJob back = ReadSubJob(ini, "Подзадание 0", JobReader::Editor);
  EXPECT_EQ(back.SpanScan, 0);  // derived from the search RBW, never read by the editor
  // Restores the one field that doesn't survive the round trip, so the comparison of whole structs
  // covers the remaining fields.
  back.SpanScan = s.SpanScan;
  EXPECT_EQ(back, s);
  // The stored 5, 1 and -1 win over the run's own 7, 0 and 0. Span_izm and Index_izm were not
  // written, so those two fall back to 1000000 and 2.
  JobMain run = ReadJobMain(ini, JobReader::Run);
  EXPECT_EQ(run.RefIzm, 5);
  EXPECT_TRUE(run.EComp);
  EXPECT_EQ(run.ComChan, -1);
  EXPECT_EQ(run.SpanIzm, 1000000);
  EXPECT_EQ(run.IndexIzm, 2);
}

TEST_F(JobFileTest, OnlyRealSubJobSectionsAreListed) {
  // The reserved sections appear in several spellings and the names starting with "_" both with
  // and without further text, so a match that is exact in case or only looks for "_hidden" would
  // fail.
  TIniFile ini = Make(
      "[MAIN]\r\nPause=0\r\n[Полоса 1]\r\nFmin=00.100.000.000\r\n[_hidden]\r\nx=1\r\n"
      "[Sweep]\r\nEnd=OK\r\n[main]\r\n[SWEEP]\r\n[Полоса 2]\r\n[_]\r\n");
  EXPECT_EQ(ListSubJobSections(ini), (std::vector<std::string>{"Полоса 1", "Полоса 2"}));
  EXPECT_TRUE(JobHasRun(ini));
  // The separate file name keeps job.jbf as it was for the TIniFile opened above.
  EXPECT_FALSE(JobHasRun(Make("[MAIN]\r\n[Полоса 1]\r\n", "new.jbf")));
  for (const char* name : {"MAIN", "Main", "Sweep", "sweep", "_", "_x", ""})
    EXPECT_FALSE(IsSubJobSection(name)) << name;
  // Reserved names match as a whole, not as a prefix, so MAINS and Sweep2 are ordinary sub-jobs. A
  // leading blank is accepted when listing, although WriteSubJob refuses to write such a name.
  for (const char* name : {"Band", "Полоса 1", " x", "MAINS", "Sweep2"})
    EXPECT_TRUE(IsSubJobSection(name)) << name;
}

TEST_F(JobFileTest, OldBandwidthCodesBecomeHertz) {
  // The same code means different widths per kind: 3 is 10000 Hz as an RBW but 300 Hz as a VBW.
  // Section T tests the border, where 9 is still a code and 10 is already hertz.
  TIniFile ini = Make("[S]\r\nRBWScan=3\r\nVBWScan=3\r\nRBWMode=0\r\nVBWMode=9\r\n"
                      "[T]\r\nRBWScan=10\r\nVBWScan=9\r\nRBWMode=120000\r\nVBWMode=-4\r\n");
  SubJob s = ReadSubJob(ini, "S", JobReader::Run);
  EXPECT_EQ(s.RbwScan, 10000);
  EXPECT_EQ(s.VbwScan, 300);
  EXPECT_EQ(s.RbwMode, 300);
  EXPECT_EQ(s.VbwMode, 300000);
  SubJob t = ReadSubJob(ini, "T", JobReader::Run);
  EXPECT_EQ(t.RbwScan, 10);      // 10 and above is hertz
  EXPECT_EQ(t.VbwScan, 300000);
  EXPECT_EQ(t.RbwMode, 120000);
  EXPECT_EQ(t.VbwMode, 300);     // negative: damaged, the default
  // These ladders are fixed and independent of the receiver's lists. Code 3 gives an RBW of 10000,
  // while entry 3 of the record's RBW list is 3000.
  const int32_t rbw[] = {300, 1000, 3000, 10000, 30000, 100000, 300000, 1000000, 3000000, 10000000};
  const int32_t vbw[] = {10, 30, 100, 300, 1000, 3000, 10000, 30000, 100000, 300000};
  for (int32_t k = 0; k < 10; ++k) {
    EXPECT_EQ(BandwidthFromStored(k, BandwidthKind::Rbw), rbw[k]) << k;
    EXPECT_EQ(BandwidthFromStored(k, BandwidthKind::Vbw), vbw[k]) << k;
  }
}

TEST_F(JobFileTest, ToneListsAreJoinedOnOneLine) {
  EXPECT_EQ(ToneFrequencies("250|500|1000|"), (std::vector<int32_t>{250, 500, 1000}));
  EXPECT_EQ(ToneFrequencies("1000"), (std::vector<int32_t>{1000}));
  EXPECT_EQ(ToneFrequencies(""), (std::vector<int32_t>{}));
  // Empty, non-numeric, zero, negative and too large entries are dropped one by one without
  // spoiling the rest of the list, and blanks around a number are ignored.
  EXPECT_EQ(ToneFrequencies("250||x|0|-5|999999| 700 |"), (std::vector<int32_t>{250, 700}));
  EXPECT_EQ(SplitToneLines("250|500|1000|"), (std::vector<std::string>{"250", "500", "1000"}));
  // The editor's text of a list goes back to the file as the list was, empty entries
  // and a missing last "|" included.
  for (const char* stored : {"250|500|1000|", "250||500|", "|", "1000", ""}) {
    TIniFile f = Make("");
    JobMain j = JobMainDefaults(JobReader::Editor);
    // ToneListText gives the editor's form of the list and WriteJobMain turns it back. A lone "|"
    // must come back as "|", not as an empty value.
    j.FList = ToneListText(stored);
    ASSERT_TRUE(WriteJobMain(f, j, {}));
    EXPECT_EQ(ReadJobMain(f, JobReader::Editor).FList, stored);
  }

  // Line breaks inside the stored text never reach the file as line breaks.
  TIniFile ini = Make("");
  JobMain j = JobMainDefaults(JobReader::Editor);
  // CRLF and a bare LF each count as one break, so this becomes 250|500|1000 with no empty entry
  // between the tones.
  j.FList = "250\r\n500\n1000";
  j.EDataBaseFile = "a\r\nb";
  ASSERT_TRUE(WriteJobMain(ini, j, {}));
  const std::string bytes = Read(dir / "job.jbf");
  // The search text starts with a line break to prove that the key begins its own line and that
  // the value stayed on it.
  EXPECT_NE(bytes.find("\r\nFList=250|500|1000\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("\r\nEDataBaseFile=a|b\r\n"), std::string::npos);
  EXPECT_EQ(ListSubJobSections(ini), (std::vector<std::string>{}));
  EXPECT_EQ(ToneFrequencies(ReadJobMain(ini, JobReader::Run).FList),
            (std::vector<int32_t>{250, 500, 1000}));
}

// Rejected texts give 100000, the run's default for Fmin. The fourth case would be 100 GHz, one
// step above the largest value that fits, and the sixth has a letter O in place of a zero.
TEST_F(JobFileTest, FrequencyTexts) {
  struct Case { const char* text; int64_t want; } cases[] = {
      {"00.100.000.000", 100000000},
      {"99.999.999.999", 99999999999LL},
      {"100000000", 100000000},          // plain digits read as well
      {"100.000.000.000", 100000},       // beyond the largest field: the default
      {"-0.001.000.000", 100000},
      {"1O.000.000.000", 100000},
      {"", 100000},
  };
  for (const auto& c : cases) {
    TIniFile ini = Make(std::string("[S]\r\nFmin=") + c.text + "\r\n");
    EXPECT_EQ(ReadSubJob(ini, "S", JobReader::Run).Fmin, c.want) << c.text;
  }
}

TEST_F(JobFileTest, DamagedValuesTakeTheReadersDefaults) {
  // Numbers out of range are replaced by the default, not clamped to the nearest limit:
  // MaxCount_izm=21 gives the run's 3.
  TIniFile ini = Make(
      "[MAIN]\r\nPause=yes\r\nIzmTime=99999999999\r\nComChan=9\r\nNcom=0\r\nComOrder=2\r\n"
      "Time_ON=-1\r\nIndex_izm=3\r\nMaxCount_izm=21\r\nSpan_izm=x\r\nDataBase=5\r\n"
      "[S]\r\nSquelch=abc\r\nIndexScan=3\r\nIndexMode=-1\r\nMaxCountScan=25\r\n"
      "SweepTimeScan=700000\r\nSpanMode=..\r\n[T]\r\nSquelch=51\r\n[U]\r\nSquelch=0,5\r\n");
  JobMain j = ReadJobMain(ini, JobReader::Run);
  JobMain d = JobMainDefaults(JobReader::Run);
  EXPECT_EQ(j.Pause, d.Pause);
  EXPECT_EQ(j.IzmTime, d.IzmTime);
  EXPECT_EQ(j.ComChan, d.ComChan);
  EXPECT_EQ(j.Ncom, d.Ncom);
  EXPECT_EQ(j.ComOrder, d.ComOrder);
  EXPECT_EQ(j.TimeOn, d.TimeOn);
  EXPECT_EQ(j.IndexIzm, d.IndexIzm);
  EXPECT_EQ(j.MaxCountIzm, d.MaxCountIzm);
  EXPECT_EQ(j.SpanIzm, d.SpanIzm);
  EXPECT_EQ(j.DataBase, 1);  // any non-zero number is "use the database"

  SubJob s = ReadSubJob(ini, "S", JobReader::Run);
  // Each key present in [S] is damaged and the others are absent, so the whole struct must equal
  // the defaults.
  EXPECT_EQ(s, SubJobDefaults(JobReader::Run));
  EXPECT_EQ(ReadSubJob(ini, "S", JobReader::Editor).Squelch, "5");
  // The run takes only a threshold it can use; the editor shows any number.
  EXPECT_EQ(ReadSubJob(ini, "T", JobReader::Run).Squelch, "7");
  EXPECT_EQ(ReadSubJob(ini, "T", JobReader::Editor).Squelch, "51");
  // The comma is read as the decimal sign, and the stored 0,5 is used rather than the 7 passed in.
  EXPECT_DOUBLE_EQ(SquelchDb(ReadSubJob(ini, "U", JobReader::Run), 7), 0.5);
}

TEST_F(JobFileTest, SettingsBlocksHoldOnlyExistingModesAndListIndexes) {
  TIniFile ini = Make(
      "[MAIN]\r\nREF_izm=9\r\nATT_izm=2\r\nRBW_izm=3\r\nVBW_izm=5000\r\nSpan_izm=00.000.200.000\r\n"
      "Index_izm=0\r\nFiltr_izm=1\r\nSweepTime_izm=250\r\nMaxCount_izm=4\r\n"
      "[S]\r\nREF_LevelScan=99\r\nAttScan=-3\r\nRBWScan=10000\r\nVBWScan=2857\r\n"
      "SpanScan=00.003.500.000\r\nRBWMode=1000\r\nVBWMode=300\r\nSpanMode=00.000.150.000\r\n"
      "[Keyless]\r\n");
  TRpuSettings m{};
  // A marker value: filling the measure block must leave the frequency already in it alone.
  m.Freq = 123;
  // Indexes are looked up in the record's lists: REF 9 gives level 120 and ATT 2 gives 20. The
  // spectrum mode is the stored index plus 2, so Index_izm=0 gives mode 2.
  FillMeasureBlock(ReadJobMain(ini, JobReader::Run), m);
  EXPECT_EQ(m.Freq, 123);
  EXPECT_EQ(m.Span, 200000);
  EXPECT_EQ(m.HalfSpan, 100000);
  EXPECT_EQ(m.RefIdx, 9);
  EXPECT_EQ(m.RefLevel, 120);
  EXPECT_EQ(m.AttIdx, 2);
  EXPECT_EQ(m.Att, 20);
  EXPECT_EQ(m.RBW, 10000);   // old code 3
  EXPECT_EQ(m.VBW, 10000);   // first list value not below 5000
  EXPECT_EQ(m.SpecMode, 2);
  EXPECT_EQ(m.FilterOrder, 1);
  EXPECT_EQ(m.SweepTime, 250);
  EXPECT_EQ(m.SweepCount, 4);
  EXPECT_EQ(m.SweepMode, 0);

  TRpuSettings s{}, c{};
  // Here REF 99 and ATT -3 are clamped to 9 and 0, the ends of the lists. VBW 2857 goes up to
  // 3000, the first list value not below it.
  FillSearchBlock(ReadSubJob(ini, "S", JobReader::Run), s);
  EXPECT_EQ(s.RefIdx, 9);    // clamped to the REF list
  EXPECT_EQ(s.AttIdx, 0);    // and the ATT list
  EXPECT_EQ(s.RBW, 10000);
  EXPECT_EQ(s.VBW, 3000);
  EXPECT_EQ(s.Span, 3500000);
  EXPECT_EQ(s.SpecMode, 3);  // no index stored: the averaging spectrum
  // The search block is passed in already filled, so it has to be built first. A sub-job has no
  // level or attenuation keys for the mode, and the mode block ends with the same clamped 9 and 0.
  // With no IndexMode stored, the run's default index 2 gives mode 4.
  FillModeBlock(ReadSubJob(ini, "S", JobReader::Run), s, c);
  EXPECT_EQ(c.RefIdx, 9);
  EXPECT_EQ(c.AttIdx, 0);
  EXPECT_EQ(c.RBW, 1000);
  EXPECT_EQ(c.VBW, 300);
  EXPECT_EQ(c.Span, 150000);
  EXPECT_EQ(c.SpecMode, 4);

  // Whatever a damaged file holds, the modes are those of the analyzer.
  for (const char* idx : {"", "0", "1", "2", "3", "-1", "99", "x"}) {
    TIniFile f = Make(std::string("[S]\r\nIndexScan=") + idx + "\r\nIndexMode=" + idx + "\r\n", "d.jbf");
    TRpuSettings a{}, b{};
    SubJob sub = ReadSubJob(f, "S", JobReader::Run);
    FillSearchBlock(sub, a);
    FillModeBlock(sub, a, b);
    EXPECT_TRUE(a.SpecMode >= 2 && a.SpecMode <= 4) << idx;
    EXPECT_TRUE(b.SpecMode >= 2 && b.SpecMode <= 4) << idx;
  }
}

TEST_F(JobFileTest, ProgressAndDatabaseKeys) {
  TIniFile ini = Make("[MAIN]\r\nDataBase=0\r\n[Полоса]\r\n");
  EXPECT_FALSE(JobHasRun(ini));
  // An empty End value is enough to mark the job as run, because JobHasRun goes by the presence of
  // the [Sweep] section, not by what it says.
  ASSERT_TRUE(WriteSweepEnd(ini, ""));
  EXPECT_TRUE(JobHasRun(ini));
  ASSERT_TRUE(WriteSweepEnd(ini, "OK"));
  // The number is stored as DataBase and also selects the path key: 1 sets HDataBaseFile and
  // leaves EDataBaseFile empty, while 0, used further down, sets EDataBaseFile.
  ASSERT_TRUE(WriteJobDatabase(ini, 1, "/x/brena/job.Hdb"));
  JobMain j = ReadJobMain(ini, JobReader::Run);
  EXPECT_EQ(j.DataBase, 1);
  EXPECT_EQ(j.HDataBaseFile, "/x/brena/job.Hdb");
  EXPECT_EQ(j.EDataBaseFile, "");
  EXPECT_EQ(ini.ReadString("Sweep", "End", ""), "OK");
  EXPECT_EQ(ListSubJobSections(ini), (std::vector<std::string>{"Полоса"}));
  // A caller that holds the file keeps its hold: the keys go with the caller's own, in
  // its one write.
  const std::string held = orvtest::ReadFile(ini.FileName());
  // From here until Commit the writes succeed but stay in memory, so the bytes on disk must still
  // equal the copy taken above.
  ASSERT_TRUE(ini.Hold());
  ASSERT_TRUE(WriteJobDatabase(ini, 0, "/x/brena/job.Edb"));
  ASSERT_TRUE(WriteSweepEnd(ini, "Готово"));
  EXPECT_EQ(orvtest::ReadFile(ini.FileName()), held);
  ASSERT_TRUE(ini.Commit());
  // A fresh TIniFile is opened so that the value comes from the disk and not from what the first
  // object holds.
  EXPECT_EQ(TIniFile(ini.FileName()).ReadString("MAIN", "EDataBaseFile", ""), "/x/brena/job.Edb");
  EXPECT_EQ(TIniFile(ini.FileName()).ReadString("Sweep", "End", ""), "Готово");
}

TEST_F(JobFileTest, UnwritableSubJobNamesAreRefused) {
  TIniFile ini = Make("[MAIN]\r\n");
  const SubJob s = SubJobDefaults(JobReader::Editor);
  // Brackets and line breaks would damage the section header, MAIN, Sweep and "_x" are not sub-job
  // names, and blanks or tabs at either end are refused. A blank inside a name is fine, as "Band
  // 1" shows below.
  for (const char* name : {"", "a]b", "[x", "a\nb", "MAIN", "Sweep", "_x", "Band ", " Band", "Band\t"})
    EXPECT_FALSE(WriteSubJob(ini, name, s)) << name;
  // Refused writes must leave no trace, not even an empty section header.
  EXPECT_EQ(Read(dir / "job.jbf"), "[MAIN]\r\n");
  EXPECT_TRUE(WriteSubJob(ini, "Band 1", s));
}

/*
 * Tests the two judgements made on a job: whether the fields typed for a sub-job are acceptable,
 * and whether a stored job fits the analyzer and antenna path. The first goes through
 * ValidateSubJobFields, which returns the first broken rule, or nothing, given the fields, the
 * sibling bands and the limits. The second runs as a chain: ReadJobMain, then CheckJobCapability,
 * which lists the misfits, then CorrectJobCapability, which takes that same check result and
 * writes the changes to the job file. UsableBand gives the frequency limits of the chosen
 * components.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers.h"
#include "inifile.h"
#include "jobfile.h"
#include "jobvalidate.h"
#include "save_faults.h"
#include "test_job_support.h"
#include "test_support.h"

using namespace orv;

namespace {

SubJobFields Valid() {
  SubJobFields f;
  f.Threshold = "5";
  f.Fmin = "00.100.000.000";
  f.Fmax = "00.200.000.000";
  f.SpanScan = "00.003.500.000";
  f.SweepCountScan = "5";
  f.SweepTimeScan = "50";
  f.SpanCorr = "00.000.150.000";
  f.SweepCountCorr = "5";
  f.SweepTimeCorr = "400";
  return f;
}

constexpr int64_t kFLow = 9000, kFHigh = 3000000000LL;
// Shortest sweep time in milliseconds. It appears in the messages of rules 9 and 14, so those
// expected texts change with it.
constexpr int32_t kMinSweep = 20;

// An analyzer of 9 kHz to 3 GHz with an E antenna of the band given.
void AnalyzerWithAntenna(TRPUdata& rec, const char* antenna, int64_t low, int64_t high) {
  rec.AnalyzerLow = 9000;
  rec.AnalyzerHigh = 3000000000LL;
  // Sets just the E antenna. A test that needs an amplifier, a feeder or an H path fills it in
  // afterwards.
  rec.AfuE.antenna = {antenna, low, high};
}

}  // namespace

TEST(SubJobValidation, FirstBrokenRuleWithItsMessage) {
  using C = SubJobControl;
  // The rows probe both sides of the limits. A threshold of 50 passes and 51 breaks rule 1; 20
  // sweeps pass and 21 break rule 7. A sweep time of 19 is a number but under the minimum, so it
  // breaks rule 9, while x or -1 breaks rule 8. For correction, a span of 10 kHz passes and 9 kHz
  // breaks rule 11.
  struct Case {
    // Pointer to the one field of SubJobFields that this row replaces.
    std::string SubJobFields::*field;
    const char* value;
    int rule;  // 0: accepted
    const char* message;
    // The control that should get the focus. It isn't compared for accepted rows, where edPorog
    // just fills the place.
    C focus;
  } cases[] = {
      {&SubJobFields::Threshold, "0", 1, "Порог = 0; Допустимо >0, <50", C::edPorog},
      {&SubJobFields::Threshold, "51", 1, "Порог = 51; Допустимо >0, <50", C::edPorog},
      {&SubJobFields::Threshold, "", 1, "Порог = ; Допустимо >0, <50", C::edPorog},
      {&SubJobFields::Threshold, "abc", 1, "Порог = abc; Допустимо >0, <50", C::edPorog},
      {&SubJobFields::Threshold, "50", 0, "", C::edPorog},
      {&SubJobFields::Threshold, "0,5", 0, "", C::edPorog},
      {&SubJobFields::Threshold, "0.5", 0, "", C::edPorog},
      {&SubJobFields::Fmin, "00.000.001.000", 2, "Fmin = 00.000.001.000", C::edFmin},
      {&SubJobFields::Fmin, "00.1  .000.000", 2, "Fmin = 00.1  .000.000", C::edFmin},
      {&SubJobFields::Fmax, "05.000.000.000", 3, "Fmax = 05.000.000.000", C::edFmax},
      {&SubJobFields::Fmin, "00.250.000.000", 4, "Fmin < Fmax", C::edFmin},
      {&SubJobFields::SpanScan, "00.100.000.001", 6,
       "Большой SPAN для режима поиска = 00.100.000.001. Уменьшите RBW.", C::rpuRBWscan},
      {&SubJobFields::SpanScan, "00.100.000.000", 0, "", C::edPorog},
      {&SubJobFields::SpanScan, "", 6, "Большой SPAN для режима поиска = . Уменьшите RBW.",
       C::rpuRBWscan},
      {&SubJobFields::SweepCountScan, "0", 0, "", C::edPorog},
      {&SubJobFields::SweepCountScan, "20", 0, "", C::edPorog},
      {&SubJobFields::SweepCountScan, "21", 7,
       "Кол-во накоплений для режима поиска = 21; Допустимо >0, <20", C::edNumScan},
      {&SubJobFields::SweepCountScan, "", 7,
       "Кол-во накоплений для режима поиска = ; Допустимо >0, <20", C::edNumScan},
      {&SubJobFields::SweepTimeScan, "x", 8, "Sweep time режима поиска = x", C::Edit6},
      {&SubJobFields::SweepTimeScan, "-1", 8, "Sweep time режима поиска = -1", C::Edit6},
      {&SubJobFields::SweepTimeScan, "19", 9, "Sweep time режима поиска < 20мс", C::Edit6},
      {&SubJobFields::SweepTimeScan, "20", 0, "", C::edPorog},
      {&SubJobFields::SpanCorr, "00.100.000.001", 10, "SPAN для режима коррекции = 00.100.000.001",
       C::rpuRBWscan},
      {&SubJobFields::SpanCorr, "00.000.009.000", 11,
       "SPAN для режима коррекции = 00.000.009.000 < 10kHz", C::rpuRBWscan},
      {&SubJobFields::SpanCorr, "00.000.010.000", 0, "", C::edPorog},
      {&SubJobFields::SweepCountCorr, "-1", 12,
       "Кол-во накоплений для режима коррекции = -1; Допустимо >0, <20", C::Edit12},
      {&SubJobFields::SweepTimeCorr, "", 13, "Sweep time режима коррекции = ", C::Edit11},
      {&SubJobFields::SweepTimeCorr, "5", 14, "Sweep time режима коррекции < 20мс", C::Edit11},
  };
  // The unchanged fields must pass first, or a failing row would prove nothing about its own
  // field. The empty list means no sibling bands.
  EXPECT_FALSE(ValidateSubJobFields(Valid(), {}, kFLow, kFHigh, kMinSweep).has_value());
  for (const auto& c : cases) {
    // Starts from a fresh valid set in each round, so changes don't add up from row to row.
    SubJobFields f = Valid();
    f.*c.field = c.value;
    auto r = ValidateSubJobFields(f, {}, kFLow, kFHigh, kMinSweep);
    if (c.rule == 0) {
      EXPECT_FALSE(r.has_value()) << c.value << ": " << (r ? r->Message : "");
      continue;
    }
    // Stops here if no rule was broken, because the lines below read through r.
    ASSERT_TRUE(r.has_value()) << c.value;
    EXPECT_EQ(r->Rule, c.rule) << c.value;
    EXPECT_EQ(r->Message, c.message) << c.value;
    EXPECT_EQ(r->Focus, c.focus) << c.value;
  }
}

// Two bands may share an edge frequency. The overlap rule compares the edited fields with the
// bands of the other sub-jobs as the file holds them.
TEST(SubJobValidation, BandsMayTouchButNotOverlap) {
  orvtest::ScratchDir dir;
  orvtest::WriteFile(dir / "j.jbf",
                     "[MAIN]\r\n[Полоса 1]\r\nFmin=00.100.000.000\r\nFmax=00.200.000.000\r\n"
                     "[Полоса 2]\r\nFmin=00.200.000.000\r\nFmax=00.300.000.000\r\n[Новая]\r\n");
  TIniFile ini((dir / "j.jbf").string());
  const std::vector<std::string> subs{"Полоса 1", "Полоса 2", "Новая"};
  // The sub-job being edited is left out, otherwise its band would overlap with itself. That
  // leaves Полоса 2 and Новая, in list order.
  auto siblings = SiblingBands(ini, subs, "Полоса 1");
  ASSERT_EQ(siblings.size(), 2u);
  EXPECT_EQ(siblings[1].Fmin, 0);  // not in the file yet: 0

  SubJobFields f = Valid();  // 100-200 MHz next to 200-300 MHz
  EXPECT_FALSE(ValidateSubJobFields(f, siblings, kFLow, kFHigh, kMinSweep).has_value());
  // Fmax now reaches 1 MHz into the 200-300 MHz band of Полоса 2.
  f.Fmax = "00.201.000.000";
  auto r = ValidateSubJobFields(f, siblings, kFLow, kFHigh, kMinSweep);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Rule, 5);
  EXPECT_EQ(r->Message, "Диапазон подзадания пересекается с подзаданием Полоса 2");
  // The focus goes to Fmin although Fmax is the edge that was moved.
  EXPECT_EQ(r->Focus, SubJobControl::edFmin);
}

// With E chosen, the usable band is the overlap of its devices' ranges: antenna 30 MHz-1 GHz,
// amplifier 10 MHz-2 GHz and analyzer 9 kHz-3 GHz leave 30 MHz-1 GHz.
TEST(JobCapability, UsableBand) {
  orvtest::JobRecord r;
  AnalyzerWithAntenna(r.rec, "Антенна E", 30000000, 1000000000);
  r.rec.AfuE.amplifier = {"Усилитель", 10000000, 2000000000};
  // If this nameless feeder counted, its upper end of 1 Hz would leave no usable band.
  r.rec.AfuE.feeder = {"", 0, 1};  // no feeder: no limit
  r.rec.AfuH.antenna = {"", 0, 0};
  struct Case { bool e, h; int64_t low, high; } cases[] = {
      {false, false, 0, kNoUpperLimit},
      {false, true, 0, kNoUpperLimit},  // only H: the analyzer's limits don't narrow it
      {true, false, 30000000, 1000000000},
      {true, true, 30000000, 1000000000},
  };
  for (const auto& c : cases) {
    // Starts from values that aren't expected in a row, so a limit that UsableBand failed to set
    // would show.
    int64_t low = -1, high = -1;
    UsableBand(r.rec, c.e, c.h, low, high);
    EXPECT_EQ(low, c.low) << c.e << c.h;
    EXPECT_EQ(high, c.high) << c.e << c.h;
  }
  // Once the H antenna has a name, its range counts and replaces the unlimited result for H alone.
  r.rec.AfuH.antenna = {"Рамка", 9000, 30000000};
  int64_t low = 0, high = 0;
  UsableBand(r.rec, false, true, low, high);
  EXPECT_EQ(low, 9000);
  EXPECT_EQ(high, 30000000);
}

// The antenna-path choice writes "Нет" for a device left out, with no range: that is no
// device, as an empty name is. A job inside the antenna's band fits and stays as it is.
TEST(JobCapability, NoAmplifierNorFeederIsNoDevice) {
  orvtest::ScratchDir dir;
  orvtest::JobRecord r;
  AnalyzerWithAntenna(r.rec, "Антенна", 30000000, 1000000000);
  // A device of this name that did count would pull the upper limit down to 0.
  r.rec.AfuE.amplifier = {"Нет", 0, 0};
  r.rec.AfuE.feeder = {"Нет", 0, 0};
  r.rec.AfuH.antenna = {"Нет", 0, 0};
  r.rec.AfuH.amplifier = {"Нет", 0, 0};
  r.rec.AfuH.feeder = {"Нет", 0, 0};
  int64_t low = -1, high = -1;
  UsableBand(r.rec, true, true, low, high);
  EXPECT_EQ(low, 30000000);
  EXPECT_EQ(high, 1000000000);
  const std::string text =
      "[MAIN]\r\nE-comp=1\r\nH-comp=1\r\n[Полоса]\r\nFmin=00.100.000.000\r\nFmax=00.200.000.000\r\n";
  orvtest::WriteFile(dir / "j.jbf", text);
  TIniFile ini((dir / "j.jbf").string());
  const CapabilityCheck c = CheckJobCapability(ini, ReadJobMain(ini, JobReader::Editor), {"Полоса"}, r.rec);
  EXPECT_TRUE(c.Fits()) << c.Lines;
  // The check just reports: the file is still the same, byte for byte.
  EXPECT_EQ(orvtest::ReadFile(dir / "j.jbf"), text);
}

// Follows one job through the whole chain: the report, the question put to the user, the
// correction, and a second check that finds nothing more.
TEST(JobCapability, ReportAndCorrection) {
  orvtest::ScratchDir dir;
  orvtest::JobRecord r;  // ATT 8 values, REF 10 values
  AnalyzerWithAntenna(r.rec, "Антенна", 9000, 1000000000);
  // REF_izm=12 and ATT_izm=9 lie past the last indexes, 9 and 7, and are reported as 150 dB and 90
  // dB. An RBW of 20000 isn't an offered width, while the VBW of 30000 is, and so it goes
  // unreported.
  orvtest::WriteFile(dir / "j.jbf",
                     "[MAIN]\r\nREF_izm=12\r\nATT_izm=9\r\nRBW_izm=20000\r\nVBW_izm=30000\r\n"
                     "E-comp=1\r\nH-comp=0\r\n"
                     "[Верх]\r\nFmin=00.995.000.000\r\nFmax=01.010.000.000\r\nRBWScan=3\r\n"
                     "VBWScan=2000\r\nREF_LevelScan=7\r\nAttScan=2\r\n"
                     "[Низ]\r\nFmin=00.100.000.000\r\nFmax=00.200.000.000\r\nAttScan=8\r\n");
  TIniFile ini((dir / "j.jbf").string());
  const JobMain job = ReadJobMain(ini, JobReader::Editor);
  CapabilityCheck c = CheckJobCapability(ini, job, {"Верх", "Низ"}, r.rec);
  // Misfits of the measurement block come first, then those of each sub-job in the order of the
  // list passed in. Each line ends with a line break, so CapabilityQuestion can add its closing
  // question directly.
  EXPECT_EQ(c.Lines,
            "- аттенюатор режима измерения 90 дБ\n"
            "- REF Level режима измерения 150 дБ\n"
            "- RBW режима измерения 20000 Гц\n"
            "- VBW режима поиска в 'Верх' 2000 Гц\n"
            "- Fmax в 'Верх' 01.010.000.000 Гц\n"
            "- аттенюатор режима поиска в 'Низ' 80 дБ\n");
  EXPECT_EQ(CapabilityQuestion("J", c),
            "Параметры задания 'J' не соответвуют возможностям анализатора:\n" + c.Lines +
                "Скорректировать параметры задания?");
  EXPECT_FALSE(c.Fits());

  ASSERT_TRUE(CorrectJobCapability(ini, c));
  // An index past the end is set to the last one: 9 becomes 7 in the list of 8, and REF goes from
  // 12 to 9 in the list of 10.
  EXPECT_EQ(ini.ReadInteger("MAIN", "ATT_izm", -1), 7);
  EXPECT_EQ(ini.ReadInteger("MAIN", "REF_izm", -1), 9);
  // A width that isn't offered moves up rather than down: 20000 becomes 30000 here, and VBWScan
  // goes from 2000 to 3000.
  EXPECT_EQ(ini.ReadInteger("MAIN", "RBW_izm", -1), 30000);
  EXPECT_EQ(ini.ReadInteger("MAIN", "VBW_izm", -1), 30000);
  // Only what didn't fit is written in a sub-job.
  EXPECT_EQ(ini.ReadString("Верх", "RBWScan", ""), "3");
  EXPECT_EQ(ini.ReadInteger("Верх", "VBWScan", -1), 3000);
  // A key that the file didn't have isn't added with a default.
  EXPECT_FALSE(ini.ValueExists("Верх", "RBWMode"));
  EXPECT_EQ(ini.ReadInteger("Низ", "AttScan", -1), 7);
  // The band 10 MHz past the top keeps its width and ends at the usable top.
  EXPECT_EQ(ini.ReadString("Верх", "Fmin", ""), "00.985.000.000");
  EXPECT_EQ(ini.ReadString("Верх", "Fmax", ""), "01.000.000.000");
  EXPECT_EQ(ini.ReadString("Низ", "Fmin", ""), "00.100.000.000");

  // Checked again, the job fits.
  CapabilityCheck again = CheckJobCapability(ini, ReadJobMain(ini, JobReader::Editor),
                                             {"Верх", "Низ"}, r.rec);
  // The settings were read anew for this check, since job was read before the correction and still
  // holds the old indexes.
  EXPECT_TRUE(again.Fits()) << again.Lines;
}

// A correction reaches the job file in one save, whole: a disk that takes one more
// save gets all of it, one that takes none leaves the file as it was; a caller that
// holds the file saves the correction with its own changes.
TEST(JobCapability, CorrectionIsSavedWhole) {
  orvtest::ScratchDir dir;
  orvtest::JobRecord r;
  AnalyzerWithAntenna(r.rec, "Антенна", 9000, 1000000000);
  const std::string text =
      "[MAIN]\r\nREF_izm=12\r\nATT_izm=9\r\nRBW_izm=20000\r\nVBW_izm=30000\r\nE-comp=1\r\n"
      "[Верх]\r\nFmin=00.995.000.000\r\nFmax=01.010.000.000\r\nVBWScan=2000\r\nAttScan=2\r\n"
      "[Низ]\r\nFmin=00.100.000.000\r\nFmax=00.200.000.000\r\nAttScan=8\r\n";
  const std::vector<std::string> subs{"Верх", "Низ"};
  // The file as a correction that met no fault leaves it.
  orvtest::WriteFile(dir / "whole.jbf", text);
  {
    // This block closes the ini object before the corrected file is read back as the model for the
    // cases below.
    TIniFile ini((dir / "whole.jbf").string());
    ASSERT_TRUE(CorrectJobCapability(ini, CheckJobCapability(ini, ReadJobMain(ini, JobReader::Editor), subs, r.rec)));
  }
  const std::string corrected = orvtest::ReadFile(dir / "whole.jbf");
  // If the correction changed nothing, the comparisons below couldn't tell a saved file from an
  // unsaved one.
  ASSERT_NE(corrected, text);

  enum Disk { TakesOneSave, TakesNone, CallerHolds };
  struct Case {
    const char* what;
    Disk disk;
    bool ok;
  } cases[] = {
      {"the disk takes one more save", TakesOneSave, true},
      {"the disk takes no save", TakesNone, false},
      {"the caller holds the file", CallerHolds, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = (dir / "j.jbf").string();
    // Each round starts from the uncorrected text, because the round before may have corrected the
    // same file.
    orvtest::WriteFile(path, text);
    TIniFile ini(path);
    const CapabilityCheck check = CheckJobCapability(ini, ReadJobMain(ini, JobReader::Editor), subs, r.rec);
    ASSERT_FALSE(check.Fits());
    if (c.disk == CallerHolds) {
      // While the file is held, CorrectJobCapability changes the values in ini alone and still
      // returns true. They reach the disk with the caller's Commit.
      ini.Hold();
      EXPECT_TRUE(CorrectJobCapability(ini, check));
      EXPECT_EQ(orvtest::ReadFile(path), text);  // not yet saved
      EXPECT_TRUE(ini.Commit());
    } else {
      // The last argument is the number of the save that gets refused. With 2 the first save goes
      // through and a second would fail; with 1 the first already fails.
      orvtest::SaveFaultOn disk(path, orvtest::SaveFault::Refused, c.disk == TakesOneSave ? 2 : 1);
      EXPECT_EQ(CorrectJobCapability(ini, check), c.ok);
      // One attempt in both cases, a refused save included. A correction that saved key by key
      // would count more.
      EXPECT_EQ(disk.Saves(), 1);
    }
    EXPECT_EQ(orvtest::ReadFile(path), c.ok ? corrected : text);
    // Opens the file again rather than asking ini, to see what is on the disk: index 7 after a
    // correction, the original 9 without one.
    EXPECT_EQ(TIniFile(path).ReadInteger("MAIN", "ATT_izm", -1), c.ok ? 7 : 9);
  }
}

// The band from 10 kHz to 1 GHz can't be shifted into 1-100 MHz with its width kept, so both ends
// are set to the usable limits.
TEST(JobCapability, BandWiderThanTheUsableOneIsCut) {
  orvtest::ScratchDir dir;
  orvtest::JobRecord r;
  AnalyzerWithAntenna(r.rec, "Антенна", 1000000, 100000000);
  orvtest::WriteFile(dir / "j.jbf", "[MAIN]\r\n[B]\r\nFmin=00.000.010.000\r\nFmax=01.000.000.000\r\n");
  TIniFile ini((dir / "j.jbf").string());
  // [MAIN] has no component keys, yet the expected report applies the E antenna's band.
  CapabilityCheck c = CheckJobCapability(ini, ReadJobMain(ini, JobReader::Editor), {"B"}, r.rec);
  EXPECT_EQ(c.Lines, "- Fmin в 'B' 00.000.010.000 Гц\n- Fmax в 'B' 01.000.000.000 Гц\n");
  ASSERT_TRUE(CorrectJobCapability(ini, c));
  EXPECT_EQ(ini.ReadString("B", "Fmin", ""), "00.001.000.000");
  EXPECT_EQ(ini.ReadString("B", "Fmax", ""), "00.100.000.000");
}

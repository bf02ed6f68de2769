// The results window's logic: rows as shown, marks and deletions, the merge of
// duplicate signals, component switches that write the results file, the antenna-path
// check of a save, end texts and the window's keys.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "inifile.h"
#include "orvantdata.h"
#include "results.h"
#include "test_results_util.h"

using namespace orv;
using orvtest::Sig;

namespace {

TEST(ResultRows, NoiseIsShownFromMinus50Up) {
  struct Case {
    double n;
    const char* shown;
  } cases[] = {{-50.0, "-50.00"}, {-50.1, ""}, {-100.0, ""}, {-49.99, "-49.99"}, {12.345, "12.35"}, {0, "0.00"}};
  for (const Case& c : cases) {
    TSignalRow r = SignalRow(Sig(1000000, 40.5, 10000, kStatRejected, c.n));
    EXPECT_EQ(r.Noise, c.shown) << c.n;
    EXPECT_EQ(r.Caption, "00.001.000.000");
    EXPECT_EQ(r.Level, "40.50");
    EXPECT_EQ(r.State, kStatRejected);
  }
  EXPECT_EQ(SignalRow(Sig(99999999999LL, -0.001)).Level, "0.00");
  EXPECT_EQ(SignalRow(Sig(99999999999LL, -0.001)).Caption, "99.999.999.999");
}

TEST(ResultRows, ToneRowsCarryTheirDecimalsAndTheDeviation) {
  TModRec m;
  m.F = 1000;
  m.Usnd = 35.26;
  m.am = 12.3456;
  m.amn = 0.5;
  m.fm = 0.123456;
  m.fmn = 0.000012;
  TModRow r = ModRow(m);
  EXPECT_EQ(r, (TModRow{"1000", "35.3", "12.346", "0.500", "0.12346", "0.00001", "123.5"}));
  // A tone that gave no measurement: its tone and sound stay, its values are empty
  // rather than a negative AM and a deviation of minus the tone.
  const TModRec failed{2000, 0, -1.0, -1.0, -1.0, -1.0};
  EXPECT_EQ(ModRow(failed), (TModRow{"2000", "0.0", "", "", "", "", ""}));
  // Zero is a measured value.
  EXPECT_EQ(ModRow(TModRec{3000, 70, 0, 0, 0, 0}), (TModRow{"3000", "70.0", "0.000", "0.000", "0.00000", "0.00000", "0.0"}));
}

TEST(ResultRows, ElapsedSeconds) {
  EXPECT_EQ(ElapsedText(45000.0, 45000.0), "0 сек");
  EXPECT_EQ(ElapsedText(45000.0, 45000.0 + 59.9 / 86400), "59 сек");
  EXPECT_EQ(ElapsedText(45000.0, 45001.0), "86400 сек");
}

TEST(ResultRows, EndTexts) {
  std::string t;
  ASSERT_TRUE(EndReasonText(erDone, t));
  EXPECT_EQ(t, "Задание завершено!");
  ASSERT_TRUE(EndReasonText(erOperatorStop, t));
  EXPECT_EQ(t, "Задание остановлено оператором!");
  ASSERT_TRUE(EndReasonText(erBackgroundRead, t));
  EXPECT_EQ(t, "Задание снято из-за ошибки чтения БД радиозагрузки!");
  ASSERT_TRUE(EndReasonText(erBackgroundFrame, t));
  EXPECT_EQ(t, "Задание снято из-за несоответствия БД радиозагрузки!");
  // Every failure has a text of its own, none of them the text of a finished job.
  std::string done;
  EndReasonText(erDone, done);
  std::vector<std::string> seen;
  for (int32_t r : {erJobLoad, erReceiver, erDevice, erTables, erCalcStart}) {
    ASSERT_TRUE(EndReasonText(r, t)) << r;
    EXPECT_NE(t, done);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), t), 0);
    seen.push_back(t);
  }
  EXPECT_FALSE(EndReasonText(1, t));
  EXPECT_FALSE(EndReasonText(-1, t));
}

class ResultsModel : public orvtest::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    dobj::SysDir = dir.string() + "/";
    script = std::make_unique<orvtest::DialogScript>(dir);
    m.Tables.Define();
    m.OnTune = [this](int64_t f) { tuned.push_back(f); };
    orvtest::WriteFile(dir / "AFU.ini",
                       "[Analyzer:Имитатор]\r\n[Antenna:A1]\r\n1=10\r\n1000=10\r\n"
                       "[Antenna:A2]\r\n1=15\r\n1000=15\r\n");
    data = std::make_unique<TOrvantData>((dir / "AFU.ini").string(), &r.rec);
    m.SignalData = data.get();
    m.Rec = &r.rec;
    m.ResultsPath = (dir / "job.brn").string();
  }
  void TearDown() override {
    script.reset();
    dobj::SysDir.clear();
    ScratchTest::TearDown();
  }
  void Fill(int comp, std::vector<TSignal> v) {
    for (const TSignal& s : v) m.Tables.AddSignal(comp, s);
    m.SwitchComponent(comp, false);
  }
  std::vector<std::string> Captions() {
    std::vector<std::string> c;
    for (auto& row : m.Rows) c.push_back(row.Caption);
    return c;
  }
  std::unique_ptr<orvtest::DialogScript> script;
  orvtest::TestRecord r;
  std::unique_ptr<TOrvantData> data;
  TResultsModel m;
  std::vector<int64_t> tuned;
};

TEST_F(ResultsModel, DuplicatesMergeBelowHalfTheSearchBandwidth) {
  struct Case {
    int32_t rbw;
    double u0, u1;
    size_t rows;
    double survivor;
  } cases[] = {
      {10000, 30, 40, 1, 40},  // 4000 < 5000: one signal, the stronger stays
      {10000, 40, 30, 1, 40},
      {10000, 35, 35, 1, 35},
      {8000, 30, 40, 2, 0},    // 4000 is not below 4000
      {8001, 30, 40, 2, 0},    // half of 8001 is 4000
      {8002, 30, 40, 1, 40},
  };
  for (const Case& c : cases) {
    script->Answer("");
    m.ClearSignals();
    Fill(kCompE, {Sig(100000000, c.u0, c.rbw), Sig(100004000, c.u1, c.rbw)});
    ASSERT_TRUE(m.RemoveDuplicates(true));
    ASSERT_EQ(m.Rows.size(), c.rows) << c.rbw;
    if (c.rows == 1) {
      EXPECT_EQ(m.Rows[0].Caption, "00.100.002.000");  // the mean of the two
      EXPECT_EQ(m.Rows[0].Level, FixedText(c.survivor, 2));
      EXPECT_EQ(script->Lines(),
                (std::vector<std::string>{"ВНИМАНИЕ!|Удален дубликатный сигнал на частоте 00.100.004.000"}));
    } else {
      EXPECT_TRUE(script->Lines().empty());
    }
  }
}

TEST_F(ResultsModel, OfTwoDuplicatesOfEqualLevelTheEarlierGoes) {
  Fill(kCompE, {Sig(100000000, 35, 10000, kStatNew, -30.0), Sig(100004000, 35, 10000, kStatDangerous, -20.0)});
  ASSERT_TRUE(m.RemoveDuplicates(false));
  const auto sig = m.Tables.Signals(kCompE);
  ASSERT_EQ(sig.size(), 1u);
  // The later record survives with its mark and noise, at the mean frequency.
  EXPECT_EQ(sig[0].stat, kStatDangerous);
  EXPECT_EQ(sig[0].N, -20.0);
  EXPECT_EQ(sig[0].F, 100002000);
}

TEST_F(ResultsModel, MergedRowsAndRecordsStayPaired) {
  // Records out of frequency order, each with a tone of its own.
  Fill(kCompE, {Sig(300000000, 20), Sig(100003000, 50), Sig(200000000, 10), Sig(100000000, 60),
                Sig(100006000, 55)});
  for (int i = 0; i < 5; ++i) {
    TModRec t;
    t.F = int16_t(100 + i);
    m.Tables.AddMod(kCompE, i, t);
  }
  ASSERT_TRUE(m.RemoveDuplicates(false));
  EXPECT_TRUE(script->Lines().empty());
  // 100.000 (60) swallows 100.003 (50): the survivor stands at the mean 100.0015 and then
  // swallows 100.006 (55) as well.
  EXPECT_EQ(Captions(), (std::vector<std::string>{"00.100.003.750", "00.200.000.000", "00.300.000.000"}));
  const auto sig = m.Tables.Signals(kCompE);
  ASSERT_EQ(sig.size(), 3u);
  for (size_t i = 0; i < sig.size(); ++i) EXPECT_EQ(m.Rows[i], SignalRow(sig[i]));
  EXPECT_EQ(sig[0].U, 60);
  EXPECT_EQ(m.Tables.Mods(kCompE, 0).at(0).F, 103);  // the tone of the 60 dB record
  EXPECT_EQ(m.Tables.Mods(kCompE, 1).at(0).F, 102);
  EXPECT_EQ(m.Tables.Mods(kCompE, 2).at(0).F, 100);
}

TEST_F(ResultsModel, MarksAndDeletions) {
  Fill(kCompE, {Sig(1000000, 1), Sig(2000000, 2), Sig(3000000, 3), Sig(4000000, 4)});
  EXPECT_FALSE(m.DeleteEnabled);
  ASSERT_TRUE(m.Mark(1, kStatRejected));
  ASSERT_TRUE(m.Mark(3, kStatRejected));
  ASSERT_TRUE(m.Mark(0, kStatDangerous));
  EXPECT_TRUE(m.DeleteEnabled);
  EXPECT_EQ(m.Rows[1].State, kStatRejected);
  EXPECT_EQ(m.CountSignals(true), 2);
  EXPECT_FALSE(m.Mark(9, kStatRejected));
  ASSERT_TRUE(m.DeleteRejected());
  EXPECT_EQ(Captions(), (std::vector<std::string>{"00.001.000.000", "00.003.000.000"}));
  EXPECT_EQ(m.CountText, "Обнаружено сигналов: 2");
  EXPECT_EQ(m.Selected, 0);
  EXPECT_EQ(tuned, (std::vector<int64_t>{1000000}));
  EXPECT_FALSE(m.DeleteEnabled);

  // "Удалить": No keeps the row, Yes deletes it and the next row takes its place.
  m.Select(1);
  script->Answer("7,6");
  EXPECT_FALSE(m.DeleteSelected());
  EXPECT_EQ(m.Rows.size(), 2u);
  EXPECT_TRUE(m.DelRecEnabled);
  ASSERT_TRUE(m.DeleteSelected());
  EXPECT_EQ(Captions(), (std::vector<std::string>{"00.001.000.000"}));
  EXPECT_EQ(m.Selected, 0);
  EXPECT_EQ(tuned.back(), 1000000);
  EXPECT_EQ(script->Lines(), (std::vector<std::string>{"ВНИМАНИЕ !|Удалить запись?", "ВНИМАНИЕ !|Удалить запись?"}));
  ASSERT_TRUE(m.DeleteSelected());
  EXPECT_TRUE(m.Rows.empty());
  EXPECT_FALSE(m.DelRecEnabled);
  EXPECT_EQ(m.Tables.Count(kCompE), 0);
}

TEST_F(ResultsModel, DeleteRejectedWithoutRejectedStillSelectsAndTunes) {
  Fill(kCompE, {Sig(5000000, 1), Sig(6000000, 2)});
  const auto before = m.Rows;
  ASSERT_TRUE(m.DeleteRejected());
  EXPECT_EQ(m.Rows, before);
  EXPECT_EQ(m.Selected, 0);
  EXPECT_EQ(tuned, (std::vector<int64_t>{5000000}));
}

TEST_F(ResultsModel, ToneListFollowsTheSelectedSignal) {
  Fill(kCompH, {Sig(5000000, 1), Sig(6000000, 2)});
  m.Select(1);
  TModRec t;
  t.F = 500;
  ASSERT_TRUE(m.AddMod(t));
  t.F = 1000;
  ASSERT_TRUE(m.AddMod(t));
  ASSERT_EQ(m.ModRows.size(), 2u);
  m.Select(0);
  EXPECT_TRUE(m.ModRows.empty());
  m.Select(1);
  m.ModSelected = 0;
  ASSERT_TRUE(m.DeleteSelectedMod());
  ASSERT_EQ(m.ModRows.size(), 1u);
  EXPECT_EQ(m.ModRows[0].Caption, "1000");
  ASSERT_TRUE(m.DeleteAllMods());
  EXPECT_TRUE(m.ModRows.empty());
  script->Answer("6");
  ASSERT_TRUE(m.DeleteAll());
  EXPECT_TRUE(m.Rows.empty());
  EXPECT_EQ(m.CountText, "Обнаружено сигналов: 0");
}

TEST_F(ResultsModel, SwitchingComponentsWritesTheResultsUnlessAskedNotTo) {
  Fill(kCompE, {Sig(1000000, 40, 10000, kStatDangerous, -50)});
  // A switch under a search writes nothing.
  ASSERT_TRUE(m.SwitchComponent(kCompH, false));
  EXPECT_FALSE(std::filesystem::exists(m.ResultsPath));
  EXPECT_EQ(m.Component, kCompH);
  EXPECT_TRUE(m.Rows.empty());
  ASSERT_TRUE(m.SwitchComponent(kCompE, false));
  // E to H with signals in E writes the file, which reloads to the same records.
  ASSERT_TRUE(m.SwitchComponent(kCompH, true));
  ASSERT_TRUE(std::filesystem::exists(m.ResultsPath));
  TResultTables back;
  ASSERT_TRUE(back.Load(m.ResultsPath));
  EXPECT_EQ(back.Signals(kCompE), m.Tables.Signals(kCompE));
  // The antenna-path table is there from the first save on.
  back.Job().CurRec = 0;
  EXPECT_NE(back.Job().GetObj("AFU"), nullptr);
  EXPECT_TRUE(script->Lines().empty());
}

TEST_F(ResultsModel, AJobOpenedAgainGoesOnWithItsResultsFile) {
  // No file yet: nothing to read, nothing said.
  EXPECT_TRUE(m.LoadResults());
  Fill(kCompE, {Sig(1000000, 40, 10000, kStatDangerous, -50), Sig(2000000, 30, 10000)});
  Fill(kCompH, {Sig(3000000, 20, 10000)});
  ASSERT_TRUE(m.SaveResults());
  const std::vector<TSignal> e = m.Tables.Signals(kCompE), h = m.Tables.Signals(kCompH);
  // The job loaded anew: fresh tables, then the file.
  m.Tables.Define();
  m.SwitchComponent(kCompE, false);
  ASSERT_TRUE(m.Rows.empty());
  ASSERT_TRUE(m.LoadResults());
  EXPECT_EQ(m.Tables.Signals(kCompE), e);
  EXPECT_EQ(m.Tables.Signals(kCompH), h);
  EXPECT_EQ(m.Rows.size(), 2u);
  EXPECT_EQ(m.Rows[0].Caption, "00.001.000.000");
  EXPECT_TRUE(script->Lines().empty());
  // A file that can't be read (damaged, or a table file of other tables) is told and
  // leaves the tables as they were; the next save writes the tables held, and the file
  // is kept aside, whole.
  const std::string other = (dir / "other.tab").string();
  dobj::TDataObj foreign("JOB");
  foreign.CreateFlds("X int32");
  foreign.AddNewRec();
  foreign.AllToNewFile(other);
  const std::string name = std::filesystem::path(m.ResultsPath).stem().string();
  const struct {
    std::string bytes, keptAs;
  } cases[] = {{"not a results file", name + ".brn"}, {orvtest::ReadFile(other), name + "(1).brn"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keptAs);
    script->Answer("");
    orvtest::WriteFile(m.ResultsPath, c.bytes);
    EXPECT_FALSE(m.LoadResults());
    ASSERT_EQ(script->Lines().size(), 1u);
    EXPECT_EQ(script->Lines()[0].rfind("ОШИБКА|Файл результатов '" + m.ResultsPath + "' не прочитан:", 0), 0u)
        << script->Lines()[0];
    EXPECT_EQ(m.Tables.Signals(kCompE), e);
    ASSERT_TRUE(m.SaveResults());
    TResultTables back;
    ASSERT_TRUE(back.Load(m.ResultsPath));
    EXPECT_EQ(back.Signals(kCompE), e);
    EXPECT_EQ(orvtest::ReadFile(dir / "MUSOR" / c.keptAs), c.bytes);
  }
}

TEST_F(ResultsModel, SaveAsksToRecalculateOnlyForAnotherStoredAntenna) {
  r.rec.AfuE.antenna.name = "A1";
  Fill(kCompE, {Sig(1000000, 40, 10000, 0, -30), Sig(2000000, 20)});
  // First save: nothing stored yet, so nothing to ask; the path is recorded.
  ASSERT_TRUE(m.SaveResults());
  EXPECT_TRUE(script->Lines().empty());
  EXPECT_NE(m.Tables.AfuText("AE").find("[Antenna:A1]"), std::string::npos);
  EXPECT_EQ(m.Units, "дБмкВ/м");
  // Same antenna: no question, levels untouched.
  ASSERT_TRUE(m.SaveResults());
  EXPECT_TRUE(script->Lines().empty());

  // Another antenna, recalculation declined: the results are still written, as
  // measured, with the path they were measured with.
  r.rec.AfuE.antenna.name = "A2";
  script->Answer("7");
  std::filesystem::remove(m.ResultsPath);
  ASSERT_TRUE(m.SaveResults());
  ASSERT_EQ(script->Lines().size(), 1u);
  EXPECT_NE(script->Lines()[0].find("Пересчитать данные таблицы по текущим АФУ?"), std::string::npos);
  TResultTables back;
  ASSERT_TRUE(back.Load(m.ResultsPath));
  EXPECT_EQ(back.Signals(kCompE)[0].U, 40);
  EXPECT_NE(back.AfuText("AE").find("[Antenna:A1]"), std::string::npos);

  // Accepted: levels move by the difference of the two antennas (15 - 10 dB); a noise
  // level not measured stays "not measured".
  script->Answer("6");
  ASSERT_TRUE(m.SaveResults());
  ASSERT_TRUE(back.Load(m.ResultsPath));
  const auto s = back.Signals(kCompE);
  EXPECT_NEAR(s[0].U, 45, 1e-9);
  EXPECT_NEAR(s[0].N, -25, 1e-9);
  EXPECT_NEAR(s[1].U, 25, 1e-9);
  EXPECT_EQ(s[1].N, kNoiseNotMeasured);
  EXPECT_NE(back.AfuText("AE").find("[Antenna:A2]"), std::string::npos);
}

// The antenna-path choice writes "Нет" for the amplifier and the feeder it leaves out:
// no device, whether stored that way by an earlier save or chosen now. Saves with the
// path unchanged ask nothing; a recalculation for another antenna looks no "Нет" device
// up.
TEST_F(ResultsModel, NoAmplifierNorFeederIsNoDeviceInTheSavedPath) {
  r.rec.AfuE.antenna.name = "A1";
  r.rec.AfuE.amplifier.name = "Нет";
  r.rec.AfuE.feeder.name = "Нет";
  Fill(kCompE, {Sig(1000000, 40, 10000, 0, -30)});
  ASSERT_TRUE(m.SaveResults());
  ASSERT_TRUE(m.SaveResults());
  EXPECT_TRUE(script->Lines().empty());
  // As an earlier save stored it: the sections of "Нет" by name.
  m.Tables.SetAfuText("UE", "[Amplifier:Нет]\r\n");
  m.Tables.SetAfuText("FE", "[Feeder:Нет]\r\n");
  ASSERT_TRUE(m.SaveResults());
  ASSERT_TRUE(m.SaveResults());
  EXPECT_TRUE(script->Lines().empty());
  TResultTables back;
  ASSERT_TRUE(back.Load(m.ResultsPath));
  EXPECT_EQ(back.Signals(kCompE)[0].U, 40);

  m.Tables.SetAfuText("UE", "[Amplifier:Нет]\r\n");
  r.rec.AfuE.antenna.name = "A2";
  script->Answer("6");
  ASSERT_TRUE(m.SaveResults());
  ASSERT_EQ(script->Lines().size(), 1u) << script->Lines().back();
  EXPECT_NE(script->Lines()[0].find("Пересчитать данные таблицы по текущим АФУ?"), std::string::npos);
  ASSERT_TRUE(back.Load(m.ResultsPath));
  EXPECT_NEAR(back.Signals(kCompE)[0].U, 45, 1e-9);
}

TEST_F(ResultsModel, FailedSaveIsReported) {
  Fill(kCompE, {Sig(1000000, 40)});
  m.ResultsPath = (dir / "gone" / "job.brn").string();
  EXPECT_FALSE(m.SaveResults());
  ASSERT_EQ(script->Lines().size(), 1u);
  EXPECT_EQ(script->Lines()[0].rfind("ОШИБКА|Ошибка записи файла результатов", 0), 0u);
  // Without a loaded job there is nothing to save to.
  script->Answer("");
  m.ResultsPath.clear();
  EXPECT_FALSE(m.SwitchComponent(kCompH, true));
  EXPECT_EQ(script->Lines().size(), 1u);
}

// The operator made the results file read-only: it keeps its bytes and its mode, the
// switch says why nothing was written, and the signals stay in the tables.
TEST_F(ResultsModel, AReadOnlyResultsFileIsKeptAndTold) {
  Fill(kCompE, {Sig(1000000, 40)});
  ASSERT_TRUE(m.SaveResults());
  const std::string before = orvtest::ReadFile(m.ResultsPath);
  ASSERT_EQ(::chmod(m.ResultsPath.c_str(), 0444), 0);
  Fill(kCompE, {Sig(2000000, 45)});
  EXPECT_FALSE(m.SwitchComponent(kCompH, true));
  EXPECT_EQ(script->Lines(), std::vector<std::string>{"ОШИБКА|Ошибка записи файла результатов " +
                                                      m.ResultsPath + "\\nФайл " + m.ResultsPath +
                                                      " только для чтения."});
  EXPECT_TRUE(orvtest::ReadFile(m.ResultsPath) == before);
  EXPECT_EQ(std::filesystem::status(m.ResultsPath).permissions(), std::filesystem::perms(0444));
  EXPECT_EQ(m.Tables.Count(kCompE), 2);
}

TEST(ResultsKeys, WindowPlaceAndCurrentJob) {
  orvtest::ScratchDir d;
  TIniFile ini((d / "orvant.ini").string());
  // Missing keys: the form's own place; a place off the screen comes back onto it.
  TResultsPlace p = ReadResultsPlace(ini, {100, 50}, 400, 300, 1024, 768);
  EXPECT_EQ(p.Left, 100);
  EXPECT_EQ(p.Top, 50);
  EXPECT_EQ(ReadCurrentJob(ini), "");
  EXPECT_FALSE(ReadShowJobs(ini));
  ASSERT_TRUE(WriteResultsPlace(ini, {1024, 767}, true, true, true));
  p = ReadResultsPlace(ini, {0, 0}, 400, 300, 1024, 768);
  EXPECT_EQ(p.Left, 624);
  EXPECT_EQ(p.Top, 767);
  EXPECT_TRUE(ReadShowJobs(ini));
  EXPECT_TRUE(ini.ReadBool("Brena", "ShowRes", false));
  ASSERT_TRUE(ini.WriteString("Brena", "Select", "Задание_1"));
  EXPECT_EQ(ReadCurrentJob(ini), "Задание_1");
  // Without the editor "ShowJobs" is left alone.
  ASSERT_TRUE(WriteResultsPlace(ini, {1, 2}, false, false, false));
  EXPECT_TRUE(ReadShowJobs(ini));
  // A caller that holds the file keeps its hold: the keys go with the caller's own, in
  // its one write.
  const std::string held = orvtest::ReadFile(d / "orvant.ini");
  ASSERT_TRUE(ini.Hold());
  ASSERT_TRUE(WriteResultsPlace(ini, {5, 6}, true, false, false));
  ASSERT_TRUE(ini.WriteString("Brena", "Select", "Задание_2"));
  EXPECT_EQ(orvtest::ReadFile(d / "orvant.ini"), held);
  ASSERT_TRUE(ini.Commit());
  const TIniFile after((d / "orvant.ini").string());
  EXPECT_EQ(after.ReadInteger("Brena", "LeftRes", -1), 5);
  EXPECT_EQ(ReadCurrentJob(after), "Задание_2");
}

}  // namespace

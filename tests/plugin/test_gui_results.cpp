// The results window on the offscreen platform, over a recording host callback: a job
// opened, a component switch that writes the results, a run that locks and unlocks the
// panel and ends with its text, a stopped run followed by one that completes, and the
// results kept when the window closes.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <cstdlib>

#include "helpers.h"
#include "joblist.h"
#include "plugin_forms.h"
#include "plugin_cmd.h"
#include "qtext.h"
#include "window_input.h"
#include "qt_test_app.h"
#include "result1.h"
#include "test_results_util.h"

namespace {

std::vector<std::string> g_cmds;

int FakeRpuCmd(int cmd, void* arg) {
  if (cmd == orv::rpuSetEnabled || cmd == orv::rpuSpecMode)
    g_cmds.push_back(std::to_string(cmd) + ":" + std::to_string(reinterpret_cast<intptr_t>(arg)));
  else
    g_cmds.push_back(std::to_string(cmd));
  if (cmd == orv::rpuTrimFreq) return 1000;
  if (cmd == orv::rpuSpecMode) return int(reinterpret_cast<intptr_t>(arg));
  return 1;
}

class StopAt : public orv::TRunProcedures {
 public:
  explicit StopAt(TResult1& w) : w_(w) {}
  bool stop = false;
  int verified = 0;
  std::function<void()> onVerify;
  void Verify(orv::TJobRun&) override {
    ++verified;
    if (onVerify) onVerify();
    if (stop) w_.btnStopMouseDown();
  }

 private:
  TResult1& w_;
};

class ResultsWindow : public orvtest::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    orvtest::EnsureQtApp();
    prog = dir.string() + "/";
    dobj::SysDir = prog;
    std::filesystem::create_directories(dir / "brena");
    orvtest::WriteFile(dir / "AFU.ini", "[Antenna:A1]\r\n1=10\r\n");
    orvtest::WriteFile(dir / "orvant.ini", "[Brena]\r\nSelect=Задание_1\r\n");
    orvtest::WriteFile(dir / "brena" / "Задание_1.jbf",
                       "[MAIN]\r\nE-comp=1\r\nH-comp=1\r\n[Полоса]\r\nFmin=00.030.000.000\r\n"
                       "Fmax=00.080.000.000\r\n");
    r.rec.ProgDir = prog.c_str();
    r.rec.IniPath = nullptr;
    RPU = &r.rec;
    RpuCmd = FakeRpuCmd;
    JobDir = prog + "brena/";
    IniName = prog + "orvant.ini";
    orv::SetHelperRecord(&r.rec);
    g_cmds.clear();
    script = std::make_unique<orvtest::DialogScript>(dir);
  }
  void TearDown() override {
    script.reset();
    RPU = nullptr;
    RpuCmd = nullptr;
    JobDir.clear();
    IniName.clear();
    orv::SetHelperRecord(nullptr);
    dobj::SysDir.clear();
    ScratchTest::TearDown();
  }
  void Shot(QWidget& w, const char* name) {
    if (const char* d = std::getenv("ORVANT_SHOTS")) w.grab().save(QString::fromUtf8(d) + "/" + name);
  }
  std::string prog;
  orvtest::TestRecord r;
  std::unique_ptr<orvtest::DialogScript> script;
};

TEST_F(ResultsWindow, OpenSwitchRunStopAndClose) {
  TResult1 w;
  w.OpenJob();
  ASSERT_TRUE(w.isVisible());
  EXPECT_EQ(w.Caption(), "Задание: Задание_1");
  EXPECT_TRUE(w.rbE->isEnabled());
  EXPECT_TRUE(w.rbE->isChecked());

  // Signals in both components; E listed.
  w.Model.Tables.AddSignal(orv::kCompE, orvtest::Sig(30100000, 41.5, 10000, 0, -50));
  w.Model.Tables.AddSignal(orv::kCompE, orvtest::Sig(30200000, 20, 10000, 0, -60));
  w.Model.Tables.AddSignal(orv::kCompH, orvtest::Sig(45000000, 12));
  w.Model.Refill();
  w.Refresh();
  ASSERT_EQ(w.ListView1->topLevelItemCount(), 2);
  EXPECT_EQ(orv::FromQ(w.ListView1->topLevelItem(0)->text(0)), "00.030.100.000");
  EXPECT_EQ(orv::FromQ(w.ListView1->topLevelItem(0)->text(2)), "-50.00");
  EXPECT_EQ(orv::FromQ(w.ListView1->topLevelItem(1)->text(2)), "");
  EXPECT_EQ(orv::FromQ(w.LbCount->text()), "Обнаружено сигналов: 2");
  Shot(w, "results_e.png");

  // E to H writes the results file.
  const auto brn = dir / "brena" / "Задание_1.brn";
  w.rgSostavClick(orv::kCompH);
  ASSERT_TRUE(std::filesystem::exists(brn));
  EXPECT_EQ(w.ListView1->topLevelItemCount(), 1);
  orv::TResultTables back;
  ASSERT_TRUE(back.Load(brn.string()));
  EXPECT_EQ(back.Signals(orv::kCompE), w.Model.Tables.Signals(orv::kCompE));

  // A run with verification: locked, antenna prompts, unlocked, its end text.
  StopAt procs(w);
  w.Run->Procedures = &procs;
  w.cbVer->setChecked(true);
  script->Answer("6");
  g_cmds.clear();
  w.btStartClick();
  EXPECT_EQ(procs.verified, 2);
  EXPECT_EQ(orv::FromQ(w.LbState->text()), "Задание завершено!");
  ASSERT_FALSE(g_cmds.empty());
  EXPECT_EQ(g_cmds.front(), "5:0");
  EXPECT_EQ(std::count(g_cmds.begin(), g_cmds.end(), "5:1"), 1);
  auto lines = script->Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Вопрос|Вы действительно хотите выполнить задание?");
  EXPECT_EQ(lines[1].rfind("В Н И М А Н И Е|Подсоедините", 0), 0u);
  EXPECT_EQ(lines[3], "|Задание завершено!");
  EXPECT_TRUE(w.btStart->isVisibleTo(&w));
  EXPECT_FALSE(w.Running);

  // Stopped at the first verification, then a run that completes.
  procs.stop = true;
  procs.verified = 0;
  script->Answer("6");
  w.btStartClick();
  EXPECT_EQ(procs.verified, 1);
  EXPECT_EQ(orv::FromQ(w.LbState->text()), "Задание остановлено оператором!");
  procs.stop = false;
  procs.verified = 0;
  script->Answer("6");
  w.btStartClick();
  EXPECT_EQ(procs.verified, 2);
  EXPECT_EQ(orv::FromQ(w.LbState->text()), "Задание завершено!");
  Shot(w, "results_done.png");

  // Closing keeps the results and the window's place.
  std::filesystem::remove(brn);
  w.close();
  EXPECT_TRUE(std::filesystem::exists(brn));
  ASSERT_TRUE(back.Load(brn.string()));
  EXPECT_EQ(back.Signals(orv::kCompH), w.Model.Tables.Signals(orv::kCompH));
  EXPECT_NE(orvtest::ReadFile(dir / "orvant.ini").find("LeftRes="), std::string::npos);
}

// The window's menus and small controls over a job with two signals in E.
TEST_F(ResultsWindow, MenusReceiverModesAndMeasurementBoxes) {
  orvtest::WriteFile(dir / "brena" / "Задание_1.jbf",
                     "[MAIN]\r\nE-comp=1\r\nH-comp=1\r\n[Полоса]\r\nFmin=00.030.000.000\r\n"
                     "Fmax=00.080.000.000\r\n[Полоса2]\r\nFmin=00.080.000.000\r\nFmax=00.090.000.000\r\n");
  TResult1 w;
  w.OpenJob();
  w.Model.Tables.AddSignal(orv::kCompE, orvtest::Sig(30100000, 41.5, 10000));
  w.Model.Tables.AddSignal(orv::kCompE, orvtest::Sig(30200000, 20, 10000));
  w.Model.Tables.AddMod(orv::kCompE, 0, orv::TModRec{1000, 10, 1, 0.1, 0.5, 0.01});
  w.Model.Tables.AddMod(orv::kCompE, 0, orv::TModRec{500, 12, 2, 0.2, 0.5, 0.01});
  w.Model.Refill();
  w.Refresh();
  auto menu = [](QWidget* m) {
    std::vector<std::string> v;
    for (QAction* a : m->actions())
      if (!a->isSeparator()) v.push_back(orv::FromQ(a->text()));
    return v;
  };
  auto trigger = [](QWidget* m, const char* text) {
    for (QAction* a : m->actions())
      if (orv::FromQ(a->text()) == text) return a->trigger();
    FAIL() << text;
  };
  EXPECT_EQ(menu(w.ListView1),
            (std::vector<std::string>{"Пометить как опасный", "Пометить как неопасный", "Удалить", "Удалить все",
                                      "Добавить / Изменить", "Измерить сигнал", "Измерить шум",
                                      "Измерить сигнал и шум"}));
  EXPECT_EQ(menu(w.LvMod), (std::vector<std::string>{"Добавить", "Изменить", "Удалить", "Удалить ВСЕ"}));
  EXPECT_EQ(orv::FromQ(w.cbComPort->currentText()), "COM3");

  // Marks from the menu; the tone list follows the selection; its menu deletes.
  w.ListView1->setCurrentItem(w.ListView1->topLevelItem(0));
  EXPECT_EQ(w.LvMod->topLevelItemCount(), 2);
  trigger(w.ListView1, "Пометить как опасный");
  EXPECT_EQ(w.Model.Tables.Signals(orv::kCompE)[0].stat, orv::kStatDangerous);
  w.LvMod->setCurrentItem(w.LvMod->topLevelItem(1));
  trigger(w.LvMod, "Удалить");
  ASSERT_EQ(w.Model.Tables.Mods(orv::kCompE, 0).size(), 1u);
  script->Answer("");
  trigger(w.LvMod, "Удалить ВСЕ");
  EXPECT_TRUE(w.Model.Tables.Mods(orv::kCompE, 0).empty());
  EXPECT_EQ(w.LvMod->topLevelItemCount(), 0);

  // Enter on the list tunes the receiver to the selected signal.
  g_cmds.clear();
  w.ListView1->setCurrentItem(w.ListView1->topLevelItem(1));
  w.ListView1DblClick();
  EXPECT_EQ(std::count(g_cmds.begin(), g_cmds.end(), std::to_string(orv::rpuSetFreq)), 1);

  // Receiver modes: the search block of the sub-job chosen in the list at the panel's
  // centre, the current settings back.
  ASSERT_EQ(w.Load_PodJOB->count(), 2);
  emit w.Load_PodJOB->activated(1);
  EXPECT_EQ(w.Run->Sub.Name, "Полоса2");
  EXPECT_EQ(w.Run->Sub.Fmin, 80000000);
  g_cmds.clear();
  r.rec.Settings.Freq = 55000000;
  w.cbRPUmodeChange(1);
  EXPECT_EQ(g_cmds, std::vector<std::string>{std::to_string(orv::rpuSetRPU)});
  EXPECT_EQ(int64_t(w.Run->Sub.SearchBlock.Freq), 55000000);
  g_cmds.clear();
  w.cbRPUmodeChange(0);
  EXPECT_EQ(g_cmds, std::vector<std::string>{std::to_string(orv::rpuReset)});

  // A measurement that corrects by itself takes "Коррекция" away.
  w.cbCorr->setChecked(true);
  w.cbIzmer->click();
  EXPECT_FALSE(w.cbCorr->isEnabled());
  EXPECT_FALSE(w.cbCorr->isChecked());
  w.cbIzmer->click();
  EXPECT_TRUE(w.cbCorr->isEnabled());

  // "изм.Шум" on the selected signal tells its end.
  script->Answer("");
  w.btNoise->click();
  EXPECT_EQ(script->Lines(), std::vector<std::string>{"|Измерение шума завершено!"});
  EXPECT_EQ(orv::FromQ(w.LbState->text()), "Измерение шума завершено!");

  // "Удалить все" asks first.
  script->Answer("7");
  trigger(w.ListView1, "Удалить все");
  EXPECT_EQ(w.ListView1->topLevelItemCount(), 2);
  script->Answer("6");
  trigger(w.ListView1, "Удалить все");
  EXPECT_EQ(w.ListView1->topLevelItemCount(), 0);
  EXPECT_EQ(script->Lines(), std::vector<std::string>{"ВНИМАНИЕ !|Удалить все записи?"});
}

// Procedures whose verification pauses after each of three measurements, letting the
// window's events in before each as the real ones do.
class PausingProcedures : public orv::TRunProcedures {
 public:
  std::function<void(int)> beforeMeasurement;  // with the measurement's number
  void Verify(orv::TJobRun& run) override {
    for (int i = 0; i < 3; ++i) {
      if (beforeMeasurement) beforeMeasurement(i);
      run.AskPauseContinue();
    }
  }
};

using orvtest::OperatorClick;

// After a run "Коррекция" can be ticked again, as before it; the measurement that
// corrects by itself still takes it away.
TEST_F(ResultsWindow, CorrectionCanBeTickedAfterARun) {
  TResult1 w;
  w.OpenJob();
  ASSERT_TRUE(w.isVisible());
  w.Model.Tables.AddSignal(orv::kCompE, orvtest::Sig(30100000, 41.5, 10000));
  w.Model.Tables.AddSignal(orv::kCompH, orvtest::Sig(45000000, 12));
  PausingProcedures procs;
  w.Run->Procedures = &procs;
  OperatorClick(w.cbVer);
  OperatorClick(w.cbCorr);
  ASSERT_TRUE(w.cbVer->isChecked());
  ASSERT_TRUE(w.cbCorr->isChecked());
  script->Answer("6");
  OperatorClick(w.btStart);
  ASSERT_EQ(orv::FromQ(w.LbState->text()), "Задание завершено!");
  EXPECT_TRUE(w.cbCorr->isEnabled());
  OperatorClick(w.cbCorr);
  EXPECT_FALSE(w.cbCorr->isChecked());
  OperatorClick(w.cbCorr);
  EXPECT_TRUE(w.cbCorr->isChecked());
  // "Измерение сигн." with a correction of its own: unticked and unavailable, after a
  // run too.
  w.Run->Job.CorrIzm = true;
  OperatorClick(w.cbIzmer);
  EXPECT_FALSE(w.cbCorr->isEnabled());
  EXPECT_FALSE(w.cbCorr->isChecked());
  script->Answer("6");
  OperatorClick(w.btStart);
  ASSERT_EQ(orv::FromQ(w.LbState->text()), "Задание завершено!");
  EXPECT_FALSE(w.cbCorr->isEnabled());
  OperatorClick(w.cbIzmer);
  EXPECT_TRUE(w.cbCorr->isEnabled());
}

// "Пауза после измерения" ticked during a run pauses the run after the next
// measurement; "Нет" to going on with pauses unticks it and the run pauses no more.
TEST_F(ResultsWindow, PauseAfterMeasurementFollowsTheBox) {
  TResult1 w;
  w.OpenJob();
  w.Model.Tables.AddSignal(orv::kCompE, orvtest::Sig(30100000, 41.5, 10000));
  w.Model.Tables.AddSignal(orv::kCompH, orvtest::Sig(45000000, 12));
  PausingProcedures procs;
  bool tickedInE = false;
  procs.beforeMeasurement = [&](int i) {
    // The operator ticks the box while E is measured, before its second measurement.
    if (i == 1 && !tickedInE && w.Run->CompIndex == orv::kCompE) {
      ASSERT_FALSE(w.cbPause->isChecked());
      ASSERT_TRUE(w.cbPause->isEnabled());
      OperatorClick(w.cbPause);
      tickedInE = true;
    }
  };
  w.Run->Procedures = &procs;
  OperatorClick(w.cbVer);
  // Yes to the start, Yes to pausing on after the second measurement, No after the third.
  script->Answer("6,1,6,7");
  OperatorClick(w.btStart);
  ASSERT_TRUE(tickedInE);
  ASSERT_EQ(orv::FromQ(w.LbState->text()), "Задание завершено!");
  const std::vector<std::string> lines = script->Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "ПАУЗА!|Продолжить выполнение с паузой?"), 2)
      << ::testing::PrintToString(lines);
  EXPECT_FALSE(w.cbPause->isChecked());
}

// The job editor's tree shows the job locked while it runs and run after it; a job
// the editor has locked is not opened.
TEST_F(ResultsWindow, TheJobsNodeIsLockedWhileItRuns) {
  orv::TJobList list(r.rec, "brena");
  JobList = &list;
  ASSERT_TRUE(list.Attach(".jbf", "Задание_1"));
  ASSERT_NE(list.AttachedNode, nullptr);
  int updates = 0;
  list.OnUpdate = [&] { ++updates; };
  TResult1 w;
  w.OpenJob();
  ASSERT_TRUE(w.isVisible());
  w.Model.Tables.AddSignal(orv::kCompE, orvtest::Sig(30100000, 41.5, 10000));
  w.Model.Tables.AddSignal(orv::kCompH, orvtest::Sig(45000000, 12));
  StopAt procs(w);
  int32_t during = 0;
  procs.onVerify = [&] { during = list.AttachedNode->State; };
  w.Run->Procedures = &procs;
  w.cbVer->setChecked(true);
  script->Answer("6");
  w.btStartClick();
  EXPECT_EQ(during, orv::kJobStateLocked);
  EXPECT_EQ(list.AttachedNode->State, orv::kJobStateRun);
  EXPECT_GE(updates, 2);

  w.hide();
  list.Tree.Select(list.AttachedNode);
  list.AttachedNode->State = orv::kJobStateLocked;
  w.OpenJob();
  EXPECT_FALSE(w.isVisible());
  JobList = nullptr;
}

TEST_F(ResultsWindow, AJobThatCannotBeOpenedHidesTheWindow) {
  TResult1 w;
  w.show();
  std::filesystem::remove(dir / "brena" / "Задание_1.jbf");
  w.OpenJob();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(script->Lines(), (std::vector<std::string>{"|Файл задания не найден!"}));
  orvtest::WriteFile(dir / "brena" / "Задание_1.jbf", "[MAIN]\r\nE-comp=1\r\n");
  script->Answer("");
  w.OpenJob();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(script->Lines(), (std::vector<std::string>{
                                 "Ошибка загрузки|В файле отсутствуют подзадания!",
                                 "|Ошибка загрузки файла задания!"}));
}

}  // namespace

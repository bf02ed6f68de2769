// The results window on the offscreen platform, over a recording host callback: a job
// opened, a component switch that writes the results, a run that locks and unlocks the
// panel and ends with its text, a stopped run followed by one that completes, and the
// results kept when the window closes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <cstdlib>

#include "helpers.h"
#include "plugin_cmd.h"
#include "qtext.h"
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
  void Verify(orv::TJobRun&) override {
    ++verified;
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

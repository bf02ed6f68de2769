// The job editor on the offscreen platform over a temporary job folder: the tree and
// its pages, sub-job values checked before they are saved, typed pause times saved,
// the capability check with its correction, making a job current, creating and loading
// background databases, the tone list, jobs opened and saved untouched keeping every
// value (REF levels and tone lists included), and jobs made, renamed and deleted
// through the editor's buttons.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>

#include "helpers.h"
#include "inifile.h"
#include "jbf1.h"
#include "jobfile.h"
#include "joblist.h"
#include "plugin_cmd.h"
#include "plugin_entry.h"
#include "plugin_forms.h"
#include "qt_test_app.h"
#include "qtext.h"
#include "result1.h"
#include "save_faults.h"
#include "test_job_support.h"
#include "test_results_util.h"
#include "window_input.h"

namespace fs = std::filesystem;
using orv::FromQ;
using orv::ToQ;
using orvtest::ClickAt;
using orvtest::ClickOn;
using orvtest::Tick;

namespace {

int FakeRpuCmd(int cmd, void* arg) {
  if (cmd == orv::rpuTrimFreq) return 1000;
  if (cmd == orv::rpuSpecMode) return int(reinterpret_cast<intptr_t>(arg));
  return 1;
}

// Background-database creation as the job run calls it: it sees the flags, writes
// the database and its path, and ends the way the case asks.
class DbProcedures : public orv::TRunProcedures {
 public:
  enum End { Normal, Stopped, Throws } end = Normal;
  int calls = 0;
  bool sawFlag = false;
  std::function<void()> during;  // what the operator does while the run goes on
  void CreateDatabase(orv::TJobRun& run) override {
    ++calls;
    if (during) during();
    sawFlag = run.Ops.CreatingDB && JBF1 && JBF1->CreatingDB == 1;
    const std::string path = JobDir + run.CurJob + ".Edb";
    orvtest::WriteFile(path, "db");
    orv::TIniFile ini(JobDir + run.CurJob + ".jbf");
    orv::WriteJobDatabase(ini, 0, path);
    if (end == Stopped) run.EndReason = orv::erOperatorStop;
    if (end == Throws) throw std::runtime_error("device lost");
  }
};

class JobEditor : public orvtest::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    orvtest::EnsureQtApp();
    prog = dir.string() + "/";
    dobj::SysDir = prog;
    jobs = dir / "brena";
    fs::create_directories(jobs);
    orvtest::WriteFile(dir / "AFU.ini", "[Antenna:A1]\r\n1=10\r\n");
    orvtest::WriteFile(dir / "orvant.ini", "");
    r.progDir = prog;
    r.iniPath = prog + "orvant.ini";
    r.Bind();
    r.rec.AnalyzerLow = 9000;
    r.rec.AnalyzerHigh = 3000000000LL;
    RPU = &r.rec;
    RpuCmd = FakeRpuCmd;
    JobDir = prog + "brena/";
    IniName = prog + "orvant.ini";
    script = std::make_unique<orvtest::DialogScript>(dir);
  }
  void TearDown() override {
    Stop();
    script.reset();
    RPU = nullptr;
    RpuCmd = nullptr;
    JobDir.clear();
    IniName.clear();
    dobj::SysDir.clear();
    ScratchTest::TearDown();
  }

  // The windows and the job list as the plug-in's start makes them.
  void Start() {
    JBF1 = new TJBF1;
    JobList = new orv::TJobList(r.rec, "brena");
    JBF1->Bind(JobList);
    Result1 = new TResult1;
    JobList->Attach(".jbf", Result1->CurJob);
    JBF1->show();
    f = JBF1;
  }
  void Stop() {
    delete JBF1;
    JBF1 = nullptr;
    delete Result1;
    Result1 = nullptr;
    delete JobList;
    JobList = nullptr;
    f = nullptr;
  }

  // A click on a node of the tree, as the operator makes it.
  void ClickNode(const std::string& text, const std::string& parent = "") {
    QTreeWidgetItem* it = Item(text, parent);
    ASSERT_NE(it, nullptr) << text;
    f->Tv->scrollToItem(it);
    ClickAt(f->Tv->viewport(), f->Tv->visualItemRect(it).center());
    QCoreApplication::processEvents();
    ASSERT_EQ(Current(), text);
  }
  // A value changed and changed back, then "Сохранить задание": the shown values are
  // written as they stand.
  void SaveUntouched(QCheckBox* c) {
    Tick(c);
    Tick(c);
    ASSERT_TRUE(f->btSave->isEnabled());
    ClickOn(f->btSave);
    EXPECT_FALSE(f->btSave->isEnabled());
  }

  // A job file: [MAIN] lines, then sub-jobs with their bands in MHz.
  void MakeJob(const std::string& name, const std::string& main,
               const std::vector<std::tuple<std::string, int, int>>& subs, bool run = false) {
    std::string bytes = "[MAIN]\r\n" + main;
    for (const auto& [s, lo, hi] : subs) {
      bytes += "[" + s + "]\r\nFmin=" + orv::FormatFreqGrouped(int64_t(lo) * 1000000) +
               "\r\nFmax=" + orv::FormatFreqGrouped(int64_t(hi) * 1000000) + "\r\n";
    }
    if (run) bytes += "[Sweep]\r\nEnd=OK\r\n";
    orvtest::WriteFile(jobs / (name + ".jbf"), bytes);
  }

  QTreeWidgetItem* Item(const std::string& text, const std::string& parent = "") {
    for (QTreeWidgetItem* it : f->Tv->findItems(ToQ(text), Qt::MatchExactly | Qt::MatchRecursive))
      if (parent.empty() || (it->parent() && FromQ(it->parent()->text(0)) == parent)) return it;
    return nullptr;
  }
  // A click on a node of the tree.
  void Click(const std::string& text, const std::string& parent = "") {
    QTreeWidgetItem* it = Item(text, parent);
    ASSERT_NE(it, nullptr) << text;
    f->Tv->setCurrentItem(it);
    QCoreApplication::processEvents();  // the tree shows the outcome
  }
  std::string Current() {
    QTreeWidgetItem* it = f->Tv->currentItem();
    return it ? FromQ(it->text(0)) : "";
  }
  std::string Key(const std::string& job, const std::string& section, const std::string& key) {
    return orv::TIniFile((jobs / (job + ".jbf")).string()).ReadString(section, key, "<none>");
  }
  bool TabShown(QWidget* page) { return f->PageControl1->isTabVisible(f->PageControl1->indexOf(page)); }
  void Shot(QWidget& w, const char* name) {
    const char* d = std::getenv("ORVANT_SHOTS");
    if (!d || !*d) return;
    fs::create_directories(d);
    w.grab().save(QString::fromUtf8(d) + "/" + name);
  }

  std::string prog;
  fs::path jobs;
  orvtest::JobRecord r;
  std::unique_ptr<orvtest::DialogScript> script;
  TJBF1* f = nullptr;
};

const char* const kMain = "E-comp=1\r\nH-comp=0\r\n";

TEST_F(JobEditor, TreePagesAndValueLists) {
  MakeJob("J", kMain, {{"A", 100, 200}, {"B", 200, 300}});
  MakeJob("Выполнено", kMain, {{"C", 100, 200}}, true);
  Start();
  ASSERT_EQ(f->Tv->topLevelItemCount(), 1);
  EXPECT_EQ(FromQ(f->Tv->topLevelItem(0)->text(0)), "Список Заданий");
  EXPECT_EQ(f->Tv->topLevelItem(0)->childCount(), 2);
  EXPECT_EQ(Item("A", "J")->parent(), Item("J"));
  EXPECT_EQ(FromQ(f->edJobName->text()), "<НЕТ>");
  EXPECT_FALSE(f->PageControl1->isEnabled());
  // Combo texts from the panel's lists, and the rules between them.
  EXPECT_EQ(FromQ(f->rpuRBWscan->itemText(2)), "1 кГц");
  EXPECT_EQ(FromQ(f->rpuREFizm->itemText(0)), "30 дБмкВ");
  EXPECT_EQ(FromQ(f->rpuATTizm->itemText(0)), "0 дБ");
  f->rpuATTizm->setCurrentIndex(2);
  f->rpuREFizm->setCurrentIndex(9);
  EXPECT_EQ(f->rpuREFizm->currentIndex(), 7);  // at most 5 steps above the attenuation
  f->rpuRBWizm->setCurrentIndex(4);             // 10 kHz
  EXPECT_EQ(FromQ(f->rpuVBWizm->currentText()), "10 кГц");

  Click("J");
  EXPECT_EQ(FromQ(f->edJobName->text()), "J");
  EXPECT_TRUE(f->edJobName->isEnabled());
  EXPECT_TRUE(TabShown(f->tsParam));
  EXPECT_TRUE(TabShown(f->tsVerIzm));
  EXPECT_FALSE(TabShown(f->tsSubTask));
  EXPECT_TRUE(f->btSelect->isEnabled());
  EXPECT_TRUE(f->btCreateDB->isEnabled());
  EXPECT_EQ(FromQ(f->btDelete->text()), "Удалить задание");
  EXPECT_TRUE(f->cbEkomp->isChecked());
  EXPECT_FALSE(f->btSave->isEnabled());

  Click("A", "J");
  EXPECT_TRUE(TabShown(f->tsSubTask));
  EXPECT_FALSE(TabShown(f->tsParam));
  EXPECT_EQ(FromQ(f->edSubName->text()), "A");
  EXPECT_EQ(FromQ(f->edFmin->text()), "00.100.000.000");
  EXPECT_EQ(FromQ(f->edFmax->text()), "00.200.000.000");
  // The search RBW's rule: 10 kHz over 500 points.
  EXPECT_EQ(FromQ(f->edSpanScan->text()), "00.003.500.000");
  EXPECT_EQ(FromQ(f->edSpanCorr->text()), "00.000.150.000");
  EXPECT_FALSE(f->btSelect->isEnabled());
  EXPECT_FALSE(f->btCreateDB->isEnabled());
  EXPECT_EQ(FromQ(f->btDelete->text()), "Удалить подзадание");
  EXPECT_FALSE(f->btSave->isEnabled());
  Shot(*f, "jbf1_subjob.png");

  // A job that has been run shows its state; the others are not run.
  ASSERT_NE(JobList, nullptr);
  for (orv::TJobNode* n : JobList->Tree.Nodes()) {
    if (n->Text == "Выполнено") { EXPECT_EQ(n->State, orv::kJobStateRun); }
    if (n->Text == "J") { EXPECT_EQ(n->State, orv::kJobStateNotRun); }
  }
  EXPECT_EQ(script->Lines(), std::vector<std::string>{});
}

TEST_F(JobEditor, SubJobValuesAreCheckedBeforeTheyAreSaved) {
  MakeJob("J", kMain, {{"A", 100, 200}, {"B", 200, 300}});
  Start();
  Click("A", "J");
  const std::string before = orvtest::ReadFile(jobs / "J.jbf");

  struct Case {
    const char* fmax;
    const char* porog;
    const char* box;  // "" when saved
  } cases[] = {
      {"00.201.000.000", "5",
       "Недопустимое значение|Диапазон подзадания пересекается с подзаданием B"},
      {"00.200.000.000", "51", "Недопустимое значение|Порог = 51; Допустимо >0, <50"},
      {"00.200.000.000", "0", "Недопустимое значение|Порог = 0; Допустимо >0, <50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    script->Answer("");
    f->edFmax->setText(ToQ(c.fmax));
    f->edPorog->setText(ToQ(c.porog));
    EXPECT_TRUE(f->btSave->isEnabled());
    Click("B", "J");
    EXPECT_EQ(script->Lines(), std::vector<std::string>{c.box});
    EXPECT_EQ(Current(), "A");  // the switch was refused
    EXPECT_EQ(f->PageControl1->currentWidget(), f->tsSubTask);
    EXPECT_EQ(orvtest::ReadFile(jobs / "J.jbf"), before);
  }

  // Touching bands and a threshold of one half with a decimal comma are accepted.
  script->Answer("");
  f->edFmax->setText(ToQ("00.200.000.000"));
  f->edPorog->setText(ToQ("0,5"));
  f->edNumScan->setText(ToQ("0"));
  Click("B", "J");
  EXPECT_EQ(script->Lines(), std::vector<std::string>{});
  EXPECT_EQ(Current(), "B");
  EXPECT_EQ(Key("J", "A", "Squelch"), "0,5");
  EXPECT_EQ(Key("J", "A", "MaxCountScan"), "0");
  EXPECT_EQ(Key("J", "A", "Fmax"), "00.200.000.000");
  EXPECT_EQ(Key("J", "A", "SpanScan"), "00.003.500.000");
  EXPECT_FALSE(f->btSave->isEnabled());

  // The save button runs the same check.
  f->Edit12->setText(ToQ("21"));
  f->btSave->click();
  EXPECT_EQ(script->Lines(), (std::vector<std::string>{
                                 "Недопустимое значение|Кол-во накоплений для режима коррекции = 21; "
                                 "Допустимо >0, <20"}));
  EXPECT_TRUE(f->btSave->isEnabled());
  EXPECT_EQ(Key("J", "B", "MaxCountMode"), "<none>");
}

TEST_F(JobEditor, TypedPauseTimesMarkTheJobChanged) {
  MakeJob("J", kMain, {{"A", 100, 200}});
  Start();
  Click("J");
  EXPECT_FALSE(f->btSave->isEnabled());
  EXPECT_TRUE(f->btDelete->isEnabled());
  // Moving from the tree into the values: copy and delete wait for the tree again.
  f->activateWindow();
  f->Tv->setFocus();
  f->edON->setFocus();
  QCoreApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), f->edON);
  EXPECT_FALSE(f->btDelete->isEnabled());
  EXPECT_FALSE(f->btCopy->isEnabled());
  // Typed, not clicked: the job is changed all the same, and the switch saves it.
  f->edON->setFocus();
  f->edON->selectAll();
  f->edON->insert("1500");
  EXPECT_TRUE(f->btSave->isEnabled());
  f->edOFF->clear();
  f->edOFF->insert("700");
  Click("Список Заданий");
  EXPECT_EQ(Key("J", "MAIN", "Time_ON"), "1500");
  EXPECT_EQ(Key("J", "MAIN", "Time_OFF"), "700");
  EXPECT_EQ(Key("J", "MAIN", "SubSys"), "Brena");
  // The other values went back as they were read.
  EXPECT_EQ(Key("J", "MAIN", "E-comp"), "1");
  EXPECT_EQ(Key("J", "A", "Fmin"), "00.100.000.000");
  EXPECT_EQ(script->Lines(), std::vector<std::string>{});
}

// Another page or the window closed while a typed job name has not been left yet:
// the edits go to the job's own file, never to the job of the typed name.
TEST_F(JobEditor, EditsSavedBeforeATypedNameIsLeftStayWithTheirJob) {
  MakeJob("J", kMain, {{"A", 100, 200}});
  MakeJob("K", kMain, {{"A", 100, 200}});
  Start();
  const std::string k = orvtest::ReadFile(jobs / "K.jbf");
  Click("J");
  f->cbCalib->setChecked(true);
  f->edJobName->setText(ToQ("K"));
  f->PageControl1->setCurrentWidget(f->tsVerIzm);
  EXPECT_EQ(orvtest::ReadFile(jobs / "K.jbf"), k);
  EXPECT_EQ(Key("J", "MAIN", "Calibration"), "1");
  f->cbCalib->setChecked(false);
  f->edJobName->setText(ToQ("L"));
  f->close();
  EXPECT_FALSE(fs::exists(jobs / "L.jbf"));
  EXPECT_EQ(Key("J", "MAIN", "Calibration"), "0");
}

TEST_F(JobEditor, JobsThatDoNotFitTheAnalyzerAreCorrectedOrLocked) {
  r.rec.AfuE.antenna = {"Антенна", 9000, 1000000000};
  MakeJob("Верх", kMain, {{"S", 995, 1010}}, true);
  MakeJob("Отказ", kMain, {{"S", 995, 1010}}, true);
  Start();
  const std::string question =
      "Предупреждение|Параметры задания '%s' не соответвуют возможностям анализатора:\\n- Fmax в 'S' "
      "01.010.000.000 Гц\\nСкорректировать параметры задания?";
  auto box = [&](const std::string& job) {
    std::string q = question;
    return q.replace(q.find("%s"), 2, job);
  };

  script->Answer("6");
  Click("Верх");
  EXPECT_EQ(script->Lines(), std::vector<std::string>{box("Верх")});
  // 10 MHz past the usable top: the band keeps its width and ends at the top.
  EXPECT_EQ(Key("Верх", "S", "Fmin"), "00.985.000.000");
  EXPECT_EQ(Key("Верх", "S", "Fmax"), "01.000.000.000");
  EXPECT_TRUE(f->PageControl1->isEnabled());
  EXPECT_TRUE(f->btSelect->isEnabled());

  script->Answer("7");
  const std::string before = orvtest::ReadFile(jobs / "Отказ.jbf");
  Click("Отказ");
  EXPECT_EQ(script->Lines(), std::vector<std::string>{box("Отказ")});
  EXPECT_EQ(orvtest::ReadFile(jobs / "Отказ.jbf"), before);
  EXPECT_FALSE(f->PageControl1->isEnabled());
  EXPECT_FALSE(f->btSelect->isEnabled());
  EXPECT_FALSE(f->btDelete->isEnabled());
  EXPECT_FALSE(f->btCopy->isEnabled());
  for (orv::TJobNode* n : JobList->Tree.Nodes())
    if (n->Text == "Отказ") { EXPECT_EQ(n->State, orv::kJobStateLocked); }
}

// The correction can't be saved (the job file's temporary file would have a name too
// long for the file system): the operator is told, the file stays as it was and the
// job is locked.
TEST_F(JobEditor, ACorrectionThatCanNotBeSavedIsReported) {
  r.rec.AfuE.antenna = {"Антенна", 9000, 1000000000};
  const std::string name(248, 'L');
  MakeJob(name, kMain, {{"S", 995, 1010}}, true);
  Start();
  const std::string before = orvtest::ReadFile(jobs / (name + ".jbf"));
  script->Answer("6");
  Click(name);
  auto lines = script->Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("Скорректировать параметры задания?"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], "ОШИБКА|Не удалось сохранить задание '" + name + "'");
  EXPECT_EQ(orvtest::ReadFile(jobs / (name + ".jbf")), before);
  EXPECT_FALSE(f->btSelect->isEnabled());
  for (orv::TJobNode* n : JobList->Tree.Nodes())
    if (n->Text == name) { EXPECT_EQ(n->State, orv::kJobStateLocked); }
}

TEST_F(JobEditor, MakeCurrentThenCreateDatabases) {
  MakeJob("J", kMain, {{"A", 100, 200}});
  MakeJob("K", kMain, {{"A", 100, 200}});
  Start();
  Click("J");
  f->btSelect->click();
  EXPECT_EQ(orv::TIniFile(IniName).ReadString("Brena", "Select", ""), "J");
  EXPECT_EQ(Result1->CurJob, "J");
  EXPECT_EQ(JobList->CurrentJob(), "J");
  EXPECT_TRUE(Result1->isVisible());
  EXPECT_EQ(Result1->Caption(), "Задание: J");
  EXPECT_FALSE(f->isVisible());
  // The run calibrates as the current job's box says, also after it is edited.
  EXPECT_FALSE(Result1->Run->Ops.Calibrate);
  f->show();
  f->cbCalib->setChecked(true);
  f->btSave->click();
  EXPECT_EQ(Key("J", "MAIN", "Calibration"), "1");
  EXPECT_TRUE(Result1->Run->Ops.Calibrate);

  // No to the question: nothing runs.
  DbProcedures procs;
  Result1->Run->Procedures = &procs;
  f->show();
  Click("K");
  script->Answer("7");
  f->btCreateDB->click();
  EXPECT_EQ(procs.calls, 0);
  EXPECT_EQ(orv::TIniFile(IniName).ReadString("Brena", "Select", ""), "J");

  // However the run ends, the flag is down afterwards and the next start is ordinary.
  struct Case {
    DbProcedures::End end;
    const char* box;  // a box the run's end shows
  } cases[] = {{DbProcedures::Normal, "|Задание завершено!"},
               {DbProcedures::Stopped, "|Задание остановлено оператором!"},
               {DbProcedures::Throws, "ОШИБКА|Ошибка выполнения задания:\\ndevice lost"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    fs::remove(jobs / "K.Edb");
    orvtest::WriteFile(jobs / "K.jbf", "[MAIN]\r\nE-comp=1\r\n[A]\r\nFmin=00.100.000.000\r\n"
                                       "Fmax=00.200.000.000\r\n");
    f->show();
    procs.end = c.end;
    procs.calls = 0;
    script->Answer("6");
    f->btCreateDB->click();
    EXPECT_EQ(procs.calls, 1);
    EXPECT_TRUE(procs.sawFlag);
    EXPECT_EQ(f->CreatingDB, 0);
    EXPECT_FALSE(Result1->Run->Ops.CreatingDB);
    EXPECT_EQ(orv::TIniFile(IniName).ReadString("Brena", "Select", ""), "K");
    auto lines = script->Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "ВНИМАНИЕ!|Создать базу данных радиочастотной загрузки диапазона?");
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.box), lines.end());
    // The editor shows the new database.
    EXPECT_EQ(FromQ(f->edEDB->text()), JobDir + "K.Edb");
    EXPECT_EQ(FromQ(f->cbUseDB->currentText()), "Да");
    EXPECT_FALSE(f->isVisible());
  }
  // An ordinary start after them: the operations are asked for again.
  script->Answer("");
  Result1->btStartClick();
  EXPECT_EQ(script->Lines(), (std::vector<std::string>{
                                 "ВНИМАНИЕ!|Не выбрано ни одной операции для выполнения!"}));
  EXPECT_EQ(procs.calls, 1);
  Result1->Run->Procedures = Result1->Procedures.get();

  // While a job runs, no other is made current under it.
  f->show();
  Click("J");
  Result1->Running = 1;
  script->Answer("");
  f->btSelect->click();
  EXPECT_EQ(script->Lines(), (std::vector<std::string>{
                                 "ВНИМАНИЕ!|Остановите задание или дождитесь его окончания!"}));
  EXPECT_EQ(orv::TIniFile(IniName).ReadString("Brena", "Select", ""), "K");
  EXPECT_EQ(Result1->CurJob, "K");
  Result1->Running = 0;
}

// The editor opened on another job while a database is created: that job is not
// given the databases of the one that ran.
TEST_F(JobEditor, DatabasesOfARunStayWithTheirJob) {
  MakeJob("J", kMain, {{"A", 100, 200}});
  MakeJob("K", kMain, {{"A", 100, 200}});
  Start();
  DbProcedures procs;
  Result1->Run->Procedures = &procs;
  procs.during = [&] {
    f->show();
    Click("K");
  };
  Click("J");
  script->Answer("6");
  f->btCreateDB->click();
  ASSERT_EQ(procs.calls, 1);
  EXPECT_EQ(Key("J", "MAIN", "EDataBaseFile"), JobDir + "J.Edb");
  f->show();
  EXPECT_EQ(Current(), "K");
  EXPECT_EQ(FromQ(f->edEDB->text()), "");
  f->cbCalib->setChecked(true);
  f->btSave->click();
  EXPECT_EQ(Key("K", "MAIN", "Calibration"), "1");
  EXPECT_EQ(Key("K", "MAIN", "EDataBaseFile"), "");
  EXPECT_EQ(Key("K", "MAIN", "DataBase"), "0");
  Result1->Run->Procedures = Result1->Procedures.get();
}

// While a job runs it stays locked in the editor's tree, not opened for editing: when
// it or one of its sub-jobs is clicked, and when the tree is read again from the folder (another job copied);
// it is shown as run when it ends.
TEST_F(JobEditor, TheRunningJobStaysLockedInTheTree) {
  MakeJob("J", kMain, {{"A", 100, 200}});
  MakeJob("K", kMain, {{"A", 100, 200}});
  Start();
  DbProcedures procs;
  Result1->Run->Procedures = &procs;
  auto state = [&](const std::string& job) {
    for (orv::TJobNode* n : JobList->Tree.Nodes())
      if (n->Level() == 1 && n->Text == job) return n->State;
    return -2;
  };
  int32_t during = -2;
  bool editable = true, clickedEditable = true, subEditable = true, newSubRefused = false;
  procs.during = [&] {
    f->show();
    Click("K");
    Click("J");
    clickedEditable = f->PageControl1->isEnabled() || f->btDelete->isEnabled();
    const std::string file = orvtest::ReadFile(jobs / "J.jbf");
    script->Answer("");
    f->btNewSubJob->click();  // nor is a sub-job added to it
    newSubRefused = orvtest::ReadFile(jobs / "J.jbf") == file &&
                    script->Lines() == std::vector<std::string>{
                                           "ВНИМАНИЕ!|Остановите задание или дождитесь его окончания!"};
    Click("A", "J");
    subEditable = f->PageControl1->isEnabled() || f->btDelete->isEnabled();
    Click("K");
    f->btCopy->click();
    ASSERT_TRUE(fs::exists(jobs / "Копия_0_K.jbf"));
    during = state("J");
    Click("J");
    editable = f->PageControl1->isEnabled();
  };
  Click("J");
  script->Answer("6");
  f->btCreateDB->click();
  ASSERT_EQ(procs.calls, 1);
  EXPECT_FALSE(clickedEditable);
  EXPECT_FALSE(subEditable);
  EXPECT_TRUE(newSubRefused);
  EXPECT_EQ(during, orv::kJobStateLocked);
  EXPECT_FALSE(editable);
  EXPECT_EQ(state("J"), orv::kJobStateRun);
  Result1->Run->Procedures = Result1->Procedures.get();
}

TEST_F(JobEditor, LoadingADatabaseFile) {
  MakeJob("J", kMain, {{"A", 100, 200}});
  Start();
  Click("J");
  struct Case {
    const char* chosen;
    const char* e;
    const char* h;
    bool marked;
  } cases[] = {
      {"/data/J.txt", "", "", false},
      {"/data/J.EDB", "/data/J.EDB", "", true},
      {"/data/J.hdb", "/data/J.EDB", "/data/J.hdb", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    JobList->SetJobModified(false);
    script->Answer(std::string("1:") + c.chosen);
    f->btLoadDB->click();
    EXPECT_EQ(script->Lines().size(), 1u);
    EXPECT_EQ(FromQ(f->edEDB->text()), c.e);
    EXPECT_EQ(FromQ(f->edHDB->text()), c.h);
    EXPECT_EQ(f->btSave->isEnabled(), c.marked);
  }
  f->btSave->click();
  EXPECT_EQ(Key("J", "MAIN", "EDataBaseFile"), "/data/J.EDB");
  EXPECT_EQ(Key("J", "MAIN", "HDataBaseFile"), "/data/J.hdb");
}

TEST_F(JobEditor, ToneListBuiltAndSaved) {
  MakeJob("J", kMain, {{"A", 100, 200}});
  Start();
  Click("J");
  f->cbGOST->setChecked(true);
  f->edNoktav->setValue(5);  // only 1, 2, 3 or 6 with the standard series
  EXPECT_EQ(f->edNoktav->value(), 6);
  f->edNoktav->setValue(1);
  f->btFList->click();
  EXPECT_EQ(FromQ(f->MemFList->toPlainText()), "250\n500\n1000\n2000\n4000\n");
  f->cbGOST->setChecked(false);
  f->btFList->click();
  EXPECT_EQ(FromQ(f->MemFList->toPlainText()), "300\n600\n1200\n2400\n4800\n");
  EXPECT_TRUE(f->btSave->isEnabled());
  // Another page: what was edited is saved first.
  f->PageControl1->setCurrentWidget(f->tsVerIzm);
  EXPECT_EQ(Key("J", "MAIN", "FList"), "300|600|1200|2400|4800|");
  EXPECT_FALSE(f->btSave->isEnabled());
  Shot(*f, "jbf1_modulation.png");
}

// Every value of a job file, by section and key.
using IniValues = std::map<std::string, std::map<std::string, std::string>>;
IniValues Values(const fs::path& p) {
  const orv::TIniFile ini(p.string());
  IniValues v;
  for (const std::string& s : ini.ReadSections())
    for (const std::string& k : ini.ReadSection(s)) v[s][k] = ini.ReadString(s, k, "");
  return v;
}

// Each job of the fixtures opened, and it and each of its sub-jobs saved without a
// change of value: the files keep every value. The search REF levels are shown as
// stored, whatever the sub-job shown before had as its attenuation.
TEST_F(JobEditor, JobsOpenedAndSavedUntouchedKeepTheirValues) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(fs::path(ORVANT_FIXTURES) / "plugin" / "jobs"))
    if (e.path().extension() == ".jbf") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 2u);
  for (const fs::path& p : files) fs::copy_file(p, jobs / p.filename());
  Start();
  for (const fs::path& p : files) {
    const std::string job = p.stem().string();
    SCOPED_TRACE(job);
    const IniValues before = Values(p);
    const orv::TIniFile fixture(p.string());
    const std::vector<std::string> subs = orv::ListSubJobSections(fixture);
    // A job that has been run asks before each save; the operator agrees.
    script->Answer("6,6,6,6,6,6,6,6");
    ClickNode(job);
    SaveUntouched(f->cbPause);
    for (const std::string& sub : subs) {
      SCOPED_TRACE(sub);
      ClickNode(sub, job);
      EXPECT_EQ(f->rpuREFscan->currentIndex(), std::stoi(before.at(sub).at("REF_LevelScan")));
      EXPECT_EQ(f->rpuATTscan->currentIndex(), std::stoi(before.at(sub).at("AttScan")));
      SaveUntouched(f->CheckBox4);
    }
    ClickNode("Список Заданий");
    EXPECT_EQ(Values(jobs / p.filename()), before);
    const std::vector<std::string> boxes = script->Lines();
    EXPECT_EQ(boxes.size(), orv::JobHasRun(fixture) ? subs.size() + 1 : 0u);
    for (const std::string& b : boxes)
      EXPECT_EQ(b.rfind("Подтверждение|ВНИМАНИЕ!!! Задание ранее ВЫПОЛНЯЛОСЬ!!!", 0), 0u) << b;
  }
}

// The REF level coupled to the attenuation when a sub-job is shown: once both are set
// (REF at most ATT + 5), never against the attenuation of what was shown before.
TEST_F(JobEditor, ASubJobShowsItsReferenceLevelCoupledToItsOwnAttenuation) {
  auto section = [](const char* name, int ref, int att, int lo) {
    return "[" + std::string(name) + "]\r\nFmin=" + orv::FormatFreqGrouped(int64_t(lo) * 1000000) +
           "\r\nFmax=" + orv::FormatFreqGrouped(int64_t(lo + 100) * 1000000) + "\r\nREF_LevelScan=" +
           std::to_string(ref) + "\r\nAttScan=" + std::to_string(att) + "\r\n";
  };
  orvtest::WriteFile(jobs / "J.jbf", std::string("[MAIN]\r\n") + kMain + section("A", 6, 1, 100) +
                                         section("B", 9, 2, 200) + section("C", 9, 0, 300));
  Start();
  ClickNode("J");
  struct Case {
    const char* sub;
    int ref, att;
  } cases[] = {{"A", 6, 1}, {"B", 7, 2}, {"C", 5, 0}, {"A", 6, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sub);
    ClickNode(c.sub, "J");
    EXPECT_EQ(f->rpuREFscan->currentIndex(), c.ref);
    EXPECT_EQ(f->rpuATTscan->currentIndex(), c.att);
  }
  // The operator's own choice is coupled as he makes it.
  orvtest::Choose(f->rpuREFscan, 3);
  EXPECT_EQ(f->rpuREFscan->currentIndex(), 3);
  orvtest::Choose(f->rpuREFscan, 9);
  EXPECT_EQ(f->rpuREFscan->currentIndex(), 6);
  EXPECT_TRUE(f->btSave->isEnabled());
}

// A new sub-job is written with the editor's REF level (7), held to its attenuation
// (0) + 5 when the analyzer has an attenuator.
TEST_F(JobEditor, ANewSubJobTakesTheEditorsReferenceLevel) {
  struct Case {
    std::vector<int32_t> att;
    const char* want;
  } cases[] = {{{0, 10, 20, 30, 40, 50, 60, 70}, "5"}, {{0}, "7"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.att.size());
    r.att = c.att;
    r.Bind();
    fs::remove_all(jobs);
    fs::create_directories(jobs);
    MakeJob("J", kMain, {{"A", 100, 200}});
    Start();
    ClickNode("J");
    ClickOn(f->btNewSubJob);
    EXPECT_EQ(Current(), "Подзадание 1");
    EXPECT_EQ(Key("J", "Подзадание 1", "REF_LevelScan"), c.want);
    EXPECT_EQ(Key("J", "Подзадание 1", "AttScan"), "0");
    Stop();
  }
}

// The tone list is shown as the file has it, empty entries included, and goes back
// unchanged.
TEST_F(JobEditor, ToneListsKeepTheirEmptyEntries) {
  struct Case {
    const char* job;
    const char* stored;
    const char* shown;
  } cases[] = {{"T1", "250||500|", "250\n\n500\n"},
               {"T2", "|", "\n"},
               {"T3", "1000", "1000"},
               {"T4", "", ""},
               {"T5", "250|500|1000|", "250\n500\n1000\n"}};
  for (const Case& c : cases) MakeJob(c.job, std::string(kMain) + "FList=" + c.stored + "\r\n", {});
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.job);
    ClickNode(c.job);
    EXPECT_EQ(FromQ(f->MemFList->toPlainText()), c.shown);
    SaveUntouched(f->cbPause);
    EXPECT_EQ(Key(c.job, "MAIN", "FList"), c.stored);
  }
}

TEST_F(JobEditor, NewRenamedAndDeletedThroughTheButtons) {
  MakeJob("A", kMain, {{"S", 100, 200}});
  MakeJob("Задание_2", kMain, {});
  MakeJob("Z", kMain, {}, true);
  Start();
  // Made while a job that has been run is selected: that job keeps its state.
  Click("Z");
  f->btNewJob->click();
  for (orv::TJobNode* n : JobList->Tree.Nodes()) {
    if (n->Text == "Z") { EXPECT_EQ(n->State, orv::kJobStateRun); }
    if (n->Text == "Задание_3") { EXPECT_EQ(n->State, orv::kJobStateNotRun); }
  }
  EXPECT_TRUE(fs::exists(jobs / "Задание_3.jbf"));
  EXPECT_EQ(Current(), "Задание_3");
  EXPECT_EQ(FromQ(f->edJobName->text()), "Задание_3");

  // A sub-job in the new job, renamed by typing.
  f->btNewSubJob->click();
  EXPECT_EQ(Current(), "Подзадание 0");
  f->edSubName->setText(ToQ("Полоса 1"));
  EXPECT_EQ(FromQ(f->Tv->currentItem()->text(0)), "Полоса 1");  // shown while typed
  emit f->edSubName->editingFinished();
  EXPECT_EQ(Key("Задание_3", "Полоса 1", "Fmin"), "00.000.010.000");
  EXPECT_EQ(Key("Задание_3", "Подзадание 0", "Fmin"), "<none>");

  // The job renamed by typing: blanks become "_", a slash is refused by name.
  Click("Задание_3");
  script->Answer("");
  f->edJobName->setText(ToQ("a/b"));
  emit f->edJobName->editingFinished();
  auto lines = script->Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Недопустимый символ '/'"), std::string::npos) << lines[0];
  EXPECT_EQ(FromQ(f->edJobName->text()), "Задание_3");
  script->Answer("6");
  f->edJobName->setText(ToQ("Мой тест"));
  emit f->edJobName->editingFinished();
  EXPECT_TRUE(fs::exists(jobs / "Мой_тест.jbf"));
  EXPECT_FALSE(fs::exists(jobs / "Задание_3.jbf"));
  EXPECT_NE(Item("Мой_тест"), nullptr);
  EXPECT_EQ(Item("Полоса 1")->parent(), Item("Мой_тест"));

  // The current job, made current by the operator.
  Click("A");
  f->btSelect->click();
  ASSERT_EQ(Result1->CurJob, "A");
  ASSERT_TRUE(Result1->isVisible());

  // While it runs, the current job is neither deleted nor renamed.
  f->show();
  Click("A");
  Result1->Running = 1;
  script->Answer("");
  f->btDelete->click();
  f->edJobName->setText(ToQ("B"));
  emit f->edJobName->editingFinished();
  const std::string running = "ВНИМАНИЕ!|Остановите задание или дождитесь его окончания!";
  EXPECT_EQ(script->Lines(), (std::vector<std::string>{running, running}));
  EXPECT_TRUE(fs::exists(jobs / "A.jbf"));
  EXPECT_FALSE(fs::exists(jobs / "B.jbf"));
  EXPECT_EQ(FromQ(f->edJobName->text()), "A");
  Result1->Running = 0;

  // Renamed while the results window shows it: shown again under its new name.
  script->Answer("6");
  f->edJobName->setText(ToQ("A2"));
  emit f->edJobName->editingFinished();
  EXPECT_TRUE(fs::exists(jobs / "A2.jbf"));
  EXPECT_TRUE(Result1->isVisible());
  EXPECT_EQ(Result1->Caption(), "Задание: A2");
  EXPECT_EQ(Result1->CurJob, "A2");
  EXPECT_EQ(orv::TIniFile(IniName).ReadString("Brena", "Select", ""), "A2");

  // Deleted: the results window lets it go; No first changes nothing.
  f->show();
  Click("A2");
  script->Answer("7");
  ASSERT_TRUE(f->btDelete->isEnabled());
  f->btDelete->click();
  EXPECT_EQ(script->Lines(), (std::vector<std::string>{
                                 "Предупреждение|Задание будет удалено БЕЗВОЗВРАТНО.\\nВы уверены, "
                                 "что хотите удалить задание?"}));
  EXPECT_TRUE(fs::exists(jobs / "A2.jbf"));
  EXPECT_EQ(Result1->CurJob, "A2");
  script->Answer("6");
  f->btDelete->click();
  EXPECT_FALSE(fs::exists(jobs / "A2.jbf"));
  EXPECT_EQ(Result1->CurJob, "");
  EXPECT_FALSE(Result1->isVisible());
  EXPECT_EQ(Item("A2"), nullptr);
  // Nothing is written under the deleted job's name afterwards.
  Result1->close();
  EXPECT_FALSE(fs::exists(jobs / "A2.brn"));
  EXPECT_FALSE(fs::exists(jobs / "A.brn"));
}

TEST_F(JobEditor, AJobMadeCurrentWithTheResultsHiddenKeepsItsResultsFile) {
  MakeJob("J", kMain, {{"A", 100, 200}});
  MakeJob("K", kMain, {{"A", 100, 200}});
  orvtest::WriteFile(dir / "orvant.ini", "[Brena]\r\nSelect=J\r\n");
  const fs::path brn = jobs / "J.brn";
  {
    orv::TResultTables t;
    t.Define();
    t.AddSignal(orv::kCompE, orvtest::Sig(150000000, 40));
    t.Save(brn.string());
  }
  auto stored = [&] {
    orv::TResultTables t;
    return t.Load(brn.string()) ? t.Signals(orv::kCompE) : std::vector<orv::TSignal>{};
  };
  // The plug-in's start makes J current with the results window hidden; its release
  // writes what the window holds: J's signal.
  ASSERT_EQ(PluginExecCmd(pcInit, &r.rec), 0);
  ASSERT_FALSE(Result1->isVisible());
  EXPECT_EQ(Result1->Model.Rows.size(), 1u);
  EXPECT_EQ(PluginExecCmd(pcRelease, &r.rec), 0);
  ASSERT_EQ(stored().size(), 1u);
  EXPECT_EQ(stored()[0].F, 150000000);

  // Again, and another job made current from the editor: J's results are written, not
  // empty tables; K starts empty.
  ASSERT_EQ(PluginExecCmd(pcInit, &r.rec), 0);
  f = JBF1;
  JBF1->show();
  Click("K");
  JBF1->btSelect->click();
  EXPECT_EQ(Result1->CurJob, "K");
  EXPECT_TRUE(Result1->Model.Rows.empty());
  ASSERT_EQ(stored().size(), 1u);
  // Back to J: its signal comes back; a mark not yet written survives J being made
  // current once more.
  JBF1->show();
  Click("J");
  JBF1->btSelect->click();
  ASSERT_EQ(Result1->Model.Rows.size(), 1u);
  Result1->ListView1SelectItem(0);
  Result1->btYesClick();
  JBF1->show();
  Click("J");
  JBF1->btSelect->click();
  ASSERT_EQ(Result1->Model.Rows.size(), 1u);
  EXPECT_EQ(Result1->Model.Rows[0].State, orv::kStatDangerous);
  EXPECT_EQ(script->Lines(), std::vector<std::string>{});
  EXPECT_EQ(PluginExecCmd(pcRelease, &r.rec), 0);
  ASSERT_EQ(stored().size(), 1u);
  EXPECT_EQ(stored()[0].stat, orv::kStatDangerous);
}

// The results of job J can't be written (the disk has room for the settings file, not
// for them): making K current, the results window's own switch to K, a rename or a
// deletion of J and the release of the plug-in each tell it and stop, and J keeps its
// 2000 signals. Once the disk takes them, the switch goes on and J's file holds them.
TEST_F(JobEditor, ResultsThatCanNotBeWrittenKeepTheirJob) {
  MakeJob("J", kMain, {{"A", 100, 200}});
  MakeJob("K", kMain, {{"A", 100, 200}});
  orvtest::WriteFile(dir / "orvant.ini", "[Brena]\r\nSelect=J\r\n");
  ASSERT_EQ(PluginExecCmd(pcInit, &r.rec), 0);
  f = JBF1;
  ASSERT_EQ(Result1->CurJob, "J");
  for (int i = 0; i < 2000; ++i)
    Result1->Model.Tables.AddSignal(orv::kCompE, orvtest::Sig(100000000 + int64_t(i) * 20000, 40));
  ASSERT_TRUE(Result1->Model.Refill());
  const fs::path brn = jobs / "J.brn";
  const std::string failed = "ОШИБКА|Ошибка записи файла результатов " + brn.string() + "\\n";
  auto toldAndKept = [&](const char* step, size_t boxes = 1) {
    SCOPED_TRACE(step);
    const auto lines = script->Lines();
    ASSERT_EQ(lines.size(), boxes);
    EXPECT_EQ(lines.back().rfind(failed, 0), 0u) << lines.back();
    EXPECT_EQ(Result1->CurJob, "J");
    EXPECT_EQ(Result1->Run->CurJob, "J");
    EXPECT_EQ(Result1->Model.Rows.size(), 2000u);
    EXPECT_FALSE(fs::exists(brn));
  };
  {
    orvtest::SaveFaultOn full(brn.string(), orvtest::SaveFault::DiskFull);
    JBF1->show();
    ClickNode("K");
    script->Answer("");
    orvtest::ClickOn(f->btSelect);
    toldAndKept("make current");
    EXPECT_EQ(JobList->CurrentJob(), "J");
    EXPECT_EQ(orv::TIniFile(IniName).ReadString("Brena", "Select", ""), "J");

    // The settings name K (another program wrote them): the panel's job command.
    orv::TIniFile(IniName).WriteString("Brena", "Select", "K");
    script->Answer("");
    PluginExecCmd(pcJob, &r.rec);
    toldAndKept("job command");

    // Renamed, J would let its results go first: nothing moves.
    JBF1->show();
    ClickNode("J");
    script->Answer("6");
    orvtest::TypeInto(f->edJobName, "J2");
    QTest::keyClick(JBF1->windowHandle(), Qt::Key_Return);
    toldAndKept("rename", 2);
    EXPECT_TRUE(fs::exists(jobs / "J.jbf"));
    EXPECT_FALSE(fs::exists(jobs / "J2.jbf"));
    EXPECT_EQ(FromQ(f->edJobName->text()), "J");
    EXPECT_NE(Item("J"), nullptr);

    // Deleted, J would let them go first as well: the job stays.
    ClickNode("K");
    ClickNode("J");
    ASSERT_TRUE(f->btDelete->isEnabled());
    script->Answer("6");
    orvtest::ClickOn(f->btDelete);
    toldAndKept("delete", 2);
    EXPECT_TRUE(fs::exists(jobs / "J.jbf"));
    EXPECT_NE(Item("J"), nullptr);
    EXPECT_EQ(JobList->CurrentJob(), "J");

    script->Answer("");
    EXPECT_NE(PluginExecCmd(pcRelease, &r.rec), 0);
    ASSERT_NE(Result1, nullptr);
    toldAndKept("release");
  }
  script->Answer("");
  JBF1->show();
  ClickNode("K");
  orvtest::ClickOn(f->btSelect);
  EXPECT_EQ(script->Lines(), std::vector<std::string>{});
  EXPECT_EQ(Result1->CurJob, "K");
  orv::TResultTables t;
  ASSERT_TRUE(t.Load(brn.string()));
  EXPECT_EQ(t.Signals(orv::kCompE).size(), 2000u);
  EXPECT_EQ(PluginExecCmd(pcRelease, &r.rec), 0);
}

// The choice of the current job can't be stored: the results window stays with the job
// it holds, so a run never loads one job with another job's tables.
TEST_F(JobEditor, AJobThatCanNotBeRememberedIsNotMadeCurrent) {
  MakeJob("J", kMain, {{"A", 100, 200}});
  MakeJob("K", kMain, {{"A", 100, 200}});
  Start();
  Click("J");
  f->btSelect->click();
  ASSERT_EQ(Result1->CurJob, "J");
  // The settings file turned into something no write can replace.
  fs::remove(IniName);
  fs::create_directory(IniName);
  f->show();
  Click("K");
  script->Answer("");
  f->btSelect->click();
  EXPECT_EQ(script->Lines(), std::vector<std::string>{"ОШИБКА|Не удалось записать файл " + IniName});
  EXPECT_EQ(Result1->CurJob, "J");
  EXPECT_EQ(JobList->CurrentJob(), "J");
  EXPECT_EQ(Result1->Caption(), "Задание: J");
  fs::remove(IniName);
}

// A rename of another job that fails: the current job stays the current one.
TEST_F(JobEditor, AFailedRenameOfAnotherJobKeepsTheCurrentJob) {
  MakeJob("J", kMain, {{"A", 100, 200}});
  MakeJob("K", kMain, {{"A", 100, 200}});
  // Its last file can't take the new name (too long for the file system).
  orvtest::WriteFile(jobs / ("K." + std::string(250, 'z')), "x");
  Start();
  Click("J");
  f->btSelect->click();
  ASSERT_EQ(Result1->CurJob, "J");
  f->show();
  Click("K");
  script->Answer("6");
  f->edJobName->setText(ToQ("KLMNOPQRSTU"));
  emit f->edJobName->editingFinished();
  auto lines = script->Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find("Не удалось переименовать файл"), std::string::npos) << lines[1];
  EXPECT_TRUE(fs::exists(jobs / "K.jbf"));
  EXPECT_EQ(Result1->CurJob, "J");
  EXPECT_EQ(JobList->CurrentJob(), "J");
  EXPECT_EQ(Result1->Caption(), "Задание: J");
  EXPECT_EQ(orv::TIniFile(IniName).ReadString("Brena", "Select", ""), "J");
}

TEST_F(JobEditor, PluginStartBindsTheEditorAndMakesTheRememberedJobCurrent) {
  MakeJob("J", kMain, {{"A", 100, 200}, {"B", 200, 300}});
  MakeJob("K", kMain, {{"A", 100, 200}});
  orvtest::WriteFile(dir / "orvant.ini", "[Brena]\r\nSelect=J\r\n");
  ASSERT_EQ(PluginExecCmd(pcInit, &r.rec), 0);
  ASSERT_NE(JBF1, nullptr);
  f = JBF1;
  EXPECT_EQ(JBF1->List(), JobList);
  EXPECT_EQ(Current(), "J");
  EXPECT_EQ(JobList->CurrentJob(), "J");
  EXPECT_EQ(Result1->CurJob, "J");
  EXPECT_EQ(Result1->Run->SubJobs, (std::vector<std::string>{"A", "B"}));
  // Nothing comes up by itself at the start.
  EXPECT_FALSE(Result1->isVisible());
  EXPECT_FALSE(JBF1->isVisible());
  // The background database walks the sub-jobs through the results window.
  ASSERT_TRUE(JobList->OnSelectSubJob);
  orv::TSubJobRecord* sub = JobList->OnSelectSubJob(1);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->Name, "B");
  EXPECT_EQ(sub->Fmin, 200000000);
  // The job-list command shows the editor.
  EXPECT_EQ(PluginExecCmd(pcJobList, &r.rec), 12);
  EXPECT_TRUE(JBF1->isVisible());
  EXPECT_EQ(script->Lines(), std::vector<std::string>{});
  EXPECT_EQ(PluginExecCmd(pcRelease, &r.rec), 0);
  EXPECT_EQ(JBF1, nullptr);
  EXPECT_EQ(JobList, nullptr);
}

}  // namespace

// The manual verification and the tone-result editor on the offscreen platform, run
// from the results window: a signal added with its noise left empty, a level with a
// comma, a negative level refused, "Изменить" with nothing selected, marks and a
// deletion, and tone rows added and changed through the tone list's menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <cstdlib>

#include "edmod.h"
#include "hand1.h"
#include "helpers.h"
#include "plugin_cmd.h"
#include "plugin_forms.h"
#include "qt_test_app.h"
#include "qtext.h"
#include "result1.h"
#include "test_results_util.h"

namespace {

int FakeRpuCmd(int cmd, void*) { return cmd == orv::rpuTrimFreq ? 1000 : 1; }

class ManualWindow : public orvtest::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    orvtest::EnsureQtApp();
    prog = dir.string() + "/";
    dobj::SysDir = prog;
    std::filesystem::create_directories(dir / "brena");
    orvtest::WriteFile(dir / "AFU.ini", "");
    orvtest::WriteFile(dir / "orvant.ini", "[Brena]\r\nSelect=Job1\r\n");
    orvtest::WriteFile(dir / "brena" / "Job1.jbf",
                       "[MAIN]\r\nE-comp=1\r\n[Band]\r\nFmin=00.030.000.000\r\nFmax=00.300.000.000\r\n");
    r.rec.ProgDir = prog.c_str();
    RPU = &r.rec;
    RpuCmd = FakeRpuCmd;
    JobDir = prog + "brena/";
    IniName = prog + "orvant.ini";
    orv::SetHelperRecord(&r.rec);
    r.rec.Settings.Freq = 123456000;
    r.rec.Levels[500] = 33.5f;
    Hand1 = new THand1;
    w = std::make_unique<TResult1>();
    w->OpenJob();
    w->Model.Tables.AddSignal(orv::kCompE, orvtest::Sig(30100000, 41.5, 10000, 0, 20));
    w->Model.Tables.AddSignal(orv::kCompE, orvtest::Sig(80000000, 35, 10000));
    w->Model.Refill();
    w->Refresh();
  }
  void TearDown() override {
    script.reset();
    w.reset();
    delete Hand1;
    Hand1 = nullptr;
    Hand1Scripted = nullptr;
    TfrmEdMod::OnScripted = nullptr;
    RPU = nullptr;
    RpuCmd = nullptr;
    JobDir.clear();
    IniName.clear();
    orv::SetHelperRecord(nullptr);
    dobj::SysDir.clear();
    ScratchTest::TearDown();
  }
  void Script(const std::string& answers) {
    script.reset();  // the old script ends before the new one begins
    std::filesystem::remove(dir / "dialogs.log");
    script = std::make_unique<orvtest::DialogScript>(dir, answers);
  }
  // What the operator types into the dialog before "OK".
  void Type(int choice, const char* f, const char* level, const char* noise) {
    Hand1Scripted = [=](THand1& h) {
      if (choice != -2) h.SetChoice(choice), h.rgHandClick();
      if (f) h.edF->setText(orv::ToQ(f));
      if (level) h.edLvl->setText(orv::ToQ(level));
      if (noise) h.edNoise->setText(orv::ToQ(noise));
    };
    Hand1->OnScripted = [this](THand1& h) { Hand1Scripted(h); };
  }
  QPushButton* Manual() { return w->findChild<QPushButton*>("btManual"); }
  QAction* Action(QWidget* list, const char* text) {
    for (QAction* a : list->actions())
      if (orv::FromQ(a->text()) == text) return a;
    return nullptr;
  }
  std::string Cell(int row, int col) { return orv::FromQ(w->ListView1->topLevelItem(row)->text(col)); }
  void Shot(QWidget& x, const char* name) {
    if (const char* d = std::getenv("ORVANT_SHOTS")) x.grab().save(QString::fromUtf8(d) + "/" + name);
  }

  std::string prog;
  orvtest::TestRecord r;
  std::unique_ptr<TResult1> w;
  std::unique_ptr<orvtest::DialogScript> script;
  std::function<void(THand1&)> Hand1Scripted;
};

}  // namespace

TEST_F(ManualWindow, AddedSignalWithEmptyNoiseAndACommaInItsLevel) {
  ASSERT_NE(Manual(), nullptr);
  Script("6");
  Type(orv::hcAdd, "00.060.000.000", "12,5", "");
  Manual()->click();
  const auto sigs = w->Model.Tables.Signals(orv::kCompE);
  ASSERT_EQ(sigs.size(), 3u);
  // Sorted by frequency after the duplicate check: 30.1, 60 (new), 80 MHz.
  EXPECT_EQ(sigs[1].F, 60000000);
  EXPECT_FLOAT_EQ(float(sigs[1].U), 12.5f);
  EXPECT_EQ(sigs[1].N, orv::kNoiseNotMeasured);
  EXPECT_EQ(sigs[1].rbw, 10000);  // the panel's bandwidth index 2
  ASSERT_EQ(w->ListView1->topLevelItemCount(), 3);
  EXPECT_EQ(Cell(1, 0), "00.060.000.000");
  EXPECT_EQ(Cell(1, 1), "12.50");
  EXPECT_EQ(Cell(1, 2), "");
  EXPECT_EQ(script->Lines(), std::vector<std::string>{"Ручная верификация|<modal>"});
}

TEST_F(ManualWindow, NegativeLevelIsRefusedAndNothingStored) {
  Script("6");
  Type(orv::hcAdd, "00.150.000.000", "-3", "");
  Manual()->click();
  EXPECT_EQ(w->Model.Tables.Count(orv::kCompE), 2);
  EXPECT_EQ(script->Lines(), (std::vector<std::string>{"Ручная верификация|<modal>",
                                                       "ОШИБКА|Уровень сигнала введен неправильно!"}));
}

TEST_F(ManualWindow, EditWithNothingSelectedBecomesAddAtThePanelsFrequency) {
  w->Model.Select(-1);
  Hand1->Model = &w->Model;
  Hand1->Rec = &r.rec;
  Hand1->SetChoice(orv::hcEdit);
  Hand1->FormShow();
  EXPECT_EQ(Hand1->Choice(), orv::hcAdd);
  EXPECT_EQ(orv::FromQ(Hand1->edF->text()), "00.123.456.000");
  EXPECT_EQ(orv::FromQ(Hand1->edLvl->text()), "33.50");
  EXPECT_EQ(orv::FromQ(Hand1->edNoise->text()), "");
  EXPECT_EQ(Hand1->cbRBW->currentIndex(), 2);
  EXPECT_EQ(Hand1->cbRBW->count(), 4);
  EXPECT_TRUE(Hand1->FieldsEnabled());
  // With a signal selected the edit shows it.
  w->Model.Select(0);
  Hand1->SetChoice(orv::hcEdit);
  Hand1->rgHandClick();
  EXPECT_EQ(Hand1->Choice(), orv::hcEdit);
  EXPECT_EQ(orv::FromQ(Hand1->edF->text()), "00.030.100.000");
  EXPECT_EQ(orv::FromQ(Hand1->edNoise->text()), "20.00");
  // A mark takes no fields.
  Hand1->SetChoice(orv::hcDangerous);
  Hand1->rgHandClick();
  EXPECT_FALSE(Hand1->FieldsEnabled());
  Shot(*Hand1, "hand1.png");
}

TEST_F(ManualWindow, MarksAndDeleteActOnTheSelectedSignal) {
  w->Model.Select(1);
  Script("6");
  Type(orv::hcRejected, nullptr, nullptr, nullptr);
  Manual()->click();
  EXPECT_EQ(w->Model.Tables.Signals(orv::kCompE)[1].stat, orv::kStatRejected);
  Script("6");
  Type(orv::hcDangerous, nullptr, nullptr, nullptr);
  w->Model.Select(0);
  Manual()->click();
  EXPECT_EQ(w->Model.Tables.Signals(orv::kCompE)[0].stat, orv::kStatDangerous);
  // Cancel changes nothing.
  Script("2");
  Type(orv::hcDelete, nullptr, nullptr, nullptr);
  Manual()->click();
  EXPECT_EQ(w->Model.Tables.Count(orv::kCompE), 2);
  // Delete asks first.
  Script("6,6");
  Manual()->click();
  EXPECT_EQ(w->Model.Tables.Count(orv::kCompE), 1);
  EXPECT_EQ(script->Lines(), (std::vector<std::string>{"Ручная верификация|<modal>",
                                                       "ВНИМАНИЕ !|Удалить запись?"}));
}

TEST_F(ManualWindow, EditFromTheListMenuChangesTheSignalInTheOpenDialog) {
  // No script: the dialog really opens; the operator types and presses "OK".
  w->show();
  w->Model.Select(0);
  w->Refresh();
  QAction* edit = Action(w->ListView1, "Добавить / Изменить");
  ASSERT_NE(edit, nullptr);
  bool typed = false;
  orvtest::WhenShown(Hand1, [&] {
    typed = Hand1->isVisible();
    Hand1->edLvl->setText(orv::ToQ("44,25"));
    Hand1->edNoise->setText(orv::ToQ(" "));
    Shot(*Hand1, "hand1_edit.png");
    Hand1->BitBtn1->click();
  });
  edit->trigger();
  EXPECT_TRUE(typed);
  EXPECT_FALSE(Hand1->isVisible());
  const auto s = w->Model.Tables.Signals(orv::kCompE);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].F, 30100000);
  EXPECT_FLOAT_EQ(float(s[0].U), 44.25f);
  EXPECT_EQ(s[0].N, orv::kNoiseNotMeasured);
  EXPECT_EQ(Cell(0, 1), "44.25");
}

TEST_F(ManualWindow, ToneRowsThroughTheToneListMenu) {
  QAction* add = Action(w->LvMod, "Добавить");
  QAction* change = Action(w->LvMod, "Изменить");
  ASSERT_NE(add, nullptr);
  ASSERT_NE(change, nullptr);
  // No signal selected: nothing opens.
  w->Model.Select(-1);
  Script("1");
  add->trigger();
  EXPECT_TRUE(script->Lines().empty());
  EXPECT_EQ(EditModResult(w->Model), orv::dlg::mrCancel);
  // A signal without tones: the first row is added.
  w->Model.Select(0);
  w->Refresh();
  Script("1");
  bool editable = true;
  TfrmEdMod::OnScripted = [&](TfrmEdMod& f) {
    editable = f.btEdit->isEnabled();
    f.SetFields({"1000", "70,5", "7", "0.1", "0.4", "0.01"});
  };
  add->trigger();
  EXPECT_FALSE(editable);  // nothing to change yet
  ASSERT_EQ(w->LvMod->topLevelItemCount(), 1);
  EXPECT_EQ(orv::FromQ(w->LvMod->topLevelItem(0)->text(0)), "1000");
  EXPECT_EQ(orv::FromQ(w->LvMod->topLevelItem(0)->text(1)), "70.5");
  // Select the row and change its tone: the list stays in tone order.
  Script("1");
  TfrmEdMod::OnScripted = [&](TfrmEdMod& f) { f.SetFields({"500", "60", "1", "0.1", "0.2", "0.01"}); };
  add->trigger();
  ASSERT_EQ(w->LvMod->topLevelItemCount(), 2);
  EXPECT_EQ(orv::FromQ(w->LvMod->topLevelItem(0)->text(0)), "500");
  w->LvMod->setCurrentItem(w->LvMod->topLevelItem(1));
  EXPECT_EQ(w->Model.ModSelected, 1);
  Script("6");
  std::string shownTone;
  TfrmEdMod::OnScripted = [&](TfrmEdMod& f) {
    shownTone = orv::FromQ(f.edF->text());
    f.edF->setText("250");
  };
  change->trigger();
  EXPECT_EQ(shownTone, "1000");
  const auto mods = w->Model.Tables.Mods(orv::kCompE, 0);
  ASSERT_EQ(mods.size(), 2u);
  EXPECT_EQ(mods[0].F, 250);
  EXPECT_FLOAT_EQ(float(mods[0].Usnd), 70.5f);
  EXPECT_EQ(mods[1].F, 500);
  // A tone beyond its field is refused and the table stays.
  Script("1");
  TfrmEdMod::OnScripted = [&](TfrmEdMod& f) { f.edF->setText("40000"); };
  add->trigger();
  EXPECT_EQ(w->Model.Tables.Mods(orv::kCompE, 0).size(), 2u);
  EXPECT_EQ(script->Lines(), (std::vector<std::string>{"Результат измерения модуляции|<modal>",
                                                       "ОШИБКА|Частота звука введена неправильно!"}));
}

TEST_F(ManualWindow, ToneEditorOpensAndAddsFromItsButton) {
  // No script: the editor really opens (it is made for each use, so it is looked for
  // among the windows once it is up; bounded).
  w->Model.Select(0);
  bool typed = false;
  auto* poll = new QTimer;
  auto tries = std::make_shared<int>(0);
  QObject::connect(poll, &QTimer::timeout, [&, poll, tries] {
    TfrmEdMod* f = nullptr;
    for (QWidget* x : QApplication::topLevelWidgets())
      if (auto* e = qobject_cast<TfrmEdMod*>(x); e && e->isVisible()) f = e;
    if (!f && ++*tries < 1000) return;
    poll->stop();
    poll->deleteLater();
    if (!f) {
      if (QWidget* m = QApplication::activeModalWidget()) m->close();
      return;
    }
    typed = true;
    f->SetFields({"2000", "65", "0.5", "0.1", "0.02", "0.01"});
    Shot(*f, "edmod.png");
    f->btAdd->click();
  });
  poll->start(20);
  EXPECT_EQ(EditModResult(w->Model), orv::dlg::mrOk);
  EXPECT_TRUE(typed);
  ASSERT_EQ(w->Model.Tables.Mods(orv::kCompE, 0).size(), 1u);
  EXPECT_EQ(w->Model.Tables.Mods(orv::kCompE, 0)[0].F, 2000);
}

// A measurement from the list's menu lets the window's events in while it works on the
// selected signal; what the operator does meanwhile does not reach the rows under it.
TEST_F(ManualWindow, AMeasurementFromTheMenuKeepsItsRowsUntilItEnds) {
  struct During : orv::TRunProcedures {
    std::function<void()> act;
    int measured = 0;
    void MeasureOneSignal(orv::TJobRun&, int) override { ++measured, act(); }
    void MeasureOneNoise(orv::TJobRun&, int) override { ++measured, act(); }
  };
  auto owned = std::make_unique<During>();
  During* procs = owned.get();
  w->SetProcedures(std::move(owned));
  w->Model.Select(0);
  w->Refresh();
  bool releasable = true, manualOn = true;
  procs->act = [&] {
    manualOn = Manual()->isEnabled();
    // The operator deletes the signal by its button and by the menu, asks for the
    // manual verification and starts the job; every question would be answered Yes.
    w->btDelRec->click();
    Action(w->ListView1, "Удалить")->trigger();
    Manual()->click();
    w->btStart->click();
    Result1 = w.get();
    releasable = !PluginWindows().JobRunning();
    Result1 = nullptr;
  };
  Script("6,6,6,6,6,6,6");
  Type(orv::hcDelete, nullptr, nullptr, nullptr);
  Action(w->ListView1, "Измерить сигнал и шум")->trigger();
  EXPECT_EQ(procs->measured, 2);
  EXPECT_EQ(w->Model.Tables.Count(orv::kCompE), 2);
  EXPECT_EQ(w->Model.Selected, 0);
  EXPECT_FALSE(releasable);  // the panel's release waits for the measurement
  EXPECT_FALSE(manualOn);
  EXPECT_EQ(script->Lines(), std::vector<std::string>{"|Измерение шума завершено!"});
  // Afterwards the window is free again.
  EXPECT_FALSE(w->Running);
  EXPECT_TRUE(w->btDelRec->isEnabled());
  EXPECT_TRUE(Manual()->isEnabled());
  Script("6");
  w->btDelRec->click();
  EXPECT_EQ(w->Model.Tables.Count(orv::kCompE), 1);
}

// "Руч.Вер." can't be pressed while a job runs and is back when it ends.
TEST_F(ManualWindow, ManualButtonIsOffWhileAJobRuns) {
  struct During : orv::TRunProcedures {
    std::function<void()> act;
    void Verify(orv::TJobRun&) override { act(); }
  };
  auto owned = std::make_unique<During>();
  int calls = 0;
  bool enabled = true;
  owned->act = [&] {
    ++calls;
    enabled = Manual()->isEnabled();
    Manual()->click();
  };
  w->SetProcedures(std::move(owned));
  w->cbVer->setChecked(true);
  Type(orv::hcDelete, nullptr, nullptr, nullptr);
  Script("6");
  w->btStartClick();
  EXPECT_EQ(calls, 1) << ::testing::PrintToString(script->Lines());
  EXPECT_FALSE(enabled);
  EXPECT_EQ(w->Model.Tables.Count(orv::kCompE), 2);
  for (const std::string& line : script->Lines()) EXPECT_EQ(line.find("Ручная верификация"), std::string::npos);
  EXPECT_TRUE(Manual()->isEnabled());
}

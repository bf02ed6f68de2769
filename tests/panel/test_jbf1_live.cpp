// The job editor of the real plug-in in the running panel: the panel's "Список заданий"
// button opens it, a job and a sub-job are made and edited through its controls and
// saved, the job is made current, and the files show each step; the panel exits with
// the plug-in released.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <string>

#include "app.h"
#include "dialogs.h"
#include "fmrpu.h"
#include "form1.h"
#include "forms.h"
#include "helpers.h"
#include "inifile.h"
#include "main1.h"
#include "plugin_panel.h"
#include "progdir.h"
#include "qt_test_app.h"
#include "qtext.h"
#include "test_support.h"
#include "text.h"

namespace fs = std::filesystem;

namespace {

QWidget* TopLevel(const std::string& caption) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && orv::FromQ(w->windowTitle()) == caption) return w;
  return nullptr;
}

template <class T>
T* Child(QWidget* w, const char* name) {
  T* c = w->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(c, nullptr) << name;
  return c;
}

std::string CurrentNode(QWidget* editor) {
  auto* tv = editor->findChild<QTreeWidget*>("Tv");
  return tv && tv->currentItem() ? orv::FromQ(tv->currentItem()->text(0)) : "";
}

void ClickNode(QWidget* editor, const std::string& text) {
  auto* tv = editor->findChild<QTreeWidget*>("Tv");
  ASSERT_NE(tv, nullptr);
  auto items = tv->findItems(orv::ToQ(text), Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_FALSE(items.isEmpty()) << text;
  tv->setCurrentItem(items.front());
  QCoreApplication::processEvents();  // the tree shows the outcome
}

void SetText(QWidget* editor, const char* name, const std::string& text) {
  if (auto* e = Child<QLineEdit>(editor, name)) e->setText(orv::ToQ(text));
}

class JobEditorLive : public orvtest::PluginPanel {
 protected:
  JobEditorLive() : PluginPanel({"demo.tab"}) {}
  std::string Key(const std::string& file, const std::string& section, const std::string& key) {
    return orv::TIniFile((dir / file).string()).ReadString(section, key, "<none>");
  }
};

TEST_F(JobEditorLive, MadeEditedSavedAndMadeCurrentFromThePanelsButton) {
  Main1->FormShow();
  Main1->Timer1Timer();  // the receiver link is bound
  orvtest::WriteFile(dir / "orvant.ini", "[Main]\r\nShow=0\r\n");
  Form1->FormShow();
  ASSERT_NE(Form1->hPlugin, nullptr);
  fs::remove(log);  // from here on, only the boxes of the job editor
  orv::dlg::SetScript(log, "");
  // The plug-in offers its job list: the button shows and opens the editor.
  ASSERT_FALSE(Form1->btTasks->isHidden());
  Form1->btTasks->click();
  QWidget* ed = TopLevel("Параметры заданий АЭП");
  ASSERT_NE(ed, nullptr);
  EXPECT_EQ(CurrentNode(ed), "Список Заданий");

  // A new job with the E component and one sub-job inside the analyzer's range.
  Child<QPushButton>(ed, "btNewJob")->click();
  EXPECT_EQ(CurrentNode(ed), "Задание_0");
  ASSERT_TRUE(fs::exists(dir / "brena" / "Задание_0.jbf"));
  Child<QCheckBox>(ed, "cbEkomp")->setChecked(true);
  SetText(ed, "edON", "1200");
  Child<QPushButton>(ed, "btSave")->click();
  EXPECT_EQ(Key("brena/Задание_0.jbf", "MAIN", "E-comp"), "1");
  EXPECT_EQ(Key("brena/Задание_0.jbf", "MAIN", "Time_ON"), "1200");

  Child<QPushButton>(ed, "btNewSubJob")->click();
  EXPECT_EQ(CurrentNode(ed), "Подзадание 0");
  const int64_t fmin = std::max<int64_t>(RPUdata.FLow, 100000000);
  const int64_t fmax = std::min<int64_t>(RPUdata.FHigh, fmin + 50000000);
  ASSERT_LT(fmin, fmax);
  const std::string sweep = orv::IntToStr(std::max<int32_t>(RPUdata.MinSweepFreq, 400));
  SetText(ed, "edFmin", orv::FormatFreqGrouped(fmin));
  SetText(ed, "edFmax", orv::FormatFreqGrouped(fmax));
  SetText(ed, "edPorog", "7");
  SetText(ed, "Edit6", sweep);
  SetText(ed, "Edit11", sweep);
  if (const char* shots = std::getenv("ORVANT_SHOTS"); shots && *shots) {
    fs::create_directories(shots);
    ed->grab().save(QString::fromStdString((fs::path(shots) / "panel_jbf1_subjob.png").string()));
  }
  // Back to the job: the switch saves the sub-job.
  ClickNode(ed, "Задание_0");
  EXPECT_EQ(CurrentNode(ed), "Задание_0") << Log();
  const std::string file = "brena/Задание_0.jbf";
  EXPECT_EQ(Key(file, "Подзадание 0", "Fmin"), orv::FormatFreqGrouped(fmin));
  EXPECT_EQ(Key(file, "Подзадание 0", "Fmax"), orv::FormatFreqGrouped(fmax));
  EXPECT_EQ(Key(file, "Подзадание 0", "Squelch"), "7");
  EXPECT_EQ(Key(file, "Подзадание 0", "SweepTimeScan"), sweep);
  if (const char* shots = std::getenv("ORVANT_SHOTS"); shots && *shots)
    ed->grab().save(QString::fromStdString((fs::path(shots) / "panel_jbf1_job.png").string()));

  // Made current: the panel's settings name it and the results window shows it.
  auto* select = Child<QPushButton>(ed, "btSelect");
  ASSERT_TRUE(select->isEnabled());
  select->click();
  EXPECT_EQ(Key("orvant.ini", "Brena", "Select"), "Задание_0");
  EXPECT_NE(TopLevel("Задание: Задание_0"), nullptr) << Log();
  EXPECT_EQ(TopLevel("Параметры заданий АЭП"), nullptr);
  EXPECT_EQ(Log(), "");

  // The editor opens again from the button, on the same job.
  Form1->btTasks->click();
  ed = TopLevel("Параметры заданий АЭП");
  ASSERT_NE(ed, nullptr);
  EXPECT_EQ(CurrentNode(ed), "Задание_0");
}

}  // namespace

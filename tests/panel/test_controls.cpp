// The receiver controls of the panorama in the whole program: the REF list that
// follows the attenuator, spectrum modes, automatic range against an overloading
// line, window files saved, reopened and closed, the program delay, and the
// receiver settings kept across a restart.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "acquisition.h"
#include "app.h"
#include "clock.h"
#include "dialogs.h"
#include "fmrpu.h"
#include "form1.h"
#include "forms.h"
#include "helpers.h"
#include "inifile.h"
#include "initext.h"
#include "main1.h"
#include "pnrm1.h"
#include "pnrm1_controls.h"
#include "progdir.h"
#include "qt_test_app.h"
#include "qtext.h"
#include "rpuvalue.h"
#include "simulator.h"
#include "test_support.h"
#include "text.h"
#include "live_panel.h"
#include "wndfile.h"

namespace fs = std::filesystem;

namespace {

void SaveShot(QWidget* w, const char* name) {
  const char* dir = std::getenv("ORVANT_SHOTS");
  if (!dir || !*dir) return;
  fs::create_directories(dir);
  w->grab().save(QString::fromStdString((fs::path(dir) / name).string()));
}

class Controls : public orvtest::LivePanel {
 protected:
  Controls() : LivePanel("orv_ctl") {}
  void StartLive() {
    StartPanel();
    Pnrm1->show();
    ASSERT_TRUE(WaitSweeps(2));
  }
  static std::string Text(QLabel* l) { return orv::FromQ(l->text()); }
  static std::string Item(QComboBox* c, int i) { return orv::FromQ(c->itemText(i)); }
  TRpuControlsView& C() { return *Pnrm1->Controls; }
};

TEST_F(Controls, StartAppliesTheDefaultsToTheControls) {
  StartPanel();
  Pnrm1->show();
  ASSERT_TRUE(WaitSweeps(2));
  // The first start's REF index 7 lies beyond the seven levels 30 .. 90 dBuV: the
  // box shows the highest, never an empty selection.
  EXPECT_EQ(Ini().ReadInteger("RPU", "REF_Level", -1), 7);
  EXPECT_EQ(C().cbREF->count(), 7);
  EXPECT_EQ(Item(C().cbREF, C().cbREF->currentIndex()), "90 дБ");
  EXPECT_EQ(Text(Pnrm1->La[0]), "90 дБмкВ");
  EXPECT_EQ(C().cbATT->currentIndex(), 0);
  EXPECT_EQ(int64_t(RPUdata.Settings.RBW), 10000);
  EXPECT_EQ(Item(C().cbRBW, C().cbRBW->currentIndex()), orv::BandwidthText(10000));
  EXPECT_TRUE(C().rbSpectr[0]->isChecked());
  // The simulator offers neither sound nor calibration: the controls are there, off.
  EXPECT_FALSE(C().btSound->isEnabled());
  EXPECT_FALSE(C().mnCalibr->isEnabled());
  EXPECT_TRUE(Pnrm1->CalibrationTimer());
  SaveShot(Pnrm1, "controls_start.png");
}

TEST_F(Controls, RefListFollowsTheAttenuatorInTheForm) {
  StartLive();
  C().RefBox.SetItemIndex(6);
  C().rpuREFChange(true);
  EXPECT_EQ(Text(Pnrm1->La[0]), "90 дБмкВ");
  TRPUdata& r = RPUdata;
  EXPECT_EQ(orv::StepRpuValue(r, &r.RefList, 1, Pnrm1->ValueBoxes()), 0);
  EXPECT_EQ(orv::StepRpuValue(r, &r.AttList, 1, Pnrm1->ValueBoxes()), 1);
  ASSERT_EQ(C().cbREF->count(), 8);
  EXPECT_EQ(Item(C().cbREF, 7), "100 дБ");
  EXPECT_EQ(int32_t(r.Settings.Att), 10);
  EXPECT_EQ(orv::StepRpuValue(r, &r.RefList, 1, Pnrm1->ValueBoxes()), 1);
  EXPECT_EQ(Text(Pnrm1->La[0]), "100 дБмкВ");
  // All the way up: never more than 11 levels.
  C().AttBox.SetItemIndex(5);
  C().rpuATTChange(true);
  EXPECT_EQ(C().cbREF->count(), 11);
  // And down again: the REF level comes down with its list.
  C().AttBox.SetItemIndex(0);
  C().rpuATTChange(true);
  EXPECT_EQ(C().cbREF->count(), 7);
  EXPECT_EQ(C().cbREF->currentIndex(), 6);
  EXPECT_EQ(Text(Pnrm1->La[0]), "90 дБмкВ");
}

TEST_F(Controls, MaxHoldWindowFilesNeverGoDown) {
  StartLive();
  Pnrm1->SetSpecMode(2);
  EXPECT_EQ(Pnrm1->SpecModeIndex(), 2);
  ASSERT_TRUE(WaitSweeps(2));
  const std::string a = (dir / "a.wnd").string(), b = (dir / "b.wnd").string();
  ASSERT_TRUE(Pnrm1->SaveWindowFile(a));
  ASSERT_TRUE(WaitSweeps(4));
  ASSERT_TRUE(Pnrm1->SaveWindowFile(b));
  orv::IniText ta, tb;
  ASSERT_TRUE(ta.Load(a));
  ASSERT_TRUE(tb.Load(b));
  const orv::WndContents ca = orv::ReadWndContents(ta, {}), cb = orv::ReadWndContents(tb, {});
  ASSERT_EQ(ca.points, 500);
  ASSERT_EQ(cb.levels.size(), ca.levels.size());
  int rose = 0;
  for (size_t i = 0; i < ca.levels.size(); ++i) {
    EXPECT_GE(cb.levels[i], ca.levels[i]) << i;
    rose += cb.levels[i] > ca.levels[i];
  }
  EXPECT_GT(rose, 0);  // the noise kept adding maxima
  EXPECT_EQ(ta.ReadInteger("RPU", "typSpec", -1), 2);
}

TEST_F(Controls, AutomaticRangeClearsTheOverloadOfAStrongLine) {
  std::string tab = orvtest::ReadFile(dir / "demo.tab");
  tab += "37.0;100;20\r\n";
  orvtest::WriteFile(dir / "demo.tab", tab);
  std::string error;
  ASSERT_TRUE(Simulator.LoadTable((dir / "demo.tab").string(), dir.string() + "/", error)) << error;
  StartLive();
  ASSERT_TRUE(WaitSweeps(2));
  ASSERT_NE(RPUdata.TraceStatus & 2, 0u);
  EXPECT_TRUE(Pnrm1->pnOver->isVisible());
  EXPECT_TRUE(Pnrm1->btARU->isEnabled());
  const int before = draws;
  Pnrm1->btARU->click();
  EXPECT_EQ(RPUdata.TraceStatus & 2, 0u);
  EXPECT_FALSE(Pnrm1->pnOver->isVisible());
  EXPECT_GE(int32_t(RPUdata.Settings.RefLevel), 100);
  EXPECT_LE(draws - before, 30);  // a bounded number of sweeps
  SaveShot(Pnrm1, "controls_aru.png");
}

TEST_F(Controls, WindowFileOpensFrozenAndClosesBackToLive) {
  StartLive();
  const int64_t liveFreq = RPUdata.Settings.Freq;
  fs::create_directories(dir / "WND");
  const std::string path = (dir / "WND" / "w1.wnd").string();
  ASSERT_TRUE(Pnrm1->SaveWindowFile(path));
  // A different band in the file than live.
  orv::IniText t;
  ASSERT_TRUE(t.Load(path));
  t.WriteString("RPU", "Frequency", "00.038.000.000");
  t.WriteInteger("RPU", "Att", 2);  // 20 dB, while live runs at 0 dB
  ASSERT_TRUE(t.SaveTo(path));

  orv::dlg::SetScript(log, "1:" + path);
  Pnrm1->mnOpenClick(true);
  EXPECT_EQ(Pnrm1->Caption(), "Файл - " + path);
  EXPECT_EQ(Pnrm1->WindowState(), TPnrm1::kWindowFile);
  EXPECT_FALSE(Pnrm1->gbRPU->isEnabled());
  EXPECT_TRUE(C().mnClose->isEnabled());
  EXPECT_FALSE(C().mnSave->isEnabled());
  EXPECT_EQ(int64_t(RPUdata.Settings.Freq), 38000000);
  // The file's attenuation is shown although the receiver group is frozen.
  EXPECT_EQ(+RPUdata.Settings.AttIdx, 2);
  EXPECT_EQ(C().cbATT->currentIndex(), 2);
  SaveShot(Pnrm1, "controls_window_file.png");
  // No sweep reaches the frozen plot.
  const int frozen = draws;
  for (int i = 0; i < 50; ++i) {
    QCoreApplication::processEvents();
    ::usleep(1000);
  }
  EXPECT_LE(draws - frozen, 1);
  // The exit saves the live settings, not the file's.
  {
    orv::TIniFile ini((dir / "orvant.ini").string());
    EXPECT_TRUE(Pnrm1->SaveSettings(ini));
  }
  EXPECT_EQ(Ini().ReadString("RPU", "Frequency", ""), orv::FormatFreqGrouped(liveFreq));

  Pnrm1->mnCloseClick();
  EXPECT_EQ(Pnrm1->WindowState(), TPnrm1::kLive);
  EXPECT_EQ(Pnrm1->Caption().rfind("Анализатор", 0), 0u);
  EXPECT_TRUE(Pnrm1->gbRPU->isEnabled());
  EXPECT_EQ(int64_t(RPUdata.Settings.Freq), liveFreq);
  EXPECT_TRUE(C().rbSpectr[0]->isChecked());
  EXPECT_TRUE(WaitSweeps(2));
}

TEST_F(Controls, FailedWindowFileSaveIsReported) {
  StartLive();
  const std::string path = (dir / "missing" / "x.wnd").string();
  EXPECT_FALSE(Pnrm1->SaveWindowFile(path));
  EXPECT_NE(Log().find("ОШИБКА|Не удалось записать файл " + path), std::string::npos) << Log();
}

TEST_F(Controls, ProgramDelayRefusesWhatIsNoDelay) {
  StartPanel();
  struct Case { const char* text; bool ok; } cases[] = {
      {"abc", false}, {"99999999999", false}, {"-5", false}, {"250", true}};
  for (const Case& c : cases) {
    Pnrm1->Controls->mnDelayClick();
    EXPECT_TRUE(C().gbDelay->isVisibleTo(Pnrm1));
    C().edDelay->setText(orv::ToQ(c.text));
    const std::string before = Log();
    C().btDelayClick();
    const std::string boxes = Log().substr(before.size());
    EXPECT_EQ(boxes.find("ОШИБКА ВВОДА!|") != std::string::npos, !c.ok) << c.text;
    EXPECT_EQ(C().gbDelay->isVisibleTo(Pnrm1), !c.ok) << c.text;
  }
  EXPECT_EQ(int32_t(RPUdata.ProgDelay), 250);
}

TEST_F(Controls, SettingsComeBackAfterARestart) {
  StartLive();
  C().AttBox.SetItemIndex(2);
  C().rpuATTChange(true);
  C().RbwBox.SetItemIndex(C().cbRBW->count() - 1);
  C().rpuRBWChange();
  Pnrm1->SetSpecMode(3);
  C().cbFiltr->setChecked(true);
  C().cbFiltrClick();
  const TRpuSettings before = RPUdata.Settings;
  // The exit sequence saves them.
  orv::dlg::SetScript(log, "6");
  Form1->btExitClick();
  Destroy();

  Create();
  StartPanel();
  const TRpuSettings after = RPUdata.Settings;
  EXPECT_EQ(after.AttIdx, before.AttIdx);
  EXPECT_EQ(after.Att, 20);
  EXPECT_EQ(after.RBW, before.RBW);
  EXPECT_EQ(after.SpecMode, 3);
  EXPECT_EQ(after.FilterOrder, 9);
  EXPECT_EQ(after.Freq, before.Freq);
  EXPECT_EQ(C().cbATT->currentIndex(), 2);
  EXPECT_TRUE(C().cbFiltr->isChecked());
  EXPECT_TRUE(C().rbSpectr[3]->isChecked());
}

}  // namespace

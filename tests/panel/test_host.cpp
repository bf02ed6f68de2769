// The panel as plug-in host: probe, selection, switching, the plug-in buttons, the
// exit gate and equipment settings, with test plug-ins and the real one copied into a
// temporary program folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QColor>
#include <QToolButton>
#include <algorithm>
#include <cstring>
#include <functional>
#include <filesystem>

#include "acquisition.h"
#include "app.h"
#include "clock.h"
#include "dialogs.h"
#include "fmrpu.h"
#include "form1.h"
#include "helpers.h"
#include "forms.h"
#include "inifile.h"
#include "live_panel.h"
#include "main1.h"
#include "pnrm1.h"
#include "pnrm1_controls.h"
#include "progdir.h"
#include "qt_test_app.h"
#include "qtext.h"
#include "registry.h"
#include "rpucmd.h"
#include "simulator.h"
#include "test_support.h"
#include "text.h"

namespace fs = std::filesystem;

namespace {

// A copy of a field of a packed record (no reference may bind to one).
template <class T>
T Val(T v) {
  return v;
}

class Host : public orvtest::LivePanel {
 protected:
  Host() : LivePanel("orv_host") {}
  void SetUp() override {
    LivePanel::SetUp();
    // The registry lives under the configuration folder.
    fs::create_directories(dir / "cfg");
    ::setenv("XDG_CONFIG_HOME", (dir / "cfg").c_str(), 1);
  }
  void TearDown() override {
    // The panel's exit releases and frees the plug-in.
    if (Form1->hPlugin) {
      fs::remove(dir / "refuse8");
      orv::dlg::SetScript(log, "6");
      Form1->FormCloseQuery();
    }
    LivePanel::TearDown();
    ::unsetenv("XDG_CONFIG_HOME");
  }
  // A test plug-in (RecA, RecB, Old) under a name of the program folder.
  void AddTestPlugin(const std::string& target, const std::string& as) {
    fs::copy_file(fs::path(ORVANT_TEST_PLUGINS) / (target + ".dpm"), dir / as);
  }
  void AddRealPlugin() {
    for (const char* f : {"BrenaI.dpm", "libSNX_lib.so"})
      fs::copy_file(fs::path(ORVANT_BIN_DIR) / f, dir / f);
  }
  void WriteIni(const std::string& text) { orvtest::WriteFile(dir / "orvant.ini", text); }
  std::string Calls() { return orvtest::ReadFile(dir / "calls.log"); }
  std::vector<std::string> Items() {
    std::vector<std::string> out;
    for (int i = 0; i < Form1->cbSubSys->count(); ++i)
      out.push_back(orv::FromQ(Form1->cbSubSys->itemText(i)));
    return out;
  }
};

TEST_F(Host, NoPluginSendsNothing) {
  Form1->FormShow();
  EXPECT_EQ(Form1->cbSubSys->count(), 0);
  EXPECT_EQ(Form1->hPlugin, nullptr);
  for (QToolButton* b : {Form1->btTask, Form1->btTasks, Form1->btCalc, Form1->btSound})
    EXPECT_TRUE(b->isHidden());
  EXPECT_EQ(Log(), "");
  EXPECT_FALSE(FlagGet(HoldFlag));
  EXPECT_EQ(Form1->pos(), QPoint(0, 0));
}

TEST_F(Host, ListsTheRealPluginAndRefusesAnotherVersion) {
  AddRealPlugin();
  AddTestPlugin("Old", "Old.dpm");
  // Neither a file that is no library nor a library without the entry point is
  // offered or reported.
  orvtest::WriteFile(dir / "Broken.dpm", "not a library");
  fs::copy_file(fs::path(ORVANT_BIN_DIR) / "libSNX_lib.so", dir / "NoEntry.DPM");
  WriteIni("[Main]\r\nShow=0\r\n");
  Form1->FormShow();
  EXPECT_EQ(Items(), std::vector<std::string>{"АЭП ВЧ"});
  EXPECT_EQ(Form1->PluginFile(0), "BrenaI.dpm");
  EXPECT_EQ(Log(), "Ошибка|Несоответствие версий: Панель управления вер.245, Подсистема "
                   "Old.dpm вер.244\n");
  // The real plug-in is loaded and initialised: its buttons and its job folder.
  ASSERT_NE(Form1->hPlugin, nullptr);
  EXPECT_FALSE(Form1->btTask->isHidden());
  EXPECT_FALSE(Form1->btTasks->isHidden());
  EXPECT_FALSE(Form1->btSound->isHidden());
  EXPECT_TRUE(Form1->btCalc->isHidden());
  EXPECT_TRUE(fs::is_directory(dir / "brena"));
  // Its windows are there from its initialisation; the job list opens from the tool bar.
  auto windows = [](bool shownOnly) {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      const std::string title = orv::FromQ(w->windowTitle());
      for (const char* c : {"Параметры заданий АЭП", "Задание", "Ручная верификация", "Сигналы"})
        if (title == c && (!shownOnly || w->isVisible())) ++n;
    }
    return n;
  };
  EXPECT_EQ(windows(true), 0);
  EXPECT_EQ(windows(false), 4);
  Form1->btTasks->click();
  EXPECT_EQ(windows(true), 1);
  // The panel's exit releases it: its windows are gone before its library is, and
  // the event loop runs on without them.
  orv::dlg::SetScript(log, "6");
  ASSERT_TRUE(Form1->FormCloseQuery());
  EXPECT_EQ(Form1->hPlugin, nullptr);
  EXPECT_EQ(windows(false), 0);
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(windows(false), 0);
}

// A settings file the operator made read-only: the exit, which releases the plug-in
// (its windows keep their places and the generator's settings in the same file as they
// close), tells of the file once, and the file stays as it was.
TEST_F(Host, TheExitTellsOnceOfASettingsFileItCanNotWrite) {
  AddRealPlugin();
  WriteIni("[Main]\r\nShow=0\r\n");
  Form1->FormShow();
  ASSERT_NE(Form1->hPlugin, nullptr);
  const fs::path ini = dir / "orvant.ini";
  const std::string before = orvtest::ReadFile(ini);
  ASSERT_EQ(::chmod(ini.c_str(), 0444), 0);
  orvtest::WriteFile(log, "");
  orv::dlg::SetScript(log, "6");
  EXPECT_TRUE(Form1->FormCloseQuery());
  EXPECT_EQ(Form1->hPlugin, nullptr);
  EXPECT_EQ(orvtest::ReadFile(ini), before);
  EXPECT_EQ(Log(), "Вопрос|Хотите завершить работу?\n"
                   "ОШИБКА|Не удалось записать файл \"" + ini.string() + "\"\n");
  ASSERT_EQ(::chmod(ini.c_str(), 0644), 0);
}

// The calls in the order the plug-in sees them: probe, availability, callback, record.
TEST_F(Host, CallOrderFromProbeToExit) {
  AddTestPlugin("RecA", "RecA.dpm");
  WriteIni("[Main]\r\nShow=0\r\n");
  Form1->FormShow();
  EXPECT_EQ(Calls(), "RecA.dpm 3 arg\n"
                     "RecA.dpm 5 null\nRecA.dpm 9 null\nRecA.dpm 2 null\nRecA.dpm 6 null\n"
                     "RecA.dpm 10 arg\nRecA.dpm 1 arg\n");
  EXPECT_FALSE(Form1->btTask->isHidden());
  EXPECT_TRUE(Form1->btTasks->isHidden());  // this one offers no job list
  EXPECT_FALSE(Form1->btSound->isHidden());
  EXPECT_FALSE(Form1->btCalc->isHidden());
  for (QToolButton* b : {Form1->btTask, Form1->btCalc, Form1->btSound}) b->click();
  EXPECT_EQ(Calls().substr(Calls().rfind("1 arg\n") + 6),
            "RecA.dpm 5 arg\nRecA.dpm 6 arg\nRecA.dpm 2 arg\n");

  // Exit: a running job (8 answers 1) refuses it; then it goes.
  orvtest::WriteFile(dir / "refuse8", "");
  orv::dlg::SetScript(log, "6");
  EXPECT_FALSE(Form1->FormCloseQuery());
  EXPECT_EQ(Log(), "Вопрос|Хотите завершить работу?\n"
                   "Выход невозможен|Остановите задание или дождитесь его окончания!\n");
  fs::remove(dir / "refuse8");
  orv::dlg::SetScript(log, "6");
  EXPECT_TRUE(Form1->FormCloseQuery());
  EXPECT_EQ(Form1->hPlugin, nullptr);
  std::string calls = Calls();
  EXPECT_EQ(calls.substr(calls.size() - 30), "RecA.dpm 8 arg\nRecA.dpm 8 arg\n");
}

TEST_F(Host, SelectionFromTheLastRun) {
  struct Case {
    const char* ini;
    int want;
  } cases[] = {{"", -1}, {"[Main]\r\nShow=-1\r\n", -1}, {"[Main]\r\nShow=0\r\n", 0},
               {"[Main]\r\nShow=1\r\n", 1},  {"[Main]\r\nShow=7\r\n", 1},
               {"[Main]\r\nShow=-3\r\n", -1}};
  AddTestPlugin("RecA", "RecA.dpm");
  AddTestPlugin("RecB", "RecB.dpm");
  for (const Case& c : cases) {
    WriteIni(c.ini);
    fs::remove(dir / "calls.log");
    Form1->FormShow();
    EXPECT_EQ(Items(), (std::vector<std::string>{"Запись А", "Запись Б"})) << c.ini;
    EXPECT_EQ(Form1->cbSubSys->currentIndex(), c.want) << c.ini;
    EXPECT_EQ(Form1->LoadedPlugin(), c.want) << c.ini;
    EXPECT_EQ(Form1->hPlugin != nullptr, c.want >= 0) << c.ini;
    if (c.want < 0) {
      EXPECT_EQ(Calls(), "RecA.dpm 3 arg\nRecB.dpm 3 arg\n") << c.ini;
    }
    // The next show releases it first (as after equipment settings).
    if (Form1->hPlugin) {
      ASSERT_EQ(Form1->ExecCmd(8, &RPUdata), 0);
    }
  }
}

TEST_F(Host, RefusedSwitchKeepsThePluginAndTheCombo) {
  AddTestPlugin("RecA", "RecA.dpm");
  AddTestPlugin("RecB", "RecB.dpm");
  WriteIni("[Main]\r\nShow=0\r\n");
  Form1->FormShow();
  ASSERT_EQ(Form1->LoadedPlugin(), 0);
  orv::LibHandle running = Form1->hPlugin;
  orvtest::WriteFile(dir / "refuse8", "");
  fs::remove(dir / "calls.log");
  Form1->cbSubSys->setCurrentIndex(1);  // the operator picks the other one
  Form1->cbSubSysChange();
  EXPECT_EQ(Form1->cbSubSys->currentIndex(), 0);
  EXPECT_EQ(Form1->hPlugin, running);
  EXPECT_EQ(Calls(), "RecA.dpm 8 arg\n");

  // Let go: the switch goes through.
  fs::remove(dir / "refuse8");
  fs::remove(dir / "calls.log");
  Form1->cbSubSys->setCurrentIndex(1);
  Form1->cbSubSysChange();
  EXPECT_EQ(Form1->LoadedPlugin(), 1);
  EXPECT_EQ(Calls(), "RecA.dpm 8 arg\n"
                     "RecB.dpm 5 null\nRecB.dpm 9 null\nRecB.dpm 2 null\nRecB.dpm 6 null\n"
                     "RecB.dpm 10 arg\nRecB.dpm 1 arg\n");
  EXPECT_FALSE(FlagGet(HoldFlag));
}

TEST_F(Host, PluginThatCannotBeLoadedIsReportedOnSwitch) {
  AddTestPlugin("RecA", "RecA.dpm");
  WriteIni("[Main]\r\nShow=0\r\n");
  Form1->FormShow();
  ASSERT_EQ(Form1->ExecCmd(8, &RPUdata), 0);
  // The file goes away between the probe and the switch.
  orv::FreeLibrary(Form1->hPlugin);
  Form1->hPlugin = nullptr;
  Form1->ExecCmd = nullptr;
  fs::remove(dir / "RecA.dpm");
  Form1->cbSubSysChange();
  EXPECT_EQ(Form1->hPlugin, nullptr);
  EXPECT_EQ(Log(), "Ошибка|Не найден файл " + dir.string() + "/RecA.dpm\n");
  // A library without the entry point.
  fs::remove(log);
  fs::copy_file(fs::path(ORVANT_BIN_DIR) / "libSNX_lib.so", dir / "RecA.dpm");
  Form1->cbSubSysChange();
  EXPECT_EQ(Form1->hPlugin, nullptr);
  EXPECT_EQ(Log(), "Ошибка|Ошибка загрузки " + dir.string() + "/RecA.dpm\n");
}

// Every trace the panorama draws is announced (4) and overlaid (7), with an argument.
TEST_F(Host, DrawnTracesReachThePlugin) {
  AddTestPlugin("RecA", "RecA.dpm");
  WriteIni("[Main]\r\nShow=0\r\n");
  Form1->FormShow();
  Pnrm1->show();
  fs::remove(dir / "calls.log");
  Pnrm1->DrawSpectrum();
  Pnrm1->DrawSpectrum();
  EXPECT_EQ(Calls(), "RecA.dpm 4 arg\nRecA.dpm 7 arg\nRecA.dpm 4 arg\nRecA.dpm 7 arg\n");
  Pnrm1->hide();
}

TEST_F(Host, RegistryValueWrittenOnlyWhenEmpty) {
  Form1->FormShow();
  EXPECT_EQ(orv::RegReadString("Software\\Telvik", "Orvant-I"), dir.string() + "/");
  orv::RegWriteString("Software\\Telvik", "Orvant-I", "/opt/elsewhere/");
  Form1->FormShow();
  EXPECT_EQ(orv::RegReadString("Software\\Telvik", "Orvant-I"), "/opt/elsewhere/");
}

TEST_F(Host, ResultsWindowReopens) {
  AddTestPlugin("RecA", "RecA.dpm");
  WriteIni("[Main]\r\nShow=0\r\n[Result]\r\nShow=1\r\n");
  Wait1->ShowNow();
  Form1->FormShow();
  EXPECT_FALSE(Wait1->isVisible());
  std::string calls = Calls();
  EXPECT_EQ(calls.substr(calls.size() - 30), "RecA.dpm 1 arg\nRecA.dpm 5 arg\n");
}

TEST_F(Host, EquipmentSettingsWaitForTheRunningJob) {
  AddTestPlugin("RecA", "RecA.dpm");
  WriteIni("[Main]\r\nShow=0\r\n");
  Form1->FormShow();
  orvtest::WriteFile(dir / "refuse8", "");
  fs::remove(dir / "calls.log");
  Form1->btSetUpClick();
  EXPECT_EQ(Calls(), "RecA.dpm 8 arg\n");
  EXPECT_EQ(Log(), "");  // the settings dialog did not open
  EXPECT_FALSE(Form1->btSetUp->isChecked());
  EXPECT_EQ(FlagGet(RPUdata.StopAcq), 0);
  EXPECT_NE(Form1->hPlugin, nullptr);
}

// The panel's settings saved before the equipment settings: a file that can't take
// them is told and keeps its bytes.
TEST_F(Host, EquipmentSettingsTellASettingsFileThatCanNotBeWritten) {
  AddTestPlugin("RecA", "RecA.dpm");
  WriteIni("[Main]\r\nShow=0\r\n");
  Form1->FormShow();
  orvtest::WriteFile(dir / "refuse8", "");
  const fs::path ini = dir / "orvant.ini";
  const std::string before = orvtest::ReadFile(ini);
  ASSERT_EQ(::chmod(ini.c_str(), 0444), 0);
  Form1->btSetUpClick();
  EXPECT_EQ(Log(), "ОШИБКА|Не удалось записать файл \"" + ini.string() + "\"\n");
  EXPECT_EQ(orvtest::ReadFile(ini), before);
  ASSERT_EQ(::chmod(ini.c_str(), 0644), 0);
}

TEST_F(Host, EquipmentSettingsReleaseAndReloadThePlugin) {
  AddTestPlugin("RecA", "RecA.dpm");
  WriteIni("[Main]\r\nShow=0\r\n");
  LinkStepPending = false;
  Form1->show();  // the panel's show loads the plug-in
  ASSERT_EQ(Form1->LoadedPlugin(), 0);
  fs::remove(dir / "calls.log");
  orv::dlg::SetScript(log, "7");
  Form1->btSetUpClick();
  EXPECT_EQ(Calls(), "RecA.dpm 8 arg\nRecA.dpm 3 arg\n"
                     "RecA.dpm 5 null\nRecA.dpm 9 null\nRecA.dpm 2 null\nRecA.dpm 6 null\n"
                     "RecA.dpm 10 arg\nRecA.dpm 1 arg\n");
  EXPECT_EQ(Log().rfind("Настройки|<modal>\n", 0), 0u) << Log();
  EXPECT_EQ(Form1->LoadedPlugin(), 0);
  EXPECT_FALSE(Form1->btSetUp->isChecked());
  EXPECT_FALSE(Wait1->isVisible());
  Form1->hide();
}

// The panel minimised and restored by the window system is not shown anew: the loaded
// plug-in stays, unasked and unprobed, with its windows.
TEST_F(Host, RestoredPanelKeepsItsPlugin) {
  AddTestPlugin("RecA", "RecA.dpm");
  WriteIni("[Main]\r\nShow=0\r\n");
  LinkStepPending = false;
  Form1->show();
  ASSERT_EQ(Form1->LoadedPlugin(), 0);
  orv::LibHandle loaded = Form1->hPlugin;
  fs::remove(dir / "calls.log");
  Form1->showMinimized();
  QApplication::processEvents();
  Form1->showNormal();
  QApplication::processEvents();
  EXPECT_EQ(Calls(), "");
  EXPECT_EQ(Form1->hPlugin, loaded);
  EXPECT_EQ(Form1->LoadedPlugin(), 0);
  Form1->hide();
}

// The acquisition thread is joined before its buffers go: once the settings dialog
// has run, no thread is left and no sweep is drawn until the panorama shows again.
TEST_F(Host, EquipmentSettingsJoinTheAcquisitionFirst) {
  ASSERT_EQ(fmRPU->RunScripted(-1), orv::dlg::mrOk);
  fmRPU->Saved = fmRPU->Cur;
  LinkStepPending = false;
  Form1->show();
  Pnrm1->show();
  ASSERT_TRUE(WaitSweeps(3));
  ASSERT_TRUE(AcquisitionRunning());
  // The panel shown again after the dialog leaves the panorama closed.
  Ini().WriteBool("RPU", "Show", false);
  orv::dlg::SetScript(log, "7");
  Form1->btSetUpClick();
  EXPECT_EQ(Log().rfind("Настройки|<modal>\n", 0), 0u) << Log();
  EXPECT_FALSE(AcquisitionRunning());
  EXPECT_FALSE(Pnrm1->isVisible());
  const int drawn = draws;
  for (int i = 0; i < 50; ++i) {
    QCoreApplication::processEvents();
    ::usleep(1000);
  }
  EXPECT_EQ(draws, drawn);
  // The panorama sweeps again into the buffers of the new link.
  Pnrm1->show();
  EXPECT_TRUE(WaitSweeps(2));
  Pnrm1->hide();
  Form1->hide();
}

using HostCall = int (*)(int, void*);

void* Int(intptr_t n) { return reinterpret_cast<void*>(n); }

// A plug-in that drives the running panel through the callback it was handed.
class HostCallback : public Host {
 protected:
  // The panel started on a simulator whose one line (100 MHz) has `level` dBuV.
  void StartOnLine(int level) {
    orvtest::WriteFile(dir / "demo.tab",
                       "NW=6\r\nNL=18\r\n-100;" + std::to_string(level) + ";5\r\n");
    std::string error;
    ASSERT_TRUE(Simulator.LoadTable((dir / "demo.tab").string(), orv::ProgramFolder(), error));
    ASSERT_EQ(error, "");
    StartPanel();
  }
  // The panel started with the recording plug-in loaded; the panorama's list
  // applications are recorded into `steps`.
  void StartPanel() {
    Main1->FormShow();
    Main1->Timer1Timer();  // the receiver link is bound
    AddTestPlugin("RecA", "RecA.dpm");
    WriteIni("[Main]\r\nShow=0\r\n");
    Form1->FormShow();
    ASSERT_NE(Form1->hPlugin, nullptr);
    call = reinterpret_cast<HostCall>(orv::GetProcAddress(Form1->hPlugin, "CallHost"));
    ASSERT_NE(call, nullptr);
    auto apply = RpuCmdHooks.ApplyListIndex;
    ASSERT_TRUE(apply);
    RpuCmdHooks.ApplyListIndex = [this, apply](orv::RpuListKind kind, int index) {
      steps.push_back(std::string(orv::RpuListName(kind)) + " " + std::to_string(index));
      return apply(kind, index);
    };
    fs::remove(log);  // the link step's dialog
  }
  // A measuring block: 100 MHz +- 5 MHz, RBW 100 kHz, REF 30 dB, no attenuation,
  // three sweeps in the series. Its values match its list indexes.
  TRpuSettings Block() {
    TRpuSettings b{};
    b.Freq = 100000000;
    b.Span = 10000000;
    b.HalfSpan = 5000000;
    b.RBW = 100000;
    b.RBWIdx = orv::ValueListIndexOf(RPUdata.RbwList, 100000);
    b.VBW = RPUdata.VbwList.values[0];
    b.RefLevel = 30;
    b.RefIdx = 0;
    b.Att = 0;
    b.AttIdx = 0;
    b.SweepTime = 50;
    b.SweepCount = 3;
    return b;
  }
  std::string RefText() { return orv::FromQ(Pnrm1->Controls->cbREF->currentText()); }
  std::string AttText() { return orv::FromQ(Pnrm1->Controls->cbATT->currentText()); }

  HostCall call = nullptr;
  std::vector<std::string> steps;
};

// A plug-in drives the panel through the callback it was handed.
TEST_F(HostCallback, PluginDrivesThePanel) {
  StartPanel();

  std::vector<std::string> drawn;
  RpuCmdHooks.DrawPolyline = [&](const float* levels, int32_t count, uint32_t colour) {
    drawn.push_back(std::to_string(count) + " " + std::to_string(colour) + " " +
                    std::to_string(int(levels[count - 1])));
  };

  // A settings block.
  TRpuSettings b = Block();
  b.SweepCount = 2;
  b.FilterOrder = 9;
  EXPECT_EQ(call(3, &b), 1);
  EXPECT_EQ(std::memcmp(&RPUdata.Settings, &b, sizeof b), 0);
  EXPECT_EQ(call(2, nullptr), 50);

  // Locked and unlocked.
  EXPECT_EQ(call(5, Int(0)), 1);
  for (QWidget* w : {static_cast<QWidget*>(Form1->btExit), static_cast<QWidget*>(Form1->cbSubSys),
                     static_cast<QWidget*>(Form1->btSetUp), static_cast<QWidget*>(Form1->btFList)})
    EXPECT_FALSE(w->isEnabled());
  EXPECT_FALSE(Pnrm1->isEnabled());
  EXPECT_EQ(call(5, Int(2)), 1);
  EXPECT_FALSE(Form1->btExit->isEnabled());
  EXPECT_TRUE(Pnrm1->isEnabled());
  EXPECT_EQ(Pnrm1->WindowState(), TPnrm1::kFrozen);  // a frozen copy of the spectrum
  EXPECT_EQ(call(5, Int(1)), 1);
  EXPECT_EQ(Pnrm1->WindowState(), TPnrm1::kLive);
  EXPECT_TRUE(Form1->btExit->isEnabled());
  EXPECT_TRUE(Form1->cbSubSys->isEnabled());

  // A line on the panorama.
  float levels[4] = {20, 30, 40, 50};
  TRpuPolyline line{levels, 4, 0x0000FF};
  EXPECT_EQ(call(7, &line), 1);
  EXPECT_EQ(drawn, std::vector<std::string>{"4 255 50"});
  // Without a hook the line lands on the panorama's image.
  RpuCmdHooks.DrawPolyline = nullptr;
  // A level inside the shown range (the block above set its top).
  const float level = float(RPUdata.TopLevel - 10);
  float flat[3] = {level, level, level};
  TRpuPolyline red{flat, 3, 0x0000FF};
  const int y = LevelToY(level);
  ASSERT_GE(y, 0);
  ASSERT_LT(y, Pnrm1->PlotCanvas().height());
  EXPECT_EQ(call(7, &red), 1);
  EXPECT_EQ(Pnrm1->PlotCanvas().pixelColor(0, y), QColor(255, 0, 0));

  // The frequency list.
  EXPECT_EQ(call(13, nullptr), 1);
  EXPECT_TRUE(FList1->isVisible());

  // A new centre keeps the span; the record's block trimmed in place.
  int64_t centre = 150000000;
  EXPECT_EQ(call(11, &centre), 1);
  EXPECT_EQ(Val(RPUdata.Settings.Freq), 150000000);
  EXPECT_EQ(Val(RPUdata.Settings.Span), 10000000);
  RPUdata.Settings.Freq = 150000400;
  EXPECT_EQ(call(9, nullptr), 10000);  // a 10 kHz grid for a 10 MHz span
  EXPECT_EQ(Val(RPUdata.Settings.Freq), 150000000);
  EXPECT_EQ(Val(RPUdata.TrimFlags), 1u);

  // A measurement series and a spectrum read, swept on the simulator.
  RPUdata.Points = 501;
  RPUdata.PluginMode = 0;
  EXPECT_EQ(call(10, &b), 1);
  EXPECT_EQ(Pnrm1->Caption(), "Анализатор " + fmRPU->Saved.Analyzer);
  EXPECT_FALSE(Form1->btExit->isEnabled());  // the plug-in unlocks the panel itself
  EXPECT_EQ(call(8, nullptr), 1);
  EXPECT_EQ(call(16, nullptr), 1);
  EXPECT_EQ(call(1, nullptr), 1);
  EXPECT_EQ(call(5, Int(1)), 1);

  // Unknown commands and a list that is not the record's.
  EXPECT_EQ(call(0, nullptr), 0);
  EXPECT_EQ(call(17, nullptr), 0);
  TRpuList foreign{0, 0, nullptr};
  EXPECT_EQ(call(12, &foreign), 0);
  RpuCmdHooks = {};
}

// A measurement on a line far above the lowest reference level: the series steps REF
// up to the end of what the attenuator allows, then the attenuator and REF together,
// until the trace is clear of overload or the analyzer has no range left.
TEST_F(HostCallback, RangeStepsOutOfOverloadThenReadAndDraw) {
  StartOnLine(95);
  TRpuSettings b = Block();
  ASSERT_EQ(call(3, &b), 1);  // the block alone first: REF 30 dB, ATT 0 dB
  EXPECT_EQ(RefText(), "30 дБ");
  EXPECT_EQ(Val(RPUdata.Settings.Att), 0);
  steps.clear();

  RPUdata.PluginMode = 1;  // measuring
  fs::remove(dir / "calls.log");
  EXPECT_EQ(call(10, &b), 1);
  // Every settled sweep of the series is drawn, and the plug-in hears of each (4): one
  // overloaded sweep per range step, then the three of the series counted afresh.
  const std::string calls = Calls();
  auto count = [&](const std::string& line) {
    int n = 0;
    for (size_t at = calls.find(line); at != std::string::npos; at = calls.find(line, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("RecA.dpm 4 arg\n"), 7 + 3) << calls;
  // 95 dBuV overloads every REF up to 90 dB, the last one without attenuation; the
  // attenuator then opens 100 dB.
  EXPECT_EQ(steps, (std::vector<std::string>{"REF 1", "REF 2", "REF 3", "REF 4", "REF 5",
                                             "REF 6", "ATT 1", "REF 7"}));
  EXPECT_EQ(Val(RPUdata.AttList.cur), 1);
  EXPECT_EQ(Val(RPUdata.RefList.cur), 7);
  EXPECT_EQ(Val(RPUdata.Settings.Att), 10);
  EXPECT_EQ(Val(RPUdata.Settings.RefLevel), 100);
  EXPECT_EQ(RefText(), "100 дБ");
  EXPECT_EQ(AttText(), "10 дБ");
  EXPECT_EQ(Val(RPUdata.TraceStatus) & 2, 0u);
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(Pnrm1->Caption(), "Анализатор " + fmRPU->Saved.Analyzer);
  // The panel stays locked until the plug-in lets it go.
  EXPECT_FALSE(Form1->btExit->isEnabled());
  EXPECT_FALSE(Form1->cbSubSys->isEnabled());
  EXPECT_FALSE(Pnrm1->isEnabled());

  // The spectrum read back: the line at its level, at its frequency.
  EXPECT_EQ(call(8, nullptr), 1);
  const int32_t n = RPUdata.Points;
  ASSERT_GT(n, 100);
  int32_t peak = 0;
  for (int32_t i = 1; i < n; ++i)
    if (RPUdata.Levels[i] > RPUdata.Levels[peak]) peak = i;
  EXPECT_NEAR(RPUdata.Levels[peak], 95.0, 4.0);
  EXPECT_NEAR(double(PointFreq(peak)), 100e6, 100e3);
  EXPECT_LT(RPUdata.Levels[0], 70.0f);
  EXPECT_LT(RPUdata.Levels[n - 1], 70.0f);

  // The spectrum drawn back as a line over the panorama.
  std::vector<float> line(RPUdata.Levels, RPUdata.Levels + n);
  TRpuPolyline poly{line.data(), n, 0x0000FF};
  EXPECT_EQ(call(7, &poly), 1);
  const int x = int(peak * RpuLink->PixelStep), y = LevelToY(line[size_t(peak)]);
  ASSERT_GE(y, 0);
  EXPECT_EQ(Pnrm1->PlotCanvas().pixelColor(x, y), QColor(255, 0, 0));

  // Unlocked again.
  EXPECT_EQ(call(5, reinterpret_cast<void*>(intptr_t(1))), 1);
  EXPECT_TRUE(Form1->btExit->isEnabled());
  EXPECT_TRUE(Form1->cbSubSys->isEnabled());
  EXPECT_TRUE(Pnrm1->isEnabled());
  RPUdata.PluginMode = 0;
}

TEST_F(HostCallback, LineBeyondEveryRangeIsReported) {
  StartOnLine(150);
  TRpuSettings b = Block();
  RPUdata.PluginMode = 1;
  EXPECT_EQ(call(10, &b), 0);
  EXPECT_EQ(steps, (std::vector<std::string>{"REF 1", "REF 2", "REF 3", "REF 4", "REF 5",
                                             "REF 6", "ATT 1", "REF 7", "ATT 2", "REF 8",
                                             "ATT 3", "REF 9", "ATT 4", "REF 10", "ATT 5"}));
  EXPECT_EQ(Val(RPUdata.Settings.Att), 50);
  EXPECT_EQ(Val(RPUdata.Settings.RefLevel), 130);
  EXPECT_EQ(RefText(), "130 дБ");
  EXPECT_NE(Val(RPUdata.TraceStatus) & 2, 0u);
  EXPECT_EQ(Val(RPUdata.TrimFlags), 0x40u);
  EXPECT_EQ(Log(), "Измерение невозможно|Превышен динамический диапазон анализатора спектра!\n");
  // Outside a measurement the same overload is only shown.
  steps.clear();
  RPUdata.PluginMode = 0;
  EXPECT_EQ(call(10, &b), 1);
  EXPECT_EQ(steps.size(), 0u);
  EXPECT_EQ(call(5, reinterpret_cast<void*>(intptr_t(1))), 1);
}

// The callback's edge cases in the running panel, one row each, in this order.
TEST_F(HostCallback, EdgeCasesOfTheCallback) {
  StartOnLine(40);
  auto state = [] {
    std::string s = "panel ";
    for (QWidget* w : {static_cast<QWidget*>(Form1->btSetUp), static_cast<QWidget*>(Form1->cbSubSys),
                       static_cast<QWidget*>(Form1->btManual), static_cast<QWidget*>(Form1->btFList),
                       static_cast<QWidget*>(Form1->btExit)})
      s += w->isEnabled() ? '1' : '0';
    s += Pnrm1->isEnabled() ? " panorama on" : " panorama off";
    s += Pnrm1->WindowState() == TPnrm1::kFrozen ? " frozen" : Pnrm1->WindowState() == TPnrm1::kLive ? " live" : " file";
    return s;
  };
  // The attenuator at one index, then REF asked for another.
  auto ref = [this](int att, int index) {
    return [this, att, index] {
      RPUdata.AttList.cur = att;
      EXPECT_EQ(call(15, &RPUdata.AttList), 1);
      RPUdata.RefList.cur = index;
      const int32_t r = call(15, &RPUdata.RefList);
      return std::to_string(r) + " " + RefText();
    };
  };
  auto trim = [this] {
    TRpuSettings b{};
    b.Freq = 0;
    b.Span = 5000000;
    b.RBW = 1000;
    const int32_t step = call(9, &b);
    const int64_t low = std::max<int64_t>(RPUdata.AnalyzerLow + 1500, RPUdata.FLow);
    const int64_t start = b.Freq - b.HalfSpan;
    return "step " + std::to_string(step) + (b.Freq % 1000 == 0 ? " on grid" : " off grid") +
           (start >= low && start - 1000 < low ? " lowest" : " elsewhere") + " span " +
           std::to_string(Val(b.Span)) + " flags " + std::to_string(Val(RPUdata.TrimFlags));
  };
  struct Row {
    const char* name;
    std::function<std::string()> run;
    std::string want;
  } rows[] = {
      {"command 0", [this] { return std::to_string(call(0, nullptr)); }, "0"},
      {"command 17", [this] { return std::to_string(call(17, Int(1))); }, "0"},
      {"locked", [&] {
         const int32_t r = call(5, Int(0));
         return std::to_string(r) + " " + state();
       },
       "1 panel 00000 panorama off live"},
      {"frozen copy", [&] {
         const int32_t r = call(5, Int(2));
         return std::to_string(r) + " " + state();
       },
       "1 panel 00000 panorama on frozen"},
      {"unlocked", [&] {
         const int32_t r = call(5, Int(1));
         return std::to_string(r) + " " + state();
       },
       "1 panel 11111 panorama on live"},
      {"mode set", [this] { return std::to_string(call(6, Int(2))); }, "2"},
      {"mode query", [this] {
         const int32_t first = call(6, Int(-1));
         return std::to_string(first) + " " + std::to_string(call(6, Int(-1)));
       },
       "2 2"},
      {"REF 8 with ATT 2", ref(2, 8), "1 110 дБ"},
      {"REF 9 with ATT 2", ref(2, 9), "0 110 дБ"},
      {"REF 10 with ATT 5", ref(5, 10), "1 130 дБ"},
      {"REF 11 with ATT 5", ref(5, 11), "0 130 дБ"},
      {"trim from centre 0", trim, "step 1000 on grid lowest span 5000000 flags 4"},
  };
  for (const Row& r : rows) EXPECT_EQ(r.run(), r.want) << r.name;
}

// A plug-in's reset while it holds the panel locked reloads the attenuator from the
// settings file like every other value.
TEST_F(HostCallback, ResetWhileLockedKeepsTheAttenuator) {
  StartOnLine(40);
  RPUdata.AttList.cur = 2;
  ASSERT_EQ(call(15, &RPUdata.AttList), 1);
  {
    orv::TIniFile ini(fmRPU->IniPath);
    ASSERT_TRUE(Pnrm1->SaveSettings(ini));
  }
  RPUdata.AttList.cur = 0;
  ASSERT_EQ(call(15, &RPUdata.AttList), 1);
  ASSERT_EQ(AttText(), "0 дБ");
  EXPECT_EQ(call(5, Int(0)), 1);
  EXPECT_EQ(call(1, nullptr), 1);
  EXPECT_EQ(Val(RPUdata.Settings.AttIdx), 2);
  EXPECT_EQ(Val(RPUdata.Settings.Att), 20);
  EXPECT_EQ(AttText(), "20 дБ");
  EXPECT_EQ(call(5, Int(1)), 1);
}

}  // namespace

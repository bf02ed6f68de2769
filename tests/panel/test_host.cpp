// The panel as plug-in host: probe, selection, switching, the plug-in buttons, the
// exit gate and equipment settings, with test plug-ins and the real one copied into a
// temporary program folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QToolButton>
#include <cstring>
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
#include "main1.h"
#include "progdir.h"
#include "qt_test_app.h"
#include "qtext.h"
#include "registry.h"
#include "rpucmd.h"
#include "test_support.h"
#include "text.h"

namespace fs = std::filesystem;

namespace {

class Host : public orvtest::ScratchTest {
 protected:
  static void SetUpTestSuite() {
    orvtest::EnsureQtApp();
    orv::InstallQtPlatform();
  }
  void SetUp() override {
    ScratchTest::SetUp();
    fs::create_directories(dir / "rt");
    fs::create_directories(dir / "cfg");
    fs::copy_file(fs::path(ORVANT_FIXTURES) / "../../data/demo.tab", dir / "demo.tab");
    ::setenv("ORVANT_RUNTIME_DIR", (dir / "rt").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "cfg").c_str(), 1);
    orv::SetProgramFolder(dir.string());
    orv::SetTimeScale(0.001);
    log = (dir / "dialogs.log").string();
    orv::dlg::SetScript(log, "");
    RPUdata = TRPUdata{};
    LinkStepPending = true;
    HoldFlag = false;
    CreateForms();
  }
  void TearDown() override {
    // The panel's exit releases and frees the plug-in.
    if (Form1->hPlugin) {
      fs::remove(dir / "refuse8");
      orv::dlg::SetScript(log, "6");
      Form1->FormCloseQuery();
    }
    DestroyForms();
    orv::dlg::SetScript("", "");
    orv::SetProgramFolder("");
    orv::SetTimeScale(1);
    ::unsetenv("ORVANT_RUNTIME_DIR");
    ::unsetenv("XDG_CONFIG_HOME");
    ScratchTest::TearDown();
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
  std::string Log() { return orv::Utf8ToCp1251(orvtest::ReadFile(log)); }
  std::string Calls() { return orvtest::ReadFile(dir / "calls.log"); }
  std::vector<std::string> Items() {
    std::vector<std::string> out;
    for (int i = 0; i < Form1->cbSubSys->count(); ++i)
      out.push_back(orv::FromQ(Form1->cbSubSys->itemText(i)));
    return out;
  }
  std::string log;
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
  orvtest::WriteFile(dir / "Broken.dpm", "not a library");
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
  // Its job list opens from the tool bar.
  Form1->btTasks->click();
  bool editorShown = false;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (orv::FromQ(w->windowTitle()) == "Параметры заданий АЭП" && w->isVisible()) editorShown = true;
  EXPECT_TRUE(editorShown);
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

}  // namespace

namespace {

using HostCall = int (*)(int, void*);

// A plug-in drives the panel through the callback it was handed.
TEST_F(Host, PluginDrivesThePanelThroughTheCallback) {
  Main1->FormShow();
  Main1->Timer1Timer();  // the receiver link is bound
  AddTestPlugin("RecA", "RecA.dpm");
  WriteIni("[Main]\r\nShow=0\r\n");
  Form1->FormShow();
  ASSERT_NE(Form1->hPlugin, nullptr);
  auto call = reinterpret_cast<HostCall>(orv::GetProcAddress(Form1->hPlugin, "CallHost"));
  ASSERT_NE(call, nullptr);

  std::vector<std::string> drawn;
  RpuCmdHooks.DrawPolyline = [&](const float* levels, int32_t count, uint32_t colour) {
    drawn.push_back(std::to_string(count) + " " + std::to_string(colour) + " " +
                    std::to_string(int(levels[count - 1])));
  };

  // A settings block.
  TRpuSettings b{};
  b.Freq = 100000000;
  b.Span = 10000000;
  b.HalfSpan = 5000000;
  b.RBW = 100000;
  // The block applies its list indexes to the panorama: its values follow them.
  b.RBWIdx = orv::ValueListIndexOf(RPUdata.RbwList, 100000);
  b.VBW = RPUdata.VbwList.values[0];
  b.RefLevel = 30;
  b.SweepTime = 50;
  b.SweepCount = 2;
  b.FilterOrder = 9;
  EXPECT_EQ(call(3, &b), 1);
  EXPECT_EQ(std::memcmp(&RPUdata.Settings, &b, sizeof b), 0);
  EXPECT_EQ(call(2, nullptr), 50);

  // Locked and unlocked.
  EXPECT_EQ(call(5, reinterpret_cast<void*>(intptr_t(0))), 1);
  for (QWidget* w : {static_cast<QWidget*>(Form1->btExit), static_cast<QWidget*>(Form1->cbSubSys),
                     static_cast<QWidget*>(Form1->btSetUp), static_cast<QWidget*>(Form1->btFList)})
    EXPECT_FALSE(w->isEnabled());
  EXPECT_FALSE(Pnrm1->isEnabled());
  EXPECT_EQ(call(5, reinterpret_cast<void*>(intptr_t(2))), 1);
  EXPECT_FALSE(Form1->btExit->isEnabled());
  EXPECT_TRUE(Pnrm1->isEnabled());
  EXPECT_EQ(Pnrm1->WindowState(), TPnrm1::kFrozen);  // a frozen copy of the spectrum
  EXPECT_EQ(call(5, reinterpret_cast<void*>(intptr_t(1))), 1);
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

  // A measurement series and a spectrum read, swept on the simulator.
  RPUdata.Points = 501;
  RPUdata.PluginMode = 0;
  EXPECT_EQ(call(10, &b), 1);
  EXPECT_EQ(Pnrm1->Caption(), "Анализатор " + fmRPU->Saved.Analyzer);
  EXPECT_FALSE(Form1->btExit->isEnabled());  // the plug-in unlocks the panel itself
  EXPECT_EQ(call(8, nullptr), 1);
  EXPECT_EQ(call(16, nullptr), 1);
  EXPECT_EQ(call(1, nullptr), 1);
  EXPECT_EQ(call(5, reinterpret_cast<void*>(intptr_t(1))), 1);

  // Unknown commands and a list that is not the record's.
  EXPECT_EQ(call(0, nullptr), 0);
  EXPECT_EQ(call(17, nullptr), 0);
  TRpuList foreign{0, 0, nullptr};
  EXPECT_EQ(call(12, &foreign), 0);
  RpuCmdHooks = {};
}

}  // namespace

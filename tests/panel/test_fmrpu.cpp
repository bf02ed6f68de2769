// The link window: first start, settings, simulator binding, senders, and the
// equipment-settings dialog.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>
#include <cstring>
#include <filesystem>

#include "acquisition.h"
#include "demo_view.h"
#include "dialogs.h"
#include "fmrpu.h"
#include "inifile.h"
#include "progdir.h"
#include "qt_test_app.h"
#include "qtext.h"
#include "setup_form.h"
#include "simulator.h"
#include "test_support.h"
#include "text.h"

namespace fs = std::filesystem;

namespace {

using orvtest::ReadFile;
using orvtest::WriteFile;

// The shipped data folder, reached from the fixtures folder by going two levels up. Tests copy
// files from here or read them in place; what they write goes to the scratch folder.
const fs::path kData = fs::path(ORVANT_FIXTURES) / ".." / ".." / "data";

// The window pointers, RPUdata, the dialog script and the program folder are process-wide, so each
// test sets them up here and TearDown puts them back. Without that, one test's settings would leak
// into the next.
class LinkWindow : public orvtest::ScratchTest {
 protected:
  // Qt needs its application object before the first widget is constructed, and the suites derived
  // from this class inherit the call.
  static void SetUpTestSuite() { orvtest::EnsureQtApp(); }
  void SetUp() override {
    orvtest::ScratchTest::SetUp();
    // Has to precede Create: FormCreate takes the paths of the settings file and of the signal
    // list from the program folder.
    orv::SetProgramFolder(dir.string());
    log = (dir / "dialogs.log").string();
    // With a log path set, dialogs are written to that file instead of waiting for a user. Tests
    // then compare the text through Log().
    orv::dlg::SetScript(log, "");
    RPUdata = TRPUdata{};
  }
  // The dialog goes first because it works on the settings held by fmRPU. Deleting a null pointer
  // does nothing, so a test may delete a window itself as long as it also nulls the global.
  void TearDown() override {
    delete frmSetUp;
    frmSetUp = nullptr;
    delete fmRPU;
    fmRPU = nullptr;
    orv::dlg::SetScript("", "");
    orv::SetProgramFolder("");
    orvtest::ScratchTest::TearDown();
  }
  // Call it once per test: copy_file throws when the target already exists. Passing false leaves
  // out demo.tab to provoke the load error. The global is assigned before FormCreate runs, so code
  // reached from there can already use fmRPU.
  void Create(bool withTable = true) {
    if (withTable) fs::copy_file(kData / "demo.tab", dir / "demo.tab");
    fmRPU = new TfmRPU;
    fmRPU->FormCreate();
  }
  // The log is UTF-8, while the expected Russian texts are compared as code page 1251 bytes, hence
  // the conversion. An empty result means that no dialog reported anything.
  std::string Log() { return orv::Utf8ToCp1251(ReadFile(log)); }
  orv::TIniFile Ini() { return orv::TIniFile((dir / "orvant.ini").string()); }

  std::string log;
};

TEST_F(LinkWindow, FirstStartWritesTheCompleteSettingsFile) {
  Create();
  EXPECT_TRUE(fs::is_directory(dir / "WND"));
  // ProgDir ends in a slash because file names are appended to it directly, as in ProgDir +
  // "AFU.ini".
  EXPECT_EQ(std::string(RPUdata.ProgDir), dir.string() + "/");
  EXPECT_EQ(std::string(RPUdata.IniPath), dir.string() + "/orvant.ini");
  struct {
    const char *section, *key, *value;
  } keys[] = {
      {"IEEE488", "COM", "0"},          {"IEEE488", "COMport", "1"},
      {"IEEE488", "COMbit", "19200"},   {"IEEE488", "Type", "0"},
      {"IEEE488", "Board", "0"},        {"IEEE488", "Device", "7"},
      {"IEEE488", "Use", "None"},       {"Panorama", "Show", "1"},
      {"Panorama", "Left", "1"},        {"Panorama", "Top", "54"},
      {"Panorama", "SweepTime", "50"},  {"Panorama", "Sound", "1"},
      {"Panorama", "SoundVal", "2"},    {"Panorama", "tSpan", "0"},
      {"RPU", "REF_Level", "7"},        {"RPU", "Level", "3"},
      {"RPU", "Att", "0"},              {"RPU", "Span", "00.005.000.000"},
      {"RPU", "RBW", "10000"},          {"RPU", "VBW", "3000"},
      {"RPU", "Frequency", "00.037.000.000"},
      {"Mode", "REF_Level", "7"},       {"Mode", "Level", "3"},
      {"Mode", "Att", "0"},             {"Mode", "Span", "00.000.200.000"},
      {"Mode", "RBW", "10000"},         {"Mode", "VBW", "3000"},
      {"Mode", "tSpan", "1000"},        {"F-List", "Left", "300"},
      {"F-List", "Top", "50"},
  };
  orv::TIniFile ini = Ini();
  // The fallback "?" is not an expected value of any row, so a missing key fails instead of
  // passing by accident. Extra keys inside these sections would go unnoticed.
  for (const auto& k : keys)
    EXPECT_EQ(ini.ReadString(k.section, k.key, "?"), k.value) << k.section << " " << k.key;
  // Compares the whole list, so an additional section or a different order fails too.
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"IEEE488", "Panorama", "RPU", "Mode", "F-List"}));
  EXPECT_NE(ReadFile(dir / "orvant.ini").find("\r\n"), std::string::npos);
  // The six device names are empty texts, not null.
  for (const TAfuSet* s : {&RPUdata.AfuE, &RPUdata.AfuH})
    for (const TAfuDevice* d : {&s->antenna, &s->amplifier, &s->feeder}) {
      const char* name = d->name;
      ASSERT_NE(name, nullptr);
      EXPECT_STREQ(name, "");
    }
  EXPECT_EQ(fmRPU->Saved.Driver, "None");
  EXPECT_EQ(fmRPU->Saved.NoSweepParam, 1);
  EXPECT_FALSE(Simulator.Signals.empty());
  EXPECT_EQ(Log(), "");
}

// Here the settings file exists before FormCreate runs. It holds only some of the keys, which
// shows how stored values are mapped and what happens to the absent ones.
TEST_F(LinkWindow, StoredSettingsAreReadAndNotRewritten) {
  const std::string text =
      "[IEEE488]\r\nCOM=1\r\nCOMport=3\r\nCOMbit=9600\r\nType=1\r\nBoard=2\r\nDevice=5\r\n"
      "Use=Other.dev\r\n[AFU]\r\nAntE=Рамка-1\r\nAmpH=УС-2\r\nFdrE=Нет\r\n";
  WriteFile(dir / "orvant.ini", text);
  Create();
  const TLinkSettings& s = fmRPU->Saved;
  EXPECT_TRUE(s.COM);
  EXPECT_EQ(s.COMport, 3);
  EXPECT_EQ(s.COMbit, 9600);
  EXPECT_EQ(s.Type, 1);
  // The file says Board=2 and Device=5, but COM=1 overrides both: Board takes COMbit, 9600, and
  // Device takes COMport, 3.
  EXPECT_EQ(s.Board, 9600);  // a serial link: board := baud, device := port
  EXPECT_EQ(s.Device, 3);
  EXPECT_EQ(s.Driver, "Other.dev");
  EXPECT_STREQ(RPUdata.AfuE.antenna.name, "Рамка-1");
  EXPECT_STREQ(RPUdata.AfuH.amplifier.name, "УС-2");
  EXPECT_STREQ(RPUdata.AfuE.feeder.name, "Нет");
  // AntH is not in the file, so its name must come out as an empty text.
  EXPECT_STREQ(RPUdata.AfuH.antenna.name, "");
  // A byte-for-byte comparison: the defaults are written only when there is no file, so absent
  // sections such as Panorama are not filled in.
  EXPECT_EQ(ReadFile(dir / "orvant.ini"), text);
}

TEST_F(LinkWindow, MissingSignalListIsReported) {
  Create(false);
  EXPECT_EQ(Log(), "ОШИБКА|Не удается открыть файл \"" + dir.string() + "/demo.tab\"\n");
  // Simulator is a global that may still hold the table of an earlier test, so a failed load must
  // leave it empty rather than keep the old signals.
  EXPECT_TRUE(Simulator.Signals.empty());
  EXPECT_TRUE(Simulator.ZeroSpan.empty());
  EXPECT_TRUE(fs::exists(dir / "orvant.ini"));
}

TEST_F(LinkWindow, LinkStepBindsTheSimulator) {
  Create();
  EXPECT_EQ(fmRPU->RunScripted(orv::dlg::mrCancel), orv::dlg::mrCancel);
  // Cancelling must leave the driver functions unbound; only the completed link step below sets
  // them.
  EXPECT_EQ(fmRPU->GetCmd, nullptr);
  // An arbitrary marker, so that the -1 expected below can only come from the link step resetting
  // it.
  fmRPU->LastFreq = 5;
  EXPECT_EQ(orv::dlg::RunModal(*fmRPU), 1);
  EXPECT_EQ(fmRPU->GetCmd, &SimGetCmd);
  EXPECT_EQ(fmRPU->GetTrace, &SimTraceHold);
  EXPECT_EQ(fmRPU->LastFreq, -1);
  // The real window: its timer binds and ends the modal run.
  orv::dlg::SetScript("", "");
  // Cleared so that the pointer left by the scripted run cannot satisfy the check after the real
  // one.
  fmRPU->GetCmd = nullptr;
  EXPECT_EQ(fmRPU->ExecModal(), 1);
  EXPECT_EQ(fmRPU->GetCmd, &SimGetCmd);
}

TEST_F(LinkWindow, WhatThePanelLearnsFromTheDriver) {
  Create();
  orv::dlg::RunModal(*fmRPU);
  char o1[256], o2[256];
  auto ask = [&](int32_t code) {
    // Both buffers are emptied before each call. A code that the driver does not answer then reads
    // as "" and not as the previous answer.
    o1[0] = o2[0] = 0;
    return fmRPU->GetCmd(code, o1, o2);
  };
  // Codes 39 and 40 answer through the return value; the codes after them are checked through the
  // text in o1.
  EXPECT_EQ(ask(39), 8);
  EXPECT_EQ(ask(40), 11);
  ask(6);
  EXPECT_STREQ(o1, "500");
  ask(13);
  // Turns the level into a list position: 30 / 10 - 2 = 1 and 90 / 10 - 2 = 7. The 7 agrees with
  // the REF_Level default that the first start writes.
  EXPECT_EQ(std::stoi(o1) / 10 - 2, 7);  // REF 30 .. 90
  ask(10);
  EXPECT_STRNE(o1, "");  // an attenuator
  ask(11);
  EXPECT_STREQ(o1, "80");
  ask(4);
  EXPECT_STREQ(o1, "9000");
  ask(5);
  // Compared as text because 2700000000 does not fit in a 32-bit signed integer, whose maximum is
  // 2147483647.
  EXPECT_STREQ(o1, "2700000000");
  for (int32_t none : {3, 27, 29}) {  // no calibration, no sound, no volume
    ask(none);
    EXPECT_STREQ(o1, "") << none;
  }
}

TEST_F(LinkWindow, SendersAndReceiverMode) {
  Create();
  orv::dlg::RunModal(*fmRPU);
  EXPECT_TRUE(fmRPU->SetParam(8, "100"));
  EXPECT_TRUE(fmRPU->SetParamF(19, 0.05));
  FlagSet(PauseFlag, true);
  fmRPU->CmdDelay = 0;
  EXPECT_TRUE(fmRPU->SendCmd("X;"));
  EXPECT_FALSE(FlagGet(PauseFlag));  // a command ends a pause
  int hooks = 0;
  PanoramaHooks.SetEnabled = [&](bool) { ++hooks; };
  PanoramaHooks.SetFreqSpan = [&](int64_t, int64_t) { ++hooks; };
  // The name contains "ESPI", so the name test passes and the empty answer to code 27 is what
  // stops the switch.
  RPUdata.AnalyzerName = "R&S ESPI";
  // The simulator has no sound command: no receiver mode, nothing touched.
  EXPECT_EQ(fmRPU->SetESPIMode(true), 0);
  EXPECT_EQ(fmRPU->SetESPIMode(false), 0);
  EXPECT_EQ(hooks, 0);
  RPUdata.AnalyzerName = nullptr;
}

// An analyzer with a sound command and a receiver mode.
int32_t EspiGetCmd(int32_t code, char* out1, char* out2) {
  // The comma joins both copies into one statement, so both depend on the if. For other codes the
  // buffers stay as the caller left them.
  if (code == 27) std::strcpy(out1, "SND ON;"), std::strcpy(out2, "RX;");
  if (code == 28) std::strcpy(out1, "SND OFF;"), std::strcpy(out2, "");
  return -1;
}

TEST_F(LinkWindow, ReceiverModeOfAnEspi) {
  Create();
  // Binds the stub directly, without the link step, which would install the simulator's function
  // instead.
  fmRPU->GetCmd = &EspiGetCmd;
  fmRPU->CmdDelay = 0;
  RPUdata.Settings.Freq = 37000000;
  RPUdata.Settings.Span = 5000000;
  RPUdata.Settings.RBW = 10000;
  std::vector<std::string> calls;
  PanoramaHooks.SetFreqSpan = [&](int64_t f, int64_t sp) {
    calls.push_back("span " + std::to_string(f) + " " + std::to_string(sp));
  };
  PanoramaHooks.ReapplyRbw = [&] { calls.push_back("rbw"); };
  PanoramaHooks.SetEnabled = [&](bool on) { calls.push_back(on ? "enable" : "disable"); };
  RPUdata.AnalyzerName = "Analyzer";  // no "ESPI" in the name: nothing happens
  EXPECT_EQ(fmRPU->SetESPIMode(true), 0);
  EXPECT_TRUE(calls.empty());
  // The name is matched by the part "ESPI", not as a whole: the text after it does not matter.
  RPUdata.AnalyzerName = "R&S ESPI 3";
  // Two markers with different fates: entering receiver mode resets LastFreq to -1 but must leave
  // LastSpan at 6.
  fmRPU->LastFreq = 5;
  fmRPU->LastSpan = 6;
  EXPECT_EQ(fmRPU->SetESPIMode(true), 1);
  EXPECT_EQ(fmRPU->LastFreq, -1);
  EXPECT_EQ(fmRPU->LastSpan, 6);
  // The order is part of the check: frequency and span are applied first, then RBW, and the
  // panorama is disabled last. The numbers come from RPUdata.Settings.
  EXPECT_EQ(calls, (std::vector<std::string>{"span 37000000 5000000", "rbw", "disable"}));
  calls.clear();
  // Leaving the mode only enables the panorama again; span and RBW are not reapplied.
  EXPECT_EQ(fmRPU->SetESPIMode(false), 0);
  EXPECT_EQ(calls, std::vector<std::string>{"enable"});
  RPUdata.AnalyzerName = nullptr;
}

TEST_F(LinkWindow, FreeTraceBuffersAndDestroy) {
  Create();
  int forgot = 0;
  PanoramaHooks.ForgetSentValues = [&] { ++forgot; };
  ReallocValueList(RPUdata.RbwList, 8);
  ReallocValueList(RPUdata.AttList, 6);
  RPUdata.AttList.values[5] = 50;
  fmRPU->RawTrace[3] = 9;
  fmRPU->LastSpan = 1000;
  fmRPU->FreeTraceBuffers();
  EXPECT_EQ(RPUdata.RbwList.values, nullptr);
  EXPECT_EQ(RPUdata.RbwList.count, 0);
  EXPECT_EQ(RPUdata.AttList.values, nullptr);
  // The value lists are released and become null, but RawTrace stays usable and is only zeroed, so
  // reading it here is valid.
  EXPECT_EQ(fmRPU->RawTrace[3], 0u);
  EXPECT_EQ(fmRPU->LastSpan, -1);
  EXPECT_EQ(forgot, 1);
  // RpuLink must point at the base part of this same window. Destroying the window has to null it,
  // or it would dangle.
  EXPECT_EQ(RpuLink, static_cast<TRpuLink*>(fmRPU));
  delete fmRPU;
  fmRPU = nullptr;
  EXPECT_EQ(RpuLink, nullptr);
  // The hook captures a local variable of this test by reference, so it must not outlive the
  // window.
  EXPECT_FALSE(PanoramaHooks.ForgetSentValues);  // the panorama is forgotten
}

TEST_F(LinkWindow, ShippedSignalListShowsEveryKindInTheDefaultView) {
  // A local simulator and link are used, so this test needs neither Create nor the global
  // Simulator.
  TSimulator sim;
  std::string err;
  ASSERT_TRUE(sim.LoadTable((kData / "demo.tab").string(), kData.string() + "/", err)) << err;
  EXPECT_EQ(err, "");
  int tests = 0, lines = 0;
  for (const SimSignal& s : sim.Signals) {
    // Table frequencies are in kHz, and the sign separates two kinds of entry. For example, -36000
    // gives 36 MHz and counts under lines, +36000 under tests.
    const double mhz = std::fabs(s.Freq) / 1000;
    // Keeps what is visible in the default view: 37 MHz plus and minus half of the 5 MHz span
    // gives 34.5 to 39.5 MHz.
    if (mhz < 34.5 || mhz > 39.5) continue;
    (s.Freq > 0 ? tests : lines)++;
  }
  EXPECT_GE(tests, 2);
  EXPECT_GE(lines, 2);
  EXPECT_EQ(sim.ZeroSpan.size(), 500u);
  // The default view: 37 MHz, 5 MHz span, RBW 10 kHz, REF 90 over 80 dB. The noise
  // floor lies well inside it, so no point clamps to the bottom, the top level stays
  // where it is, and signals stand out above the noise.
  TRPUdata r{};
  orvtest::SetDemoView(r, 500);
  r.TopLevel = 90;
  r.PlotHeight = 400;
  auto link = std::make_unique<TRpuLink>();
  // The same full scale is passed to SimSweep below; the two must agree for raw values to convert
  // back to the intended levels.
  link->FullScale = 3600;
  // Noise power grows with bandwidth: at an RBW of 10000 Hz the first term is 10 * log10(10) = 10
  // dB, added to NoiseLevel.
  const double floor = 10 * std::log10(r.Settings.RBW * 0.001) + sim.NoiseLevel;
  const double noiseTop = floor + sim.NoiseSwing / 2;
  std::vector<float> levels;
  // Repeated sweeps show that the status stays clear and that the top level does not drift from
  // one sweep to the next.
  for (int sweep = 0; sweep < 20; ++sweep) {
    sim.SimSweep(r, 3600, link->RawTrace);
    ProcessTrace(TSweepContext{&r, link.get(), &sim});
    EXPECT_EQ(r.TraceStatus, 0u) << "sweep " << sweep;  // neither under range nor overload
    EXPECT_EQ(r.TopLevel, 90) << "sweep " << sweep;
    int peaks = 0;
    for (int i = 0; i < 500; ++i) {
      levels.push_back(r.Levels[i]);
      // The margin of 1 dB above half the noise swing keeps noise points from counting as peaks.
      // The count must then exceed 10 yet stay below half of the 500 points.
      if (r.Levels[i] > noiseTop + 1) ++peaks;
    }
    EXPECT_GT(peaks, 10);
    EXPECT_LT(peaks, 250);
  }
  std::sort(levels.begin(), levels.end());
  // With REF 90 and a range of 80 dB the bottom is 10, so the median must lie between 25 and 35,
  // and the highest level below 80.
  const double bottom = r.Settings.RefLevel - r.DynRange;
  const double median = levels[levels.size() / 2];
  EXPECT_GT(median, bottom + 15);
  EXPECT_LT(median, bottom + 25);
  EXPECT_LT(levels.back(), r.Settings.RefLevel - 10);  // every line below the top
}

// The equipment-settings dialog.
class SetUpDialog : public LinkWindow {
 protected:
  // The dialog is built after Create because it edits the settings of fmRPU. It is not filled yet:
  // each test calls FormShow or RunScripted itself.
  void SetUp() override {
    LinkWindow::SetUp();
    Create();
    frmSetUp = new TfrmSetUp;
  }
};

TEST_F(SetUpDialog, ListsTheSimulatorOnceAndShowsItsPassport) {
  EXPECT_EQ(frmSetUp->Caption(), "Настройки");
  frmSetUp->FormShow();
  // Going to the other page and back must not add the simulator a second time, hence the exact
  // count of 1 below.
  frmSetUp->PageControl1->setCurrentIndex(1);
  frmSetUp->PageControl1->setCurrentIndex(0);
  ASSERT_EQ(frmSetUp->clbRPU->count(), 1);
  EXPECT_EQ(orv::FromQ(frmSetUp->clbRPU->item(0)->text()), "Имитатор");
  EXPECT_EQ(frmSetUp->clbRPU->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(frmSetUp->DriverList, std::vector<std::string>{"Debug.dev"});
  // No passport in "AFU.ini" yet: "Нет" everywhere, fields locked until "Тест".
  EXPECT_EQ(orv::FromQ(frmSetUp->edName->text()), "Нет");
  EXPECT_EQ(orv::FromQ(frmSetUp->edPover->text()), "Нет");
  EXPECT_FALSE(frmSetUp->btYes->isEnabled());
  EXPECT_FALSE(frmSetUp->edName->isEnabled());

  // Written after the dialog was already shown, so the new values can appear only if the passport
  // is read again after FormShow.
  WriteFile(dir / "AFU.ini",
            "[Analyzer:Имитатор]\r\nName=Анализатор\r\nType=СК4\r\nFN=123\r\nDate=01.02.2027\r\n");
  frmSetUp->clbRPUClick(0);
  EXPECT_EQ(fmRPU->Cur.Analyzer, "Имитатор");
  EXPECT_EQ(fmRPU->Cur.Driver, "Debug.dev");
  frmSetUp->btTestClick();
  EXPECT_TRUE(frmSetUp->btYes->isEnabled());
  EXPECT_TRUE(frmSetUp->edName->isEnabled());
  EXPECT_EQ(orv::FromQ(frmSetUp->edRPUid->text()), "Имитатор");
  EXPECT_EQ(orv::FromQ(frmSetUp->edName->text()), "Анализатор");
  EXPECT_EQ(orv::FromQ(frmSetUp->edTyp->text()), "СК4");
  EXPECT_EQ(orv::FromQ(frmSetUp->edSN->text()), "123");
  EXPECT_EQ(orv::FromQ(frmSetUp->edPover->text()), "01.02.2027");
}

TEST_F(SetUpDialog, YesSavesTheLinkAndThePassport) {
  // This object is created before the save and read after it, so the checks rely on its seeing the
  // changed file.
  orv::TIniFile ini = Ini();
  // Establishes that the first start wrote the key, otherwise its absence after saving would prove
  // nothing. Top is checked too, to show that the rest of the section survives.
  ASSERT_TRUE(ini.ValueExists("Panorama", "tSpan"));
  frmSetUp->FormShow();
  frmSetUp->clbRPUClick(0);
  frmSetUp->btTestClick();
  frmSetUp->cbCOM->setChecked(true);
  frmSetUp->edCOMport->setValue(4);
  frmSetUp->edCOMbit->setValue(9600);
  frmSetUp->edName->setText(orv::ToQ("Анализатор"));
  frmSetUp->edTyp->setText(orv::ToQ("СК4"));
  frmSetUp->edSN->setText(orv::ToQ("77"));
  frmSetUp->edPover->setText(orv::ToQ(" "));  // a single blank becomes today's date
  const std::string date = orv::FromQ(frmSetUp->edPover->text());
  // Ten characters with dots at positions 2 and 5, as in 01.02.2027. Only the form is checked,
  // because the value depends on the day of the run.
  ASSERT_EQ(date.size(), 10u) << date;
  for (size_t i = 0; i < date.size(); ++i)
    EXPECT_TRUE((i == 2 || i == 5) ? date[i] == '.' : (date[i] >= '0' && date[i] <= '9')) << date;
  frmSetUp->btYesClick();
  EXPECT_FALSE(ini.ValueExists("Panorama", "tSpan"));
  EXPECT_EQ(ini.ReadString("Panorama", "Top", ""), "54");
  EXPECT_EQ(ini.ReadString("IEEE488", "COM", ""), "1");
  EXPECT_EQ(ini.ReadString("IEEE488", "COMport", ""), "4");
  EXPECT_EQ(ini.ReadString("IEEE488", "COMbit", ""), "9600");
  EXPECT_EQ(ini.ReadString("IEEE488", "Use", ""), "Debug.dev");
  // Saving follows the same serial rule as loading: Board takes the baud rate and Device the port
  // number.
  EXPECT_EQ(fmRPU->Cur.Board, 9600);
  EXPECT_EQ(fmRPU->Cur.Device, 4);
  orv::TIniFile afu((dir / "AFU.ini").string());
  EXPECT_EQ(afu.ReadString("Analyzer:Имитатор", "Name", ""), "Анализатор");
  EXPECT_EQ(afu.ReadString("Analyzer:Имитатор", "Type", ""), "СК4");
  EXPECT_EQ(afu.ReadString("Analyzer:Имитатор", "FN", ""), "77");
  EXPECT_EQ(afu.ReadString("Analyzer:Имитатор", "Date", "").size(), 10u);
  EXPECT_EQ(Log(), "");
}

TEST_F(SetUpDialog, PassportEditsSurvivePageChangesAndGoToTheCheckedAnalyzer) {
  const std::string afuBefore = "[AFU]\r\nAntE=П6-23\r\n\r\n[Analyzer:Имитатор]\r\n"
                                "Name=Старое\r\nType=СК4\r\nFN=1\r\nDate=01.02.2027\r\n";
  WriteFile(dir / "AFU.ini", afuBefore);
  frmSetUp->FormShow();
  // The checked entry is the analyzer whose passport shows, also after page changes.
  EXPECT_EQ(orv::FromQ(frmSetUp->edRPUid->text()), "Имитатор");
  EXPECT_EQ(orv::FromQ(frmSetUp->edName->text()), "Старое");
  frmSetUp->btTestClick();  // no click in the list: the checked entry stays chosen
  EXPECT_EQ(orv::FromQ(frmSetUp->edRPUid->text()), "Имитатор");
  // The edit exists only in the field until btYesClick, so a page change that reloaded the
  // passport from the file would lose it.
  frmSetUp->edName->setText(orv::ToQ("Новое"));
  frmSetUp->PageControl1->setCurrentIndex(1);
  frmSetUp->PageControl1->setCurrentIndex(0);
  EXPECT_EQ(orv::FromQ(frmSetUp->edRPUid->text()), "Имитатор");
  EXPECT_EQ(orv::FromQ(frmSetUp->edName->text()), "Новое");
  frmSetUp->btYesClick();
  orv::TIniFile afu((dir / "AFU.ini").string());
  // The exact list shows that the edit went into the existing section and that no second analyzer
  // section appeared.
  EXPECT_EQ(afu.ReadSections(), (std::vector<std::string>{"AFU", "Analyzer:Имитатор"}));
  EXPECT_EQ(afu.ReadString("Analyzer:Имитатор", "Name", ""), "Новое");
  EXPECT_EQ(afu.ReadString("Analyzer:Имитатор", "FN", ""), "1");
  EXPECT_EQ(afu.ReadString("AFU", "AntE", ""), "П6-23");
  // Shown again, the dialog offers what was saved.
  frmSetUp->FormShow();
  EXPECT_EQ(orv::FromQ(frmSetUp->edName->text()), "Новое");
  EXPECT_EQ(Log(), "");
}

TEST_F(SetUpDialog, UnreadablePassportFileIsLeftAsItIs) {
  // "AFU.ini" too large to read: "Да" reports it and the file keeps every byte.
  WriteFile(dir / "AFU.ini", "[AFU]\r\nAntE=П6-23\r\n");
  // 256 shifted left by 20 is 268435456 bytes, and the added byte takes the file just past 256
  // MiB.
  const uintmax_t size = (uintmax_t(256) << 20) + 1;
  fs::resize_file(dir / "AFU.ini", size);
  frmSetUp->FormShow();
  frmSetUp->btTestClick();
  frmSetUp->btYesClick();
  EXPECT_EQ(fs::file_size(dir / "AFU.ini"), size);
  // The whole log is compared, so this is the only message: saving the link settings goes through
  // without an error.
  EXPECT_EQ(Log(), "ОШИБКА|Не удалось записать файл \"" + fmRPU->ProgDir + "AFU.ini\"\n");
}

// Whatever link numbers the settings file holds come back unchanged through "Да".
TEST_F(SetUpDialog, StoredLinkNumbersSurviveTheDialog) {
  // Values that a spin box with a narrow range would clamp; Qt's default range, for instance, is 0
  // to 99. COM stays 0 from the first start, so Board and Device are not derived from the serial
  // fields.
  fmRPU->Saved.COMport = 0;
  fmRPU->Saved.COMbit = 2000000;
  fmRPU->Saved.Board = -1;
  fmRPU->Saved.Device = 300;
  fmRPU->Cur = fmRPU->Saved;
  EXPECT_EQ(frmSetUp->RunScripted(orv::dlg::mrYes), 1);
  orv::TIniFile ini = Ini();
  EXPECT_EQ(ini.ReadString("IEEE488", "COMport", ""), "0");
  EXPECT_EQ(ini.ReadString("IEEE488", "COMbit", ""), "2000000");
  EXPECT_EQ(ini.ReadString("IEEE488", "Board", ""), "-1");
  EXPECT_EQ(ini.ReadString("IEEE488", "Device", ""), "300");
}

TEST_F(SetUpDialog, ScriptedRunsEndWithOne) {
  // Saved and Cur differ on purpose: 9 after the run shows that Cur was restored from Saved and
  // not the other way round.
  fmRPU->Saved.Device = 9;
  fmRPU->Cur.Device = 3;
  // "Нет": the saved link comes back and the link step runs again.
  EXPECT_EQ(frmSetUp->RunScripted(-1), 1);
  EXPECT_EQ(fmRPU->Cur.Device, 9);
  // Create alone does not bind GetCmd, so a bound function shows that the link step really ran.
  EXPECT_EQ(fmRPU->GetCmd, &SimGetCmd);
  // "Да": the link fields are saved.
  EXPECT_EQ(frmSetUp->RunScripted(orv::dlg::mrYes), 1);
  // The first start wrote Device=7, so reading 9 proves that this run saved it.
  EXPECT_EQ(Ini().ReadInteger("IEEE488", "Device", 0), 9);
}

TEST_F(SetUpDialog, FailedWriteIsReported) {
  // The folder "missing" does not exist, so neither of the two files can be created in it.
  fmRPU->IniPath = (dir / "missing" / "orvant.ini").string();
  fmRPU->ProgDir = (dir / "missing").string() + "/";
  frmSetUp->FormShow();
  frmSetUp->btTestClick();
  frmSetUp->btYesClick();
  // Both messages must be present: a failure on the settings file must not keep the passport from
  // being tried and reported. Searching for each leaves their order open.
  const std::string l = Log();
  EXPECT_NE(l.find("ОШИБКА|Не удалось записать файл \"" + fmRPU->IniPath + "\""), std::string::npos) << l;
  EXPECT_NE(l.find("ОШИБКА|Не удалось записать файл \"" + fmRPU->ProgDir + "AFU.ini\""), std::string::npos) << l;
}

}  // namespace

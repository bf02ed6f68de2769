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
#include <QToolButton>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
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
#include "rpucmd.h"
#include "rpucmds.h"
#include "window_input.h"
#include "wndfile.h"

namespace fs = std::filesystem;

namespace {

// The simulator's driver with a sound output and a volume control.
TGetCmd g_simGetCmd = nullptr;
int32_t SoundDriverGetCmd(int32_t code, char* out1, char* out2) {
  const char* answer = nullptr;
  switch (code) {
    case 27: answer = "SOUND ON"; break;
    case 28: answer = "SOUND OFF"; break;
    case 29: answer = "VOLUME"; break;
    case 30: answer = "0"; break;
    case 31: answer = "50"; break;
    default: return g_simGetCmd ? g_simGetCmd(code, out1, out2) : 0;
  }
  std::strcpy(out1, answer);
  return 0;
}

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

  // A window file of the live settings with every level at `level`, the top of the
  // plot at `top` and a range of 100 dB; more keys of [RPU] as given.
  std::string FlatWindowFile(const char* name, double level, int top,
                             std::initializer_list<std::pair<const char*, std::string>> rpu = {}) {
    fs::create_directories(dir / "WND");
    const std::string path = (dir / "WND" / name).string();
    EXPECT_TRUE(Pnrm1->SaveWindowFile(path));
    orv::IniText t;
    EXPECT_TRUE(t.Load(path));
    for (int32_t i = 0; i < RPUdata.Points; ++i)
      t.WriteString("Frequency Span", orv::IntToStr(i), orv::FormatWndLevel(level));
    t.WriteInteger("DEV", "VAL", top);
    t.WriteInteger("DEV", "M_M", 100);
    for (const auto& [key, value] : rpu) t.WriteString("RPU", key, value);
    EXPECT_TRUE(t.SaveTo(path));
    return path;
  }
  // "AFU.ini" with the text given, and the antennas of the E and H sets named in the
  // panorama's box.
  void UseAntennas(const std::string& afuIni, const std::string& e, const std::string& h) {
    orvtest::WriteFile(dir / "AFU.ini", afuIni);
    RpuLink->AntE = e;
    RpuLink->AntH = h;
    RpuLink->PointAfuNames(RPUdata);
    Pnrm1->RebuildAfuBox();
  }
  // "Открыть Окно ..." as the operator calls it: F2 in the panorama, the file chosen.
  void OpenWithF2(const std::string& path) {
    orv::dlg::SetScript(log, "1:" + path);
    orvtest::Key(Pnrm1, Qt::Key_F2);
  }
  // The event loop for ms of real time.
  static void Pump(int ms) {
    const uint64_t end = orv::RealTickCount() + uint64_t(ms);
    while (orv::RealTickCount() < end) {
      QCoreApplication::processEvents();
      ::usleep(1000);
    }
  }
  // The rows of the plot that hold trace pixels, and how many columns each covers.
  static std::map<int, int> TraceRows(const QImage& img) {
    std::map<int, int> rows;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if ((img.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF) ++rows[y];
    return rows;
  }
  // A flat trace at `level` as the plot shows it: one row, every column of the line
  // from the first point to the last one drawn.
  void ExpectFlatTraceAt(double level) {
    const int y = LevelToY(level);
    const int width = int(std::lround((RPUdata.Points - 1) * double(RpuLink->PixelStep))) + 1;
    EXPECT_EQ(TraceRows(Pnrm1->PlotCanvas()), (std::map<int, int>{{y, width}})) << "row " << y;
  }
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
  // The operator's program delay, through its menu item and entry.
  orvtest::ChooseMenuItem(C().MainMenu, "Настройки", "Программная задержка");
  ASSERT_TRUE(C().gbDelay->isVisible());
  orvtest::ClickOn(C().edDelay);
  orvtest::Key(C().edDelay, Qt::Key_A, Qt::ControlModifier);
  orvtest::Type(C().edDelay, "250");
  orvtest::ClickOn(C().btDelay);
  ASSERT_EQ(int32_t(RPUdata.ProgDelay), 250);
  // A file of another band and attenuation (20 dB, while live runs at 0 dB), its own
  // delay, and a flat trace at 50 dBuV under a top of 90 dBuV.
  const std::string path = FlatWindowFile("w1.wnd", 50.0, 90,
                                          {{"Frequency", "00.038.000.000"},
                                           {"Att", "2"},
                                           {fmRPU->Saved.Driver.c_str(), "999"}});

  // From here on the program's own timing: a sweep every 300 ms (50 ms sweep time and
  // the delay) while live. The file is opened while the next sweep is awaited, as it
  // nearly always is.
  orv::SetTimeScale(1);
  ASSERT_TRUE(WaitSweeps(1));
  Pump(30);
  OpenWithF2(path);
  EXPECT_EQ(Pnrm1->Caption(), "Файл - " + path);
  EXPECT_EQ(Pnrm1->WindowState(), TPnrm1::kWindowFile);
  EXPECT_FALSE(Pnrm1->gbRPU->isEnabled());
  EXPECT_TRUE(C().mnClose->isEnabled());
  EXPECT_FALSE(C().mnSave->isEnabled());
  EXPECT_EQ(int64_t(RPUdata.Settings.Freq), 38000000);
  // The file's attenuation is shown although the receiver group is frozen.
  EXPECT_EQ(+RPUdata.Settings.AttIdx, 2);
  EXPECT_EQ(C().cbATT->currentIndex(), 2);
  EXPECT_EQ(int32_t(RPUdata.ProgDelay), 999);
  // Well after opening, the plot still holds the file's trace and the record its
  // levels and top: no sweep reached them.
  const int frozen = draws;
  Pump(1500);
  orv::SetTimeScale(0.001);
  EXPECT_EQ(draws, frozen);
  EXPECT_EQ(int32_t(RPUdata.TopLevel), 90);
  EXPECT_EQ(Text(Pnrm1->La[0]), "90 дБмкВ");
  ExpectFlatTraceAt(50.0);
  EXPECT_EQ(std::count(RPUdata.Levels, RPUdata.Levels + RPUdata.Points, 50.0f), RPUdata.Points);
  SaveShot(Pnrm1, "controls_window_file.png");
  // The exit saves the live settings and delay, not the file's.
  {
    orv::TIniFile ini((dir / "orvant.ini").string());
    EXPECT_TRUE(Pnrm1->SaveSettings(ini));
  }
  EXPECT_EQ(Ini().ReadString("RPU", "Frequency", ""), orv::FormatFreqGrouped(liveFreq));
  EXPECT_EQ(Ini().ReadInteger("RPU", fmRPU->Saved.Driver, -1), 250);

  orvtest::ChooseMenuItem(C().MainMenu, "Файл", "Закрыть Окно");
  EXPECT_EQ(Pnrm1->WindowState(), TPnrm1::kLive);
  EXPECT_EQ(Pnrm1->Caption().rfind("Анализатор", 0), 0u);
  EXPECT_TRUE(Pnrm1->gbRPU->isEnabled());
  EXPECT_EQ(int64_t(RPUdata.Settings.Freq), liveFreq);
  EXPECT_EQ(int32_t(RPUdata.ProgDelay), 250);
  EXPECT_EQ(orv::FromQ(C().edDelay->text()), "250");
  EXPECT_TRUE(C().rbSpectr[0]->isChecked());
  EXPECT_TRUE(WaitSweeps(2));
}

// Files of either format open on their own scale: a top at or below 0 dBuV (a strong
// negative correction) as written, an older file without a range on 100 dB.
TEST_F(Controls, WindowFilesOpenOnTheirOwnScale) {
  StartLive();
  const std::string low = FlatWindowFile("low.wnd", -50.0, -20);
  OpenWithF2(low);
  ASSERT_EQ(Pnrm1->WindowState(), TPnrm1::kWindowFile);
  EXPECT_EQ(Text(Pnrm1->La[0]), "-20 дБмкВ");
  EXPECT_EQ(Text(Pnrm1->La[10]), "-120");
  ExpectFlatTraceAt(-50.0);
  SaveShot(Pnrm1, "controls_window_file_low.png");
  orvtest::ChooseMenuItem(C().MainMenu, "Файл", "Закрыть Окно");

  // An older file: raw counts of half its full scale, no range.
  const std::string old = (dir / "WND" / "old.wnd").string();
  std::string text = "[RPU]\r\nREF_Level=5\r\n[DEV]\r\nSIZ=" + std::to_string(RPUdata.Points) +
                     "\r\nVAL=1000\r\n[Frequency Span]\r\n";
  for (int32_t i = 0; i < RPUdata.Points; ++i) text += std::to_string(i) + "=500\r\n";
  orvtest::WriteFile(old, text);
  OpenWithF2(old);
  ASSERT_EQ(Pnrm1->WindowState(), TPnrm1::kWindowFile);
  EXPECT_EQ(int32_t(RPUdata.DynRange), 100);
  EXPECT_EQ(Text(Pnrm1->La[0]), "80 дБмкВ");
  EXPECT_EQ(Text(Pnrm1->La[10]), "-20");
  ExpectFlatTraceAt(30.0);  // half of 100 dB below the top
}

// The antenna-path correction of the live panorama survives a file shown meanwhile,
// and can't be switched while the file is shown.
TEST_F(Controls, ClosingAWindowFileGivesBackTheLiveCorrection) {
  StartLive();
  const std::string path = FlatWindowFile("plain.wnd", 40.0, 90);  // no antenna path
  UseAntennas("[Antenna:A]\r\nType=T\r\n1=10\r\n3000=20\r\n", "A", "");
  // "E-компонента" chosen in the box.
  Pnrm1->cbAFU->setFocus();
  orvtest::Key(Pnrm1->cbAFU, Qt::Key_Down);
  ASSERT_EQ(Pnrm1->cbAFU->currentIndex(), 1);
  EXPECT_EQ(Text(Pnrm1->La[0]), "90 дБмкВ/м");

  OpenWithF2(path);
  ASSERT_EQ(Pnrm1->WindowState(), TPnrm1::kWindowFile);
  EXPECT_EQ(Text(Pnrm1->La[0]), "90 дБмкВ");  // the file's levels carry no correction
  EXPECT_FALSE(Pnrm1->cbAFU->isVisible());

  orvtest::ChooseMenuItem(C().MainMenu, "Файл", "Закрыть Окно");
  ASSERT_EQ(Pnrm1->WindowState(), TPnrm1::kLive);
  EXPECT_TRUE(Pnrm1->cbAFU->isVisible());
  EXPECT_EQ(Pnrm1->cbAFU->currentIndex(), 1);
  EXPECT_EQ(Text(Pnrm1->La[0]), "90 дБмкВ/м");
  ASSERT_NE(LevelCorrection(), nullptr);
  EXPECT_TRUE(WaitSweeps(2));
  EXPECT_NE(Text(Pnrm1->La[0]).find("дБмкВ/м"), std::string::npos);
}

// The plug-in reads an H spectrum while the trace is frozen, which puts the H
// correction in: once unlocked, the live levels are corrected and the unit says so.
TEST_F(Controls, UnfrozenPanoramaShowsTheUnitOfTheCorrectionInUse) {
  StartLive();
  UseAntennas("[Antenna:A]\r\nType=T\r\n1=10\r\n3000=20\r\n", "", "A");
  ASSERT_EQ(Pnrm1->cbAFU->currentIndex(), 0);
  EXPECT_EQ(Text(Pnrm1->La[0]), "90 дБмкВ");

  ASSERT_EQ(RpuCmd(orv::rpuSetEnabled, reinterpret_cast<void*>(intptr_t(2))), 1);
  PluginModeSet(RPUdata, 4);
  ASSERT_EQ(RpuCmd(orv::rpuGetRPUdata, nullptr), 1);
  PluginModeSet(RPUdata, 0);
  ASSERT_EQ(RpuCmd(orv::rpuSetEnabled, reinterpret_cast<void*>(intptr_t(1))), 1);
  ASSERT_EQ(Pnrm1->WindowState(), TPnrm1::kLive);
  EXPECT_EQ(Pnrm1->cbAFU->currentIndex(), 2);
  ASSERT_NE(LevelCorrection(), nullptr);
  EXPECT_TRUE(WaitSweeps(2));
  EXPECT_NE(Text(Pnrm1->La[0]).find("дБмкВ/м"), std::string::npos) << Text(Pnrm1->La[0]);
}

// A plug-in reads the H spectrum of a band it moved to while the H antenna is damaged:
// the answer is the failure, and the record holds that band's spectrum (uncorrected, as
// the box told), not the one of the band before.
TEST_F(Controls, SpectrumReadWithAnAntennaPathThatCantBeAppliedIsOfTheBandAskedFor) {
  StartLive();
  UseAntennas("[Antenna:Bad]\r\n0=5\r\n3000=6\r\n", "", "Bad");
  ASSERT_EQ(RpuCmd(orv::rpuSetEnabled, nullptr), 1);  // locked while the plug-in works
  PluginModeSet(RPUdata, 4);
  int64_t centre = 36300000;  // the strongest line of the simulator
  ASSERT_EQ(RpuCmd(orv::rpuSetFreq, &centre), 1);
  EXPECT_EQ(RpuCmd(orv::rpuGetRPUdata, nullptr), 0);
  PluginModeSet(RPUdata, 0);
  EXPECT_NE(Log().find("О Ш И Б К А|Ошибка в данных о 'Bad'"), std::string::npos) << Log();
  EXPECT_EQ(Pnrm1->cbAFU->currentIndex(), 0);
  EXPECT_EQ(LevelCorrection(), nullptr);
  const int32_t n = RPUdata.Points;
  const int32_t peak = int32_t(std::max_element(RPUdata.Levels, RPUdata.Levels + n) - RPUdata.Levels);
  EXPECT_NEAR(peak, n / 2, 2);
  EXPECT_GT(RPUdata.Levels[peak], 50.0f);
  ASSERT_EQ(RpuCmd(orv::rpuSetEnabled, reinterpret_cast<void*>(intptr_t(1))), 1);
}

// The plug-in freezes the trace it works on: no sweep changes it afterwards, and over
// a shown window file the file's trace is the one frozen.
TEST_F(Controls, TheTraceThePlugInFreezesStays) {
  StartLive();
  orv::SetTimeScale(1);
  ASSERT_EQ(RpuCmd(orv::rpuSetEnabled, reinterpret_cast<void*>(intptr_t(2))), 1);
  EXPECT_EQ(Pnrm1->WindowState(), TPnrm1::kFrozen);
  std::vector<float> levels(RPUdata.Levels, RPUdata.Levels + RPUdata.Points);
  const QImage shown = Pnrm1->PlotCanvas().copy();
  const int frozen = draws;
  Pump(1500);
  orv::SetTimeScale(0.001);
  EXPECT_EQ(draws, frozen);
  EXPECT_EQ(std::vector<float>(RPUdata.Levels, RPUdata.Levels + RPUdata.Points), levels);
  EXPECT_TRUE(Pnrm1->PlotCanvas() == shown);
  // The plug-in's redraw draws the frozen levels.
  ASSERT_EQ(RpuCmd(orv::rpuGetSpectr, nullptr), 1);
  EXPECT_EQ(std::vector<float>(RPUdata.Levels, RPUdata.Levels + RPUdata.Points), levels);
  ASSERT_EQ(RpuCmd(orv::rpuSetEnabled, reinterpret_cast<void*>(intptr_t(1))), 1);
  EXPECT_EQ(Pnrm1->WindowState(), TPnrm1::kLive);

  // Over a window file.
  const std::string path = FlatWindowFile("f.wnd", 60.0, 90);
  OpenWithF2(path);
  ASSERT_EQ(Pnrm1->WindowState(), TPnrm1::kWindowFile);
  ASSERT_EQ(RpuCmd(orv::rpuSetEnabled, reinterpret_cast<void*>(intptr_t(2))), 1);
  EXPECT_EQ(Pnrm1->WindowState(), TPnrm1::kFrozen);
  ASSERT_EQ(RpuCmd(orv::rpuGetSpectr, nullptr), 1);
  ExpectFlatTraceAt(60.0);
  EXPECT_EQ(std::count(RPUdata.Levels, RPUdata.Levels + RPUdata.Points, 60.0f), RPUdata.Points);
  // Unlocked: back to the live receiver.
  ASSERT_EQ(RpuCmd(orv::rpuSetEnabled, reinterpret_cast<void*>(intptr_t(1))), 1);
  EXPECT_EQ(Pnrm1->WindowState(), TPnrm1::kLive);
  EXPECT_TRUE(Pnrm1->gbRPU->isEnabled());
  EXPECT_TRUE(WaitSweeps(2));
}

// The panorama opened and closed with the panel's "Анализатор" button.
class PanoramaWindow : public Controls {
 protected:
  // The link step with the driver given, then the panel shown (its show sequence runs).
  void ShowPanel(TGetCmd driver = nullptr) {
    ASSERT_EQ(fmRPU->RunScripted(-1), orv::dlg::mrOk);
    fmRPU->Saved = fmRPU->Cur;
    if (driver) {
      g_simGetCmd = fmRPU->GetCmd;
      fmRPU->GetCmd = driver;
    }
    Form1->show();
  }
  void TogglePanorama() { orvtest::ClickOn(Form1->btRPU); }
  double MeanLevel() {
    double sum = 0;
    for (int32_t i = 0; i < RPUdata.Points; ++i) sum += RPUdata.Levels[i];
    return sum / std::max(1, int32_t(RPUdata.Points));
  }
};

TEST_F(PanoramaWindow, ClosingItSwitchesTheSoundOff) {
  ShowPanel(SoundDriverGetCmd);
  TogglePanorama();
  ASSERT_TRUE(Pnrm1->isVisible());
  ASSERT_TRUE(WaitSweeps(1));
  const int rbw = C().cbRBW->currentIndex();
  ASSERT_GT(rbw, 0);
  orvtest::ClickOn(C().btSound);
  ASSERT_TRUE(C().gbSound->isVisible());
  ASSERT_FALSE(Pnrm1->gbRPU->isVisible());
  // A narrower bandwidth to listen with.
  C().cbSndRBW->setFocus();
  orvtest::Key(C().cbSndRBW, Qt::Key_Up);
  ASSERT_EQ(C().cbRBW->currentIndex(), rbw - 1);

  TogglePanorama();
  ASSERT_FALSE(Pnrm1->isVisible());
  // Sound went off first: the receiver group is back with its bandwidth.
  EXPECT_FALSE(C().gbSound->isVisibleTo(Pnrm1));
  EXPECT_TRUE(Pnrm1->gbRPU->isVisibleTo(Pnrm1));
  EXPECT_EQ(C().cbRBW->currentIndex(), rbw);
  EXPECT_EQ(int64_t(RPUdata.Settings.RBW), int64_t(RPUdata.RbwList.values[rbw]));
  TogglePanorama();
  EXPECT_TRUE(Pnrm1->gbRPU->isVisible());
  EXPECT_TRUE(WaitSweeps(2));
}

TEST_F(PanoramaWindow, ShowingItReadsTheAntennaPathAgain) {
  orvtest::WriteFile(dir / "AFU.ini", "[Antenna:A]\r\n1=10\r\n3000=10\r\n");
  ShowPanel();
  RpuLink->AntE = "A";
  RpuLink->PointAfuNames(RPUdata);
  TogglePanorama();
  ASSERT_TRUE(Pnrm1->isVisible());
  EXPECT_EQ(orv::FromQ(Pnrm1->cbAFU->itemText(1)), "E-компонента: A; ; ");
  Pnrm1->cbAFU->setFocus();
  orvtest::Key(Pnrm1->cbAFU, Qt::Key_Down);
  ASSERT_EQ(Pnrm1->cbAFU->currentIndex(), 1);
  ASSERT_TRUE(WaitSweeps(2));
  const double before = MeanLevel();

  // The antenna's factor corrected while the panorama is closed.
  TogglePanorama();
  orvtest::WriteFile(dir / "AFU.ini", "[Antenna:A]\r\n1=25\r\n3000=25\r\n");
  TogglePanorama();
  ASSERT_TRUE(Pnrm1->isVisible());
  EXPECT_EQ(Pnrm1->cbAFU->currentIndex(), 1);
  ASSERT_TRUE(WaitSweeps(2));
  EXPECT_NEAR(MeanLevel() - before, 15.0, 1.0);
  EXPECT_NE(Text(Pnrm1->La[0]).find("дБмкВ/м"), std::string::npos);
}

// A plug-in's block whose centre lies off the receiver's grid, next to the centre the
// receiver has: nothing to send, and record and labels say where the receiver is.
TEST_F(Controls, ABlockOffTheGridShowsTheCentreTheReceiverHas) {
  StartLive();
  ASSERT_EQ(RPUdata.Settings.Freq, 37000000);
  TRpuSettings b = RPUdata.Settings;
  b.Freq = 37000400;
  ASSERT_EQ(RpuCmd(orv::rpuSetRPU, &b), 1);
  EXPECT_EQ(RPUdata.Settings.Freq, 37000000);
  EXPECT_EQ(Text(Pnrm1->LbCentr), "00.037.000.000");
  EXPECT_EQ(Text(Pnrm1->LbLeft), "00.034.500.000");
  EXPECT_EQ(RpuLink->LastFreq, 37000000);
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

// With 20 dB of attenuation nine REF levels are usable, up to 110 dBuV: that level is
// saved, restored and comes back at the next start.
TEST_F(Controls, ReferenceLevelTheAttenuationAllowsComesBack) {
  StartLive();
  C().cbATT->setFocus();
  orvtest::Key(C().cbATT, Qt::Key_Down);
  orvtest::Key(C().cbATT, Qt::Key_Down);
  ASSERT_EQ(C().cbATT->currentIndex(), 2);
  ASSERT_EQ(C().cbREF->count(), 9);
  C().cbREF->setFocus();
  for (int i = C().cbREF->currentIndex(); i < 8; ++i) orvtest::Key(C().cbREF, Qt::Key_Down);
  ASSERT_EQ(C().cbREF->currentIndex(), 8);
  EXPECT_EQ(Text(Pnrm1->La[0]), "110 дБмкВ");

  orvtest::ChooseMenuItem(C().MainMenu, "Настройки", "Сохранить настройки");
  EXPECT_EQ(Ini().ReadInteger("RPU", "REF_Level", -1), 8);
  orvtest::ChooseMenuItem(C().MainMenu, "Настройки", "Восстановить настройки");
  EXPECT_EQ(C().cbREF->currentIndex(), 8);
  EXPECT_EQ(int32_t(RPUdata.Settings.RefLevel), 110);
  EXPECT_EQ(Text(Pnrm1->La[0]), "110 дБмкВ");

  orv::dlg::SetScript(log, "6");
  Form1->btExitClick();
  Destroy();
  Create();
  StartPanel();
  EXPECT_EQ(C().cbATT->currentIndex(), 2);
  EXPECT_EQ(C().cbREF->currentIndex(), 8);
  EXPECT_EQ(int32_t(RPUdata.Settings.RefIdx), 8);
  EXPECT_EQ(int32_t(RPUdata.Settings.RefLevel), 110);
  EXPECT_EQ(Text(Pnrm1->La[0]), "110 дБмкВ");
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

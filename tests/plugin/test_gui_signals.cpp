// The signals window in the plug-in: live simulated data in its five views, "Стоп",
// a delivered block left alone while the acquisition is set up again (and dropped
// when its buffer is made anew), the modulation view at the shortest block and lowest
// tone, a loaded snapshot in place of live data, the generator panel with its keying,
// length checks and [Sound] keys, and a clean release with the window running.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QAbstractItemView>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "dialogs.h"
#include "dsp_sim.h"
#include "helpers.h"
#include "inifile.h"
#include "jobrun_port.h"
#include "plugin_entry.h"
#include "plugin_forms.h"
#include "qt_test_app.h"
#include "qtext.h"
#include "result1.h"
#include "results_store.h"
#include "saved_whole.h"
#include "signal_cs.h"
#include "snx_lib.h"
#include "test_results_util.h"
#include "test_support.h"
#include "text.h"
#include "window_input.h"

namespace fs = std::filesystem;

namespace {

std::vector<int> g_cmds;
std::vector<int64_t> g_freqs;
int Callback(int cmd, void* arg) {
  g_cmds.push_back(cmd);
  if (cmd == orv::rpuSetFreq && arg) {
    int64_t f;
    std::memcpy(&f, arg, sizeof f);
    g_freqs.push_back(f);
  }
  return 1;
}

void SaveShot(QWidget* w, const std::string& name) {
  const char* dir = std::getenv("ORVANT_SHOTS");
  if (!dir || !*dir) return;
  fs::create_directories(dir);
  w->grab().save(QString::fromStdString((fs::path(dir) / name).string()));
}

class Signals : public orvtest::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    orvtest::EnsureQtApp();
    ::setenv("SNX_BACKEND", "null", 1);
    progDir = dir.string() + "/";
    iniPath = progDir + "orvant.ini";
    fs::copy_file(fs::path(ORVANT_FIXTURES) / "../../data/demo.dsp", dir / "demo.dsp");
    rec = TRPUdata{};
    rec.ProgDir = progDir.c_str();
    rec.IniPath = iniPath.c_str();
    rec.IFFreq = 21400000;
    rec.Settings.Freq = 37000000;
    rec.Settings.RBW = 10000;
    log = dir / "dialogs.log";
    orv::dlg::SetScript(log.string(), "");
    g_cmds.clear();
    g_freqs.clear();
    SwitchState = 1;
    ASSERT_EQ(PluginExecCmd(10, reinterpret_cast<void*>(&Callback)), 0);
    ASSERT_EQ(PluginExecCmd(1, &rec), 0);
    ASSERT_NE(mForm, nullptr);
  }
  void TearDown() override {
    if (Result1) Result1->Running = 0;
    PluginExecCmd(8, &rec);
    RpuCmd = nullptr;
    ::unsetenv("SNX_BACKEND");
    orv::dlg::SetScript("", "");
    ScratchTest::TearDown();
  }
  std::string Log() { return orv::Utf8ToCp1251(orvtest::ReadFile(log)); }
  // The signals command, then the window shown live (a scripted run shows nothing).
  void Open(int ms = 100) {
    ASSERT_EQ(PluginExecCmd(2, &rec), 0);
    mForm->edTime->setText(QString::number(ms));
    mForm->show();
    ASSERT_TRUE(WaitBlocks(1));
  }
  // Runs the event loop until n more blocks have been processed (at most 10 s).
  bool WaitBlocks(int n) {
    const int want = mForm->ProcessedBlocks + n;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (mForm->ProcessedBlocks < want && std::chrono::steady_clock::now() < end) {
      QApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return mForm->ProcessedBlocks >= want;
  }
  void Pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      QApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Share of the plot's pixels that are lit.
  double Lit() {
    const QImage& im = mForm->Im->Image;
    int64_t lit = 0;
    for (int y = 0; y < im.height(); ++y)
      for (int x = 0; x < im.width(); ++x) lit += qGray(im.pixel(x, y)) > 60;
    return double(lit) / double(std::max<int64_t>(int64_t(im.width()) * im.height(), 1));
  }
  std::string Status() { return orv::FromQ(mForm->LbStatus->text()); }
  std::string progDir, iniPath;
  fs::path log;
  TRPUdata rec;
};

TEST_F(Signals, LiveInAllFiveViewsWithTheCarrierAtItsOffset) {
  Open();
  EXPECT_EQ(mForm->cbBW->count(), 4);
  EXPECT_EQ(orv::FromQ(mForm->cbBW->currentText()), "10 кГц");
  EXPECT_EQ(mForm->Station.sampleCount, 1000);
  int32_t mode = 0;
  std::memcpy(&mode, reinterpret_cast<char*>(&rec.Settings) + offsetof(TRpuSettings, SweepMode), sizeof mode);
  EXPECT_EQ(mode, 1);
  EXPECT_NE(std::find(g_cmds.begin(), g_cmds.end(), int(orv::rpuSetRPU)), g_cmds.end());
  const char* shots[] = {"signals_reim.png", "signals_spectrum.png", "signals_ampphase.png",
                         "signals_modulation.png", "signals_adc.png"};
  for (int view = 0; view < 5; ++view) {
    mForm->cbMode->setCurrentIndex(view);
    ASSERT_TRUE(WaitBlocks(3)) << view;
    EXPECT_GT(Lit(), 0.001) << view;  // a trace on black
    EXPECT_LT(Lit(), 0.5) << view;
    const std::string st = Status();
    if (view == 3) {
      EXPECT_NE(st.find("AM="), std::string::npos);
      EXPECT_NEAR(mForm->Pipeline.lastModulation.AM, 7, 2);
    } else {
      EXPECT_EQ(st.rfind("N=", 0), 0u) << st;
    }
    if (view == 1) {
      // The simulator's carrier: F1 = 200 Hz of "demo.dsp", wandering a little.
      EXPECT_NEAR(mForm->LastOutcome.fo, 200, 60);
      EXPECT_NE(st.find("Fo="), std::string::npos);
      // The cursor on the peak's column reads its frequency and level.
      const auto& sp = mForm->LastOutcome.spectrum;
      const int x = int((sp.peak - mForm->ViewOffset) / mForm->XScale);
      mForm->ImMouseDown(x, 40);
      const std::string readout = orv::FromQ(mForm->LbVisir->text());
      EXPECT_TRUE(mForm->LbVisir->isVisibleTo(mForm)) << readout;
      EXPECT_NE(readout.find("кГц; "), std::string::npos) << readout;
      EXPECT_EQ(readout.substr(0, 3), "0,2") << readout;
      EXPECT_NE(readout, "5,3кГц; -23дБ");
    }
    if (view == 4) {
      EXPECT_EQ(mForm->Station.wave.sampleRate, 60000000.0f);
    }
    SaveShot(mForm, shots[view]);
  }
  mForm->cbMode->setCurrentIndex(1);
  mForm->cbLogSpec->setChecked(true);
  ASSERT_TRUE(WaitBlocks(3));
  SaveShot(mForm, "signals_spectrum_log.png");
  // "АПЧ": the analyzer follows the carrier.
  mForm->cbAFT->setChecked(true);
  ASSERT_TRUE(WaitBlocks(2));
  ASSERT_FALSE(g_freqs.empty());
  EXPECT_NEAR(double(g_freqs.back()), 37000000.0 + 200, 60);
}

TEST_F(Signals, StopAcquiresNothingAndResetsTheReceiver) {
  Open();
  g_cmds.clear();
  mForm->cbPause->click();
  EXPECT_EQ(g_cmds, std::vector<int>{orv::rpuReset});
  Pump(150);  // a block under way may still end
  const int64_t before = mForm->Thread->Acquired();
  const int shown = mForm->ProcessedBlocks;
  Pump(500);
  EXPECT_EQ(mForm->Thread->Acquired(), before);
  EXPECT_EQ(mForm->ProcessedBlocks, shown);
  g_cmds.clear();
  mForm->cbPause->click();
  EXPECT_EQ(g_cmds, std::vector<int>{orv::rpuSetRPU});
  EXPECT_TRUE(WaitBlocks(2));
}

// "Установить" (the same time again, so the same buffer) pressed while a delivered
// block waits to be drawn: the thread acquires nothing into the buffer before the
// window has drawn that block, and the window goes on with the blocks after it.
TEST_F(Signals, SettingTheTimeAgainLeavesTheDeliveredBlockAlone) {
  Open();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    orvtest::TypeInto(mForm->edTime, "100");
    ASSERT_TRUE(mForm->btSetT->isEnabled());
    ASSERT_TRUE(WaitBlocks(1));
    // The next block delivered; its drawing waits in the queue (no events run here).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (mForm->Station.thread.hold == 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(mForm->Station.thread.hold, 1);
    const int64_t acquired = mForm->Thread->Acquired();
    const int drawn = mForm->ProcessedBlocks;
    orvtest::ClickOn(mForm->btSetT);
    EXPECT_FALSE(mForm->btSetT->isEnabled());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (mForm->ProcessedBlocks == drawn) {
      EXPECT_EQ(mForm->Thread->Acquired(), acquired);
    }
  }
  EXPECT_TRUE(WaitBlocks(3));
}

// A new time set while a delivered block waits to be drawn: the buffer is made anew
// (here in the memory of a longer one: 100 ms, then 25 ms, then 50 ms), so the waiting
// block is gone with it; the window draws the blocks acquired at the new time and
// never an empty one.
TEST_F(Signals, ANewTimeDropsTheBlockWaitingToBeDrawn) {
  Open(100);
  orvtest::TypeInto(mForm->edTime, "25");
  orvtest::ClickOn(mForm->btSetT);
  ASSERT_EQ(mForm->Station.sampleCount, 250);
  ASSERT_TRUE(WaitBlocks(1));
  ASSERT_EQ(Status().rfind("N=250\n", 0), 0u) << Status();
  orvtest::TypeInto(mForm->edTime, "50");
  // The next block delivered; its drawing waits in the queue (no events run here).
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (mForm->Station.thread.hold == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(mForm->Station.thread.hold, 1);
  const int drawn = mForm->ProcessedBlocks;
  orvtest::ClickOn(mForm->btSetT);
  ASSERT_EQ(mForm->ProcessedBlocks, drawn);
  ASSERT_EQ(mForm->Station.sampleCount, 500);
  for (int block = 0; block < 2; ++block) {
    SCOPED_TRACE(block);
    ASSERT_TRUE(WaitBlocks(1));
    const std::string st = Status();
    EXPECT_EQ(st.rfind("N=500\n", 0), 0u) << st;
    const size_t a = st.find("A=");
    ASSERT_NE(a, std::string::npos) << st;
    // The simulator's carrier: amplitude 500 of "demo.dsp".
    EXPECT_NEAR(orv::StrToFloatDef(st.substr(a + 2, 5), 0), 500, 100) << st;
  }
}

// The modulation view at the window's shortest block (10 ms) and lowest tone (200 Hz,
// two periods in the block) prints the simulator's phase modulation, 0.4 rad.
TEST_F(Signals, ModulationViewAtTheShortestBlockAndLowestTone) {
  Open();
  orvtest::TypeInto(mForm->edTime, "10");
  orvtest::ClickOn(mForm->btSetT);
  orvtest::TypeInto(mForm->edFmod, "200");
  orvtest::ClickOn(mForm->btSetFm);
  orvtest::Choose(mForm->cbMode, 3);
  ASSERT_EQ(mForm->cbMode->currentIndex(), 3);
  ASSERT_EQ(mForm->Station.blockTimeMs, 10);
  ASSERT_EQ(mForm->tbFsound->value(), 200);
  ASSERT_TRUE(WaitBlocks(5));
  const std::string st = Status();
  const std::string key = "ФМ=";
  const size_t at = st.find(key);
  ASSERT_NE(at, std::string::npos) << orv::Cp1251ToUtf8(st);
  EXPECT_NEAR(orv::StrToFloatDef(st.substr(at + key.size(), 7), 99), 0.4, 0.1) << orv::Cp1251ToUtf8(st);
  SaveShot(mForm, "signals_modulation_10ms.png");
}

TEST_F(Signals, ALoadedSnapshotIsShownUntilTheDialogIsCancelled) {
  Open();
  mForm->cbMode->setCurrentIndex(1);
  ASSERT_TRUE(WaitBlocks(2));
  // A 30 kHz, 100 ms snapshot of a pure carrier at 5 kHz, tone 700 Hz.
  std::vector<uint32_t> words(3000);
  for (int i = 0; i < 3000; ++i) {
    const double ph = 2 * M_PI * 5000 * i / 30000.0;
    words[size_t(i)] = dsp::PackSample(800 * std::cos(ph), 800 * std::sin(ph));
  }
  TModResult r;
  r.tone = 700;
  r.time = 100;
  r.bandwidth = 30000;
  const std::string path = (dir / "snap.cs").string();
  ASSERT_TRUE(wavelib::DumpSignalCs((dir / "snap").string(), words.data(), words.size(), r));
  const std::string file = (dir / "snap_700.cs").string();
  orv::dlg::SetScript(log.string(), "1:" + file);
  mForm->btLoadClick();
  EXPECT_EQ(mForm->Station.sampleCount, 3000);
  EXPECT_EQ(orv::FromQ(mForm->cbBW->currentText()), "30 кГц");
  EXPECT_EQ(mForm->tbFsound->value(), 700);
  // (A live block under way while the file was read may still end.)
  ASSERT_TRUE(WaitBlocks(2));
  const int64_t acquired = mForm->Thread->Acquired();
  ASSERT_TRUE(WaitBlocks(3));
  EXPECT_NEAR(mForm->LastOutcome.fo, 5000, 20);
  EXPECT_EQ(mForm->Thread->Acquired(), acquired);
  SaveShot(mForm, "signals_snapshot.png");
  // Cancelled: live data again.
  orv::dlg::SetScript(log.string(), "2");
  mForm->btLoadClick();
  ASSERT_TRUE(WaitBlocks(3));
  EXPECT_GT(mForm->Thread->Acquired(), acquired);
  EXPECT_NEAR(mForm->LastOutcome.fo, 200, 60);
}

TEST_F(Signals, KeyingAlternatesStopAndPlay) {
  Open();
  mForm->rbOnOff->setChecked(true);
  mForm->cbSound->click();
  EXPECT_TRUE(mForm->Timer3->isActive());
  EXPECT_EQ(mForm->Timer3->interval(), 500);
  std::vector<bool> seen;
  for (int i = 0; i < 4; ++i) {
    mForm->Timer3Timer();
    seen.push_back(SNX_IsPlay());
  }
  EXPECT_EQ(seen, (std::vector<bool>{false, true, false, true}));
  // "Тон": steady again.
  mForm->rbTone->click();
  EXPECT_FALSE(mForm->Timer3->isActive());
  EXPECT_TRUE(SNX_IsPlay());
  mForm->cbSound->click();
  EXPECT_FALSE(SNX_IsPlay());
}

TEST_F(Signals, ToneLengthsOutsideOneToSixtySecondsAreRefused) {
  Open();
  mForm->PageControl->setCurrentIndex(1);
  mForm->edTlin->setText("0");
  mForm->cbSound->click();
  EXPECT_FALSE(mForm->cbSound->isChecked());
  EXPECT_FALSE(SNX_IsPlay());
  EXPECT_NE(Log().find("ОШИБКА|Длительность сигнала \"0\""), std::string::npos) << Log();
  mForm->edTlin->setText("2");
  mForm->cbSound->click();
  EXPECT_TRUE(mForm->cbSound->isChecked());
  EXPECT_TRUE(SNX_IsPlay());
  EXPECT_FALSE(mForm->PageControl->isTabVisible(3));  // "Шум" stays hidden
}

TEST_F(Signals, SoundKeysSurviveARestart) {
  Open();
  mForm->tbFsound->setValue(1500);
  mForm->TBar[2]->setValue(-7);
  mForm->Edit2->setText("300");
  mForm->edT2f->setText("3");
  g_cmds.clear();
  mForm->close();
  EXPECT_EQ(g_cmds.back(), int(orv::rpuReset));
  orv::TIniFile ini(iniPath);
  EXPECT_EQ(ini.ReadInteger("Sound", "Fsin", 0), 1500);
  EXPECT_EQ(ini.ReadInteger("Sound", "EQ-1K", 0), -7);
  EXPECT_EQ(ini.ReadString("Sound", "Fmin", ""), "300");
  // The plug-in released and initialised again: a new window with the same settings.
  ASSERT_EQ(PluginExecCmd(8, &rec), 0);
  ASSERT_EQ(PluginExecCmd(1, &rec), 0);
  EXPECT_EQ(mForm->tbFsound->value(), 1500);
  EXPECT_EQ(mForm->TBar[2]->value(), -7);
  EXPECT_EQ(orv::FromQ(mForm->Edit2->text()), "300");
  EXPECT_EQ(orv::FromQ(mForm->edT2f->text()), "3");
}

// The settings the plug-in's windows keep when they close reach the file in one write:
// a close stopped after any of its writes (as a kill there leaves the file) leaves the
// keys all as they were or all new, and a close that can't write the file at all says
// so. The windows are closed through the window system, as the operator closes them.
TEST_F(Signals, ClosingWindowsWriteTheirKeysWhole) {
  auto toEnd = [](QSlider* s) {
    orvtest::ClickOn(s);
    QTest::keyClick(s->window()->windowHandle(), Qt::Key_End);
  };
  auto close = [](QWidget* w) {
    QApplication::processEvents();
    w->windowHandle()->close();
    QApplication::processEvents();
  };
  const struct {
    const char* what;
    const char* section;
    std::vector<std::string> keys;
    std::string old;
    std::function<void()> work;  // up to the close
    std::string box;             // a close that writes nothing tells this
  } cases[] = {
      {"generator", "Sound",
       {"Left", "Top", "EQ-250", "EQ-500", "EQ-1K", "EQ-2K", "EQ-4K", "Fsin", "Fmin", "Fmax", "Fdlt", "F1",
        "F2", "Ftime", "ComPort"},
       "[Sound]\r\nLeft=200\r\nTop=200\r\nEQ-250=0\r\nEQ-500=0\r\nEQ-1K=0\r\nEQ-2K=0\r\nEQ-4K=0\r\n"
       "Fsin=1000\r\nFmin=250\r\nFmax=4000\r\nFdlt=10\r\nF1=500\r\nF2=1000\r\nFtime=1\r\nComPort=2\r\n",
       [&] {
         Open();
         mForm->move(310, 220);
         toEnd(mForm->tbFsound);
         close(mForm);
       },
       "ОШИБКА|Не удалось записать настройки генератора в файл " + iniPath},
      {"results window", "Brena", {"LeftRes", "TopRes", "ShowRes", "ShowJobs"},
       "[Brena]\r\nLeftRes=10\r\nTopRes=20\r\nShowRes=0\r\nShowJobs=1\r\n",
       [&] {
         Result1->show();
         Result1->move(310, 220);
         close(Result1);
       },
       "ОШИБКА|Не удалось записать файл " + iniPath},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto keys = [&] {
      std::vector<std::string> v;
      const orv::TIniFile ini(iniPath);
      for (const std::string& k : c.keys) v.push_back(ini.ReadString(c.section, k, "?"));
      return v;
    };
    auto reset = [&] {
      orvtest::WriteFile(iniPath, c.old);
      orvtest::WriteFile(log, "");
    };
    orvtest::ExpectSavedWhole(iniPath, reset, c.work, keys,
                              [&] { return Log().find(c.box + "\n") != std::string::npos; }, 16);
  }
}

TEST_F(Signals, ReleaseWhileLiveAndSoundingStopsEverything) {
  Open();
  mForm->cbSound->click();
  EXPECT_TRUE(SNX_IsPlay());
  ASSERT_EQ(PluginExecCmd(8, &rec), 0);
  EXPECT_EQ(mForm, nullptr);
  EXPECT_FALSE(SNX_IsPlay());
  Pump(50);  // nothing of the window is left for the event loop
}

using orvtest::OperatorClick;

// The plug-in started again over a settings file with the current job "Job1" (one
// sub-job, two tones), the results window opened by the job command with one signal.
class SignalsAndJob : public Signals {
 protected:
  void Restart(const std::string& settings) {
    ASSERT_EQ(PluginExecCmd(8, &rec), 0);
    orvtest::WriteFile(dir / "orvant.ini", "[Brena]\r\nSelect=Job1\r\n" + settings);
    fs::create_directories(dir / "brena");
    orvtest::WriteFile(dir / "brena" / "Job1.jbf",
                       "[MAIN]\r\nE-comp=1\r\nH-comp=0\r\nFList=1000|2000|\r\nIzmTime=100\r\n"
                       "CorrIzm=0\r\nTime_ON=0\r\nTime_OFF=0\r\n"
                       "[Полоса]\r\nFmin=00.030.000.000\r\nFmax=00.080.000.000\r\n");
    ASSERT_EQ(PluginExecCmd(1, &rec), 0);
    ASSERT_EQ(PluginExecCmd(5, &rec), 8);
    ASSERT_TRUE(Result1->isVisible());
    Result1->Model.Tables.AddSignal(orv::kCompE, orvtest::Sig(40000000, 30));
    Result1->Model.Refill();
    Result1->Refresh();
  }
  // "Старт задания" with the confirmation answered Yes; the end text.
  std::string StartRun() {
    orv::dlg::SetScript(log.string(), "6");
    OperatorClick(Result1->btStart);
    return orv::FromQ(Result1->LbState->text());
  }
  std::vector<std::string> Snapshots() {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(dir / "brena"))
      if (e.path().extension() == ".cs") v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
  }
};

// "Dump ReIm" on the results window: the signal measurement writes the block of each
// tone it analyses as a snapshot into the job folder; unticked, it writes none.
TEST_F(SignalsAndJob, DumpOnTheResultsWindowKeepsEachMeasuredBlock) {
  ASSERT_NO_FATAL_FAILURE(Restart(""));
  auto* dump = Result1->findChild<QCheckBox*>("cbDump");
  ASSERT_NE(dump, nullptr);
  EXPECT_EQ(orv::FromQ(dump->text()), "Dump ReIm");
  EXPECT_FALSE(dump->isChecked());
  OperatorClick(Result1->cbIzmer);
  ASSERT_EQ(StartRun(), "Задание завершено!");
  EXPECT_EQ(Result1->Model.Tables.Mods(orv::kCompE, 0).size(), 2u);
  EXPECT_EQ(Snapshots(), std::vector<std::string>{});
  OperatorClick(dump);
  ASSERT_TRUE(dump->isChecked());
  ASSERT_EQ(StartRun(), "Задание завершено!");
  EXPECT_EQ(Snapshots(), (std::vector<std::string>{"_1000.cs", "_2000.cs"}));
  // A snapshot reads back as the block of its tone.
  std::vector<uint32_t> table{10, 30, 100, 300, 0};
  wavelib::SignalSnapshot snap;
  ASSERT_TRUE(wavelib::LoadSignalCs((dir / "brena" / "_1000.cs").string(), table, snap));
  EXPECT_EQ(snap.tone, 1000);
  EXPECT_EQ(snap.time, 100);
  EXPECT_FALSE(snap.words.empty());
}

// The noise meter's port: the results window offers the one [Sound] keeps, the meter
// opens on the operator's choice, the choice is locked while the meter is up, and the
// next start offers it again.
TEST_F(SignalsAndJob, TheNoiseMeterOpensOnThePortChosenOnTheResultsWindow) {
  ASSERT_NO_FATAL_FAILURE(Restart("[Sound]\r\nComPort=5\r\n"));
  QComboBox* port = Result1->cbComPort;
  EXPECT_EQ(orv::FromQ(port->currentText()), "COM6");
  ASSERT_TRUE(port->isEnabled());
  // The operator opens the list and picks COM2.
  OperatorClick(port);
  QAbstractItemView* list = port->view();
  ASSERT_TRUE(list->isVisible());
  // (The list takes no release within a double click's time of its opening.)
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  const QModelIndex com2 = list->model()->index(1, 0);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(com2).center());
  ASSERT_EQ(orv::FromQ(port->currentText()), "COM2");

  OperatorClick(Result1->cbIzmer);
  ASSERT_EQ(StartRun(), "Задание завершено!");
  EXPECT_EQ(mForm->Station.noise.comPort, 1);
  EXPECT_GT(mForm->Station.noise.status, 0);
  EXPECT_FALSE(port->isEnabled());

  ASSERT_EQ(PluginExecCmd(8, &rec), 0);
  EXPECT_EQ(orv::TIniFile(iniPath).ReadInteger("Sound", "ComPort", -1), 1);
  ASSERT_EQ(PluginExecCmd(1, &rec), 0);
  EXPECT_EQ(orv::FromQ(Result1->cbComPort->currentText()), "COM2");
  EXPECT_TRUE(Result1->cbComPort->isEnabled());
}

TEST_F(Signals, NoIfOutputKeepsTheWindowClosed) {
  rec.IFFreq = 0;
  EXPECT_EQ(PluginExecCmd(2, &rec), 0);
  EXPECT_FALSE(mForm->isVisible());
  EXPECT_NE(Log().find("Анализатор не имеет выхода ПЧ."), std::string::npos);
}

}  // namespace

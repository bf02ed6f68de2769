#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QWindow>
#include <QToolButton>
#include <QLabel>
#include <QPushButton>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "acquisition.h"
#include "app.h"
#include "clock.h"
#include "dialogs.h"
#include "dynlib.h"
#include "flist1.h"
#include "fmaft.h"
#include "fmafu.h"
#include "fmrpu.h"
#include "form1.h"
#include "forms.h"
#include "inifile.h"
#include "live_panel.h"
#include "main1.h"
#include "mode1.h"
#include "pnrm1.h"
#include "progdir.h"
#include "qtext.h"
#include "qt_test_app.h"
#include "save_faults.h"
#include "saved_whole.h"
#include "setup_form.h"
#include "test_support.h"
#include "text.h"
#include "window_input.h"
#include "window_lookup.h"

namespace fs = std::filesystem;

namespace {

using orvtest::ReadFile;

int g_execAnswer = 0;
int FakeExecCmd(int cmd, void*) { return cmd == 8 ? g_execAnswer : 0; }

// The whole program's forms in a fresh program folder.
class Startup : public orvtest::LivePanel {
 protected:
  Startup() : LivePanel("orv_start") {}
};

TEST_F(Startup, PanelIsRegisteredUnderItsFullTitle) {
  EXPECT_EQ(Form1->Caption(), "Панель управления (Демо версия)");
  EXPECT_TRUE(orv::FindWindowA("TForm1", "Панель управления (Демо версия)"));
}

TEST_F(Startup, LinkStepRunsOnceAndShowsTheLink) {
  EXPECT_EQ(Main1->Caption(), "Ждите, идет загрузка программы ...");
  EXPECT_TRUE(Main1->btStart->isHidden());
  Main1->FormShow();
  Main1->Timer1Timer();
  EXPECT_EQ(Main1->Caption(), "Загрузка выполнена!");
  EXPECT_FALSE(Main1->btStart->isHidden());
  EXPECT_FALSE(Main1->LbConfig->isHidden());
  std::string text = orv::FromQ(Main1->LbConfig->text());
  EXPECT_EQ(text.rfind("Драйвер: None\nРПУ: ", 0), 0u) << text;
  EXPECT_NE(text.find("\nСвязь: IEEE-488\nТип: GPIB\nПлата: 0\nАдрес: 7"), std::string::npos) << text;
  EXPECT_FALSE(Main1->Im2->isHidden());
  EXPECT_FALSE(Main1->Im3->isHidden());
  EXPECT_TRUE(fs::is_directory(dir / "WND"));

  // Showing the window again does not repeat the link step.
  Main1->SetCaption("x");
  Main1->Timer1Timer();
  EXPECT_EQ(Main1->Caption(), "x");
}

// The link window sits under the loading window's frame with the same left edge and
// width; a failed link step leaves a blank caption, not the program's name.
TEST_F(Startup, LinkWindowUnderTheLoadingWindowAndABlankCaptionOnFailure) {
  // The link window is closed before it binds, whether the loading window's own timer
  // (a loaded machine may let it fire in the event pass below) or the call here runs
  // the link step.
  orv::dlg::SetScript(log, "2,2");
  Main1->move(200, 150);
  Main1->show();
  fmRPU->winId();  // a native window with its frame, not yet shown
  QCoreApplication::processEvents();
  Main1->Timer1Timer();
  const QRect loading = Main1->frameGeometry(), link = fmRPU->frameGeometry();
  EXPECT_EQ(link.left(), loading.left());
  EXPECT_EQ(link.width(), loading.width());
  EXPECT_EQ(link.top(), loading.bottom() + 1);
  EXPECT_EQ(Main1->Caption(), "");
  // An empty window title would make the window system show the program's name.
  EXPECT_FALSE(Main1->windowTitle().isEmpty());
  EXPECT_TRUE(Main1->windowTitle().trimmed().isEmpty());
  EXPECT_TRUE(Main1->btStart->isHidden());
  // A later success shows the caption again.
  orv::dlg::SetScript(log, "1");
  Main1->Im2_1Click();
  EXPECT_EQ(orv::FromQ(Main1->windowTitle()), "Загрузка выполнена!");
  Main1->hide();
}

TEST_F(Startup, ConfigSummaryForSerialAndHpib) {
  fmRPU->Saved.COM = true;
  fmRPU->Saved.COMport = 2;
  fmRPU->Saved.COMbit = 9600;
  Main1->ShowConfig(false);
  EXPECT_TRUE(Main1->btStart->isHidden());
  std::string text = orv::FromQ(Main1->LbConfig->text());
  EXPECT_NE(text.find("\nСвязь: COM2\nБод: 9600"), std::string::npos) << text;
  fmRPU->Saved.COM = false;
  fmRPU->Saved.Type = 1;
  Main1->ShowConfig(true);
  EXPECT_NE(orv::FromQ(Main1->LbConfig->text()).find("\nТип: HP-IB"), std::string::npos);
}

TEST_F(Startup, RefusedExitChangesNothing) {
  orv::dlg::SetScript(log, "7");
  EXPECT_FALSE(Form1->FormCloseQuery());
  EXPECT_EQ(Log(), "Вопрос|Хотите завершить работу?\n");
  EXPECT_EQ(FlagGet(RPUdata.StopAcq), 0);
  EXPECT_FALSE(FlagGet(HoldFlag));
  EXPECT_FALSE(fs::exists(dir / "orvant.ini") && Ini().SectionExists("Main"));
}

TEST_F(Startup, ExitWritesShowKeysOfOpenWindows) {
  Pnrm1->show();
  FList1->show();
  orv::dlg::SetScript(log, "6");
  EXPECT_TRUE(Form1->FormCloseQuery());
  EXPECT_TRUE(Ini().ReadBool("RPU", "Show", false));
  EXPECT_TRUE(Ini().ReadBool("F-List", "Show", false));
  EXPECT_FALSE(Ini().ValueExists("Main", "Show"));  // no plug-in loaded
  EXPECT_FALSE(Pnrm1->isVisible());
  EXPECT_EQ(FlagGet(RPUdata.StopAcq), 1);
}

TEST_F(Startup, ExitKeepsClosedWindowsHidden) {
  Pnrm1->show();
  Pnrm1->close();
  FList1->show();
  FList1->close();
  orv::dlg::SetScript(log, "6");
  EXPECT_TRUE(Form1->FormCloseQuery());
  EXPECT_EQ(Ini().ReadString("RPU", "Show", "?"), "0");
  EXPECT_EQ(Ini().ReadString("F-List", "Show", "?"), "0");
}

TEST_F(Startup, ExitLeavesAnUnreadableSettingsFileAsItIs) {
  // A settings file too large to read: the exit saves nothing over it and says so.
  orvtest::WriteFile(dir / "orvant.ini", "[IEEE488]\r\nCOM=0\r\n");
  const uintmax_t size = (uintmax_t(256) << 20) + 1;
  fs::resize_file(dir / "orvant.ini", size);
  Pnrm1->show();
  orv::dlg::SetScript(log, "6");
  EXPECT_TRUE(Form1->FormCloseQuery());
  EXPECT_EQ(fs::file_size(dir / "orvant.ini"), size);
  EXPECT_EQ(Log(), "Вопрос|Хотите завершить работу?\n"
                   "ОШИБКА|Не удалось записать файл \"" + (dir / "orvant.ini").string() + "\"\n");
}

// The exit writes the receiver settings of [RPU] in one write of the settings file: an
// exit stopped after any of its writes (as a kill there leaves the file) leaves the
// block all as it was or all as the panel had it, never some keys of each.
TEST_F(Startup, ExitWritesTheReceiverSettingsWhole) {
  const std::string old =
      "[RPU]\r\nNone=0\r\nSweepTime=70\r\nSpan=00.002.000.000\r\nFrequency=00.050.000.000\r\n"
      "Att=1\r\nREF_Level=2\r\nRBW=1000\r\nVBW=300\r\ntypSpec=1\r\nrazv=0\r\nFiltr=0\r\n";
  const std::vector<std::string> keys = {"None", "SweepTime", "Span", "Frequency", "Att", "REF_Level",
                                         "RBW", "VBW", "typSpec", "razv", "Filtr"};
  auto block = [&] {
    std::vector<std::string> v;
    for (const std::string& k : keys) v.push_back(Ini().ReadString("RPU", k, "?"));
    return v;
  };
  // The exit with no write after the first stopAfter ones (0: all go through).
  auto exitOnce = [&](int stopAfter) {
    orvtest::WriteFile(dir / "orvant.ini", old);
    RPUdata.ProgDelay = 20;
    TRpuSettings& b = RPUdata.Settings;
    b.SweepTime = 90;
    b.Span = 3000000;
    b.Freq = 60000000;
    b.AttIdx = 2;
    b.RefIdx = 3;
    b.RBW = 100000;
    b.VBW = 30000;
    b.SpecMode = 2;
    b.SweepMode = 2;
    b.FilterOrder = 9;
    orv::dlg::SetScript(log, "6");
    std::unique_ptr<orvtest::SaveFaultOn> stop;
    if (stopAfter > 0)
      stop = std::make_unique<orvtest::SaveFaultOn>((dir / "orvant.ini").string(),
                                                   orvtest::SaveFault::Refused, stopAfter + 1);
    EXPECT_TRUE(Form1->FormCloseQuery());
    return block();
  };
  const std::vector<std::string> before = [&] {
    orvtest::WriteFile(dir / "orvant.ini", old);
    return block();
  }();
  const std::vector<std::string> after = exitOnce(0);
  ASSERT_EQ(after, (std::vector<std::string>{"20", "90", "00.003.000.000", "00.060.000.000", "2", "3",
                                             "100000", "30000", "2", "2", "1"}));
  for (int n = 1; n <= 12; ++n) {
    SCOPED_TRACE(n);
    const std::vector<std::string> got = exitOnce(n);
    EXPECT_TRUE(got == before || got == after) << ::testing::PrintToString(got);
  }
}

// Every save of several keys of one file writes them in one write of the file: a save
// stopped after any of its writes (as a kill there leaves the file) leaves the keys all
// as they were or all as saved, never some of each, and a save that can't write the
// file at all tells the operator. The saves are made as the operator makes them: "Да"
// of a dialog clicked, a window closed through the window system.
TEST_F(Startup, SavesOfSeveralKeysLandWhole) {
  using Key = std::pair<std::string, std::string>;  // section, key
  const fs::path ini = dir / "orvant.ini", afu = dir / "AFU.ini";
  const std::string afuText =
      "[Analyzer:Имитатор]\r\nName=Старое\r\nType=Т1\r\nFN=1\r\nDate=01.01.2020\r\n"
      "[Antenna:А1]\r\nType=Р\r\n100=10\r\n1000=20\r\n";
  // A dialog run modally as the panel runs it, the operator's input made once it shows;
  // the input ends with "Да", which closes it.
  auto operate = [](auto* d, std::function<void()> input) {
    orvtest::WhenShown(d, [=] {
      input();
      orvtest::ClickOn(d->btYes);
      if (d->isVisible()) {
        ADD_FAILURE() << "still open after Да";
        d->done(0);
      }
    });
    d->ExecModal();
  };
  // The equipment settings with a new passport, taken with "Да".
  auto setup = [&] {
    operate(frmSetUp, [&] {
      orvtest::ClickOn(frmSetUp->btTest);
      orvtest::TypeInto(frmSetUp->edName, "Novoe");
      orvtest::TypeInto(frmSetUp->edTyp, "T2");
    });
  };
  auto moveAndClose = [](QWidget* w) {
    w->show();
    w->move(310, 220);
    QCoreApplication::processEvents();
    w->windowHandle()->close();
  };
  const struct {
    const char* what;
    fs::path file;
    std::string old;  // orvant.ini before the save
    std::vector<Key> keys;
    std::function<void()> save;
  } cases[] = {
      {"antenna path", ini,
       "[AFU]\r\nAntE=Старая\r\nAntH=Рамка\r\nAmpE=У1\r\nAmpH=У2\r\nFdrE=Ф1\r\nFdrH=Ф2\r\n",
       {{"AFU", "AntE"}, {"AFU", "AntH"}, {"AFU", "AmpE"}, {"AFU", "AmpH"}, {"AFU", "FdrE"}, {"AFU", "FdrH"}},
       [&] {
         RpuLink->AntE = "Старая", RpuLink->AntH = "Рамка";
         RpuLink->AmpE = "У1", RpuLink->AmpH = "У2";
         RpuLink->FdrE = "Ф1", RpuLink->FdrH = "Ф2";
         operate(fmAFU, [] { orvtest::Choose(fmAFU->cbANT, 1); });
       }},
      {"neighbourhood view", ini,
       "[Mode]\r\nREF_Level=1\r\nAtt=0\r\nSpan=00.000.200.000\r\nRBW=10000\r\nVBW=3000\r\ntSpan=1000\r\n",
       {{"Mode", "REF_Level"}, {"Mode", "Att"}, {"Mode", "Span"}, {"Mode", "RBW"}, {"Mode", "VBW"}, {"Mode", "tSpan"}},
       [&] {
         operate(Mode1, [&] {
           orvtest::Choose(Mode1->cbREF, 4);
           orvtest::TypeInto(Mode1->edST, "700");
         });
       }},
      {"tracking", ini, "[AFT]\r\nFilter=0\r\nZona=10\r\nMode=1\r\n",
       {{"AFT", "Filter"}, {"AFT", "Zona"}, {"AFT", "Mode"}},
       [&] {
         operate(fmAFT, [] {
           orvtest::OperatorClick(fmAFT->rbAnalyzer);
           orvtest::ClickOn(fmAFT->tbFilter);
           orvtest::Key(fmAFT->tbFilter, Qt::Key_End);
         });
       }},
      {"link", ini,
       "[IEEE488]\r\nCOM=1\r\nCOMport=5\r\nCOMbit=9600\r\nType=1\r\nBoard=2\r\nDevice=3\r\nUse=Old.dev\r\n",
       {{"IEEE488", "COM"}, {"IEEE488", "COMport"}, {"IEEE488", "COMbit"}, {"IEEE488", "Type"},
        {"IEEE488", "Board"}, {"IEEE488", "Device"}, {"IEEE488", "Use"}},
       setup},
      {"analyzer passport", afu, "",
       {{"Analyzer:Имитатор", "Name"}, {"Analyzer:Имитатор", "Type"}, {"Analyzer:Имитатор", "FN"},
        {"Analyzer:Имитатор", "Date"}},
       setup},
      {"panorama place", ini, "[RPU]\r\nLeft=10\r\nTop=20\r\nShow=1\r\n",
       {{"RPU", "Left"}, {"RPU", "Top"}, {"RPU", "Show"}}, [&] { moveAndClose(Pnrm1); }},
      {"frequency list place", ini, "[F-List]\r\nLeft=10\r\nTop=20\r\nShow=1\r\n",
       {{"F-List", "Left"}, {"F-List", "Top"}, {"F-List", "Show"}}, [&] { moveAndClose(FList1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto keys = [&] {
      std::vector<std::string> v;
      const orv::TIniFile f(c.file.string());
      for (const Key& k : c.keys) v.push_back(f.ReadString(k.first, k.second, "?"));
      return v;
    };
    auto reset = [&] {
      StopAcquisition();
      FlagSet(RPUdata.StopAcq, 0);
      FlagSet(HoldFlag, false);
      orvtest::WriteFile(ini, c.old);
      orvtest::WriteFile(afu, afuText);
      orvtest::WriteFile(log, "");
      orv::dlg::SetScript(log, "6");
    };
    auto save = [&] {
      c.save();
      QCoreApplication::processEvents();
    };
    const std::string box = "ОШИБКА|Не удалось записать файл \"" + c.file.string() + "\"\n";
    orvtest::ExpectSavedWhole(c.file.string(), reset, save, keys,
                              [&] { return Log().find(box) != std::string::npos; }, 12);
  }
}

// Files the operator made read-only (no write permission bit) are kept as they are,
// whoever runs the program, and the save that can't replace them says so.
TEST_F(Startup, ReadOnlyFilesAreKeptAndTheOperatorIsTold) {
  const struct {
    const char* file;
    const char* bytes;
    const char* box;  // after "ОШИБКА|Не удалось записать файл "
    std::function<void(const fs::path&)> save;
  } cases[] = {
      {"orvant.ini", "[RPU]\r\nSweepTime=70\r\n", "\"%s\"",
       [](const fs::path&) { EXPECT_TRUE(Form1->FormCloseQuery()); }},
      {"flist.ini", "00.037.000.000\r\n", "\"%s\"",
       [](const fs::path&) {
         FList1->show();
         FList1->SetShownText("00.040.000.000");
         FList1->BitBtn1Click();
         FList1->close();
       }},
      {"AFU.ini", "[Analyzer:Имитатор]\r\nName=Анализатор\r\n", "\"%s\"",
       [](const fs::path&) {
         frmSetUp->FormShow();
         frmSetUp->btTestClick();
         frmSetUp->btYesClick();
       }},
      {"WND/x.wnd", "[RPU]\r\nSweepTime=70\r\n", "%s",
       [](const fs::path& p) { EXPECT_FALSE(Pnrm1->SaveWindowFile(p.string())); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path p = dir / c.file;
    fs::create_directories(p.parent_path());
    orvtest::WriteFile(p, c.bytes);
    ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
    orv::dlg::SetScript(log, "6");
    c.save(p);
    EXPECT_EQ(ReadFile(p), c.bytes);
    EXPECT_EQ(fs::status(p).permissions(), fs::perms(0444));
    std::string box = c.box;
    box.replace(box.find("%s"), 2, p.string());
    EXPECT_NE(Log().find("ОШИБКА|Не удалось записать файл " + box + "\n"), std::string::npos) << Log();
    ASSERT_EQ(::chmod(p.c_str(), 0644), 0);
  }
}

TEST_F(Startup, RunningJobRefusesExitAndAcquisitionGoesOn) {
  std::string err;
  Form1->hPlugin = orv::LoadLibraryA("libc.so.6", &err);
  ASSERT_NE(Form1->hPlugin, nullptr) << err;
  Form1->ExecCmd = &FakeExecCmd;
  Form1->AddPlugin("АЭП ВЧ", "BrenaI.dpm");
  Form1->cbSubSys->setCurrentIndex(0);

  // Sweeps run before the exit is asked for...
  FlagSet(PanoramaLive, 1);
  StartAcquisition();
  ASSERT_TRUE(WaitSweeps(1));

  g_execAnswer = 1;
  orv::dlg::SetScript(log, "6");
  EXPECT_FALSE(Form1->FormCloseQuery());
  EXPECT_EQ(Log(), "Вопрос|Хотите завершить работу?\n"
                   "Выход невозможен|Остановите задание или дождитесь его окончания!\n");
  EXPECT_EQ(FlagGet(RPUdata.StopAcq), 0);
  EXPECT_FALSE(FlagGet(HoldFlag));
  EXPECT_NE(Form1->hPlugin, nullptr);
  // ...and go on after the refusal.
  EXPECT_TRUE(WaitSweeps(3)) << draws;
  FlagSet(PanoramaLive, 0);

  g_execAnswer = 0;
  orv::dlg::SetScript(log, "6");
  EXPECT_TRUE(Form1->FormCloseQuery());
  EXPECT_EQ(Form1->hPlugin, nullptr);
  EXPECT_EQ(Form1->ExecCmd, nullptr);
  EXPECT_EQ(Ini().ReadInteger("Main", "Show", -1), 0);
}

TEST_F(Startup, StartRunsThePanelUntilItsExit) {
  LinkStepPending = false;  // linked already
  orv::dlg::SetScript(log, "6");
  Main1->show();
  bool panelShown = false;
  orvtest::WhenShown(Form1, [&] {
    panelShown = Form1->isVisible();
    Form1->btExitClick();
  });
  Main1->btStartClick();  // returns when the panel has closed
  EXPECT_TRUE(panelShown);
  EXPECT_FALSE(Wait1->isVisible());  // the panel closes it when it is shown
  EXPECT_FALSE(Form1->isVisible());
  EXPECT_FALSE(Main1->isVisible());  // the program ends with the panel
  EXPECT_EQ(Log(), "Вопрос|Хотите завершить работу?\n");
}

TEST_F(Startup, EquipmentSettingsInProgressSkipsTheQuestion) {
  Form1->btSetUp->setChecked(true);
  Form1->ModalResult = 6;
  EXPECT_TRUE(Form1->FormCloseQuery());
  EXPECT_EQ(Log().find("Хотите"), std::string::npos);
}

// The real program, started twice.
TEST(Program, SecondCopyRefusesToStart) {
  fs::path dir = fs::temp_directory_path() / ("orv_prog_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "rt");
  std::string exe = std::string(ORVANT_BIN_DIR) + "/Orvant-I";
  ASSERT_TRUE(fs::exists(exe));
  auto start = [&](const std::string& log) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      ::setenv("ORVANT_PROGDIR", dir.c_str(), 1);
      ::setenv("ORVANT_RUNTIME_DIR", (dir / "rt").c_str(), 1);
      ::setenv("ORVANT_DIALOGS", log.c_str(), 1);
      ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
      ::execl(exe.c_str(), exe.c_str(), (char*)nullptr);
      ::_exit(127);
    }
    return pid;
  };
  ::setenv("ORVANT_RUNTIME_DIR", (dir / "rt").c_str(), 1);
  pid_t first = start((dir / "first.log").string());
  bool up = false;
  for (int i = 0; i < 1000 && !up; ++i) {
    up = orv::FindWindowA("TForm1", "Панель управления (Демо версия)");
    if (!up) ::usleep(10000);
  }
  ASSERT_TRUE(up);

  pid_t second = start((dir / "second.log").string());
  int st = -1;
  pid_t r = 0;
  for (int i = 0; i < 1000 && r == 0; ++i) {
    r = ::waitpid(second, &st, WNOHANG);
    if (r == 0) ::usleep(10000);
  }
  ASSERT_EQ(r, second) << "second copy did not end";
  EXPECT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0);
  EXPECT_EQ(ReadFile(dir / "second.log"),
            orv::Cp1251ToUtf8("ВНИМАНИЕ|Программа 'ОРВАНТ-Интерфейс' уже выполняется!\n"));
  EXPECT_EQ(::waitpid(first, &st, WNOHANG), 0) << "the first copy must keep running";
  ::kill(first, SIGKILL);
  ::waitpid(first, &st, 0);
  ::unsetenv("ORVANT_RUNTIME_DIR");
  fs::remove_all(dir);
}

}  // namespace

// A job run end to end in the running panel with the real plug-in: the job window
// opened from the panel's "Задание" button, "Старт задания" with the dialogs scripted,
// the panel locked while the job steps its frames over the band, the simulator's
// device lines found (the ambient one not), verified and corrected, the end text, the
// panel unlocked and the results table; a stop at frame 10 and a run after it; the
// results file read back through the table store; the outside zone calculation.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app.h"
#include "clock.h"
#include "dialogs.h"
#include "fmrpu.h"
#include "fmrpu_link.h"
#include "form1.h"
#include "forms.h"
#include "main1.h"
#include "progdir.h"
#include "qt_test_app.h"
#include "qtext.h"
#include "results_store.h"
#include "rpucmd.h"
#include "test_support.h"
#include "text.h"

namespace fs = std::filesystem;

namespace {

// The simulator's lines: the device's at 100 and 200 MHz (there only while the device
// is on) and an ambient one at 150 MHz (always there).
constexpr int64_t kLine1 = 100000000, kLine2 = 200000000, kAmbient = 150000000;
const char* const kDemoTab =
    "NW=2\r\nNL=18\r\n100;60;0\r\n200;55;0\r\n-150;50;0\r\n";

// One sub-job over [fmin, fmax] MHz, searched with 20 MHz frames at RBW 100 kHz and
// corrected with 1 MHz frames at RBW 10 kHz.
std::string SubJob(const std::string& name, int fminMHz, int fmaxMHz) {
  auto freq = [](int mhz) {
    char b[32];
    std::snprintf(b, sizeof b, "%02d.%03d.000.000", mhz / 1000, mhz % 1000);
    return std::string(b);
  };
  return "[" + name + "]\r\nFmin=" + freq(fminMHz) + "\r\nFmax=" + freq(fmaxMHz) +
         "\r\nSquelch=7\r\nSpanScan=00.020.000.000\r\nREF_LevelScan=7\r\nAttScan=0\r\n"
         "RBWScan=100000\r\nVBWScan=100000\r\nSweepTimeScan=50\r\nMaxCountScan=1\r\n"
         "IndexScan=0\r\nFiltrScan=1\r\nSpanMode=00.001.000.000\r\nRBWMode=10000\r\n"
         "VBWMode=10000\r\nSweepTimeMode=50\r\nMaxCountMode=1\r\nIndexMode=0\r\nFiltrMode=1\r\n";
}

std::string MainSection(bool e, bool h) {
  return std::string("[MAIN]\r\nSubSys=Brena\r\nPause=0\r\nE-comp=") + (e ? "1" : "0") +
         "\r\nH-comp=" + (h ? "1" : "0") +
         "\r\nComOrder=1\r\nManComm=0\r\nTime_ON=400\r\nTime_OFF=400\r\nDataBase=0\r\n";
}

// Frequency of a list caption ("00.100.000.000").
int64_t CaptionFreq(const std::string& s) {
  int64_t v = 0;
  for (char c : s)
    if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
  return v;
}

// What the panel saw of one rpuSetEnabled: the lock of a run, each sweep of rpuRUN
// (which locks the panorama for its measurement) and the unlock at the end.
struct Seen {
  int32_t n;
  int64_t centre, span;
  bool deviceOff;
  bool setupEnabled;  // the panel's equipment button
  int32_t filterOrder;
};

class RunLive : public orvtest::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    orvtest::EnsureQtApp();
    orv::InstallQtPlatform();
    fs::create_directories(dir / "rt");
    fs::create_directories(dir / "cfg");
    fs::create_directories(dir / "brena");
    orvtest::WriteFile(dir / "demo.tab", kDemoTab);
    for (const char* f : {"BrenaI.dpm", "libSNX_lib.so"})
      fs::copy_file(fs::path(ORVANT_BIN_DIR) / f, dir / f);
    ::setenv("ORVANT_RUNTIME_DIR", (dir / "rt").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "cfg").c_str(), 1);
    ::setenv("SNX_BACKEND", "null", 1);
    // The plug-in's own clock reads the scale when it is loaded.
    ::setenv("ORVANT_TIME_SCALE", "0.001", 1);
    orv::SetTimeScale(0.001);
    orv::SetProgramFolder(dir.string());
    dobj::SysDir = dir.string() + "/";
    log = (dir / "dialogs.log").string();
    orv::dlg::SetScript(log, "");
    orvtest::WriteFile(dir / "orvant.ini", "[Main]\r\nShow=0\r\n[RPU]\r\nShow=1\r\n[Brena]\r\nSelect=Job1\r\n");
    RPUdata = TRPUdata{};
    LinkStepPending = true;
    CreateForms();
  }
  void TearDown() override {
    RpuCmdHooks.SetEnabled = oldSetEnabled_;
    RpuCmdHooks.DrawPolyline = oldPolyline_;
    if (Form1->hPlugin) {
      orv::dlg::SetScript(log, "6");
      Form1->FormCloseQuery();
    }
    DestroyForms();
    orv::dlg::SetScript("", "");
    orv::SetProgramFolder("");
    orv::SetTimeScale(1);
    dobj::SysDir.clear();
    for (const char* e : {"ORVANT_RUNTIME_DIR", "XDG_CONFIG_HOME", "SNX_BACKEND", "ORVANT_TIME_SCALE"})
      ::unsetenv(e);
    ScratchTest::TearDown();
  }

  void WriteJob(const std::string& text) { orvtest::WriteFile(dir / "brena" / "Job1.jbf", text); }
  fs::path ResultsFile() const { return dir / "brena" / "Job1.brn"; }

  // The panel up with the plug-in loaded, its callback watched, the job window open.
  void StartPanel() {
    Main1->FormShow();
    Main1->Timer1Timer();  // the receiver link is bound
    Form1->FormShow();
    ASSERT_NE(Form1->hPlugin, nullptr);
    ASSERT_GT(RPUdata.Points, 0);
    oldSetEnabled_ = RpuCmdHooks.SetEnabled;
    oldPolyline_ = RpuCmdHooks.DrawPolyline;
    RpuCmdHooks.SetEnabled = [this](int32_t n) {
      seen.push_back({n, RPUdata.Settings.Freq, RPUdata.Settings.Span,
                      (PluginModeGet(RPUdata) & 2u) != 0, Form1->btSetUp->isEnabled(),
                      int32_t(RPUdata.Settings.FilterOrder)});
      if (onSeen) onSeen();
      if (oldSetEnabled_) oldSetEnabled_(n);
    };
    RpuCmdHooks.DrawPolyline = [this](const float* l, int32_t c, uint32_t colour) {
      polylines.push_back(colour);
      if (oldPolyline_) oldPolyline_(l, c, colour);
    };
    Form1->btTaskClick();
    ASSERT_NE(Form(), nullptr) << Log();
  }

  QWidget* Form() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "TResult1" && w->isVisible()) return w;
    return nullptr;
  }
  template <class T>
  T* Child(const char* name) {
    QWidget* f = Form();
    return f ? f->findChild<T*>(name) : nullptr;
  }
  void Tick(const char* box, bool on) {
    auto* b = Child<QCheckBox>(box);
    ASSERT_NE(b, nullptr) << box;
    b->setChecked(on);
  }

  // "Старт задания" with the confirmation answered Yes; returns when the run has
  // ended. A run that goes on for more than two minutes is stopped.
  void Start() {
    seen.clear();
    polylines.clear();
    std::remove(log.c_str());
    orv::dlg::SetScript(log, "6");
    auto* start = Child<QPushButton>("btStart");
    ASSERT_NE(start, nullptr);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [this] {
      if (auto* stop = Child<QPushButton>("btnStop")) stop->click();
    });
    watchdog.start(120000);
    start->click();
    watchdog.stop();
  }
  // The "Стоп задание" button, pressed from the event loop as the operator would.
  void StopSoon() {
    QTimer::singleShot(0, [this] {
      if (auto* stop = Child<QPushButton>("btnStop")) stop->click();
    });
  }

  std::vector<std::string> Lines() {
    std::vector<std::string> v;
    const std::string all = Log();
    size_t a = 0;
    while (a < all.size()) {
      size_t e = all.find('\n', a);
      if (e == std::string::npos) e = all.size();
      v.push_back(all.substr(a, e - a));
      a = e + 1;
    }
    if (v.empty()) v.push_back("");
    return v;
  }
  std::string Log() { return orv::Utf8ToCp1251(orvtest::ReadFile(log)); }
  std::string State() { return orv::FromQ(Child<QLabel>("LbState")->text()); }

  // The signal list: frequency of each row.
  std::vector<int64_t> Rows() {
    std::vector<int64_t> v;
    auto* lv = Child<QTreeWidget>("ListView1");
    for (int i = 0; lv && i < lv->topLevelItemCount(); ++i)
      v.push_back(CaptionFreq(orv::FromQ(lv->topLevelItem(i)->text(0))));
    return v;
  }
  // The frames of the search: the sweeps with the search span and the device on (or
  // off) while the centre climbs (the verification after it starts again below).
  std::vector<int64_t> SearchFrames(bool deviceOff = false) {
    std::vector<int64_t> v;
    for (size_t i = 1; i < seen.size(); ++i) {
      if (seen[i].n != 0 || seen[i].span != 20000000 || seen[i].deviceOff != deviceOff) continue;
      if (!v.empty() && seen[i].centre <= v.back()) break;
      v.push_back(seen[i].centre);
    }
    return v;
  }
  // The level column of the row nearest f.
  double LevelNear(int64_t f) {
    auto* lv = Child<QTreeWidget>("ListView1");
    double level = -1000;
    int64_t best = INT64_MAX;
    for (int i = 0; lv && i < lv->topLevelItemCount(); ++i) {
      const int64_t d = std::llabs(CaptionFreq(orv::FromQ(lv->topLevelItem(i)->text(0))) - f);
      if (d < best) {
        best = d;
        level = std::stod(orv::FromQ(lv->topLevelItem(i)->text(1)));
      }
    }
    return level;
  }
  // The results file read back through the table store.
  std::vector<orv::TSignal> Stored(int comp) {
    orv::TResultTables t;
    std::string err;
    EXPECT_TRUE(t.Load(ResultsFile().string(), &err)) << err;
    return t.Signals(comp);
  }

  std::string log;
  std::vector<Seen> seen;
  std::vector<uint32_t> polylines;
  std::function<void()> onSeen;

 private:
  std::function<void(int32_t)> oldSetEnabled_;
  std::function<void(const float*, int32_t, uint32_t)> oldPolyline_;
};

bool Near(int64_t f, int64_t line, int64_t tol) { return f >= line - tol && f <= line + tol; }

TEST_F(RunLive, SearchVerifyAndCorrectOverTheBandFromStartToTheResultsTable) {
  WriteJob(MainSection(true, false) + SubJob("Полоса", 30, 300));
  ASSERT_NO_FATAL_FAILURE(StartPanel());
  Tick("cbFind", true);
  Tick("cbVer", true);
  Tick("cbCorr", true);
  ASSERT_NO_FATAL_FAILURE(Start());

  const std::vector<std::string> lines = Lines();
  ASSERT_GE(lines.size(), 3u) << Log();
  EXPECT_EQ(lines.front(), "Вопрос|Вы действительно хотите выполнить задание?");
  EXPECT_NE(lines[1].find("Подсоедините\\nк анализатору\\nантенну: №1"), std::string::npos) << lines[1];
  EXPECT_EQ(lines.back(), "|Задание завершено!") << Log();
  EXPECT_EQ(State(), "Задание завершено!");

  // Locked first, every sweep under the lock, unlocked last.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front().n, 0);
  EXPECT_EQ(seen.back().n, 1);
  for (size_t i = 0; i + 1 < seen.size(); ++i) {
    EXPECT_EQ(seen[i].n, 0) << i;
    if (i > 0) EXPECT_FALSE(seen[i].setupEnabled) << i;
  }
  EXPECT_TRUE(Form1->btSetUp->isEnabled());

  // Frames: each device-on sweep follows its device-off one; the centres step by the
  // span less twice the filter's overlap, the first starts the band, the last is
  // pulled back to end at its top.
  const std::vector<int64_t> on = SearchFrames(false), off = SearchFrames(true);
  ASSERT_GE(on.size(), 12u);
  EXPECT_EQ(on, off);
  const int64_t S = 20000000, H = S / 2, overlap = seen[1].filterOrder * (S / RPUdata.Points);
  EXPECT_LE(on.front() - H, 30000000);
  EXPECT_GT(on.front() + H, 30000000);
  for (size_t i = 1; i + 1 < on.size(); ++i) EXPECT_EQ(on[i] - on[i - 1], S - 2 * overlap) << i;
  EXPECT_LE(on.back() - on[on.size() - 2], S - 2 * overlap);
  EXPECT_EQ(on.back() + H - overlap, 300000000);
  // The search drew its threshold on the panorama through the overlay hook.
  EXPECT_FALSE(polylines.empty());

  // The device's lines are in the table, corrected onto the simulator's lines; the
  // ambient line is not.
  const std::vector<int64_t> rows = Rows();
  ASSERT_FALSE(rows.empty());
  int at1 = 0, at2 = 0;
  for (int64_t f : rows) {
    EXPECT_FALSE(Near(f, kAmbient, 1000000)) << f;
    at1 += Near(f, kLine1, 5000);
    at2 += Near(f, kLine2, 5000);
  }
  EXPECT_EQ(at1, 1) << ::testing::PrintToString(rows);
  EXPECT_EQ(at2, 1) << ::testing::PrintToString(rows);
  EXPECT_NEAR(LevelNear(kLine1), 60.0, 1.5);

  // The results file holds the same records, none rejected by the verification.
  const std::vector<orv::TSignal> stored = Stored(orv::kCompE);
  ASSERT_EQ(stored.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(stored[i].F, rows[i]);
    EXPECT_EQ(stored[i].stat, orv::kStatNew);
  }
}

TEST_F(RunLive, StopAtFrameTenEndsTheRunAndASecondRunCompletes) {
  WriteJob(MainSection(true, false) + SubJob("Полоса", 30, 300));
  ASSERT_NO_FATAL_FAILURE(StartPanel());
  Tick("cbFind", true);
  int frames = 0, release = -1;
  onSeen = [&] {
    if (seen.back().n != 0 || seen.back().deviceOff || seen.back().span != 20000000) return;
    ++frames;
    // The panel asks to release the plug-in while the job runs: refused.
    if (frames == 5) release = Form1->ExecCmd(8, &RPUdata);
    if (frames == 10) StopSoon();
  };
  ASSERT_NO_FATAL_FAILURE(Start());
  onSeen = nullptr;
  EXPECT_EQ(release, 1);
  EXPECT_NE(Form(), nullptr);
  EXPECT_EQ(Lines().back(), "|Задание остановлено оператором!") << Log();
  EXPECT_EQ(State(), "Задание остановлено оператором!");
  EXPECT_LE(SearchFrames().size(), 11u);
  EXPECT_EQ(seen.back().n, 1);
  EXPECT_TRUE(Form1->btSetUp->isEnabled());
  EXPECT_FALSE(Child<QPushButton>("btStart")->isHidden());

  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(Lines().back(), "|Задание завершено!") << Log();
  EXPECT_GE(SearchFrames().size(), 12u);
  const std::vector<int64_t> rows = Rows();
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](int64_t f) { return Near(f, kLine1, 100000); }));
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](int64_t f) { return Near(f, kLine2, 100000); }));
}

}  // namespace

namespace {

TEST_F(RunLive, ZoneCalculationStartsOnceAfterHAndAMissingProgramIsReported) {
  WriteJob(MainSection(true, true) + SubJob("Полоса", 90, 110));
  const fs::path args = dir / "args.txt";
  orvtest::WriteFile(dir / "Brena-D.exe", "#!/bin/sh\necho \"$1|$(pwd)/\" >> \"" + args.string() + "\"\n");
  fs::permissions(dir / "Brena-D.exe", fs::perms::owner_all);
  ASSERT_NO_FATAL_FAILURE(StartPanel());
  Tick("cbFind", true);
  Tick("cbCalc", true);
  ASSERT_NO_FATAL_FAILURE(Start());
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 4u) << Log();
  EXPECT_NE(lines[1].find("антенну: №1"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("антенну: №2"), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3], "|Задание завершено!");
  std::string got;
  for (int i = 0; i < 500 && got.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    got = orvtest::ReadFile(args);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  got = orvtest::ReadFile(args);
  EXPECT_EQ(got, dir.string() + "/demo.brn|" + dir.string() + "/\n");

  // Both components found the device's line at 100 MHz, and the results file has them.
  for (int comp : {orv::kCompE, orv::kCompH}) {
    const std::vector<orv::TSignal> s = Stored(comp);
    ASSERT_EQ(s.size(), 1u) << comp;
    EXPECT_TRUE(Near(s[0].F, kLine1, 100000)) << s[0].F;
  }

  // Without the program: its message, and the run says it was not started.
  fs::remove(dir / "Brena-D.exe");
  Tick("cbFind", false);
  ASSERT_NO_FATAL_FAILURE(Start());
  lines = Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "ОШИБКА|Ошибка при вызове программы расчета параметров АЭП 'БРЕНА-Дельта'!"),
            1)
      << Log();
  EXPECT_NE(lines.back(), "|Задание завершено!");
  EXPECT_EQ(lines.back(), "|" + State());
  EXPECT_EQ(orvtest::ReadFile(args), got);
}

TEST_F(RunLive, TheResultsFileReadsBackAfterARunASwitchAndTheFormsClose) {
  WriteJob(MainSection(true, true) + SubJob("Полоса", 90, 110));
  ASSERT_NO_FATAL_FAILURE(StartPanel());
  Tick("cbFind", true);
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(Lines().back(), "|Задание завершено!") << Log();
  ASSERT_EQ(Stored(orv::kCompE).size(), 1u);
  ASSERT_EQ(Stored(orv::kCompH).size(), 1u);

  auto* lv = Child<QTreeWidget>("ListView1");
  // To E, mark the line dangerous, to H: the switch wrote the mark.
  Child<QRadioButton>("rbE")->click();
  ASSERT_EQ(Rows().size(), 1u);
  lv->setCurrentItem(lv->topLevelItem(0));
  Child<QPushButton>("btYes")->click();
  Child<QRadioButton>("rbH")->click();
  EXPECT_EQ(Stored(orv::kCompE)[0].stat, orv::kStatDangerous);
  EXPECT_EQ(Stored(orv::kCompH)[0].stat, orv::kStatNew);
  // Reject the H line and close the form: the close wrote it.
  lv->setCurrentItem(lv->topLevelItem(0));
  Child<QPushButton>("btNo")->click();
  EXPECT_EQ(Stored(orv::kCompH)[0].stat, orv::kStatNew);
  Form()->close();
  EXPECT_EQ(Form(), nullptr);
  const std::vector<orv::TSignal> h = Stored(orv::kCompH);
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].stat, orv::kStatRejected);
  EXPECT_EQ(Stored(orv::kCompE)[0].stat, orv::kStatDangerous);
}

}  // namespace

// The running panel in a fresh program folder with a simulator file of three lines and
// one job, for the job-run tests: the panel's callback watched, the job window found by
// its controls' names, "Старт задания" pressed with the dialogs scripted.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <functional>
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
#include "plugin_panel.h"
#include "progdir.h"
#include "qt_test_app.h"
#include "qtext.h"
#include "results_store.h"
#include "rpucmd.h"
#include "test_support.h"
#include "text.h"


namespace orvtest {

// The simulator's lines: the device's at 100 and 200 MHz (there only while the device
// is on) and an ambient one at 150 MHz (always there).
inline constexpr int64_t kLine1 = 100000000, kLine2 = 200000000, kAmbient = 150000000;
inline const char* const kDemoTab =
    "NW=2\r\nNL=18\r\n100;60;0\r\n200;55;0\r\n-150;50;0\r\n";

// One sub-job over [fmin, fmax] MHz, searched with 20 MHz frames at RBW 100 kHz and
// corrected with 1 MHz frames at RBW 10 kHz.
inline std::string SubJob(const std::string& name, int fminMHz, int fmaxMHz) {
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

inline std::string MainSection(bool e, bool h) {
  return std::string("[MAIN]\r\nSubSys=Brena\r\nPause=0\r\nE-comp=") + (e ? "1" : "0") +
         "\r\nH-comp=" + (h ? "1" : "0") +
         "\r\nComOrder=1\r\nManComm=0\r\nTime_ON=400\r\nTime_OFF=400\r\nDataBase=0\r\n";
}

// Frequency of a list caption ("00.100.000.000").
inline int64_t CaptionFreq(const std::string& s) {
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
  bool hPath;         // the mode bits select the H antenna path
  bool setupEnabled;  // the panel's equipment button
  int32_t filterOrder;
};

class RunLive : public PluginPanel {
 protected:
  void Prepare() override {
    std::filesystem::create_directories(dir / "brena");
    WriteFile(dir / "demo.tab", kDemoTab);
    // The plug-in's own clock reads the scale when it is loaded.
    ::setenv("ORVANT_TIME_SCALE", "0.001", 1);
    orv::SetTimeScale(0.001);
    dobj::SysDir = dir.string() + "/";
    WriteFile(dir / "orvant.ini", "[Main]\r\nShow=0\r\n[RPU]\r\nShow=1\r\n[Brena]\r\nSelect=Job1\r\n");
  }
  void TearDown() override {
    RpuCmdHooks.SetEnabled = oldSetEnabled_;
    RpuCmdHooks.DrawPolyline = oldPolyline_;
    PluginPanel::TearDown();
    orv::SetTimeScale(1);
    dobj::SysDir.clear();
    ::unsetenv("ORVANT_TIME_SCALE");
  }

  void WriteJob(const std::string& text) { orvtest::WriteFile(dir / "brena" / "Job1.jbf", text); }
  std::filesystem::path ResultsFile() const { return dir / "brena" / "Job1.brn"; }

  // The panel up with the plug-in loaded, its callback watched, the job window open.
  void StartPanel() {
    Main1->FormShow();
    Main1->Timer1Timer();  // the receiver link is bound
    Form1->FormShow();
    OpenJobWindow();
  }
  // The operator's road: the loading window's "СТАРТ" opens the panel (modally); body
  // runs in it once it shows, with the job window open, and the panel exits after.
  void FromStart(const std::function<void()>& body) {
    Main1->FormShow();
    Main1->Timer1Timer();
    ASSERT_FALSE(Main1->btStart->isHidden());
    bool ran = false;
    orvtest::WhenShown(Form1, [&] {
      ran = true;
      OpenJobWindow();
      if (!::testing::Test::HasFatalFailure()) body();
      // The panel's exit, its question answered Yes.
      orv::dlg::SetScript(log, "6");
      Form1->close();
    });
    Main1->btStart->click();
    EXPECT_TRUE(ran);
  }
  void OpenJobWindow() {
    ASSERT_NO_FATAL_FAILURE(WatchPanel());
    Form1->btTaskClick();
    ASSERT_NE(Form(), nullptr) << Log();
  }
  // The panel's callback watched: the locks into `seen`, the overlays into `polylines`.
  void WatchPanel() {
    ASSERT_NE(Form1->hPlugin, nullptr);
    ASSERT_GT(RPUdata.Points, 0);
    oldSetEnabled_ = RpuCmdHooks.SetEnabled;
    oldPolyline_ = RpuCmdHooks.DrawPolyline;
    RpuCmdHooks.SetEnabled = [this](int32_t n) {
      seen.push_back({n, RPUdata.Settings.Freq, RPUdata.Settings.Span,
                      (PluginModeGet(RPUdata) & 2u) != 0, (PluginModeGet(RPUdata) & 4u) != 0,
                      Form1->btSetUp->isEnabled(),
                      int32_t(RPUdata.Settings.FilterOrder)});
      if (onSeen) onSeen();
      if (oldSetEnabled_) oldSetEnabled_(n);
    };
    RpuCmdHooks.DrawPolyline = [this](const float* l, int32_t c, uint32_t colour) {
      polylines.push_back(colour);
      if (oldPolyline_) oldPolyline_(l, c, colour);
    };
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

  std::vector<Seen> seen;
  std::vector<uint32_t> polylines;
  std::function<void()> onSeen;

 private:
  std::function<void(int32_t)> oldSetEnabled_;
  std::function<void(const float*, int32_t, uint32_t)> oldPolyline_;
};

inline bool Near(int64_t f, int64_t line, int64_t tol) { return f >= line - tol && f <= line + tol; }

// The operator's hand while the boxes and windows show for real (the dialogs not
// scripted): as long as it lives, every 20 ms a shown signals window is noted and
// closed, and a message box is noted and answered.
class OperatorHand {
 public:
  OperatorHand() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && orv::FromQ(w->windowTitle()) == "Сигналы") {
          windowShown = true;
          w->close();
        }
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        boxes.push_back(orv::FromQ(box->text()));
        box->accept();
      }
    });
    timer_.start(20);
  }
  bool windowShown = false;
  std::vector<std::string> boxes;

 private:
  QTimer timer_;
};

}  // namespace orvtest

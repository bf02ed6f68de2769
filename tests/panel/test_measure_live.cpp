// A whole job in the running panel with the real plug-in: search, verification,
// correction, signal measurement and noise measurement over the test band, with the
// simulated analyzer and DSP module and a near-zero time scale. Each of the device's
// lines ends in the table with the simulator's level, the noise floor measured with the
// device off, and one tone row per tone of the job (the simulator modulates at its own
// tone only); the results file reads back and renders as an HTML page through the
// table store.
#include "dataobj.h"
#include "helpers.h"
#include "run_live.h"
#include "window_input.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QProgressBar>
#include <cmath>

namespace fs = std::filesystem;

namespace {

// The simulator's lines (run_live.h): the device's at 100 and 200 MHz, an ambient one
// at 150 MHz; noise floor 18 dB over 1 kHz, +-1 dB.
constexpr int64_t kLines[] = {orvtest::kLine1, orvtest::kLine2};
constexpr double kLevels[] = {60, 55};
// The measurement bandwidth, Hz, and the floor the simulator gives with it.
constexpr int32_t kRbwIzm = 10000;
const double kFloor = 10 * std::log10(kRbwIzm / 1000.0) + 18;

// The job: one band over both lines, searched at 100 kHz and corrected at rbwMode.
std::string Job(int32_t rbwMode) {
  const std::string rbw = std::to_string(rbwMode);
  return "[MAIN]\r\nSubSys=Brena\r\nPause=0\r\nE-comp=1\r\nH-comp=0\r\nComOrder=1\r\nManComm=0\r\n"
         "Time_ON=400\r\nTime_OFF=400\r\nDataBase=0\r\nAutoDel=1\r\n"
         "IzmTime=200\r\nFList=1000|2000|3000|\r\nCorrIzm=0\r\nIzmSnd=1\r\n"
         "Span_izm=00.001.000.000\r\nREF_izm=7\r\nATT_izm=0\r\nRBW_izm=10000\r\nVBW_izm=10000\r\n"
         "SweepTime_izm=50\r\nMaxCount_izm=3\r\nIndex_izm=0\r\nFiltr_izm=0\r\n"
         "[Полоса]\r\nFmin=00.080.000.000\r\nFmax=00.220.000.000\r\nSquelch=7\r\n"
         "SpanScan=00.020.000.000\r\nREF_LevelScan=7\r\nAttScan=0\r\nRBWScan=100000\r\n"
         "VBWScan=100000\r\nSweepTimeScan=50\r\nMaxCountScan=1\r\nIndexScan=0\r\nFiltrScan=1\r\n"
         "SpanMode=00.001.000.000\r\nRBWMode=" + rbw + "\r\nVBWMode=" + rbw +
         "\r\nSweepTimeMode=50\r\nMaxCountMode=1\r\nIndexMode=0\r\nFiltrMode=1\r\n";
}

class MeasureLive : public orvtest::RunLive {
 protected:
  void SetUp() override {
    RunLive::SetUp();
    WriteJob(Job(10000));
  }
  std::string LastLine() {
    std::vector<std::string> v = Lines();
    while (v.size() > 1 && v.back().empty()) v.pop_back();
    return v.back();
  }
};

TEST_F(MeasureLive, WholeJobMeasuresLevelsNoiseAndModulationAndTheResultsRenderAsAPage) {
  StartPanel();
  ASSERT_NE(RPUdata.IFFreq, 0);
  for (const char* box : {"cbFind", "cbVer", "cbCorr", "cbIzmer", "cbIzmN"}) Tick(box, true);

  // Corrected in the job's 10 kHz, then in 1 kHz, where a line is a few trace points
  // wide: each time every level is the simulator's.
  const fs::path brn = dir / "brena" / "Job1.brn";
  orv::TResultTables t;
  std::vector<orv::TSignal> sigs;
  for (int32_t rbwMode : {10000, 1000}) {
    SCOPED_TRACE(rbwMode);
    WriteJob(Job(rbwMode));
    // "Старт задания", the confirmation answered Yes.
    Start();
    ASSERT_EQ(LastLine(), "|Задание завершено!") << Log();
    EXPECT_EQ(orv::FromQ(Child<QLabel>("LbState")->text()), "Задание завершено!");
    // The window ends showing the last operation's progress: every signal's noise
    // measured, in the measurement's receiver mode.
    const std::string count = orv::FromQ(Child<QLabel>("Label1")->text());
    const std::string head = "Измерено шумов: ";
    ASSERT_EQ(count.rfind(head, 0), 0u) << count;
    const std::size_t of = count.find(" из ");
    ASSERT_NE(of, std::string::npos) << count;
    EXPECT_EQ(count.substr(head.size(), of - head.size()), count.substr(of + 4)) << count;
    auto* bar = Child<QProgressBar>("ProgressBar1");
    ASSERT_NE(bar, nullptr);
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(Child<QComboBox>("cbRPUmode")->currentIndex(), 3);

    // The results file, read back through the table store.
    std::string err;
    ASSERT_TRUE(t.Load(brn.string(), &err)) << err;
    sigs = t.Signals(orv::kCompE);
    ASSERT_FALSE(sigs.empty());
    for (const orv::TSignal& s : sigs) EXPECT_GT(std::llabs(s.F - orvtest::kAmbient), 1000000) << s.F;
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE(kLines[k]);
      int found = -1;
      for (size_t i = 0; i < sigs.size(); ++i)
        if (std::llabs(sigs[i].F - kLines[k]) <= 5000) {
          EXPECT_EQ(found, -1) << "two rows for one line";
          found = int(i);
        }
      ASSERT_GE(found, 0);
      const orv::TSignal& s = sigs[size_t(found)];
      EXPECT_NEAR(s.U, kLevels[k], 1.5);
      EXPECT_NEAR(s.N, kFloor, 2.0);  // the device off: only the floor is left
      const std::vector<orv::TModRec> mods = t.Mods(orv::kCompE, found);
      ASSERT_EQ(mods.size(), 3u);
      const int16_t tones[] = {1000, 2000, 3000};
      for (size_t j = 0; j < 3; ++j) {
        EXPECT_EQ(mods[j].F, tones[j]);
        if (tones[j] == 1000) {
          EXPECT_NEAR(mods[j].am, 7.0, 0.7);
          EXPECT_NEAR(mods[j].fm, 0.4, 0.06);
        } else {
          EXPECT_LT(mods[j].am, 1.0);
          EXPECT_GE(mods[j].am, 0.0);
        }
        // The sound of the list's first signal, copied to every later one.
        EXPECT_GT(mods[j].Usnd, 60);
        EXPECT_EQ(mods[j].Usnd, t.Mods(orv::kCompE, 0)[j].Usnd);
      }
    }
  }

  // The table store renders the component's rows as a page.
  dobj::TDataObj& root = t.Job();
  root.CurRec = 0;
  const std::string page = root.MakeHTMLPage(
      "<html><body><table><%E._begin><%|E._next><tr><td><:%E._row></td><td><:%E.F></td>"
      "<td><:%E.U></td><td><:%E.N></td></tr>\n</%|E._next></table></body></html>");
  EXPECT_EQ(page.rfind("<html><body><table><tr><td>1</td><td>", 0), 0u) << page;
  size_t rows = 0;
  for (size_t at = page.find("<tr>"); at != std::string::npos; at = page.find("<tr>", at + 1)) ++rows;
  EXPECT_EQ(rows, sigs.size()) << page;
  for (int64_t f : kLines) {
    bool listed = false;
    for (const orv::TSignal& s : sigs)
      if (std::llabs(s.F - f) <= 5000)
        listed = page.find("<td>" + std::to_string(s.F) + "</td>") != std::string::npos;
    EXPECT_TRUE(listed) << f << "\n" << page;
  }
  // The list's menu measures the selected signal again outside a run: its tones
  // (the sound measured too), then its noise, each ending with its message.
  auto* list = Child<QTreeWidget>("ListView1");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->topLevelItemCount(), int(sigs.size()));
  auto action = [&](const char* text) -> QAction* {
    for (QAction* a : list->actions())
      if (orv::FromQ(a->text()) == text) return a;
    return nullptr;
  };
  ASSERT_NE(action("Измерить сигнал"), nullptr);
  ASSERT_NE(action("Измерить шум"), nullptr);
  list->setCurrentItem(list->topLevelItem(int(sigs.size()) - 1));
  std::remove(log.c_str());
  orv::dlg::SetScript(log, "");
  action("Измерить сигнал")->trigger();
  EXPECT_EQ(LastLine(), "|Измерение сигнала завершено!") << Log();
  auto* mods = Child<QTreeWidget>("LvMod");
  ASSERT_NE(mods, nullptr);
  ASSERT_EQ(mods->topLevelItemCount(), 3);
  EXPECT_NEAR(orv::StrToFloatDef(orv::FromQ(mods->topLevelItem(0)->text(2)), -1000), 7.0, 0.7);
  EXPECT_GT(orv::StrToFloatDef(orv::FromQ(mods->topLevelItem(1)->text(1)), -1000), 60);
  action("Измерить шум")->trigger();
  EXPECT_EQ(LastLine(), "|Измерение шума завершено!") << Log();
  const std::string noise = orv::FromQ(list->topLevelItem(int(sigs.size()) - 1)->text(2));
  ASSERT_FALSE(noise.empty());
  EXPECT_NEAR(orv::StrToFloatDef(noise, -1000), kFloor, 2.0);

  if (const char* d = std::getenv("ORVANT_SHOTS"); d && *d) {
    orvtest::WriteFile(fs::path(d) / "measure_results.html", page);
    if (QWidget* f = Form()) f->grab().save(QString::fromUtf8(d) + "/measure_results.png");
  }
}

// "Сигналы" pressed while a signal of the list is measured from the list's menu: the
// signals window, which sets the receiver to its own mode when shown and resets it when
// closed, is not opened under the measurement; the operator is told, as under a run, and
// the measurement ends with all its tones. Afterwards the window opens as before. Every
// click goes through the window system, on the panel opened from "СТАРТ".
TEST_F(MeasureLive, TheSignalsWindowIsRefusedWhileTheListMeasuresASignal) {
  FromStart([this] {
    Tick("cbFind", true);
    Start();
    ASSERT_EQ(LastLine(), "|Задание завершено!") << Log();
    auto* list = Child<QTreeWidget>("ListView1");
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->topLevelItemCount(), 0);
    QTreeWidgetItem* item = list->topLevelItem(0);
    const QPoint at = list->visualItemRect(item).center();
    orvtest::ClickAt(list->viewport(), at);
    ASSERT_EQ(list->currentItem(), item);

    // The windows and boxes as the operator sees them: closed and answered here.
    orv::dlg::SetScript("", "");
    orvtest::OperatorHand hand;
    // "Сигналы" once the measurement has locked the panel.
    bool pressed = false;
    onSeen = [&] {
      if (pressed || seen.back().n != 0) return;
      pressed = true;
      QTimer::singleShot(0, [] { orvtest::ClickOn(Form1->btSound); });
    };
    // The list's menu opened with the right button; once the button is up again,
    // "Измерить сигнал" is taken in it with the arrow keys and Enter.
    QWidget* top = list->window();
    const QPoint onItem = list->viewport()->mapTo(top, at);
    QTimer menuHand;
    QObject::connect(&menuHand, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      menuHand.stop();
      QTest::mouseRelease(top->windowHandle(), Qt::RightButton, {}, onItem);
      QWindow* w = menu->windowHandle();
      for (int i = 0; i < 20 && orv::FromQ(menu->activeAction() ? menu->activeAction()->text() : QString()) !=
                                    "Измерить сигнал";
           ++i)
        QTest::keyClick(w, Qt::Key_Down);
      QTest::keyClick(w, Qt::Key_Return);
    });
    menuHand.start(20);
    QTest::mousePress(top->windowHandle(), Qt::RightButton, {}, onItem);
    // The measurement has run in the menu's Enter; its boxes are answered.
    for (int i = 0; i < 100 && !(hand.boxes.size() >= 2 && !QApplication::activeModalWidget()); ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      ::usleep(1000);
    }
    menuHand.stop();
    onSeen = nullptr;
    EXPECT_TRUE(pressed);
    EXPECT_FALSE(hand.windowShown);
    EXPECT_EQ(hand.boxes, (std::vector<std::string>{"Остановите задание или дождитесь его окончания!",
                                                     "Измерение сигнала завершено!"}));
    auto* mods = Child<QTreeWidget>("LvMod");
    ASSERT_NE(mods, nullptr);
    EXPECT_EQ(mods->topLevelItemCount(), 3);

    // Afterwards the window opens as before.
    hand.boxes.clear();
    orvtest::ClickOn(Form1->btSound);
    for (int i = 0; i < 100 && !hand.windowShown; ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      ::usleep(1000);
    }
    orv::dlg::SetScript(log, "");
    EXPECT_TRUE(hand.windowShown);
    EXPECT_TRUE(hand.boxes.empty());
  });
}

}  // namespace

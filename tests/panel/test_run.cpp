// A job run end to end in the running panel with the real plug-in: the panel opened by
// the loading window's "СТАРТ", the job window by the panel's "Задание" button,
// "Старт задания" with the dialogs scripted, the panel locked while the job steps its
// frames over the band, the simulator's device lines found (the ambient one not),
// verified and corrected, the end text, the panel unlocked, the results table and the
// panel's exit; a stop at frame 10 and a run after it; the results file read back
// through the table store; the outside zone calculation.
#include <QMessageBox>

#include "window_input.h"
#include "run_live.h"
#include "simulator.h"
#include "pnrm1.h"

#include <QComboBox>

namespace fs = std::filesystem;
using namespace orvtest;

namespace {

TEST_F(RunLive, SearchVerifyAndCorrectOverTheBandFromStartToTheResultsTable) {
  WriteJob(MainSection(true, false) + SubJob("Полоса", 30, 300));
  FromStart([this] {
    Tick("cbFind", true);
    Tick("cbVer", true);
    Tick("cbCorr", true);
    size_t listedDuring = 0;
    onSeen = [&] {
      if (seen.back().n == 0) listedDuring = std::max(listedDuring, Rows().size());
    };
    ASSERT_NO_FATAL_FAILURE(Start());
    onSeen = nullptr;
    // The signals showed in the list while the job still ran.
    EXPECT_GE(listedDuring, 2u);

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
      if (i > 0) {
        EXPECT_FALSE(seen[i].setupEnabled) << i;
      }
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
  });
  // The panel exited with the plug-in released.
  EXPECT_TRUE(Form1->isHidden());
  EXPECT_EQ(Form1->hPlugin, nullptr);
}

// "Сигналы" pressed on the panel while a job runs: the signals window would set the
// receiver to its own mode when shown and reset it when closed, under the run. It is
// refused with the run's message, and every sweep of the run keeps the run's settings:
// each magnetic sweep is corrected with the H antenna path.
TEST_F(RunLive, TheSignalsWindowIsRefusedWhileAJobRuns) {
  WriteJob(MainSection(true, true) + SubJob("Полоса", 30, 300));
  // The panel started from the loading window, as the operator has it: its buttons
  // take clicks.
  FromStart([&] {
    ASSERT_FALSE(Form1->btSound->isHidden());
    Tick("cbFind", true);
    std::vector<bool> inH;  // per entry of seen: the run works on H
    bool pressed = false, windowShown = false;
    std::vector<std::string> boxes;
    auto press = [&] {
      // The window and the boxes as the operator sees them: closed and answered here.
      orv::dlg::SetScript("", "");
      {
        orvtest::OperatorHand hand;
        orvtest::OperatorClick(Form1->btSound);
        windowShown = windowShown || hand.windowShown;
        boxes.insert(boxes.end(), hand.boxes.begin(), hand.boxes.end());
      }
      orv::dlg::SetScript(log, "");
    };
    onSeen = [&] {
      const QWidget* f = Form();
      inH.push_back(f && orv::FromQ(f->windowTitle()).find("Магнитной") != std::string::npos);
      const int hSweeps = int(std::count(inH.begin(), inH.end(), true));
      if (hSweeps == 3 && !pressed) {
        pressed = true;
        QTimer::singleShot(0, press);
      }
    };
    ASSERT_NO_FATAL_FAILURE(Start());
    onSeen = nullptr;
    ASSERT_TRUE(pressed);
    EXPECT_EQ(Lines().back(), "|Задание завершено!") << Log();
    EXPECT_FALSE(windowShown);
    EXPECT_EQ(boxes, std::vector<std::string>{"Остановите задание или дождитесь его окончания!"});
    // Every sweep of H, before and after the press, in the search's span with the H path.
    int hSweeps = 0;
    for (size_t i = 0; i < seen.size(); ++i)
      if (inH[i] && seen[i].n == 0) {
        ++hSweeps;
        EXPECT_EQ(seen[i].span, 20000000) << i;
        EXPECT_TRUE(seen[i].hPath) << i;
      }
    EXPECT_GE(hSweeps, 20);
    // After the run the window opens as before.
    boxes.clear();
    press();
    EXPECT_TRUE(windowShown);
    EXPECT_TRUE(boxes.empty());
  });
}

// Searched, verified and corrected with a 1 kHz correction bandwidth, where a line is
// only a point or two of the 1 MHz frame wide (the wavelet filter off, which would
// smear it): the results file holds each of the simulator's lines at its own
// frequency and level.
TEST_F(RunLive, ANarrowCorrectionStoresEveryLineAtItsFrequencyAndLevel) {
  std::string sub = SubJob("Полоса", 30, 300);
  for (const auto& [key, value] : {std::pair{"RBWMode=", "1000"}, {"VBWMode=", "1000"}, {"FiltrMode=", "0"}}) {
    const size_t at = sub.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    sub.replace(at, sub.find('\r', at) - at, std::string(key) + value);
  }
  WriteJob(MainSection(true, false) + sub);
  ASSERT_NO_FATAL_FAILURE(StartPanel());
  Tick("cbFind", true);
  Tick("cbVer", true);
  Tick("cbCorr", true);
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(Lines().back(), "|Задание завершено!") << Log();
  const std::vector<orv::TSignal> stored = Stored(orv::kCompE);
  ASSERT_GT(RPUdata.Points, 0);
  const int64_t point = 1000000 / RPUdata.Points;  // one point of the 1 MHz frame
  const struct {
    int64_t f;
    double u;
  } lines[] = {{kLine1, 60.0}, {kLine2, 55.0}};
  for (const auto& line : lines) {
    SCOPED_TRACE(line.f);
    const auto s = std::find_if(stored.begin(), stored.end(),
                                [&](const orv::TSignal& x) { return Near(x.F, line.f, 100000); });
    ASSERT_NE(s, stored.end());
    EXPECT_LE(std::llabs(s->F - line.f), point) << s->F;
    EXPECT_NEAR(s->U, line.u, 1.5);  // the simulator's levels swing by about 1 dB
  }
}

TEST_F(RunLive, StopAtFrameTenEndsTheRunAndASecondRunCompletes) {
  WriteJob(MainSection(true, false) + SubJob("Полоса", 30, 300));
  ASSERT_NO_FATAL_FAILURE(StartPanel());
  Tick("cbFind", true);
  int frames = 0, release = -1;
  bool startHiddenAtUnlock = false;
  onSeen = [&] {
    // Once stopped, "Старт задания" stays hidden until the run has wound down.
    if (seen.back().n == 1) startHiddenAtUnlock = Child<QPushButton>("btStart")->isHidden();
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
  EXPECT_GE(SearchFrames().size(), 10u);
  EXPECT_LE(SearchFrames().size(), 11u);
  EXPECT_TRUE(startHiddenAtUnlock);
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

  // Opened again from the panel: the job goes on with what it found, and a switch keeps
  // it in the file.
  const std::vector<orv::TSignal> e = Stored(orv::kCompE);
  Form1->btTaskClick();
  ASSERT_NE(Form(), nullptr);
  EXPECT_EQ(Rows(), std::vector<int64_t>{e[0].F});
  Child<QRadioButton>("rbH")->click();
  EXPECT_EQ(Rows(), std::vector<int64_t>{h[0].F});
  EXPECT_EQ(Stored(orv::kCompE), e);
  EXPECT_EQ(Stored(orv::kCompH), h);
}

}  // namespace

namespace {

// The antenna paths of the two components are loaded each on its own: a damaged E
// antenna leaves the H measurement corrected, and a damaged H antenna stops the H
// measurement with the operator told, instead of measuring it uncorrected.
class RunAntennaPath : public RunLive {
 protected:
  void UseAntennas(const std::string& e, const std::string& h) {
    orvtest::WriteFile(dir / "AFU.ini",
                       "[Antenna:Bad]\r\n0=5\r\n3000=6\r\n"
                       "[Antenna:Loop]\r\nType=L\r\n1=20\r\n3000=20\r\n");
    RpuLink->AntE = e;
    RpuLink->AntH = h;
    RpuLink->PointAfuNames(RPUdata);
  }
  size_t Count(const std::string& line) {
    const std::vector<std::string> l = Lines();
    return size_t(std::count(l.begin(), l.end(), line));
  }
};

TEST_F(RunAntennaPath, ABrokenEAntennaLeavesTheHMeasurementCorrected) {
  WriteJob(MainSection(false, true) + SubJob("Полоса", 90, 110));
  UseAntennas("Bad", "Loop");
  ASSERT_NO_FATAL_FAILURE(StartPanel());
  Tick("cbFind", true);
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(Lines().back(), "|Задание завершено!") << Log();
  EXPECT_EQ(Count("О Ш И Б К А|Ошибка в данных о 'Bad'"), 0u) << Log();
  const std::vector<orv::TSignal> h = Stored(orv::kCompH);
  ASSERT_EQ(h.size(), 1u) << Log();
  EXPECT_TRUE(Near(h[0].F, kLine1, 100000)) << h[0].F;
  // The line of 60 dBuV reads below 60 without a correction, above 70 with the loop's 20 dB.
  EXPECT_GT(h[0].U, 70.0);
}

TEST_F(RunAntennaPath, ABrokenHAntennaStopsTheHMeasurementAndTellsTheOperator) {
  WriteJob(MainSection(true, true) + SubJob("Полоса", 90, 110));
  UseAntennas("Loop", "Bad");
  ASSERT_NO_FATAL_FAILURE(StartPanel());
  Tick("cbFind", true);
  ASSERT_NO_FATAL_FAILURE(Start());
  // E is measured with its correction; H is not measured without one.
  const std::vector<orv::TSignal> e = Stored(orv::kCompE);
  ASSERT_EQ(e.size(), 1u) << Log();
  EXPECT_GT(e[0].U, 70.0);
  EXPECT_TRUE(Stored(orv::kCompH).empty());
  EXPECT_EQ(Count("О Ш И Б К А|Ошибка в данных о 'Bad'"), 1u) << Log();
  EXPECT_EQ(Lines().back(), "|Задание снято из-за ошибки анализатора спектра!") << Log();
  EXPECT_EQ(State(), "Задание снято из-за ошибки анализатора спектра!");
  // The panel is unlocked again, with no correction chosen.
  EXPECT_EQ(seen.back().n, 1);
  EXPECT_EQ(Pnrm1->cbAFU->currentIndex(), 0);
}

// The simulator file shipped with the program: the device's test signals are combs of
// lines around 35.2, 37.6 and 39.1 MHz, the ambient lines single ones from 34.8 to
// 39.35 MHz. A search over 34-41 MHz reports lines of the combs and none of the ambient
// lines away from them.
TEST_F(RunLive, TheShippedSimulatorFilesDeviceCombsAreFound) {
  for (const char* f : {"demo.tab", "zspan.ini"})
    fs::copy_file(fs::path(ORVANT_FIXTURES) / "../../data" / f, dir / f, fs::copy_options::overwrite_existing);
  WriteJob(MainSection(true, false) +
           "[Полоса]\r\nFmin=00.034.000.000\r\nFmax=00.041.000.000\r\nSquelch=7\r\n"
           "SpanScan=00.002.000.000\r\nREF_LevelScan=7\r\nAttScan=0\r\nRBWScan=10000\r\n"
           "VBWScan=10000\r\nSweepTimeScan=50\r\nMaxCountScan=1\r\nIndexScan=0\r\nFiltrScan=1\r\n");
  ASSERT_NO_FATAL_FAILURE(StartPanel());
  // The panel read its simulator file when the forms were made: again, as a new link
  // step would.
  std::string error;
  ASSERT_TRUE(Simulator.LoadTable((dir / "demo.tab").string(), dir.string() + "/", error)) << error;
  Tick("cbFind", true);
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(Lines().back(), "|Задание завершено!") << Log();
  const std::vector<int64_t> rows = Rows();
  ASSERT_FALSE(rows.empty());
  const int64_t combs[] = {35200000, 37600000, 39100000};
  for (int64_t f : rows) {
    EXPECT_TRUE(std::any_of(std::begin(combs), std::end(combs), [&](int64_t c) { return Near(f, c, 500000); }))
        << f;
    for (int64_t ambient : {36300000, 37000000, 38450000}) EXPECT_FALSE(Near(f, ambient, 20000)) << f;
  }
  for (int64_t c : {35200000, 39100000})
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](int64_t f) { return Near(f, c, 10000); }))
        << c << ": " << ::testing::PrintToString(rows);
}

}  // namespace

// The operator's mouse and keys reach every window of the running panel. The panel is
// opened by the loading window's "СТАРТ" and runs as the loading window runs it; every
// click and key below is delivered through the window system's path (the window's
// handle), which drops input to a window that a modal run blocks, exactly as it would
// drop a person's. Panorama, frequency list, job editor, results window (a job started
// and stopped by clicks) and signals window; the panorama's receiver controls held
// while a job runs; the antenna-path choice shows in the panorama's box at once.
#include <QtTest/QTest>

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include "acquisition.h"
#include "fmafu.h"
#include "inifile.h"
#include "pnrm1.h"
#include "pnrm1_controls.h"
#include "run_live.h"
#include "window_input.h"

namespace fs = std::filesystem;
using namespace orvtest;

namespace {

class OperatorInput : public RunLive {
 protected:
  void Prepare() override {
    RunLive::Prepare();
    for (const char* f : {"demo.dsp", "AFU.ini"})
      fs::copy_file(fs::path(ORVANT_FIXTURES) / "../../data" / f, dir / f);
    // Nothing reopens by itself: every window comes from a click.
    // An antenna in the E path: levels in dBuV/m.
    WriteFile(dir / "orvant.ini", "[Main]\r\nShow=0\r\n[Brena]\r\nSelect=Job1\r\n[AFU]\r\nAntE=П6-51\r\n");
    WriteJob(MainSection(true, false) + SubJob("Полоса", 30, 300));
  }
  // "СТАРТ" clicked on the loading window; body runs once the panel shows, and the
  // panel's "Выход" (its question answered Yes) ends the run.
  void Operate(const std::function<void()>& body) {
    Main1->show();
    Main1->FormShow();
    ASSERT_TRUE(WaitFor([] { return !Main1->btStart->isHidden(); })) << Log();
    bool ran = false, closed = false;
    WhenShown(Form1, [&] {
      ran = true;
      body();
      orv::dlg::SetScript(log, "6");
      OperatorClick(Form1->btExit);
      closed = !Form1->isVisible();
    });
    OperatorClick(Main1->btStart);
    // The click returns at once only when the panel's run does not hold it; the run
    // goes on until the panel closes.
    WaitFor([&] { return ran && !Form1->isVisible(); }, 240000);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(closed) << Log();
  }
  void Shot(QWidget* w, const char* name) {
    if (const char* shots = std::getenv("ORVANT_SHOTS"); shots && *shots && w) {
      fs::create_directories(shots);
      w->grab().save(QString::fromStdString((fs::path(shots) / name).string()));
    }
  }
};

TEST_F(OperatorInput, PanoramaOpensFromThePanelAndItsStopFreezesTheTrace) {
  Operate([this] {
    OperatorClick(Form1->btRPU);
    ASSERT_TRUE(WaitFor([] { return Pnrm1->isVisible() && FlagGet(PanoramaLive) != 0; }));
    // Live: the noise moves from sweep to sweep.
    const QImage a = Pnrm1->PlotCanvas().copy();
    EXPECT_TRUE(WaitFor([&] { return a != Pnrm1->PlotCanvas(); }));
    OperatorClick(Pnrm1->Controls->rbSpectr[1]);  // "Стоп"
    EXPECT_TRUE(Pnrm1->Controls->rbSpectr[1]->isChecked());
    EXPECT_EQ(RPUdata.Settings.SpecMode, 1);
    QCoreApplication::processEvents();
    const QImage b = Pnrm1->PlotCanvas().copy();
    WaitFor([] { return false; }, 400);
    EXPECT_EQ(b, Pnrm1->PlotCanvas());
    Shot(Pnrm1, "input_panorama_stopped.png");
    OperatorClick(Pnrm1->Controls->rbSpectr[0]);  // "Показать": live again
    EXPECT_TRUE(WaitFor([&] { return b != Pnrm1->PlotCanvas(); }));
  });
}

TEST_F(OperatorInput, FrequencyListTakesAnEntryTypedIntoIt) {
  Operate([this] {
    OperatorClick(Form1->btFList);
    ASSERT_TRUE(WaitFor([] { return FList1->isVisible(); }));
    ClickAt(FList1->edFreq, QPoint(4, FList1->edFreq->height() / 2));
    Key(FList1, Qt::Key_Home);
    Type(FList1, "00123456789");
    Key(FList1, Qt::Key_Return);  // the default button adds it
    ASSERT_EQ(FList1->ListBox1->count(), 1);
    EXPECT_EQ(orv::FromQ(FList1->ListBox1->item(0)->text()), "00.123.456.789");
    Shot(FList1, "input_flist.png");
  });
}

TEST_F(OperatorInput, JobEditorMakesAJobAndMakesItCurrent) {
  Operate([this] {
    ASSERT_FALSE(Form1->btTasks->isHidden());
    OperatorClick(Form1->btTasks);
    QWidget* jbf = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (jbf = ShownWindow("TJBF1")) != nullptr; }));
    auto* tree = jbf->findChild<QTreeWidget*>("Tv");
    ASSERT_NE(tree, nullptr);
    OperatorClick(jbf->findChild<QPushButton*>("btNewJob"));
    ASSERT_TRUE(fs::exists(dir / "brena" / "Задание_1.jbf")) << Log();
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(orv::FromQ(tree->currentItem()->text(0)), "Задание_1");
    // Only a job with a sub-job can be made current: one made, then the job picked
    // in the tree.
    OperatorClick(jbf->findChild<QPushButton*>("btNewSubJob"));
    QTreeWidgetItem* job = tree->currentItem() ? tree->currentItem()->parent() : nullptr;
    ASSERT_NE(job, nullptr) << Log();
    const QString jobText = job->text(0);
    ClickAt(tree->viewport(), tree->visualItemRect(job).center());
    ASSERT_NE(tree->currentItem(), nullptr);
    ASSERT_EQ(tree->currentItem()->text(0), jobText);
    OperatorClick(jbf->findChild<QPushButton*>("btSelect"));
    EXPECT_EQ(orv::TIniFile((dir / "orvant.ini").string()).ReadString("Brena", "Select", ""), "Задание_1")
        << Log();
    Shot(jbf, "input_job_editor.png");
  });
}

TEST_F(OperatorInput, ResultsWindowRunsAJobByClicksAndItsStopButtonEndsIt) {
  Operate([this] {
    ASSERT_NO_FATAL_FAILURE(WatchPanel());
    OperatorClick(Form1->btTask);
    ASSERT_TRUE(WaitFor([this] { return Form() != nullptr; }));
    QWidget* res = Form();
    // Idle: the progress bar stands still.
    auto* bar = Child<QProgressBar>("ProgressBar1");
    const QImage idle = bar->grab().toImage();
    WaitFor([] { return false; }, 400);
    EXPECT_EQ(idle, bar->grab().toImage());
    for (const char* box : {"cbFind", "cbVer"}) {
      const bool was = Child<QCheckBox>(box)->isChecked();
      OperatorClick(Child<QCheckBox>(box));
      EXPECT_NE(Child<QCheckBox>(box)->isChecked(), was) << box;
      if (!Child<QCheckBox>(box)->isChecked()) OperatorClick(Child<QCheckBox>(box));
    }
    // A whole run: its question answered Yes, the antenna prompt OK, the end text OK.
    orv::dlg::SetScript(log, "6");
    // The level columns name the antenna's units from the run's first sweep on.
    std::string unitsAtFirstSweep;
    onSeen = [&] {
      if (seen.size() == 2)
        unitsAtFirstSweep = orv::FromQ(Child<QTreeWidget>("ListView1")->headerItem()->text(1));
    };
    OperatorClick(Child<QPushButton>("btStart"));
    onSeen = nullptr;
    EXPECT_EQ(State(), "Задание завершено!") << Log();
    EXPECT_EQ(unitsAtFirstSweep, "дБмкВ/м");
    ASSERT_FALSE(Rows().empty());
    Shot(res, "input_results_done.png");

    // Each signal's state is its image: new, "Галка" (dangerous), "Крест" (rejected).
    auto* list = Child<QTreeWidget>("ListView1");
    auto image = [&] { return list->topLevelItem(0)->icon(0).pixmap(16, 16).toImage(); };
    ClickAt(list->viewport(), list->visualItemRect(list->topLevelItem(0)).center());
    const QImage fresh = image();
    OperatorClick(Child<QPushButton>("btYes"));
    const QImage ticked = image();
    OperatorClick(Child<QPushButton>("btNo"));
    const QImage crossed = image();
    EXPECT_FALSE(fresh.isNull());
    EXPECT_NE(fresh, ticked);
    EXPECT_NE(fresh, crossed);
    EXPECT_NE(ticked, crossed);
    Shot(list, "input_results_rejected.png");

    // Another run, stopped by a click on "Стоп задание" once it has begun sweeping.
    std::remove(log.c_str());
    orv::dlg::SetScript(log, "6");
    bool clicked = false;
    onSeen = [&] {
      if (clicked || seen.size() < 4) return;
      clicked = true;
      // From the event loop that the run keeps turning, as a person's click comes.
      QTimer::singleShot(0, [this] {
        auto* stop = Child<QPushButton>("btnStop");
        ASSERT_TRUE(stop && stop->isVisible());
        OperatorClick(stop);
      });
    };
    OperatorClick(Child<QPushButton>("btStart"));
    onSeen = nullptr;
    EXPECT_TRUE(clicked);
    EXPECT_EQ(State(), "Задание остановлено оператором!") << Log();
    EXPECT_TRUE(Child<QPushButton>("btStart")->isVisible());
  });
}

TEST_F(OperatorInput, SignalsWindowTakesItsStopBox) {
  Operate([this] {
    ASSERT_FALSE(Form1->btSound->isHidden());
    bool moving = false, paused = false, frozen = false;
    QWidget* sig = nullptr;
    // The window runs modally: what follows is done from the event loop meanwhile.
    WhenShown(Form1, [&] {
      if (!WaitFor([&] { return (sig = ShownWindow("TmForm")) != nullptr; })) {
        // Whatever came up instead goes, so the test ends.
        if (QWidget* m = QApplication::activeModalWidget()) m->close();
        return;
      }
      auto* stop = sig->findChild<QCheckBox*>("cbPause");
      WaitFor([] { return false; }, 500);
      QWidget* plot = sig->findChild<QWidget*>("Im");
      const QImage live = plot->grab().toImage();
      moving = WaitFor([&] { return live != plot->grab().toImage(); }, 3000);
      OperatorClick(stop);
      paused = stop->isChecked();
      // A block under way when the box was ticked may still come.
      WaitFor([] { return false; }, 300);
      const QImage a = plot->grab().toImage();
      WaitFor([] { return false; }, 600);
      frozen = a == plot->grab().toImage();
      Shot(sig, "input_signals_stopped.png");
      Key(sig, Qt::Key_Escape);
    });
    // The signals window is shown for real: no script answers its run.
    orv::dlg::SetScript("", "");
    ::unsetenv("ORVANT_DIALOGS");
    OperatorClick(Form1->btSound);
    orv::dlg::SetScript(log, "");
    EXPECT_NE(sig, nullptr);
    EXPECT_TRUE(moving);
    EXPECT_TRUE(paused);
    EXPECT_TRUE(frozen);
    EXPECT_EQ(ShownWindow("TmForm"), nullptr);
  });
}

// The darkest pixel of a button's face inside its frame: a caption in the enabled
// text colour is black, a greyed one no darker than the disabled text colour.
int DarkestOfFace(QWidget* b) {
  const QImage im = b->grab().toImage();
  int darkest = 255;
  for (int y = 4; y < im.height() - 4; ++y)
    for (int x = 4; x < im.width() - 4; ++x) darkest = std::min(darkest, qGray(im.pixel(x, y)));
  return darkest;
}
bool LooksDisabled(QWidget* b) {
  return DarkestOfFace(b) >= qGray(b->palette().color(QPalette::Disabled, QPalette::ButtonText).rgb()) - 16;
}

// While a job holds the panel the panorama's "АРУ", "OK" and "Послушать" look
// disabled, and the operator's keys and clicks on them change nothing; once the run
// has ended a sweep time typed is taken by "OK".
TEST_F(OperatorInput, PanoramaControlsLookDisabledAndDoNothingWhileAJobHoldsThePanel) {
  Operate([this] {
    OperatorClick(Form1->btRPU);
    ASSERT_TRUE(WaitFor([] { return Pnrm1->isVisible() && FlagGet(PanoramaLive) != 0; }));
    ASSERT_NO_FATAL_FAILURE(WatchPanel());
    OperatorClick(Form1->btTask);
    ASSERT_TRUE(WaitFor([this] { return Form() != nullptr; }));
    QPushButton* const held[] = {Pnrm1->btARU, Pnrm1->btSetST, Pnrm1->Controls->btSound};
    // A sweep time typed: "OK" comes up to take it.
    TypeInto(Pnrm1->rpuEdST, "70");
    ASSERT_FALSE(LooksDisabled(Pnrm1->btSetST)) << DarkestOfFace(Pnrm1->btSetST);
    ASSERT_NE(RPUdata.Settings.SweepTime, 70);

    struct Look {
      std::string caption;
      bool disabled;
    };
    std::vector<Look> looks;
    // What the clicks could change: the sweep time and its field, the REF step of the
    // automatic range, the receiver group that the sound's group replaces.
    struct Panel {
      int32_t sweepTime;
      std::string field;
      int ref;
      bool receiverGroup;
    };
    auto panel = [] {
      return Panel{RPUdata.Settings.SweepTime, orv::FromQ(Pnrm1->rpuEdST->text()), RPUdata.RefList.cur,
                   Pnrm1->gbRPU->isVisible()};
    };
    Panel before{}, after{};
    bool done = false;
    onSeen = [&] {
      if (done || seen.size() < 3) return;
      done = true;
      // From the event loop that the run keeps turning, as a person's input comes.
      QTimer::singleShot(0, [&] {
        before = panel();
        TypeInto(Pnrm1->rpuEdST, "70");
        for (QPushButton* b : held) {
          looks.push_back({orv::FromQ(b->text()), LooksDisabled(b)});
          Shot(b, ("input_held_" + std::to_string(looks.size()) + ".png").c_str());
          OperatorClick(b);
        }
        QCoreApplication::processEvents();
        after = panel();
      });
    };
    if (!Child<QCheckBox>("cbFind")->isChecked()) OperatorClick(Child<QCheckBox>("cbFind"));
    seen.clear();
    orv::dlg::SetScript(log, "6");
    OperatorClick(Child<QPushButton>("btStart"));
    onSeen = nullptr;
    EXPECT_EQ(State(), "Задание завершено!") << Log();
    ASSERT_TRUE(done);
    ASSERT_EQ(looks.size(), 3u);
    for (const Look& l : looks) EXPECT_TRUE(l.disabled) << l.caption;
    EXPECT_EQ(after.sweepTime, before.sweepTime);
    EXPECT_EQ(after.field, before.field);
    EXPECT_EQ(after.ref, before.ref);
    EXPECT_TRUE(before.receiverGroup);
    EXPECT_TRUE(after.receiverGroup);

    // The panel free again: the typed time is taken by "OK".
    ASSERT_TRUE(WaitFor([] { return Pnrm1->gbRPU->isEnabled(); }));
    TypeInto(Pnrm1->rpuEdST, "70");
    ASSERT_FALSE(LooksDisabled(Pnrm1->btSetST));
    OperatorClick(Pnrm1->btSetST);
    EXPECT_EQ(RPUdata.Settings.SweepTime, 70);
  });
}

// "Параметры АФУ" -> "Выбрать", an antenna chosen for the E component, "Да": the
// panorama's box names it at once.
TEST_F(OperatorInput, AntennaPathChoiceShowsInThePanoramasBoxAtOnce) {
  Operate([this] {
    OperatorClick(Form1->btRPU);
    ASSERT_TRUE(WaitFor([] { return Pnrm1->isVisible(); }));
    QToolButton* afu = nullptr;
    for (auto* b : Pnrm1->findChildren<QToolButton*>())
      if (orv::FromQ(b->text()) == "Параметры АФУ") afu = b;
    ASSERT_NE(afu, nullptr);
    bool chose = false;
    // Each step runs from the nested loop that the one before it opened.
    QTimer::singleShot(50, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      QAction* pick = menu->actions().value(0);
      WhenShown(fmAFU, [&] {
        // The antenna box of the E component: its popup, one down from the antenna
        // of the settings, taken.
        QComboBox* ant = fmAFU->cbANT;
        OperatorClick(ant);
        WaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 2000);
        if (QWidget* pop = QApplication::activePopupWidget()) {
          Key(pop, Qt::Key_Down);
          Key(pop, Qt::Key_Return);
        }
        chose = orv::FromQ(ant->currentText()) == "Рамка-1";
        OperatorClick(fmAFU->btYes);
      });
      ClickAt(menu, menu->actionGeometry(pick).center());
    });
    orv::dlg::SetScript("", "");
    ::unsetenv("ORVANT_DIALOGS");
    OperatorClick(afu);
    orv::dlg::SetScript(log, "");
    EXPECT_TRUE(chose);
    EXPECT_FALSE(fmAFU->isVisible());
    EXPECT_EQ(orv::FromQ(Pnrm1->cbAFU->itemText(1)).rfind("E-компонента: Рамка-1; ", 0), 0u)
        << orv::FromQ(Pnrm1->cbAFU->itemText(1));
    Shot(Pnrm1, "input_afu_chosen.png");
  });
}

}  // namespace

// The panorama in the whole program: from "СТАРТ" to a live trace, the level scale
// and band labels, the cursor, drag zoom, the frequency and span controls, zero span
// and the window position kept in the settings file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "acquisition.h"
#include "rpucmd.h"
#include <QComboBox>
#include "app.h"
#include "clock.h"
#include "dialogs.h"
#include "dynlib.h"
#include "fmrpu.h"
#include "form1.h"
#include "forms.h"
#include "helpers.h"
#include "inifile.h"
#include "main1.h"
#include "pnrm1.h"
#include "progdir.h"
#include "qt_test_app.h"
#include "qtext.h"
#include "simulator.h"
#include "span1.h"
#include "test_support.h"
#include "text.h"
#include "live_panel.h"

namespace fs = std::filesystem;

namespace {

// Saves a picture of a window when ORVANT_SHOTS names a folder.
void SaveShot(QWidget* w, const char* name) {
  const char* dir = std::getenv("ORVANT_SHOTS");
  if (!dir || !*dir) return;
  fs::create_directories(dir);
  w->grab().save(QString::fromStdString((fs::path(dir) / name).string()));
}

std::vector<int> g_cmds;
int g_cmd7 = 0;
int RecordingExecCmd(int cmd, void*) {
  g_cmds.push_back(cmd);
  return cmd == 7 ? g_cmd7 : 0;
}

class Panorama : public orvtest::LivePanel {
 protected:
  Panorama() : LivePanel("orv_pnrm") {}
  std::string Text(QLabel* l) { return orv::FromQ(l->text()); }
  std::string Text(QLineEdit* e) { return orv::FromQ(e->text()); }
  QRgb Pixel(int x, int y) { return Pnrm1->PlotCanvas().pixel(x, y) & 0xFFFFFF; }
  // A trace of the given levels, processed as a sweep would and drawn.
  void DrawLevels(const std::vector<double>& levels) {
    RPUdata.Points = int32_t(levels.size());
    Pnrm1->UpdateScaleFactors();
    for (size_t i = 0; i < levels.size(); ++i) {
      RpuLink->Polyline[i].x = int32_t(std::lround(i * double(RpuLink->PixelStep)));
      RpuLink->Polyline[i].y = LevelToY(levels[i]);
    }
    Pnrm1->DrawSpectrum();
  }
  // A stopped acquisition and a shown panorama: the test draws.
  void StillPanorama() {
    StartPanel();
    Pnrm1->show();
    StopAcquisition();
    RPUdata.TopLevel = 90;
  }
};

// Index range of the trace points within hz of f.
std::pair<int, int> PointsNear(double f, double hz) {
  const double left = double(RPUdata.Settings.Freq - RPUdata.Settings.HalfSpan);
  const double span = double(RPUdata.Settings.Span);
  const int n = RPUdata.Points;
  const int a = std::clamp(int(std::floor((f - hz - left) / span * n)), 0, n - 1);
  const int b = std::clamp(int(std::ceil((f + hz - left) / span * n)), 0, n - 1);
  return {a, b};
}

TEST_F(Panorama, StartShowsTheLiveSpectrumOfTheSignalList) {
  LinkStepPending = false;
  ASSERT_EQ(fmRPU->RunScripted(-1), orv::dlg::mrOk);
  fmRPU->Saved = fmRPU->Cur;
  Main1->show();
  bool shown = false, live = false;
  orvtest::WhenShown(Form1, [&] {
    // "Анализатор" on the panel shows the panorama; sweeps follow.
    Form1->btRPU->click();
    shown = Pnrm1->isVisible();
    live = WaitSweeps(3);
    SaveShot(Pnrm1, "panorama_live.png");
    SaveShot(Form1, "panel_toolbar.png");
    orv::dlg::SetScript(log, "6");
    Form1->btExitClick();
  });
  Main1->btStartClick();  // returns when the panel has closed
  ASSERT_TRUE(shown);
  ASSERT_TRUE(live);

  EXPECT_EQ(Pnrm1->Caption().rfind("Анализатор", 0), 0u);
  EXPECT_EQ(Text(Pnrm1->LbLeft), "00.034.500.000");
  EXPECT_EQ(Text(Pnrm1->LbCentr), "00.037.000.000");
  EXPECT_EQ(Text(Pnrm1->LbRight), "00.039.500.000");
  EXPECT_EQ(Text(Pnrm1->EdSpan), "00.005.000.000");

  // The trace runs across the whole plot: its last point is at the right edge.
  const int n = RPUdata.Points;
  ASSERT_EQ(n, 500);
  const int w = Pnrm1->PlotCanvas().width() - 1;
  EXPECT_EQ(RpuLink->Polyline[0].x, 0);
  EXPECT_EQ(RpuLink->Polyline[n - 1].x, w);
  int whiteLeft = 0, whiteRight = 0;
  for (int y = 0; y < Pnrm1->PlotCanvas().height(); ++y) {
    whiteLeft += Pixel(0, y) == 0xFFFFFF;
    whiteRight += Pixel(w, y) == 0xFFFFFF;
  }
  EXPECT_GT(whiteLeft, 0);
  EXPECT_GT(whiteRight, 0);

  // The single lines of the signal list stand out of the noise as peaks.
  std::vector<float> sorted(RPUdata.Levels, RPUdata.Levels + n);
  std::nth_element(sorted.begin(), sorted.begin() + n / 2, sorted.end());
  const double median = sorted[size_t(n / 2)];
  for (double mhz : {36.3, 37.0, 39.35}) {
    SCOPED_TRACE(mhz);
    auto [a, b] = PointsNear(mhz * 1e6, 30000);
    const float peak = *std::max_element(RPUdata.Levels + a, RPUdata.Levels + b + 1);
    EXPECT_GT(peak, median + 8) << "median " << median;
  }
  // Between the lines: noise.
  auto [a, b] = PointsNear(35.8e6, 100000);
  EXPECT_LT(*std::max_element(RPUdata.Levels + a, RPUdata.Levels + b + 1), median + 8);

  // Closing with the panel wrote that the panorama was open.
  EXPECT_TRUE(Ini().ReadBool("RPU", "Show", false));
}

TEST_F(Panorama, ShownAtStartWhenItWasOpenAndLiveOnlyWhileShownEnabledAndLive) {
  Ini().WriteBool("RPU", "Show", true);
  StartPanel();
  EXPECT_TRUE(Pnrm1->isVisible());
  EXPECT_EQ(FlagGet(PanoramaLive), 1);
  EXPECT_TRUE(AcquisitionRunning());
  EXPECT_TRUE(WaitSweeps(2));

  Pnrm1->SetPanoramaEnabled(false);
  EXPECT_EQ(FlagGet(PanoramaLive), 0);
  Pnrm1->SetPanoramaEnabled(true);
  EXPECT_EQ(FlagGet(PanoramaLive), 1);
  Pnrm1->SetWindowState(TPnrm1::kWindowFile);
  EXPECT_EQ(FlagGet(PanoramaLive), 0);
  Pnrm1->SetWindowState(TPnrm1::kLive);
  Pnrm1->close();
  EXPECT_EQ(FlagGet(PanoramaLive), 0);
  // No sweep is drawn while the panorama is closed (beyond one that was under way).
  for (int i = 0; i < 20; ++i) {
    QCoreApplication::processEvents();
    ::usleep(1000);
  }
  const int before = draws;
  for (int i = 0; i < 50; ++i) {
    QCoreApplication::processEvents();
    ::usleep(1000);
  }
  EXPECT_EQ(draws, before);
}

// A restore from minimised is no new show: tracking stays on, the window stays where
// the operator put it and the acquisition keeps its one thread.
TEST_F(Panorama, RestoredFromMinimisedKeepsItsState) {
  Ini().WriteBool("RPU", "Show", true);
  StartPanel();
  ASSERT_TRUE(Pnrm1->isVisible());
  ASSERT_TRUE(WaitSweeps(2));
  Pnrm1->cbAFT->setChecked(true);
  Ini().WriteInteger("RPU", "Left", 0);  // where a new show would move it
  Ini().WriteInteger("RPU", "Top", 0);
  Pnrm1->move(120, 90);
  QCoreApplication::processEvents();
  const QPoint at = Pnrm1->pos();
  Pnrm1->showMinimized();
  QCoreApplication::processEvents();
  Pnrm1->showNormal();
  QCoreApplication::processEvents();
  EXPECT_TRUE(Pnrm1->cbAFT->isChecked());
  EXPECT_EQ(Pnrm1->pos(), at);
  EXPECT_TRUE(WaitSweeps(2));
}

TEST_F(Panorama, DriverCapabilitiesReachTheRecordAndTheLink) {
  StartPanel();
  EXPECT_EQ(RPUdata.Points, 500);
  EXPECT_EQ(RPUdata.DynRange, 80);
  EXPECT_EQ(RPUdata.AnalyzerLow, 9000);
  EXPECT_EQ(RPUdata.AnalyzerHigh, 2700000000);
  EXPECT_EQ(RPUdata.RefList.count, 7);
  EXPECT_EQ(RPUdata.AttList.count, 6);
  EXPECT_GT(RPUdata.RbwList.count, 0);
  EXPECT_FLOAT_EQ(fmRPU->FullScale, 3600.0f);
  EXPECT_EQ(fmRPU->SweepDelay, 10);
  EXPECT_EQ(fmRPU->CmdDelay, 900);
  EXPECT_EQ(RPUdata.MinSweepFreq, 50);
  EXPECT_EQ(FlagGet(RPUdata.StopAcq), 0);
  EXPECT_EQ(RPUdata.Settings.RBW, 10000);
}

TEST_F(Panorama, LevelScaleOfElevenLabels) {
  StillPanorama();
  RPUdata.TopLevel = 90;
  RPUdata.DynRange = 80;
  Pnrm1->UpdateLevelScale();
  const char* want[] = {"90 дБмкВ", "82", "74", "66", "58", "50", "42", "34", "26", "18", "10"};
  for (int k = 0; k < 11; ++k) EXPECT_EQ(Text(Pnrm1->La[k]), want[k]) << k;
  RPUdata.DynRange = 75;  // half steps round away from zero
  Pnrm1->AfuOn = true;
  Pnrm1->UpdateLevelScale();
  EXPECT_EQ(Text(Pnrm1->La[0]), "90 дБмкВ/м");
  EXPECT_EQ(Text(Pnrm1->La[1]), "83");  // 82.5
  EXPECT_EQ(Text(Pnrm1->La[10]), "15");
}

TEST_F(Panorama, EveryPointOfTheTraceIsDrawn) {
  StillPanorama();
  // Flat at 50 dBuV, the last point alone at the top of the plot.
  std::vector<double> levels(500, 50.0);
  levels.back() = 90.0;
  DrawLevels(levels);
  const int w = Pnrm1->PlotCanvas().width() - 1;
  EXPECT_EQ(Pixel(w, 0), 0xFFFFFFu);
  EXPECT_EQ(Pixel(w / 2, LevelToY(50.0)), 0xFFFFFFu);
}

TEST_F(Panorama, FilterEdgesOverloadAndRangeButton) {
  StillPanorama();
  std::vector<double> levels(500, 50.0);
  RPUdata.TraceStatus = 0;
  RPUdata.Settings.FilterOrder = 0;
  DrawLevels(levels);
  const int x9 = int(std::lround(9 * double(RpuLink->PixelStep)));
  EXPECT_NE(Pixel(x9, 3), 0x0000C0u);
  EXPECT_FALSE(Pnrm1->pnOver->isVisible());
  EXPECT_FALSE(Pnrm1->btARU->isEnabled());

  RPUdata.Settings.FilterOrder = 9;
  RPUdata.TraceStatus = 2;
  DrawLevels(levels);
  EXPECT_EQ(Pixel(x9, 3), 0x0000C0u);
  EXPECT_EQ(Pixel(int(std::lround(491 * double(RpuLink->PixelStep))), 3), 0x0000C0u);
  EXPECT_TRUE(Pnrm1->pnOver->isVisible());
  EXPECT_EQ(Text(Pnrm1->pnOver), "Перегрузка");
  EXPECT_TRUE(Pnrm1->btARU->isEnabled());
  SaveShot(Pnrm1, "panorama_overload.png");
}

TEST_F(Panorama, PlugInHearsOfEachSpectrumAndDrawsAfterIt) {
  StillPanorama();
  std::vector<double> levels(500, 50.0);
  DrawLevels(levels);
  EXPECT_FALSE(Pnrm1->mnPorog->isEnabled());  // no plug-in
  std::string err;
  Form1->hPlugin = orv::LoadLibraryA("libc.so.6", &err);
  ASSERT_NE(Form1->hPlugin, nullptr) << err;
  Form1->ExecCmd = &RecordingExecCmd;
  g_cmds.clear();
  g_cmd7 = 1;
  FlagSet(RPUdata.StopAcq, 0);
  DrawLevels(levels);
  EXPECT_EQ(g_cmds, (std::vector<int>{4, 7}));
  EXPECT_TRUE(Pnrm1->mnPorog->isEnabled());
  // Acquisition stopped: no news of a spectrum, the overlay still drawn.
  g_cmds.clear();
  g_cmd7 = 0;
  FlagSet(RPUdata.StopAcq, 1);
  DrawLevels(levels);
  EXPECT_EQ(g_cmds, (std::vector<int>{7}));
  EXPECT_FALSE(Pnrm1->mnPorog->isEnabled());
  orv::FreeLibrary(Form1->hPlugin);
  Form1->hPlugin = nullptr;
}

TEST_F(Panorama, CursorReadOutsAndCrosshair) {
  StillPanorama();
  std::vector<double> levels(500, 20.0);
  DrawLevels(levels);
  const int w = Pnrm1->PlotCanvas().width() - 1;
  const int h = Pnrm1->PlotCanvas().height() - 1;
  Pnrm1->ImSpecMouseDown(w / 2, h / 2, true);
  // While the button is down the read-out measures the dragged band.
  Pnrm1->ImSpecMouseMove(w / 2 + 10, h / 2);
  EXPECT_EQ(Text(Pnrm1->LbDelta), "Span=00.000.100.000");
  Pnrm1->ImSpecMouseUp(w / 2 + 2, h / 2);
  Pnrm1->ImSpecMouseMove(w / 2, h / 2);
  EXPECT_TRUE(Pnrm1->CursorShown);
  EXPECT_TRUE(Pnrm1->pnFreq->isVisible());
  EXPECT_EQ(Text(Pnrm1->pnFreq), "00.037.000.000");
  EXPECT_EQ(Text(Pnrm1->LbDelta), "Delta=00.000.000.000");
  EXPECT_EQ(Text(Pnrm1->pnLevel), "50.0");
  // The crosshair: yellow over black, crossing at the cursor.
  EXPECT_EQ(Pixel(w / 2, 1), 0xFFFF00u);
  EXPECT_EQ(Pixel(1, h / 2), 0xFFFF00u);
  EXPECT_TRUE(Pnrm1->mnSetCenter->isEnabled());
  Pnrm1->ImSpecMouseMove(w / 4, h / 2);
  EXPECT_EQ(Text(Pnrm1->pnFreq), orv::FormatFreqGrouped(37000000 - 1250000));
  EXPECT_EQ(Text(Pnrm1->LbDelta), "Delta=00.001.250.000");
  SaveShot(Pnrm1, "panorama_cursor.png");

  // The mouse leaves the plot: read-outs and crosshair go.
  Pnrm1->FormMouseMove();
  EXPECT_FALSE(Pnrm1->CursorShown);
  EXPECT_FALSE(Pnrm1->pnFreq->isVisible());
  EXPECT_FALSE(Pnrm1->mnSetCenter->isEnabled());
  EXPECT_EQ(Pixel(w / 4, 1), 0x000000u);
}

TEST_F(Panorama, DragZoomsToTheDraggedBand) {
  StillPanorama();
  const int w = Pnrm1->PlotCanvas().width() - 1;
  auto drag = [&](int x1, int x2) {
    Pnrm1->ImSpecMouseDown(x1, 40, true);
    Pnrm1->ImSpecMouseMove(x2, 40);
    Pnrm1->ImSpecMouseUp(x2, 40);
    Pnrm1->FormMouseMove();
  };
  drag(w / 2, w / 2 + 3);  // 3 px: nothing
  EXPECT_EQ(RPUdata.Settings.Span, 5000000);
  drag(w / 2, w / 4);  // to the left: nothing
  EXPECT_EQ(RPUdata.Settings.Span, 5000000);
  EXPECT_EQ(RPUdata.Settings.Freq, 37000000);

  drag(w / 4, w / 2);  // 35.75 .. 37 MHz
  EXPECT_EQ(RPUdata.Settings.Freq, 36375000);
  EXPECT_EQ(RPUdata.Settings.Span, 1250000);
  EXPECT_EQ(Text(Pnrm1->LbLeft), "00.035.750.000");
  EXPECT_EQ(Text(Pnrm1->LbRight), "00.037.000.000");
  EXPECT_EQ(Log(), "");

  // In zero span a drag does nothing.
  Pnrm1->rgRazvClick(1);
  const int64_t f = RPUdata.Settings.Freq;
  drag(w / 4, w / 2);
  EXPECT_EQ(RPUdata.Settings.Span, 0);
  EXPECT_EQ(RPUdata.Settings.Freq, f);
}

TEST_F(Panorama, DoubleClickCentresOnlyInAFrequencySweep) {
  StillPanorama();
  const int w = Pnrm1->PlotCanvas().width() - 1;
  Pnrm1->ImSpecMouseDown(w * 3 / 4, 40, true);
  Pnrm1->ImSpecMouseUp(w * 3 / 4, 40);
  Pnrm1->ImSpecDblClick();
  EXPECT_EQ(RPUdata.Settings.Freq, 38250000);
  EXPECT_EQ(RPUdata.Settings.Span, 5000000);

  // Zero span: the read-out is a time and the centre stays.
  Pnrm1->rgRazvClick(1);
  Pnrm1->ImSpecMouseDown(w / 4, 40, true);
  Pnrm1->ImSpecMouseUp(w / 4, 40);
  EXPECT_EQ(Text(Pnrm1->pnFreq), "12.50мс");
  EXPECT_EQ(Text(Pnrm1->LbDelta), "Delta=12.50мс");
  Pnrm1->ImSpecDblClick();
  EXPECT_EQ(RPUdata.Settings.Freq, 38250000);
  EXPECT_EQ(RPUdata.Settings.Span, 0);
}

TEST_F(Panorama, PopupItemsMoveTheBand) {
  StillPanorama();
  const int w = Pnrm1->PlotCanvas().width() - 1;
  auto at = [&](int x) {
    Pnrm1->ImSpecMouseDown(x, 40, true);
    Pnrm1->ImSpecMouseUp(x, 40);
  };
  at(w / 4);  // 35.75 MHz
  Pnrm1->mnSetFminClick();  // right edge 39.5 kept
  EXPECT_EQ(RPUdata.Settings.Freq - RPUdata.Settings.HalfSpan, 35750000);
  EXPECT_EQ(RPUdata.Settings.Freq + RPUdata.Settings.HalfSpan, 39500000);
  at(w * 3 / 5);  // 38 MHz
  Pnrm1->mnSetFmaxClick();  // left edge 35.75 kept
  EXPECT_EQ(RPUdata.Settings.Freq - RPUdata.Settings.HalfSpan, 35750000);
  EXPECT_EQ(RPUdata.Settings.Freq + RPUdata.Settings.HalfSpan, 38000000);
  at(0);
  Pnrm1->mnSetCenterClick();
  EXPECT_EQ(RPUdata.Settings.Freq, 35750000);
  EXPECT_EQ(RPUdata.Settings.Span, 2250000);
  EXPECT_EQ(Log(), "");
}

TEST_F(Panorama, StepButtonsAndStepFields) {
  StillPanorama();
  EXPECT_TRUE(Pnrm1->cbDF1->isChecked());
  Pnrm1->btFPlus->click();
  EXPECT_EQ(RPUdata.Settings.Freq, 37100000);
  Pnrm1->edDF2->setText("00001000000");
  Pnrm1->cbDF2->click();  // the pair: one checked at a time
  EXPECT_FALSE(Pnrm1->cbDF1->isChecked());
  EXPECT_TRUE(Pnrm1->cbDF2->isChecked());
  Pnrm1->btFMinus->click();
  EXPECT_EQ(RPUdata.Settings.Freq, 36100000);
  Pnrm1->btF2->click();
  EXPECT_EQ(RPUdata.Settings.Freq, 72200000);
  Pnrm1->btFHalf->click();
  EXPECT_EQ(RPUdata.Settings.Freq, 36100000);
  Pnrm1->btS2->click();
  EXPECT_EQ(RPUdata.Settings.Span, 10000000);
  Pnrm1->btStepIsF->click();
  EXPECT_EQ(Pnrm1->Step(), 36100000);
  EXPECT_EQ(Log(), "");
}

TEST_F(Panorama, SpanDialog) {
  StillPanorama();
  Span1->SetSpan(RPUdata.Settings.Span);
  EXPECT_EQ(Span1->Text(), "00005000000");
  Span1->SetText("0000200000");  // a short entry is padded with zeros
  EXPECT_EQ(Span1->Text(), "00002000000");
  Span1->btYesClick();
  EXPECT_EQ(Span1->ModalResult, orv::dlg::mrOk);
  Pnrm1->cbAFT->setChecked(true);
  Pnrm1->SpanDialogDone(Span1->ModalResult, Span1->Value());
  EXPECT_EQ(RPUdata.Settings.Span, 2000000);
  EXPECT_EQ(Text(Pnrm1->EdSpan), "00.002.000.000");
  EXPECT_FALSE(Pnrm1->cbAFT->isChecked());
  Pnrm1->SpanDialogDone(orv::dlg::mrCancel, 7000000);
  EXPECT_EQ(RPUdata.Settings.Span, 2000000);
  // The button runs the dialog: scripted "Да" takes the span shown.
  orv::dlg::SetScript(log, "1");
  Pnrm1->btSetSpan->click();
  EXPECT_EQ(RPUdata.Settings.Span, 2000000);
}

TEST_F(Panorama, ZeroSpanShowsTheEnvelopeAgainstTimeAndComesBack) {
  StartPanel();
  Pnrm1->show();
  ASSERT_TRUE(WaitSweeps(1));
  Pnrm1->rbEnvelope->click();
  EXPECT_EQ(RPUdata.Settings.Span, 0);
  EXPECT_EQ(RPUdata.Settings.SweepMode, 1);
  EXPECT_EQ(Text(Pnrm1->LbLeft), "0мс");
  EXPECT_EQ(Text(Pnrm1->LbCentr), "00.037.000.000");
  EXPECT_EQ(Text(Pnrm1->LbRight), "50мс");
  EXPECT_FALSE(Pnrm1->cbAFT->isEnabled());
  EXPECT_EQ(Pnrm1->ImSpec->contextMenuPolicy(), Qt::NoContextMenu);  // no band popup
  ASSERT_TRUE(WaitSweeps(3));
  // The trace follows the envelope of "zspan.ini".
  const std::vector<float>& env = Simulator.ZeroSpan;
  ASSERT_EQ(env.size(), 500u);
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  const int n = RPUdata.Points;
  for (int i = 0; i < n; ++i) {
    const double x = env[size_t(i)], y = RPUdata.Levels[i];
    sx += x, sy += y, sxx += x * x, syy += y * y, sxy += x * y;
  }
  const double r = (n * sxy - sx * sy) / std::sqrt((n * sxx - sx * sx) * (n * syy - sy * sy));
  EXPECT_GT(r, 0.8);
  SaveShot(Pnrm1, "panorama_zero_span.png");

  Pnrm1->rbSweep->click();
  EXPECT_EQ(RPUdata.Settings.Span, 5000000);
  EXPECT_EQ(RPUdata.Settings.SweepMode, 0);
  EXPECT_EQ(Text(Pnrm1->LbLeft), "00.034.500.000");
  EXPECT_EQ(Text(Pnrm1->LbRight), "00.039.500.000");
  EXPECT_TRUE(Pnrm1->cbAFT->isEnabled());
  EXPECT_EQ(Pnrm1->ImSpec->contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST_F(Panorama, TypedSweepTimeIsClampedStoredAndUsed) {
  StillPanorama();
  struct Case {
    const char* typed;
    int32_t want;
  };
  for (const Case& c : {Case{"10", 50}, Case{"120000", 99000}, Case{"300", 300}}) {
    Pnrm1->rpuEdST->setText(c.typed);
    Pnrm1->btSetSTClick();
    EXPECT_EQ(Text(Pnrm1->rpuEdST), std::to_string(c.want));
    EXPECT_EQ(RPUdata.Settings.SweepTime, c.want);
    EXPECT_FALSE(Pnrm1->btSetST->isEnabled());
  }
  // In zero span the time axis ends at the new time.
  FlagSet(RPUdata.StopAcq, 0);
  Pnrm1->rgRazvClick(1);
  Pnrm1->rpuEdST->setText("5");
  Pnrm1->btSetSTClick();
  EXPECT_EQ(RPUdata.Settings.SweepTime, 20);  // the zero-span minimum
  EXPECT_EQ(Text(Pnrm1->LbRight), "20мс");
  // Back to the frequency sweep: below its minimum, raised to it.
  Pnrm1->rgRazvClick(0);
  EXPECT_EQ(Text(Pnrm1->rpuEdST), "50");
  EXPECT_EQ(RPUdata.Settings.SweepTime, 50);
}

TEST_F(Panorama, NeighbourhoodViewAndBack) {
  StillPanorama();
  const int w = Pnrm1->PlotCanvas().width() - 1;
  Pnrm1->ImSpecMouseDown(w * 3 / 4, 40, true);
  Pnrm1->ImSpecMouseUp(w * 3 / 4, 40);
  Pnrm1->mnOkrModeClick();
  EXPECT_EQ(Pnrm1->Caption(), "Анализатор - Режим Просмотра Окрестностей");
  EXPECT_TRUE(Pnrm1->mnOkrMode->isChecked());
  EXPECT_EQ(RPUdata.Settings.Freq, 38250000);
  EXPECT_EQ(RPUdata.Settings.Span, 200000);  // [Mode] Span
  EXPECT_EQ(RPUdata.Settings.SweepTime, 1000);
  EXPECT_EQ(Text(Pnrm1->LbLeft), "00.038.150.000");
  Pnrm1->mnOkrModeClick();
  EXPECT_EQ(Pnrm1->Caption(), "Анализатор " + fmRPU->Saved.Analyzer);
  EXPECT_FALSE(Pnrm1->mnOkrMode->isChecked());
  EXPECT_EQ(RPUdata.Settings.Freq, 37000000);
  EXPECT_EQ(RPUdata.Settings.Span, 5000000);
  EXPECT_EQ(RPUdata.Settings.SweepTime, 50);
}

TEST_F(Panorama, ClosingKeepsThePositionAndAnOffScreenPositionComesBack) {
  StartPanel();
  Pnrm1->show();
  Pnrm1->move(123, 77);
  Pnrm1->close();
  EXPECT_EQ(Ini().ReadString("RPU", "Show", "?"), "0");
  EXPECT_EQ(Ini().ReadInteger("RPU", "Left", -1), 123);
  EXPECT_EQ(Ini().ReadInteger("RPU", "Top", -1), 77);
  // The next start of the program shows it where it was.
  Destroy();
  Create();
  StartPanel();
  EXPECT_FALSE(Pnrm1->isVisible());  // it was closed
  Pnrm1->show();
  EXPECT_EQ(Pnrm1->pos(), QPoint(123, 77));
  EXPECT_TRUE(Ini().ReadBool("RPU", "Show", false));
  Pnrm1->close();

  const QRect scr = QGuiApplication::primaryScreen()->geometry();
  Ini().WriteInteger("RPU", "Left", scr.width() + 500);
  Ini().WriteInteger("RPU", "Top", scr.height() + 500);
  Pnrm1->show();
  EXPECT_EQ(Pnrm1->x() + Pnrm1->frameGeometry().width(), scr.x() + scr.width());
  EXPECT_EQ(Pnrm1->y() + Pnrm1->frameGeometry().height(), scr.y() + scr.height());
}

TEST(PanoramaPosition, OffScreenOnAnySideComesBack) {
  const QRect scr(0, 0, 1024, 768);
  const QSize size(900, 500);
  struct Case {
    QPoint saved, want;
  };
  const Case cases[] = {
      {{50, 60}, {50, 60}},        // on screen
      {{2000, 60}, {124, 60}},     // past the right edge: ends at it
      {{50, 900}, {50, 268}},      // past the bottom
      {{-950, 60}, {0, 60}},       // wholly left of the screen
      {{-100, 60}, {-100, 60}},    // partly left: still reachable
      {{50, -30}, {50, 0}},        // title bar above the screen
      {{3000, -400}, {124, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OnScreen(c.saved, size, scr), c.want) << c.saved.x() << "," << c.saved.y();
}

// Pictures of the panorama laid out for the two screen sizes it must serve.
TEST_F(Panorama, LooksAtBothScreenSizes) {
  StillPanorama();
  const char* names[] = {"panorama_1920x1080.png", "panorama_1024x768.png"};
  const QRect screens[] = {QRect(0, 0, 1920, 1080), QRect(0, 0, 1024, 768)};
  for (int k = 0; k < 2; ++k) {
    auto* p = new TPnrm1(nullptr, PlotSizeFor(screens[k]));
    p->show();
    QCoreApplication::processEvents();
    EXPECT_LE(p->frameGeometry().width(), screens[k].width());
    EXPECT_LE(p->frameGeometry().height(), screens[k].height() - 40);
    std::swap(Pnrm1, p);
    std::vector<double> levels(500);
    for (size_t i = 0; i < levels.size(); ++i)
      levels[i] = 30 + 4 * std::sin(i * 0.7) + (i % 97 == 40 ? 35 : 0);
    DrawLevels(levels);
    Pnrm1->SetFreqSpan(37000000, 5000000, true, false);
    SaveShot(Pnrm1, names[k]);
    std::swap(Pnrm1, p);
    p->hide();
    delete p;
  }
  Pnrm1->InstallHooks();
}

}  // namespace

namespace {

TEST_F(Panorama, AntennaChoiceCorrectsLevelsAndNarrowsTheBand) {
  StartPanel();
  orvtest::WriteFile(dir / "AFU.ini", "[Antenna:A]\r\nType=T\r\nFN=1\r\nDate=d\r\nDest=1\r\n100=10\r\n1000=20\r\n");
  RpuLink->AntE = "A";
  RpuLink->PointAfuNames(RPUdata);
  Pnrm1->RebuildAfuBox();
  EXPECT_EQ(orv::FromQ(Pnrm1->cbAFU->itemText(1)), "E-компонента: A; ; ");
  Pnrm1->cbAFU->setCurrentIndex(1);
  Pnrm1->cbAFUChange();
  EXPECT_EQ(Text(Pnrm1->La[0]), "90 дБмкВ/м");
  EXPECT_EQ(Text(Pnrm1->LbFRange), "100 МГц..1 ГГц");
  EXPECT_EQ(RPUdata.FLow, 100000000);
  EXPECT_EQ(RPUdata.FHigh, 1000000000);
  EXPECT_GE(RPUdata.Settings.Freq - RPUdata.Settings.HalfSpan, 100000000);  // re-trimmed
  ASSERT_NE(LevelCorrection(), nullptr);
  EXPECT_NEAR(LevelCorrection()->At(316200000), 15.0, 1e-3);
  // A window file saved now names the devices of the chosen set.
  ASSERT_TRUE(Pnrm1->SaveWindowFile((dir / "afu.wnd").string()));
  const std::string wnd = orvtest::ReadFile(dir / "afu.wnd");
  EXPECT_NE(wnd.find("ANT=A\r\n"), std::string::npos);

  // No correction: the analyzer's whole range and plain levels again.
  Pnrm1->cbAFU->setCurrentIndex(0);
  Pnrm1->cbAFUChange();
  EXPECT_EQ(Text(Pnrm1->La[0]).find("/м"), std::string::npos);
  EXPECT_EQ(RPUdata.FLow, 9000);
  EXPECT_EQ(RPUdata.FHigh, 2700000000);
  EXPECT_EQ(LevelCorrection(), nullptr);

  // A device that isn't there is told once, however often the plug-in asks.
  RpuLink->AntE = "B";
  RpuLink->PointAfuNames(RPUdata);
  orv::dlg::SetScript(log, "");
  for (int i = 0; i < 3; ++i) RpuCmdHooks.SelectAfuSet(1);
  size_t boxes = 0;
  for (size_t p = 0; (p = Log().find("Не найдена информация о 'B'", p)) != std::string::npos; ++p) ++boxes;
  EXPECT_EQ(boxes, 1u);
}

}  // namespace

// Where the receiver is tuned, in the running panel: the frequency list and its file,
// the neighbourhood dialog, the centre-frequency dialog and automatic frequency
// tracking on a simulated line.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "acquisition.h"
#include "forms.h"
#include "helpers.h"
#include "main1.h"
#include "live_panel.h"
#include "pnrm1_controls.h"
#include "rpucmd.h"
#include "rpucmds.h"
#include "window_input.h"

namespace fs = std::filesystem;

namespace {

void SaveShot(QWidget* w, const char* name) {
  const char* dir = std::getenv("ORVANT_SHOTS");
  if (!dir || !*dir) return;
  fs::create_directories(dir);
  w->grab().save(QString::fromStdString((fs::path(dir) / name).string()));
}

std::string Text(QLabel* l) { return orv::FromQ(l->text()); }

class Track : public orvtest::LivePanel {
 protected:
  Track() : LivePanel("orv_track") {}
  std::vector<std::string> Items() { return FList1->Entries(); }
  void Add(const std::string& shown) {
    FList1->SetShownText(shown);
    FList1->BitBtn1Click();
  }
  void Select(int row) {
    FList1->ListBox1->setCurrentRow(row);
    FList1->ListBox1->item(row)->setSelected(true);
  }
  std::string ListFile() { return orvtest::ReadFile(dir / "flist.ini"); }
  // The panel of a fresh start: the simulator and the settings of the default file.
  void Running() {
    StartPanel();
    Pnrm1->show();
  }
  void StillPanorama() {
    Running();
    StopAcquisition();
  }
};

// ------------------------------------------------------------------ frequency list

TEST_F(Track, EntriesAreSortedKeptTwiceAndComeBackOnTheNextStart) {
  Running();
  FList1->show();
  EXPECT_TRUE(Ini().ReadBool("F-List", "Show", false));
  EXPECT_TRUE(Items().empty());
  for (const char* f : {"00.100.000.000", "00.037.000.000", "00.001.500.000", "00.037.000.000"})
    Add(f);
  EXPECT_EQ(Items(), (std::vector<std::string>{"00.001.500.000", "00.037.000.000",
                                               "00.037.000.000", "00.100.000.000"}));
  SaveShot(FList1, "flist.png");
  FList1->close();
  EXPECT_EQ(ListFile(), "00.001.500.000\r\n00.037.000.000\r\n00.037.000.000\r\n00.100.000.000\r\n");
  EXPECT_FALSE(Ini().ReadBool("F-List", "Show", true));
  EXPECT_EQ(Ini().ReadInteger("F-List", "Left", -1), FList1->x());

  // The next start shows the same list.
  Destroy();
  Create();
  StartPanel();
  FList1->show();
  EXPECT_EQ(Items(), (std::vector<std::string>{"00.001.500.000", "00.037.000.000",
                                               "00.037.000.000", "00.100.000.000"}));
}

TEST_F(Track, DeleteKeyRemovesOnlyTheSelectedEntry) {
  Running();
  FList1->show();
  EXPECT_TRUE(FList1->ListBox1KeyDown(46));  // empty list: nothing happens
  EXPECT_TRUE(Items().empty());
  Add("00.037.000.000");
  Add("00.040.000.000");
  FList1->ListBox1->setCurrentRow(-1);
  FList1->ListBox1->clearSelection();
  FList1->ListBox1KeyDown(46);  // nothing selected
  EXPECT_EQ(Items().size(), 2u);
  EXPECT_FALSE(FList1->ListBox1KeyDown(40));  // other keys are the list's
  Select(0);
  FList1->ListBox1KeyDown(46);
  EXPECT_EQ(Items(), std::vector<std::string>{"00.040.000.000"});
  FList1->close();
  EXPECT_EQ(ListFile(), "00.040.000.000\r\n");
  // Escape closes it the same way: the list is saved.
  FList1->show();
  Add("00.041.000.000");
  FList1->reject();
  EXPECT_FALSE(FList1->isVisible());
  EXPECT_EQ(ListFile(), "00.040.000.000\r\n00.041.000.000\r\n");
  EXPECT_FALSE(Ini().ReadBool("F-List", "Show", true));
}

TEST_F(Track, EntryFieldKeepsDigitsUpToItsCeilingAndFollowsTheCentre) {
  Running();
  FList1->show();
  EXPECT_EQ(FList1->ShownText(), "00.037.000.000");  // the centre of the panorama
  FList1->edFreq->setText("99999999999");
  EXPECT_EQ(FList1->ShownText(), "08.999.999.999");
  FList1->edFreq->setText("");
  EXPECT_EQ(FList1->ShownText(), "00.000.000.000");
  Pnrm1->SetFreqSpan(41000000, RPUdata.Settings.Span, true, true);
  EXPECT_EQ(FList1->ShownText(), "00.041.000.000");
}

TEST_F(Track, DoubleClickRetunesKeepingTheSpan) {
  StillPanorama();
  FList1->show();
  Add("00.040.000.000");
  Add("00.000.010.000");  // below what the analyzer can show with this span
  const std::string before = Log();
  Select(1);
  FList1->ListBox1DblClick();
  EXPECT_EQ(RPUdata.Settings.Freq, 40000000);
  EXPECT_EQ(RPUdata.Settings.Span, 5000000);
  EXPECT_EQ(Text(Pnrm1->LbCentr), "00.040.000.000");
  EXPECT_EQ(Log(), before);

  // A trimmed centre is applied trimmed, with its message.
  Select(0);
  FList1->ListBox1DblClick();
  EXPECT_EQ(RPUdata.Settings.Span, 5000000);
  EXPECT_GT(RPUdata.Settings.Freq, 10000);
  EXPECT_GE(RPUdata.Settings.Freq - RPUdata.Settings.HalfSpan, 9000);
  EXPECT_NE(Log().find("Левая граница спектра выходит за допустимые границы!"), std::string::npos);
}

TEST_F(Track, DoubleClickOnTheRunningPanoramaMovesTheSweep) {
  Running();
  ASSERT_TRUE(WaitSweeps(1));
  FList1->show();
  Add("00.039.100.000");
  Select(0);
  FList1->ListBox1DblClick();
  ASSERT_TRUE(WaitSweeps(2));
  EXPECT_EQ(RPUdata.Settings.Freq, 39100000);
  EXPECT_EQ(RpuLink->LastFreq, 39100000);  // the receiver was tuned
}

TEST_F(Track, DoubleClickLeavesTheReceiverOfAJobAlone) {
  StillPanorama();
  FList1->show();
  Add("00.040.000.000");
  Select(0);
  // A job holds the panel (the list window was open before): its centre stays.
  for (intptr_t lock : {0, 2}) {
    SCOPED_TRACE(lock);
    ASSERT_EQ(RpuCmd(orv::rpuSetEnabled, reinterpret_cast<void*>(lock)), 1);
    FList1->ListBox1DblClick();
    EXPECT_EQ(RPUdata.Settings.Freq, 37000000);
    EXPECT_EQ(RPUdata.Settings.Span, 5000000);
    ASSERT_EQ(RpuCmd(orv::rpuSetEnabled, reinterpret_cast<void*>(intptr_t(1))), 1);
  }
  FList1->ListBox1DblClick();
  EXPECT_EQ(RPUdata.Settings.Freq, 40000000);
}

TEST_F(Track, DamagedListFileGivesAMessageAndAnEmptyList) {
  Running();
  orvtest::WriteFile(dir / "flist.ini", std::string("00.037.000.000\r\n\0\x01\x02garbage", 25));
  FList1->show();
  EXPECT_TRUE(Items().empty());
  EXPECT_NE(Log().find("Файл списка частот повреждён"), std::string::npos);
  Add("00.037.000.000");
  FList1->close();
  EXPECT_EQ(ListFile(), "00.037.000.000\r\n");
}

TEST_F(Track, RefusedListFileIsKeptUntilTheListIsChanged) {
  Running();
  std::string huge;
  for (int i = 0; i < 10001; ++i) huge += "00.037.000.000\r\n";
  orvtest::WriteFile(dir / "flist.ini", huge);
  FList1->show();
  EXPECT_TRUE(Items().empty());
  EXPECT_NE(Log().find("Файл списка частот слишком велик"), std::string::npos);
  // Closed untouched (also by the exit): the file is not replaced by the empty list.
  FList1->close();
  EXPECT_EQ(ListFile(), huge);
  FList1->show();
  Add("00.041.000.000");
  FList1->close();
  EXPECT_EQ(ListFile(), "00.041.000.000\r\n");
}

// A full list takes no more entries: the file stays one the next start reads back.
TEST_F(Track, AFullListRefusesAnotherEntryAndComesBackWhole) {
  Running();
  std::string full;
  for (int i = 0; i < 10000; ++i) full += "00.037.000.000\r\n";
  orvtest::WriteFile(dir / "flist.ini", full);
  FList1->show();
  ASSERT_EQ(Items().size(), 10000u);
  Add("00.041.000.000");
  EXPECT_NE(Log().find("Список частот заполнен: в нём может быть не более 10000 частот"),
            std::string::npos);
  EXPECT_EQ(Items().size(), 10000u);
  FList1->close();
  EXPECT_TRUE(ListFile() == full) << ListFile().size() << " bytes written";
  FList1->show();
  EXPECT_EQ(Items().size(), 10000u);
  EXPECT_EQ(Log().find("Файл списка частот слишком велик"), std::string::npos);
}

// ------------------------------------------------------------------ neighbourhood dialog

TEST_F(Track, NeighbourhoodDialogShowsModeAndTakesNothingBeforeYes) {
  StillPanorama();
  Ini().WriteString("Mode", "Span", "00.000.300.000");
  const TRpuSettings live = RPUdata.Settings;
  Mode1->FormShow();
  EXPECT_EQ(orv::FromQ(Mode1->edSpan->displayText()), "00.000.300.000");
  EXPECT_EQ(Mode1->cbRBW->currentIndex(), orv::ValueListIndexOf(RPUdata.RbwList, 10000));
  EXPECT_EQ(orv::FromQ(Mode1->edST->text()), "1000");
  EXPECT_EQ(Mode1->cbRBW->count(), Pnrm1->Controls->cbRBW->count());
  // The dialog edits its own fields: the live sweep keeps its span.
  EXPECT_EQ(RPUdata.Settings.Span, live.Span);
  Mode1->edSpan->setText("99999999999");
  EXPECT_EQ(orv::FromQ(Mode1->edSpan->displayText()), "08.999.999.999");
  Mode1->edST->setText("12x");
  EXPECT_EQ(orv::FromQ(Mode1->edST->text()), "2000");
  SaveShot(Mode1, "neighbourhood_dialog.png");
  Mode1->BitBtn2Click();  // "Нет"
  EXPECT_EQ(Mode1->ModalResult, orv::dlg::mrNo);
  EXPECT_EQ(RPUdata.Settings.Span, live.Span);
  EXPECT_EQ(RPUdata.Settings.Freq, live.Freq);
  EXPECT_EQ(Ini().ReadString("Mode", "Span", ""), "00.000.300.000");
  EXPECT_FALSE(Pnrm1->NeighbourhoodShown());
}

TEST_F(Track, YesWritesModeAndStartsTheViewAgain) {
  StillPanorama();
  const TRpuSettings live = RPUdata.Settings;
  Mode1->FormShow();
  const int rbw10k = orv::ValueListIndexOf(RPUdata.RbwList, 10000);
  const int rbw1k = orv::ValueListIndexOf(RPUdata.RbwList, 1000);
  ASSERT_GE(rbw10k, 0);
  ASSERT_NE(rbw10k, rbw1k);
  Mode1->cbRBW->setCurrentIndex(rbw10k);
  Mode1->edSpan->setText("00000400000");
  Mode1->edST->setText("700");
  Mode1->btYesClick();
  EXPECT_EQ(Mode1->ModalResult, orv::dlg::mrYes);
  EXPECT_EQ(Ini().ReadInteger("Mode", "RBW", 0), 10000);
  EXPECT_EQ(Ini().ReadString("Mode", "Span", ""), "00.000.400.000");
  EXPECT_EQ(Ini().ReadInteger("Mode", "tSpan", 0), 700);
  EXPECT_TRUE(Pnrm1->NeighbourhoodShown());
  EXPECT_EQ(RPUdata.Settings.Span, 400000);
  EXPECT_EQ(RPUdata.Settings.RBW, 10000);
  EXPECT_EQ(RPUdata.Settings.SweepTime, 700);
  EXPECT_EQ(RPUdata.Settings.Freq, live.Freq);

  // The next show selects 10 кГц again; "Да" while the view is on starts it again with
  // the new settings, and leaving it gives back the sweep of before the view.
  Mode1->cbRBW->setCurrentIndex(rbw1k);
  Mode1->FormShow();
  EXPECT_EQ(Mode1->cbRBW->currentIndex(), rbw10k);
  Mode1->cbRBW->setCurrentIndex(rbw1k);
  Mode1->btYesClick();
  EXPECT_TRUE(Pnrm1->NeighbourhoodShown());
  EXPECT_EQ(RPUdata.Settings.RBW, 1000);
  EXPECT_EQ(Ini().ReadInteger("Mode", "RBW", 0), 1000);
  Pnrm1->mnOkrModeClick();
  EXPECT_FALSE(Pnrm1->NeighbourhoodShown());
  EXPECT_EQ(RPUdata.Settings.Span, live.Span);
  EXPECT_EQ(RPUdata.Settings.RBW, live.RBW);
  EXPECT_EQ(RPUdata.Settings.SweepTime, live.SweepTime);
}

// [Mode] REF_Level=7 is a level of 10 dB attenuation (eight levels, up to 100 dBuV):
// the dialog shows it, "Да" keeps it, and the view sweeps with it.
TEST_F(Track, NeighbourhoodDialogKeepsAReferenceLevelItsAttenuationAllows) {
  StillPanorama();
  Ini().WriteInteger("Mode", "REF_Level", 7);
  Ini().WriteInteger("Mode", "Att", 1);
  Mode1->show();
  EXPECT_EQ(Mode1->cbATT->currentIndex(), 1);
  ASSERT_EQ(Mode1->cbREF->count(), 8);
  EXPECT_EQ(Mode1->cbREF->currentIndex(), 7);
  EXPECT_EQ(orv::FromQ(Mode1->cbREF->currentText()), "100 дБ");
  SaveShot(Mode1, "neighbourhood_dialog_ref.png");
  orvtest::ClickOn(Mode1->btYes);
  EXPECT_EQ(Ini().ReadInteger("Mode", "REF_Level", -1), 7);
  EXPECT_EQ(Ini().ReadInteger("Mode", "Att", -1), 1);
  ASSERT_TRUE(Pnrm1->NeighbourhoodShown());
  EXPECT_EQ(int32_t(RPUdata.Settings.AttIdx), 1);
  EXPECT_EQ(int32_t(RPUdata.Settings.RefIdx), 7);
  EXPECT_EQ(int32_t(RPUdata.Settings.RefLevel), 100);
  EXPECT_EQ(Pnrm1->Controls->cbREF->currentIndex(), 7);
}

TEST_F(Track, ViewEnteredBeforeAnyYesUsesTheBandwidthsOfMode) {
  // The dialog was made before the panel knew its bandwidth lists: the view still
  // sweeps with the [Mode] bandwidths, not with the narrowest ones.
  StillPanorama();
  Pnrm1->mnOkrModeClick();
  ASSERT_TRUE(Pnrm1->NeighbourhoodShown());
  EXPECT_EQ(RPUdata.Settings.RBW, 10000);
  EXPECT_EQ(RPUdata.Settings.VBW, 3000);
  EXPECT_EQ(RPUdata.Settings.Span, 200000);
}

TEST_F(Track, PopupItemRunsTheDialog) {
  StillPanorama();
  orv::dlg::SetScript(log, "6");
  Pnrm1->mnN3->trigger();
  EXPECT_NE(Log().find("Настройка Режима Просмотра Окрестности|"), std::string::npos);
  EXPECT_TRUE(Pnrm1->NeighbourhoodShown());
  EXPECT_EQ(RPUdata.Settings.Span, 200000);  // [Mode] of the default file
  EXPECT_EQ(RPUdata.Settings.RBW, 10000);
}

// ------------------------------------------------------------------ centre dialog

TEST_F(Track, CentreDialogFieldsAndChecks) {
  StillPanorama();
  Fcentr1->FormShow();
  EXPECT_EQ(TFcentr1::ValueText(Fcentr1->edFc), "00037000000");
  EXPECT_EQ(TFcentr1::ValueText(Fcentr1->edFmin), "00034500000");
  EXPECT_EQ(TFcentr1::ValueText(Fcentr1->edFmax), "00039500000");
  SaveShot(Fcentr1, "centre_dialog.png");
  Fcentr1->edFc->setText("0004");
  EXPECT_EQ(TFcentr1::ValueText(Fcentr1->edFc), "00040000000");

  Fcentr1->ModalResult = orv::dlg::mrNone;
  TFcentr1::SetValueText(Fcentr1->edFmin, "00001000000");
  TFcentr1::SetValueText(Fcentr1->edFmax, "00001000000");
  const std::string before = Log();
  Fcentr1->btSetFFClick();
  EXPECT_EQ(Log(), before + "ОШИБКА ВВОДА|Fмакс меньше или равно Fмин!\n");
  EXPECT_EQ(Fcentr1->ModalResult, orv::dlg::mrNone);  // the dialog stays
  EXPECT_EQ(TFcentr1::ValueText(Fcentr1->edFmax), "00001000000");

  TFcentr1::SetValueText(Fcentr1->edFmax, "00003000000");
  Fcentr1->btSetFFClick();
  EXPECT_EQ(Fcentr1->ModalResult, orv::dlg::mrYes);
  Pnrm1->cbAFT->setChecked(true);
  Pnrm1->CentreDialogDone(Fcentr1->ModalResult, Fcentr1->Centre(), Fcentr1->Fmin(), Fcentr1->Fmax());
  EXPECT_EQ(RPUdata.Settings.Freq, 2000000);
  EXPECT_EQ(RPUdata.Settings.Span, 2000000);
  EXPECT_FALSE(Pnrm1->cbAFT->isChecked());

  // A centre keeps the span.
  Pnrm1->CentreDialogDone(orv::dlg::mrOk, 40000000, 0, 0);
  EXPECT_EQ(RPUdata.Settings.Freq, 40000000);
  EXPECT_EQ(RPUdata.Settings.Span, 2000000);
  Pnrm1->CentreDialogDone(orv::dlg::mrCancel, 1, 2, 3);
  EXPECT_EQ(RPUdata.Settings.Freq, 40000000);

  // In zero span both range fields are the centre.
  Pnrm1->rgRazvClick(1);
  Fcentr1->FormShow();
  EXPECT_EQ(TFcentr1::ValueText(Fcentr1->edFmin), "00040000000");
  EXPECT_EQ(TFcentr1::ValueText(Fcentr1->edFmax), "00040000000");
}

TEST_F(Track, FButtonRunsTheCentreDialog) {
  StillPanorama();
  Pnrm1->SetFreqSpan(38000000, 2000000, true, true);
  orv::dlg::SetScript(log, "6");  // "Установить Fмин...Fмакс" with the range shown
  Pnrm1->btSetFc->click();
  EXPECT_NE(Log().find("Введите частоту или диапазон|"), std::string::npos);
  EXPECT_EQ(RPUdata.Settings.Freq, 38000000);
  EXPECT_EQ(RPUdata.Settings.Span, 2000000);
  orv::dlg::SetScript(log, "2");
  Pnrm1->btSetFc->click();
  EXPECT_EQ(RPUdata.Settings.Freq, 38000000);
}

// ------------------------------------------------------------------ tracking

// The simulator with one line at 37.1 MHz over its noise.
class Tracking : public Track {
 protected:
  void SetUp() override {
    Track::SetUp();
    Destroy();
    orvtest::WriteFile(dir / "demo.tab", "NW=3\r\nNL=18\r\nSZ=zspan.ini\r\n-37.1;70;5\r\n");
    Create();
  }
  void StartTracking(int mode, int filter = 0) {
    orv::TAftParams p;
    p.Mode = mode;
    p.Filter = filter;
    fmAFT->SetParams(p);
    Pnrm1->cbAFT->setChecked(true);
  }
};

TEST_F(Tracking, MarkerFollowsTheLine) {
  Running();
  ASSERT_TRUE(WaitSweeps(1));
  StartTracking(1);
  EXPECT_EQ(Pnrm1->AftTarget, 37000000);
  ASSERT_TRUE(WaitSweeps(3));
  const double df = double(RPUdata.Settings.Span / RPUdata.Points);
  EXPECT_LE(std::llabs(Pnrm1->AftTarget - 37100000), int64_t(2 * df));
  EXPECT_LE(std::llabs(Pnrm1->CursorFreq - 37100000), int64_t(3 * df));
  EXPECT_EQ(RPUdata.Settings.Freq, 37000000);  // the receiver stays
  EXPECT_TRUE(Pnrm1->pnFreq->isVisible());
  EXPECT_NE(orv::FromQ(fmAFT->meZona->displayText()), "000.000.000");
  SaveShot(Pnrm1, "tracking_marker.png");
  // Unchecking hides the read-outs.
  Pnrm1->cbAFT->setChecked(false);
  EXPECT_FALSE(Pnrm1->pnFreq->isVisible());
}

TEST_F(Tracking, AnalyzerBringsTheCentreToTheLine) {
  Running();
  ASSERT_TRUE(WaitSweeps(1));
  StartTracking(0);
  for (int i = 0; i < 10 && std::llabs(RPUdata.Settings.Freq - 37100000) > RPUdata.Settings.RBW; ++i)
    ASSERT_TRUE(WaitSweeps(1));
  EXPECT_LE(std::llabs(RPUdata.Settings.Freq - 37100000), RPUdata.Settings.RBW);
  EXPECT_EQ(RPUdata.Settings.Span, 5000000);
  EXPECT_EQ(Pnrm1->AftTarget, RPUdata.Settings.Freq);
  ASSERT_TRUE(WaitSweeps(2));
  EXPECT_LE(std::llabs(RPUdata.Settings.Freq - 37100000), RPUdata.Settings.RBW);  // and stays
}

TEST_F(Tracking, NothingMovesWhileThePanelIsLockedOrInZeroSpan) {
  Running();
  ASSERT_TRUE(WaitSweeps(1));
  StartTracking(0);
  Form1->btExit->setEnabled(false);  // a job holds the panel
  ASSERT_TRUE(WaitSweeps(3));
  EXPECT_EQ(RPUdata.Settings.Freq, 37000000);
  Form1->btExit->setEnabled(true);
  Pnrm1->rgRazvClick(1);
  ASSERT_TRUE(WaitSweeps(2));
  EXPECT_EQ(RPUdata.Settings.Freq, 37000000);
  EXPECT_EQ(RPUdata.Settings.Span, 0);
}

TEST_F(Tracking, OnlyTheLiveSpectrumIsTracked) {
  StillPanorama();
  StartTracking(0);
  const int n = RPUdata.Points;
  ASSERT_GT(n, 300);
  for (int i = 0; i < n; ++i) RPUdata.Levels[i] = i == n / 2 + 10 ? 80.0f : 20.0f;
  Pnrm1->SetWindowState(TPnrm1::kFrozen);  // a trace frozen by the plug-in
  Pnrm1->DrawSpectrum();
  EXPECT_EQ(RPUdata.Settings.Freq, 37000000);
  // The same trace live: the receiver goes to its peak.
  Pnrm1->SetWindowState(TPnrm1::kLive);
  Pnrm1->DrawSpectrum();
  const int64_t df = RPUdata.Settings.Span / n;
  EXPECT_LE(std::llabs(RPUdata.Settings.Freq - (37000000 - 2500000 + (n / 2 + 10) * df)), df);
}

TEST_F(Tracking, CaptureTakesTheCursorFrequency) {
  StillPanorama();
  const int w = Pnrm1->PlotCanvas().width() - 1;
  Pnrm1->ImSpecMouseDown(w * 3 / 4, 40, true);
  Pnrm1->ImSpecMouseUp(w * 3 / 4, 40);
  ASSERT_TRUE(Pnrm1->mnCaptAFT->isEnabled());
  Pnrm1->mnCaptAFT->trigger();
  EXPECT_TRUE(Pnrm1->cbAFT->isChecked());
  EXPECT_EQ(Pnrm1->AftTarget, 38250000);
  EXPECT_FALSE(Pnrm1->CursorShown);
}

// A trace with nothing standing out: tracking has no peak to follow, so neither the
// receiver nor the marker walks off (it went 240 kHz down every sweep).
class TrackingFlat : public Track {
 protected:
  void SetUp() override {
    Track::SetUp();
    Destroy();
    orvtest::WriteFile(dir / "demo.tab", "NW=0\r\nNL=18\r\n");
    Create();
  }
};

TEST_F(TrackingFlat, NothingWalksOffAFlatTrace) {
  Running();
  ASSERT_TRUE(WaitSweeps(1));
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode == 0 ? "Анализатор" : "Маркер");
    orv::TAftParams p;
    p.Mode = mode;
    fmAFT->SetParams(p);
    orvtest::OperatorClick(Pnrm1->cbAFT);
    ASSERT_TRUE(Pnrm1->cbAFT->isChecked());
    ASSERT_TRUE(WaitSweeps(6));
    EXPECT_EQ(RPUdata.Settings.Freq, 37000000);
    EXPECT_EQ(Pnrm1->AftTarget, 37000000);
    EXPECT_EQ(Text(Pnrm1->LbCentr), "00.037.000.000");
    orvtest::OperatorClick(Pnrm1->cbAFT);
    ASSERT_FALSE(Pnrm1->cbAFT->isChecked());
  }
}

// The marks around the tracked peak are drawn in pixels: on a plot of about 2.2 pixels
// per point, a filter of 5 points (2 either side of the middle) is marked 4 pixels
// either side of the crosshair.
TEST_F(Tracking, FilterMarksAreDrawnInPixels) {
  StillPanorama();
  auto* wide = new TPnrm1(nullptr, QSize(1100, 500));
  wide->show();
  std::swap(Pnrm1, wide);
  orv::TAftParams params;
  params.Mode = 1;
  params.Filter = 50;  // as wide as the RBW
  fmAFT->SetParams(params);
  RPUdata.Settings.RBW = 50000;  // 5 points of 10 kHz
  orvtest::OperatorClick(Pnrm1->cbAFT);
  ASSERT_TRUE(Pnrm1->cbAFT->isChecked());
  Pnrm1->UpdateScaleFactors();
  const double p = RpuLink->PixelStep;
  ASSERT_NEAR(p, 2.2, 0.01);
  // A group of five strong points a little right of the centre, over a flat floor.
  const int n = RPUdata.Points;
  RPUdata.TopLevel = 90;
  for (int i = 0; i < n; ++i) {
    const double level = i >= 260 && i <= 264 ? 80.0 : 20.0;
    RPUdata.Levels[i] = float(level);
    RpuLink->Polyline[i] = {int32_t(std::lround(i * p)), LevelToY(level)};
  }
  Pnrm1->DrawSpectrum();
  const QImage& img = Pnrm1->PlotCanvas();
  const int x = int(std::lround(262 * p + 0.5)), y = LevelToY(80.0);
  EXPECT_EQ(Pnrm1->AftTarget, 37000000 - 2500000 + 262 * 10000);
  // Above the trace, between the marks' tops and the crosshair's line: the filter marks
  // at x +- 4 change the plot there, x +- 2 is left as it was.
  const QRgb mark = FromTColor(Pnrm1->CrosshairColour).rgb() & 0xFFFFFF;
  for (int row = y - 9; row < y - 1; ++row) {
    for (int dx : {-4, 4})
      EXPECT_EQ(img.pixel(x + dx, row) & 0xFFFFFF, (Pnrm1->picCLR.pixel(x + dx, row) ^ mark) & 0xFFFFFF)
          << "dx " << dx << " row " << row;
    for (int dx : {-2, 2})
      EXPECT_EQ(img.pixel(x + dx, row) & 0xFFFFFF, Pnrm1->picCLR.pixel(x + dx, row) & 0xFFFFFF)
          << "dx " << dx << " row " << row;
  }
  SaveShot(Pnrm1, "tracking_filter_marks.png");
  std::swap(Pnrm1, wide);
  wide->hide();
  delete wide;
  Pnrm1->InstallHooks();
}

TEST_F(Tracking, SettingsDialogKeepsAft) {
  StillPanorama();
  orv::TAftParams p;
  p.Filter = 12;
  p.Zona = 30;
  p.Mode = 0;
  fmAFT->SetParams(p);
  fmAFT->btYesClick();
  EXPECT_EQ(Ini().ReadInteger("AFT", "Filter", -1), 12);
  EXPECT_EQ(Ini().ReadInteger("AFT", "Zona", -1), 30);
  EXPECT_EQ(Ini().ReadInteger("AFT", "Mode", -1), 0);
  fmAFT->tbFilter->setValue(40);
  fmAFT->btNoClick();  // "Нет" gives back what is stored
  EXPECT_EQ(fmAFT->tbFilter->value(), 12);
  orv::dlg::SetScript(log, "7");
  ASSERT_NE(Pnrm1->mnAFT, nullptr);
  Pnrm1->mnAFT->trigger();
  EXPECT_NE(Log().find("Параметры АПЧ|"), std::string::npos);
  SaveShot(fmAFT, "aft_dialog.png");
}

}  // namespace

// Panorama window files: the current trace saved with its settings, a saved trace
// shown in place of the live one, the plug-in's frozen trace, and back to live.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QGroupBox>
#include <QMenu>
#include <cmath>
#include <filesystem>
#include <vector>

#include "acquisition.h"
#include "dialogs.h"
#include "fmrpu.h"
#include "form1.h"
#include "helpers.h"
#include "inifile.h"
#include "initext.h"
#include "pnrm1.h"
#include "pnrm1_controls.h"
#include "qtext.h"
#include "rpusettings.h"
#include "wndfile.h"

namespace {

const char kWndFilter[] = "Окно (*.wnd)|*.wnd";

std::string WndFolder() { return fmRPU ? fmRPU->ProgDir + "WND" : std::string("WND"); }

std::string WithDefaultExt(const std::string& path) {
  const std::filesystem::path p(path);
  return p.has_extension() ? path : path + ".wnd";
}

}  // namespace

bool TPnrm1::SaveWindowFile(const std::string& path) {
  // The levels of one sweep: the acquisition is paused while they are copied.
  std::vector<float> levels(kMaxPoints);
  const bool grabbed = GrabReceiver();
  const int32_t points = std::clamp<int32_t>(RPUdata.Points, 0, kMaxPoints);
  for (int32_t i = 0; i < points; ++i) levels[size_t(i)] = RPUdata.Levels[i];
  if (grabbed) FlagSet(PauseFlag, false);

  orv::WndTrace t;
  t.mainShow = Form1 && Form1->cbSubSys ? Form1->cbSubSys->currentIndex() : -1;
  t.analyzerName = RPUdata.AnalyzerName ? RPUdata.AnalyzerName : "";
  // The devices of the corrected component, when one is chosen.
  const int set = cbAFU ? cbAFU->currentIndex() : 0;
  t.afu = set == 1 ? &RPUdata.AfuE : set == 2 ? &RPUdata.AfuH : nullptr;
  t.points = points;
  t.dynRange = RPUdata.DynRange;
  t.topLevel = RPUdata.TopLevel;
  t.levels = levels.data();
  const std::string key = fmRPU ? fmRPU->Saved.Driver : std::string();
  if (orv::SaveWndFile(path, RPUdata.Settings, RPUdata.ProgDelay, key, t)) return true;
  orv::dlg::MessageBox("Не удалось записать файл " + path, "ОШИБКА",
                       orv::dlg::MB_OK | orv::dlg::MB_ICONERROR);
  return false;
}

void TPnrm1::mnSaveClick() {
  std::string path;
  if (!orv::dlg::SaveFileDialog("Сохранить файл?", kWndFilter, WndFolder(), path)) return;
  SaveWindowFile(WithDefaultExt(path));
}

void TPnrm1::mnOpenClick(bool sender) {
  std::string path;
  if (sender && !orv::dlg::OpenFileDialog("Открыть файл?", kWndFilter, WndFolder(), path)) return;
  if (!Controls) return;
  TRpuControlsView& c = *Controls;
  const bool wasLive = WindowState() == kLive;
  // The sweeps end first: none starts once the state has changed, and one under way is
  // waited for, so nothing overwrites the file's trace or the frozen one.
  SetWindowState(sender ? kWindowFile : kFrozen);
  const bool grabbed = GrabReceiver();
  if (wasLive) {
    // The live state is put aside once; a second file replaces only the first.
    c.LiveBlock = NeighbourhoodShown() ? SavedBlock : RPUdata.Settings;
    c.LivePoints = RPUdata.Points;
    c.LiveFullScale = RpuLink ? RpuLink->FullScale : 1000.0f;
    c.LiveRange = RPUdata.DynRange;
    c.LiveDelay = RPUdata.ProgDelay;
    ImSpec->setContextMenuPolicy(Qt::NoContextMenu);
    c.mnSettings->setEnabled(false);
    if (fmRPU) {
      orv::TIniFile ini(fmRPU->IniPath);
      SaveSettings(ini);
    }
    cbAFU->hide();
    pnOver->hide();
  }
  gbRPU->setEnabled(false);
  FlagSet(HoldFlag, true);
  if (sender) OpenWindowFile(path);
  if (grabbed) FlagSet(PauseFlag, false);
}

void TPnrm1::OpenWindowFile(const std::string& path) {
  if (!Controls) return;
  TRpuControlsView& c = *Controls;
  // An unreadable or foreign file gives the defaults of every key.
  orv::IniText ini;
  ini.Load(path);
  // The receiver group is frozen here; only the box's own state says whether
  // the analyzer has an attenuator.
  const bool att = !c.cbATT->testAttribute(Qt::WA_ForceDisabled);
  orv::LoadRpuSettings(ini, RPUdata, fmRPU ? fmRPU->Saved.Driver : std::string(), att);
  if (RPUdata.Settings.SweepMode > 0) RPUdata.Settings.Span = 0;

  orv::WndDefaults d;
  d.points = RPUdata.Points;
  d.refLevel = RPUdata.Settings.RefLevel;
  d.rawFullScale = RpuLink ? RpuLink->FullScale : 1000.0;
  std::vector<int32_t> raw(kMaxPoints);
  if (RpuLink)
    for (int i = 0; i < kMaxPoints; ++i) raw[size_t(i)] = int32_t(RpuLink->RawTrace[i]);
  d.raw = raw.data();
  d.rawCount = kMaxPoints;
  const orv::WndContents w = orv::ReadWndContents(ini, d);

  RPUdata.Points = w.points;
  if (RpuLink) {
    RpuLink->LastFreq = -1;
    RpuLink->LastSpan = -1;
  }
  AfuOn = w.afuOn;
  RPUdata.DynRange = w.dynRange;
  if (w.currentFormat) RPUdata.TopLevel = w.topLevel;
  else if (RpuLink) RpuLink->FullScale = float(w.rawFullScale);
  Set_RPUClick();
  if (w.currentFormat) RPUdata.TopLevel = w.topLevel;
  UpdateScaleFactors();

  // The record holds the levels shown, as after a sweep: a freeze over the file keeps
  // them, and the plug-in reads what the plot shows.
  for (int32_t i = 0; i < w.points; ++i)
    RPUdata.Levels[i] = w.currentFormat
                            ? w.levels[size_t(i)]
                            : float(RawToLevel(RPUdata, float(w.rawFullScale), w.raw[size_t(i)]));
  if (RpuLink) {
    const double step = RpuLink->PixelStep;
    for (int32_t i = 0; i < w.points; ++i) {
      RpuLink->Polyline[i].x = int32_t(std::lround(i * step));
      RpuLink->Polyline[i].y = w.currentFormat
                                   ? LevelToY(w.levels[size_t(i)])
                                   : orv::WndRawToY(w.raw[size_t(i)], w.rawFullScale, PlotH());
    }
  }
  HzPerPixel = double(RPUdata.Settings.Span) / std::max(1, PlotW());
  DbPerPixel = double(RPUdata.DynRange) / std::max(1, PlotH());
  DrawSpectrum();
  UpdateLevelScale();
  SetCaption("Файл - " + path);
  c.mnClose->setEnabled(true);
  c.mnSave->setEnabled(false);
}

void TPnrm1::mnCloseClick() {
  if (!Controls || WindowState() == kLive) return;
  TRpuControlsView& c = *Controls;
  gbRPU->setEnabled(true);
  RPUdata.Settings = c.LiveBlock;
  RPUdata.Points = c.LivePoints;
  if (RpuLink) RpuLink->FullScale = c.LiveFullScale;
  RPUdata.DynRange = c.LiveRange;
  RPUdata.ProgDelay = c.LiveDelay;
  c.edDelay->setText(QString::number(c.LiveDelay));
  // Live again before the block is applied, so the receiver is given all of it.
  SetWindowState(kLive);
  if (RpuLink) {
    RpuLink->LastFreq = -1;
    RpuLink->LastSpan = -1;
  }
  ForgetSentValues();
  Set_RPUClick();
  UpdateScaleFactors();
  ImSpec->setContextMenuPolicy(RPUdata.Settings.SweepMode == 0 ? Qt::CustomContextMenu
                                                               : Qt::NoContextMenu);
  SetSpecMode(-1);
  SetSpecMode(0);
  c.mnClose->setEnabled(false);
  c.mnSave->setEnabled(true);
  c.mnSettings->setEnabled(true);
  SetCaption("Анализатор " + std::string(RPUdata.AnalyzerName ? RPUdata.AnalyzerName : ""));
  // The unit of the correction in use: the one of before, or one the plug-in chose
  // while the trace was frozen.
  AfuOn = LevelCorrection() != nullptr;
  cbAFU->show();
  UpdateLevelScale();
}

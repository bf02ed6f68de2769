// The panorama's receiver settings: [RPU] of the main settings file and the applying
// of a settings block to the receiver controls and the receiver.
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>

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
#include "wait1.h"

#include <QComboBox>

namespace {
std::string DriverKey() { return fmRPU ? fmRPU->Saved.Driver : std::string(); }
}  // namespace

void TPnrm1::LoadSettings(const std::string& path) {
  orv::TIniFile ini(path);
  orv::IniFileStore store(ini);
  // The box's own state: a locked panorama (its parents disabled) keeps the attenuator.
  const bool att = Controls && !Controls->cbATT->testAttribute(Qt::WA_ForceDisabled);
  orv::LoadRpuSettings(store, RPUdata, DriverKey(), att);
  if (Controls) Controls->edDelay->setText(QString::number(RPUdata.ProgDelay));
}

bool TPnrm1::SaveSettings(orv::TIniFile& ini) {
  // A shown window file, a frozen trace or the neighbourhood view has the live
  // settings (and a window file the live program delay) put aside.
  TRpuSettings block = RPUdata.Settings;
  int32_t delay = RPUdata.ProgDelay;
  if (Controls && WindowState() != kLive) {
    block = Controls->LiveBlock;
    delay = Controls->LiveDelay;
  } else if (NeighbourhoodShown()) {
    block = SavedBlock;
  }
  // The keys reach the file in one write, whole: a stop in between can't leave some of
  // them old and some new.
  ini.Hold();
  orv::IniFileStore store(ini);
  bool ok = orv::SaveRpuSettings(store, block, delay, DriverKey());
  // The chosen plug-in; with none offered the key would only repeat its default.
  if (Form1 && Form1->cbSubSys && Form1->cbSubSys->count() > 0)
    ok &= ini.WriteInteger("Main", "Show", Form1->cbSubSys->currentIndex());
  return ini.Commit() && ok;
}

void TPnrm1::mnSaveSETClick() {
  if (!fmRPU) return;
  orv::TIniFile ini(fmRPU->IniPath);
  if (!SaveSettings(ini))
    orv::dlg::MessageBox("Не удалось записать файл \"" + ini.FileName() + "\"", "ОШИБКА",
                         orv::dlg::MB_OK | orv::dlg::MB_ICONERROR);
}

void TPnrm1::ReloadSettings() {
  if (!fmRPU) return;
  const int64_t freq = RPUdata.Settings.Freq;
  const int32_t points = RPUdata.Points;
  LoadSettings(fmRPU->IniPath);
  RPUdata.Settings.Freq = freq;
  RPUdata.Points = points;
  Set_RPUClick();
}

void TPnrm1::Set_RPUClick() {
  TRpuSettings& s = RPUdata.Settings;
  // 1. Out of the receiver mode first, when it is on and no longer asked for.
  if (RpuLink && RpuLink->ReceiverMode && s.SweepMode != 2) {
    if (fmRPU) fmRPU->SetESPIMode(false);
    RpuLink->ReceiverMode = 0;
    return;
  }
  const bool live = WindowState() == kLive;
  // The wait window, unless the caller shows it already (and closes it itself).
  // Shown without running pending events: nothing else may start in between.
  const bool showWait = live && Wait1 && !Wait1->isVisible();
  if (showWait) {
    Wait1->show();
    Wait1->repaint();
  }
  RepaintPlot();

  // 3-4. The band, in zero span when the block asks for it (the trace buffers have
  // their full capacity from the start).
  const int32_t mode = s.SweepMode;
  SetFreqSpan(s.Freq, mode == 1 ? 0 : int64_t(s.Span), true, false);

  if (Controls) {
    TRpuControlsView& c = *Controls;
    // 5. Attenuator, then the REF level that depends on it.
    c.AttBox.SetItemIndex(s.AttIdx);
    c.rpuATTChange(false);
    c.RefBox.SetItemIndex(s.RefIdx);
    c.rpuREFChange(true);

    // 6. Bandwidths; the sweep time first when one of them gets narrower.
    const int32_t rbw = s.RBWIdx, vbw = s.VBWIdx, st = s.SweepTime;
    const bool first = orv::SweepTimeFirst(rbw, vbw, c.cbRBW->currentIndex(), c.cbVBW->currentIndex());
    if (first) {
      rpuEdST->setText(QString::number(st));
      btSetSTClick();
    }
    c.RbwBox.SetItemIndex(rbw);
    c.rpuRBWChange();
    c.VbwBox.SetItemIndex(vbw);
    c.rpuVBWChange();
    if (!first) {
      rpuEdST->setText(QString::number(st));
      btSetSTClick();
    }

    // 7. Filter and spectrum mode.
    c.cbFiltr->setChecked(s.FilterOrder != 0);
    if (s.FilterOrder != 0) s.FilterOrder = 9;
  } else {
    rpuEdST->setText(QString::number(s.SweepTime));
    btSetSTClick();
  }
  if (showWait) Wait1->close();
  SetSpecMode(s.SpecMode);

  // 8. The sweep kind; sweep mode 2 switches the analyzer into its receiver mode.
  if (RpuLink && RpuLink->ReceiverMode == 0 && s.SweepMode == 2) {
    s.SweepMode = rbEnvelope->isChecked() ? 1 : 0;
    RpuLink->ReceiverMode = uint8_t(fmRPU ? fmRPU->SetESPIMode(true) : 0);
  } else if (mode == 0 || mode == 1) {
    s.SweepMode = mode;
    RazvIndex = mode;
    (mode == 0 ? rbSweep : rbEnvelope)->setChecked(true);
    cbAFT->setEnabled(mode == 0);
    AttachPopup(mode == 0 && live);
  }
}

void TPnrm1::ForgetSentValues() {
  if (!Controls) return;
  Controls->RefBox.SetTag(-1);
  Controls->AttBox.SetTag(-1);
}

void TPnrm1::ReapplyRbw() {
  if (!Controls) return;
  const int32_t st = RPUdata.Settings.SweepTime;
  Controls->rpuRBWChange();
  RPUdata.Settings.SweepTime = st;
}

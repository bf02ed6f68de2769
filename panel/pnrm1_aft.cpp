// Automatic frequency tracking of the panorama: the check box "АПЧ", the popup item
// "Захватить АПЧ", the settings menu item and the search after each drawn trace.
#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "acquisition.h"
#include "aft.h"
#include "dialogs.h"
#include "fmaft.h"
#include "form1.h"
#include "pnrm1.h"
#include "pnrm1_controls.h"
#include "qtext.h"

void TPnrm1::BuildAftControls() {
  connect(cbAFT, &QCheckBox::toggled, this, [this] { RunGuarded("panorama", [this] { cbAFTClick(); }); });
  connect(mnCaptAFT, &QAction::triggered, this,
          [this] { RunGuarded("panorama", [this] { mnCaptAFTClick(); }); });
  if (Controls && Controls->mnSettings) {
    mnAFT = Controls->mnSettings->addAction(orv::ToQ("АПЧ"));
    connect(mnAFT, &QAction::triggered, this, [this] { RunGuarded("panorama", [this] { mnAFTClick(); }); });
  }
}

void TPnrm1::cbAFTClick() {
  AftTarget = RPUdata.Settings.Freq;
  if (!cbAFT->isChecked()) SetCursorMode(false);
}

void TPnrm1::mnCaptAFTClick() {
  if (cbAFT->isChecked()) AftTarget = RPUdata.Settings.Freq;
  else cbAFT->setChecked(true);
  AftTarget = CursorFreq;
  CursorShown = false;
}

void TPnrm1::mnAFTClick() {
  if (fmAFT) orv::dlg::RunModal(*fmAFT);
}

void TPnrm1::TrackFrequency() {
  if (!cbAFT->isChecked() || !RpuLink) return;
  // Only the live receiver of an unlocked panel is tracked: a centre that a running
  // job has set is never moved, nor a window file or a frozen trace.
  if (windowState_ != kLive || !isEnabled()) return;
  if (Form1 && Form1->btExit && !Form1->btExit->isEnabled()) return;
  const TRpuSettings& s = RPUdata.Settings;
  const int32_t n = std::clamp<int32_t>(RPUdata.Points, 0, kMaxPoints);
  int32_t y[kMaxPoints];
  for (int32_t i = 0; i < n; ++i) y[i] = RpuLink->Polyline[i].y;
  orv::TAftInput in;
  in.SweepMode = s.SweepMode;
  in.Span = s.Span;
  in.HalfSpan = s.HalfSpan;
  in.Freq = s.Freq;
  in.RBW = s.RBW;
  in.Target = AftTarget;
  in.Points = n;
  in.Y = y;
  const orv::TAftParams params = fmAFT ? fmAFT->Params() : orv::TAftParams{};
  orv::TAftResult r;
  if (!orv::TrackPeak(in, params, r)) return;
  if (fmAFT) fmAFT->ShowZone(r.Zone);
  if (!r.Found) {
    // Nothing to follow: the target and the receiver stay.
  } else if (params.Mode == 1) {
    AftTarget = r.PeakFreq;
  } else {
    // The sweep thread leaves Busy clear before it hands a trace over, and only it
    // knows when a sweep runs: the retune doesn't touch the flag.
    SetFreqSpan(r.PeakFreq, s.Span, true, false);
    AftTarget = RPUdata.Settings.Freq;
  }
  if (!CursorShown) {
    // The strokes mark the search window and the filter's half length, both in pixels.
    const double p = RpuLink->PixelStep;
    ShowCursor(int(std::lround(r.Peak * p + 0.5)), r.Level, int(std::lround(r.Half * p)),
               int(std::lround(r.FilterHalf * p)));
  }
}

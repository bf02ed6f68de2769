/*
 * Carries out numbered host commands on the panel: RpuCmd builds a PanelHost and passes it with
 * RPUdata to orv::RpuCommand, which works through its overrides. Many overrides try a hook in
 * RpuCmdHooks first and otherwise fall back on the panorama window, the shared record or the
 * receiver link. When the target is absent too, they do nothing or give a neutral value.
 */
#include "rpucmd.h"

#include <QComboBox>
#include <QPainter>
#include <QToolButton>
#include <cstdio>
#include <exception>

#include "acquisition.h"
#include "fmrpu_link.h"
#include "form1.h"
#include "forms.h"
#include "pnrm1.h"
#include "pump.h"
#include "qtext.h"
#include "rpuhost.h"

TRpuCmdHooks RpuCmdHooks;

namespace {

// The panel as the callback's commands see it.
class PanelHost : public orv::TRpuHost {
 public:
  void ReloadSettings() override {
    if (RpuCmdHooks.ReloadSettings) RpuCmdHooks.ReloadSettings();
  }
  int32_t SweepTimeMs() override {
    return RpuCmdHooks.SweepTimeMs ? RpuCmdHooks.SweepTimeMs() : RPUdata.Settings.SweepTime;
  }
  void ApplySettings() override {
    if (RpuCmdHooks.ApplySettings) RpuCmdHooks.ApplySettings();
    else if (Pnrm1) Pnrm1->Set_RPUClick();
  }
  // The window state changes before the enabling: 0 on a frozen window makes it live and then
  // disables it, while 2 freezes it and leaves it enabled.
  void SetPanoramaEnabled(int32_t n) override {
    if (RpuCmdHooks.SetEnabled) {
      RpuCmdHooks.SetEnabled(n);
      return;
    }
    if (!Pnrm1) return;
    // A window shown (a file or a frozen spectrum) gives way to the live spectrum;
    // 2 freezes the one shown.
    if (n != 2 && Pnrm1->WindowState() != TPnrm1::kLive) Pnrm1->SetWindowState(TPnrm1::kLive);
    if (n == 2) Pnrm1->SetWindowState(TPnrm1::kFrozen);
    Pnrm1->SetPanoramaEnabled(n != 0);
  }
  void SetPanelEnabled(bool on) override {
    if (!Form1) return;
    for (QWidget* w : {static_cast<QWidget*>(Form1->btSetUp), static_cast<QWidget*>(Form1->cbSubSys),
                       static_cast<QWidget*>(Form1->btManual), static_cast<QWidget*>(Form1->btFList),
                       static_cast<QWidget*>(Form1->btExit)})
      w->setEnabled(on);
  }
  // A negative n only asks: -1 returns the stored mode, 3 stores and returns 3. Without the hook
  // just the record changes, not the window's controls.
  int32_t SpecMode(int32_t n) override {
    if (RpuCmdHooks.SpecMode) return RpuCmdHooks.SpecMode(n);
    if (n >= 0) RPUdata.Settings.SpecMode = n;
    return RPUdata.Settings.SpecMode;
  }
  // levels must hold count values. A count of 1 gives a start point but no segment.
  void DrawPolyline(const float* levels, int32_t count, uint32_t colour) override {
    if (RpuCmdHooks.DrawPolyline) {
      RpuCmdHooks.DrawPolyline(levels, count, colour);
      return;
    }
    if (!Pnrm1 || !RpuLink || count < 1) return;
    // On the panorama image: from (0, y0) through one point per level.
    QPainter p(&Pnrm1->PlotCanvas());
    p.setPen(orv::WinColor(colour));
    const double step = RpuLink->PixelStep;
    QPoint last(0, LevelToY(levels[0]));
    for (int32_t i = 1; i < count; ++i) {
      // x is cut, not rounded: with a step of 1.5, point 3 lands on 4.
      QPoint next(int(i * step), LevelToY(levels[i]));
      p.drawLine(last, next);
      last = next;
    }
    // The painter has to let go of the canvas before the repaint below uses it.
    p.end();
    if (!Pnrm1->isEnabled()) Pnrm1->RepaintPlot();
  }
  // With no hook the choice counts as successful.
  bool SelectAfuSet(int32_t set) override {
    return !RpuCmdHooks.SelectAfuSet || RpuCmdHooks.SelectAfuSet(set);
  }
  // The leading :: reaches the global function; without it the method would call itself endlessly.
  bool SingleSweep() override { return ::SingleSweep() != 0; }
  // Hands out the link's own buffer, not a copy, so its contents can change under the reader.
  const uint32_t* RawTrace() override { return RpuLink ? RpuLink->RawTrace : nullptr; }
  float FullScale() override { return RpuLink ? RpuLink->FullScale : 1000.0f; }
  int32_t SpanDigits() override { return RpuLink ? RpuLink->SpanDigits : 3; }
  int32_t CentreDigits() override { return RpuLink ? RpuLink->CentreDigits : 0; }
  std::string AnalyzerName() override { return RpuLink ? RpuLink->Saved.Analyzer : std::string(); }
  void SetPanoramaCaption(const std::string& caption) override {
    if (Pnrm1) Pnrm1->SetCaption(caption);
  }
  // The fallback moves the centre and keeps the current span.
  void SetFreq(int64_t centre) override {
    if (RpuCmdHooks.SetFreq) RpuCmdHooks.SetFreq(centre);
    else if (Pnrm1) Pnrm1->SetFreqSpan(centre, RPUdata.Settings.Span, true, false);
  }
  void ShowFList() override {
    if (Form1) Form1->btFListClick();
  }
  void Calibrate() override {
    if (RpuCmdHooks.Calibrate) RpuCmdHooks.Calibrate();
  }
  bool PanoramaVisible() override { return Pnrm1 && Pnrm1->isVisible(); }
  void DrawSpectrum() override {
    if (Pnrm1) Pnrm1->DrawSpectrum();
  }
  void RaisePanorama() override {
    if (!Pnrm1) return;
    Pnrm1->RepaintPlot();
    RaiseUnderStayOnTop(Pnrm1);
  }
  void ProcessMessages() override { orv::ProcessMessages(); }
  // With no hook the index comes back unchanged, as if accepted.
  int ApplyListIndex(orv::RpuListKind kind, int index) override {
    return RpuCmdHooks.ApplyListIndex ? RpuCmdHooks.ApplyListIndex(kind, index) : index;
  }
};

}  // namespace

// No exception leaves this function: it is logged to stderr and the caller gets 0.
int RpuCmd(int cmd, void* arg) {
  try {
    PanelHost host;
    return orv::RpuCommand(host, RPUdata, uint32_t(cmd), arg);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Orvant-I: host command %d failed: %s\n", cmd, e.what());
  } catch (...) {
    std::fprintf(stderr, "Orvant-I: host command %d failed\n", cmd);
  }
  return 0;
}

/*
 * Answers a plug-in's commands by changing the shared record and calling the host for whatever
 * touches windows or the receiver. RpuCommand is the entry: it reads the pointer argument as the
 * command requires and returns the answer. A measurement run disables the controls, applies the
 * settings if given, selects the antenna path and then enters RunMeasurement. That loop waits for
 * settled sweeps, draws them and, on overload, moves the REF and attenuator lists through the
 * host's boxes. Setting AbortRun in the record stops the series before its next sweep.
 */
#include "rpuhost.h"

#include <algorithm>
#include <cstring>

#include "dialogs.h"
#include "trimfreq.h"

namespace orv {

namespace {

// The number is the pointer's own value, cut to 32 bits; nothing is dereferenced, so a null
// pointer reads as 0.
int32_t IntArg(void* arg) { return int32_t(reinterpret_cast<intptr_t>(arg)); }

std::string Num(int64_t v) { return std::to_string(v); }

// The antenna-path set of the component the plug-in measures; false when it can't be
// applied.
bool SelectRecordAfu(TRpuHost& host, const TRPUdata& rec) {
  return host.SelectAfuSet((PluginModeGet(rec) & 4) ? 2 : 1);
}

}  // namespace

bool SpectrumSettled(const uint32_t* raw, int32_t points, float fullScale) {
  // Without a trace there is nothing to wait for, so the callers' loops end at once.
  if (!raw) return true;
  const int32_t n = std::clamp(points, 0, kMaxPoints);
  int32_t run = 0;
  for (int32_t i = 1; i < n; ++i) {
    const double prev = raw[i - 1];
    // Samples within 5 counts of zero or full scale reset the run, so a flat floor or a clipped
    // top does not count as unsettled. The run counts equal neighbours: 21 equal samples at the
    // end give 20.
    if (prev > 5 && prev < double(fullScale) - 5.0 && raw[i - 1] == raw[i]) ++run;
    else run = 0;
  }
  return run < 20;
}

int32_t StepRecordList(TRpuHost& host, TRPUdata& rec, TRpuList* list, int32_t delta) {
  if (!list) return 0;
  // An unrelated pointer is refused here, because StepRpuValue would move the index of a list it
  // does not know.
  if (RpuListKindOf(rec, list) == RpuListKind::Unknown) return 0;
  return StepRpuValue(rec, list, delta, &host);
}

int32_t RunMeasurement(TRpuHost& host, TRPUdata& rec) {
  // 1.
  if (!host.SingleSweep()) return 0;
  // 2.
  int32_t count = 0;
  // The sweep taken above is not counted. With SweepCount 0 the series is therefore complete after
  // that one sweep and answers 1.
  while (count < rec.Settings.SweepCount) {
    // a. A new series starts its accumulation afresh.
    if (count == 0) FlagSet(rec.Restart, 1);
    // b. The next settled sweep.
    for (int32_t tries = 0;; ++tries) {
      // The flag is cleared when it is honoured, otherwise the next series would stop at its first
      // pass.
      if (FlagGet(rec.AbortRun)) {
        FlagSet(rec.AbortRun, 0);
        return 0;
      }
      host.ProcessMessages();
      if (!host.SingleSweep()) return 0;
      if (SpectrumSettled(host.RawTrace(), rec.Points, host.FullScale())) break;
      // The limit applies to each counted sweep separately, since tries starts at 0 again for the
      // next one.
      if (tries + 1 >= kMaxSettleSweeps) return 0;
    }
    // c.
    host.DrawSpectrum();
    host.ProcessMessages();
    if (host.PanoramaVisible()) host.RaisePanorama();
    host.ProcessMessages();
    // d. Overload while the plug-in measures: REF up, else the attenuator and REF.
    if ((rec.TraceStatus & 2) && (PluginModeGet(rec) & 1)) {
      bool stepped = StepRecordList(host, rec, &rec.RefList, 1) != 0;
      if (!stepped) {
        // One attenuator step makes one more REF level usable, up to the cap of 11. With 9 levels
        // at attenuator index 0, REF index 8 can't rise; at attenuator index 1 there are 10, and
        // index 9 is accepted. The attenuator step alone is enough to go on, so the result of the
        // second REF step is not looked at.
        stepped = StepRecordList(host, rec, &rec.AttList, 1) != 0;
        if (stepped) StepRecordList(host, rec, &rec.RefList, 1);
      }
      if (!stepped) {
        rec.TrimFlags |= kTrimRangeExceeded;
        dlg::MessageBox("Превышен динамический диапазон анализатора спектра!",
                        "Измерение невозможно", dlg::MB_OK);
        return 0;
      }
      // The series starts again at the new range: SweepCount further sweeps.
      count = 0;
      continue;
    }
    // e.
    ++count;
  }
  return 1;
}

int32_t RpuCommand(TRpuHost& host, TRPUdata& rec, uint32_t cmd, void* arg) {
  // Nested commands clear the flags too. rpuRUN issues its own before the measurement starts, so a
  // range flag set there survives to the caller.
  rec.TrimFlags = 0;
  switch (cmd) {
    case rpuReset:
      host.Trace("rpuReset");
      host.ReloadSettings();
      PluginModeSet(rec, 0);  // the sweeps read it on their own thread
      return 1;
    case rpuAutoST:
      host.Trace("rpuAutoST");
      return host.SweepTimeMs();
    case rpuSetRPU:
      // Without a block the record's present settings are applied again. The byte copy asks no
      // alignment of the plug-in's pointer.
      if (arg) std::memcpy(&rec.Settings, arg, sizeof(TRpuSettings));
      host.Trace("rpuSetRPU f=" + Num(rec.Settings.Freq - rec.Settings.HalfSpan) + ".." +
                 Num(rec.Settings.Freq + rec.Settings.HalfSpan));
      host.ApplySettings();
      return 1;
    case rpuDecValue:
      host.Trace(std::string("rpuDecValue ") +
                 RpuListName(RpuListKindOf(rec, static_cast<TRpuList*>(arg))));
      return StepRecordList(host, rec, static_cast<TRpuList*>(arg), -1);
    case rpuSetEnabled: {
      const int32_t n = IntArg(arg);
      host.Trace("rpuSetEnabled " + Num(n));
      host.SetPanoramaEnabled(n);
      host.SetPanelEnabled(n == 1);
      return 1;
    }
    case rpuSpecMode: {
      const int32_t n = IntArg(arg);
      host.Trace("rpuSpecMode " + Num(n));
      return host.SpecMode(n);
    }
    case rpuPolyline: {
      host.Trace("rpuPolyline");
      auto* p = static_cast<const TRpuPolyline*>(arg);
      if (p && p->levels && p->count > 0)
        host.DrawPolyline(p->levels, std::min<int32_t>(p->count, kMaxPoints), uint32_t(p->colour));
      return 1;
    }
    case rpuGetRPUdata: {
      host.Trace("rpuGetRPUdata");
      // The spectrum of the band asked for is read in any case; when the component's
      // antenna path can't be applied it is uncorrected, and the answer says so.
      const bool corrected = SelectRecordAfu(host, rec);
      // Takes up to ten sweeps and stops at the first settled one; the answer depends only on the
      // antenna path.
      for (int i = 0; i < 10; ++i) {
        host.SingleSweep();
        if (SpectrumSettled(host.RawTrace(), rec.Points, host.FullScale())) break;
      }
      return corrected ? 1 : 0;
    }
    case rpuTrimFreq: {
      host.Trace("rpuTrimFreq");
      TRpuSettings* b = arg ? static_cast<TRpuSettings*>(arg) : &rec.Settings;
      // Trimming works on an aligned local copy, which is then written back over the caller's
      // block, or over the record's own when arg is null.
      TRpuSettings copy;
      std::memcpy(&copy, b, sizeof copy);
      const int32_t step = TrimFreq(copy, rec, host.SpanDigits(), host.CentreDigits());
      std::memcpy(b, &copy, sizeof copy);
      return step;
    }
    case rpuRUN: {
      host.Trace("rpuRUN");
      const std::string name = host.AnalyzerName();
      host.SetPanoramaCaption("Анализатор " + name + "- измерение");
      // The null argument is the integer 0 here: panorama and panel are both disabled, and stay so
      // when the run ends.
      RpuCommand(host, rec, rpuSetEnabled, nullptr);
      if (arg) RpuCommand(host, rec, rpuSetRPU, arg);
      // The settings are in place before the antenna path is chosen. If the path can't be applied,
      // no measurement sweep is taken and the answer is 0.
      const int32_t r = SelectRecordAfu(host, rec) ? RunMeasurement(host, rec) : 0;
      host.SetPanoramaCaption("Анализатор " + name);
      return r;
    }
    case rpuSetFreq: {
      if (!arg) return 0;
      int64_t centre;
      std::memcpy(&centre, arg, sizeof centre);
      host.Trace("rpuSetFreq " + Num(centre));
      host.SetFreq(centre);
      return 1;
    }
    case rpuIncValue:
      host.Trace(std::string("rpuIncValue ") +
                 RpuListName(RpuListKindOf(rec, static_cast<TRpuList*>(arg))));
      return StepRecordList(host, rec, static_cast<TRpuList*>(arg), 1);
    case rpuShowFList:
      host.ShowFList();
      return 1;
    case rpuCalibr:
      host.Trace("rpuCalibr");
      host.Calibrate();
      return 1;
    case rpuSetValue:
      host.Trace(std::string("rpuSetValue ") +
                 RpuListName(RpuListKindOf(rec, static_cast<TRpuList*>(arg))));
      // A step of 0 checks the index already in the list's cur against the limits and applies it.
      return StepRecordList(host, rec, static_cast<TRpuList*>(arg), 0);
    case rpuGetSpectr:
      host.Trace("rpuGetSpectr");
      if (host.PanoramaVisible()) {
        host.DrawSpectrum();
        if (host.PanoramaVisible()) host.RaisePanorama();
      }
      return 1;
    default:
      host.Trace("Unknown Cmd=" + Num(cmd));
      return 0;
  }
}

}  // namespace orv

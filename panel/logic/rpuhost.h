// The host callback's rules without the windows: the sixteen commands a plug-in sends
// the panel, whether a raw trace has settled, and the measurement series with its
// range steps on overload. The panorama, the panel and the receiver are reached
// through TRpuHost, which the Qt layer implements.
#pragma once
#include <cstdint>
#include <string>

#include "rpucmds.h"
#include "rpudata.h"
#include "rpuvalue.h"

namespace orv {


// What the commands need of the panel. All of it runs on the GUI thread.
class TRpuHost : public RpuValueBoxes {
 public:
  // Receiver settings from the main settings file, keeping the centre frequency.
  virtual void ReloadSettings() = 0;
  virtual int32_t SweepTimeMs() = 0;
  // Applies the record's settings block to the panorama and the receiver.
  virtual void ApplySettings() = 0;
  // Panorama side of rpuSetEnabled: n != 2 closes a shown window file, 2 freezes the
  // current spectrum as a window; the panorama is enabled for n != 0.
  virtual void SetPanoramaEnabled(int32_t n) = 0;
  // The panel's receiver controls and buttons.
  virtual void SetPanelEnabled(bool on) = 0;
  // Spectrum mode: n >= 0 selects it; returns the selection afterwards.
  virtual int32_t SpecMode(int32_t n) = 0;
  // A line over the panorama image through count levels, in colour (0x00BBGGRR).
  virtual void DrawPolyline(const float* levels, int32_t count, uint32_t colour) = 0;
  // Antenna-path set 1 (E) or 2 (H) and its change handler; false when that set can't
  // be applied (a device of it is missing or damaged, or the devices share no band).
  virtual bool SelectAfuSet(int32_t set) = 0;
  // One sweep on the GUI thread; false when none could be taken.
  virtual bool SingleSweep() = 0;
  // The raw trace of the last sweep (Points counts) and its full-scale value.
  virtual const uint32_t* RawTrace() = 0;
  virtual float FullScale() = 0;
  virtual int32_t SpanDigits() = 0;
  virtual int32_t CentreDigits() = 0;
  virtual std::string AnalyzerName() = 0;
  virtual void SetPanoramaCaption(const std::string& caption) = 0;
  // A new centre with the current span, applied even when trimmed, without messages.
  virtual void SetFreq(int64_t centre) = 0;
  virtual void ShowFList() = 0;
  virtual void Calibrate() = 0;
  virtual bool PanoramaVisible() = 0;
  virtual void DrawSpectrum() = 0;
  // Repaints the panorama and brings it to the top.
  virtual void RaisePanorama() = 0;
  virtual void ProcessMessages() = 0;
  // Where the trace text of every command goes; nothing keeps it.
  virtual void Trace(const std::string&) {}
};

// Sweeps the measurement series waits for at most, per counted sweep, for a settled
// trace.
constexpr int32_t kMaxSettleSweeps = 100;

// One command of a plug-in; arg is a pointer or an integer in the pointer. Unknown
// commands answer 0.
int32_t RpuCommand(TRpuHost& host, TRPUdata& rec, uint32_t cmd, void* arg);

// A raw trace is settled unless it ends in 20 or more equal in-range samples.
bool SpectrumSettled(const uint32_t* raw, int32_t points, float fullScale);

// A series of SweepCount settled sweeps; on overload while the plug-in measures, REF
// and then the attenuator step up and the count starts again. 1 done, 0 aborted
// (AbortRun, cleared), no sweep, no settled trace within kMaxSettleSweeps, or the
// dynamic range exceeded (reported, TrimFlags 0x40).
int32_t RunMeasurement(TRpuHost& host, TRPUdata& rec);

// Moves one of the record's four lists; 0 for a pointer that is none of them.
int32_t StepRecordList(TRpuHost& host, TRPUdata& rec, TRpuList* list, int32_t delta);

}  // namespace orv

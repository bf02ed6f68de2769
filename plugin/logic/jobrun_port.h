// What the job run needs of the receiver and of the operator, as two small interfaces.
// The plug-in implements the receiver side with the host callback (TRpuCmdPort below);
// tests put a simulated receiver in its place.
#pragma once
#include <cstdint>
#include <string>

#include "rpucmds.h"
#include "rpudata.h"

namespace orv {


class TReceiverPort {
 public:
  virtual ~TReceiverPort() = default;
  // The shared receiver record.
  virtual TRPUdata& Record() = 0;
  // Settings back from the settings file; the mode bits cleared.
  virtual void Reset() = 0;
  // Applies a settings block (null: the record's own).
  virtual void SetSettings(TRpuSettings* block) = 0;
  // Trims a block (null: the record's) to the analyzer's limits and grid, in place;
  // the centre step.
  virtual int TrimFreq(TRpuSettings* block) = 0;
  // A series of sweeps with a block (null: the current settings); false when it was
  // aborted or failed.
  virtual bool Run(TRpuSettings* block) = 0;
  // One settled sweep into the record's levels; false when the panel could not take it
  // as asked (the antenna path of the measured component can't be applied).
  virtual bool Sweep() = 0;
  // Redraws the panorama with the last trace.
  virtual void ShowSpectrum() = 0;
  // 0 locks the panel, 1 unlocks it, 2 locks it on a frozen copy.
  virtual void SetEnabled(int n) = 0;
  // Spectrum mode; -1 only asks. The mode after the call.
  virtual int SpecMode(int n) = 0;
  // Steps a value list of the record up by one, or applies the index its cur holds.
  virtual bool IncValue(TRpuList* list) = 0;
  virtual bool SetValue(TRpuList* list) = 0;
  virtual void SetFreq(int64_t hz) = 0;
  virtual void Calibrate() = 0;
  virtual void Polyline(TRpuPolyline* line) = 0;
};

// The receiver through the host callback.
class TRpuCmdPort : public TReceiverPort {
 public:
  TRpuCmdPort(TRPUdata* rec, TRpuCallback cmd) : rec_(rec), cmd_(cmd) {}
  TRPUdata& Record() override { return *rec_; }
  void Reset() override { Call(rpuReset, nullptr); }
  void SetSettings(TRpuSettings* b) override { Call(rpuSetRPU, b); }
  int TrimFreq(TRpuSettings* b) override { return Call(rpuTrimFreq, b); }
  bool Run(TRpuSettings* b) override { return Call(rpuRUN, b) != 0; }
  bool Sweep() override { return Call(rpuGetRPUdata, nullptr) != 0; }
  void ShowSpectrum() override { Call(rpuGetSpectr, nullptr); }
  void SetEnabled(int n) override { Call(rpuSetEnabled, Int(n)); }
  int SpecMode(int n) override { return Call(rpuSpecMode, Int(n)); }
  bool IncValue(TRpuList* l) override { return Call(rpuIncValue, l) != 0; }
  bool SetValue(TRpuList* l) override { return Call(rpuSetValue, l) != 0; }
  void SetFreq(int64_t hz) override { Call(rpuSetFreq, &hz); }
  void Calibrate() override { Call(rpuCalibr, nullptr); }
  void Polyline(TRpuPolyline* line) override { Call(rpuPolyline, line); }

 private:
  static void* Int(intptr_t n) { return reinterpret_cast<void*>(n); }
  int Call(int cmd, void* arg) { return cmd_ ? cmd_(cmd, arg) : 0; }
  TRPUdata* rec_;
  TRpuCallback cmd_;
};

// Colours of the operator prompts (0x00BBGGRR).
constexpr uint32_t clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF;

class TOperatorPort {
 public:
  virtual ~TOperatorPort() = default;
  // The large prompt: true on "OK", false on "Стоп" or a closed window.
  virtual bool ShowWarning(const std::string& text, const std::string& second, uint32_t colour) = 0;
  // The modeless wait notice, and its end.
  virtual void ShowWait(const std::string& caption, const std::string& line1,
                        const std::string& line2) = 0;
  virtual void HideWait() = 0;
  // Serves the interface during long loops.
  virtual void ProcessMessages() = 0;
};

// Prompts through the dialog service; no wait notice; the platform's message pump.
class TDialogOperator : public TOperatorPort {
 public:
  bool ShowWarning(const std::string& text, const std::string& second, uint32_t colour) override;
  void ShowWait(const std::string&, const std::string&, const std::string&) override {}
  void HideWait() override {}
  void ProcessMessages() override;
};

}  // namespace orv

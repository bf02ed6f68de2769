// The panorama's receiver controls without the window: what each control does to
// the shared record and what it sends to the receiver. The window supplies its
// drop-down lists as ListBox and its other parts as the hooks below.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "drivercaps.h"
#include "rpudata.h"
#include "rpuvalue.h"

namespace orv {

// Receiver parameter codes of the controls.
enum : int32_t {
  kParamRef = 9,
  kParamAtt = 10,
  kParamRbw = 14,
  kParamVbw = 16,
  kParamSoundOn = 27,
  kParamVolume = 29,
  kParamAm = 32,
  kParamFm = 33,
  kParamDemodFreq = 41,
};
// Driver question codes.
enum : int32_t {
  kAskRestart = 1,
  kAskCalibration = 3,
  kAskSoundOn = 27,
  kAskSoundOff = 28,
  kAskRbwList = 39,
  kAskVbwList = 40,
};

// One entry of a driver's bandwidth list.
struct DriverListEntry {
  int64_t hz = 0;
  std::string caption;  // first text
  std::string text;     // second text: what the receiver is sent
};
// Entry `index` of the driver's list `code` (39 RBW, 40 VBW). The list is walked
// from its beginning to its end every time, so the driver's enumeration is back at
// its start afterwards; a count beyond the trace capacity is cut there. False when
// the list has no such entry.
bool ReadDriverListEntry(TDriverGetCmd getCmd, int32_t code, int32_t index,
                         DriverListEntry& out);

// Volume for the bar position (0 top, loudest .. 5 bottom, quietest): from the
// minimum at 5 evenly up to the maximum at 0.
int32_t VolumeOfBar(int32_t position, int32_t min, int32_t max);
// Demodulator for a resolution bandwidth: AM below 100 kHz, else FM.
bool SoundUsesAm(int64_t rbwHz);
// Drivers of analyzers that want a calibration every hour.
bool WantsHourlyCalibration(const std::string& driverFile);
// The sweep time goes first when either bandwidth gets narrower than shown.
bool SweepTimeFirst(int32_t rbwIdx, int32_t vbwIdx, int32_t rbwShown, int32_t vbwShown);

class TRpuControls : public RpuValueBoxes {
 public:
  TRpuControls(TRPUdata& rec, ListBox& ref, ListBox& att, ListBox& rbw, ListBox& vbw)
      : rec_(rec), ref_(ref), att_(att), rbw_(rbw), vbw_(vbw) {}

  // Hooks of the window and the link; unset ones do nothing.
  TDriverGetCmd GetCmd = nullptr;
  std::function<void(int32_t code, const std::string& text)> SetParam;
  std::function<bool()> Live;            // the panorama shows the live receiver
  std::function<bool()> AttEnabled;      // the analyzer has an attenuator
  std::function<void()> UpdateLevelScale;
  std::function<void()> ApplySweepTime;  // the sweep-time entry, as its button does
  std::function<void(bool)> SetHold;     // the acquisition's hold flag

  void REFChange(bool sender);
  void ATTChange(bool sender);
  void RBWChange();
  void VBWChange();
  // Spectrum mode 0 show, 1 stop, 2 max, 3 average, 4 min; windowState as the
  // panorama's (0 live).
  void SpecModeChange(int32_t mode, int32_t windowState);
  int32_t SpecModeMemory() const { return specMemory_; }
  void FilterChange(bool checked);

  // Selects an entry of one of the four boxes and runs its handler.
  int ApplyListIndex(RpuListKind kind, int index) override;

 private:
  bool IsLive() const { return !Live || Live(); }
  void Send(int32_t code, const std::string& text) {
    if (SetParam && IsLive()) SetParam(code, text);
  }
  void BandwidthChange(ListBox& box, TRpuList& list, int32_t code, bool vbw);

  TRPUdata& rec_;
  ListBox &ref_, &att_, &rbw_, &vbw_;
  int32_t specMemory_ = 0;
};

}  // namespace orv

// What the receiver driver offers, asked for when the control panel is shown: the
// bandwidth, attenuator and reference-level lists, the trace size, the level scale,
// delays, minimum sweep times, optional functions and the frequency range. No Qt.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "rpudata.h"

namespace orv {

// Driver entry: answers a numbered question; out1 and out2 hold 256 bytes each.
using TDriverGetCmd = int32_t (*)(int32_t code, char* out1, char* out2);

struct TDriverCaps {
  std::vector<std::string> RbwItems, VbwItems, RefItems;  // combo texts of the lists
  bool AttEnabled = false;      // an attenuator command exists
  float FullScale = 1000.0f;    // raw count of the top of the level range
  int32_t SweepDelay = 0;       // ms
  int32_t CmdDelay = 0;         // ms
  bool Calibration = false;     // a calibration command exists
  bool Sound = false;           // a demodulator exists
  bool Volume = false;          // a volume command exists
  int32_t VolumeMin = 0, VolumeMax = 0;
  int32_t SpanDigits = 3;       // frequency grid
  int32_t CentreDigits = 0;
};

// Combo text of a bandwidth in Hz: 300 -> "300 Гц", 1000 -> "1 кГц", 1000000 -> "1 МГц".
std::string BandwidthText(int64_t hz);
// Combo text of a value with its unit, with the same cutting of zero groups.
std::string ValueText(int64_t v, const std::string& unit);

// Asks the driver (in the panel's fixed order) and fills the record's value lists,
// Points, DynRange, MinSweepFreq, MinSweepZero, the analyzer range, FMax and IFFreq.
// Counts from the driver are bounded by the trace buffers' kMaxPoints.
TDriverCaps ReadDriverCaps(TDriverGetCmd getCmd, TRPUdata& rec);

}  // namespace orv

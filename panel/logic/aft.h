// Automatic frequency tracking without the window: the search window around the held
// target, the strongest point (or group of points) in it and where the receiver or
// the marker goes; and the tracking parameters of the settings file.
#pragma once
#include <cstdint>
#include <string>

#include "initext.h"

namespace orv {

// The dialog's settings: filter and window bar positions and the mode.
struct TAftParams {
  static constexpr int32_t kBarMax = 50;
  int32_t Filter = 0;  // 0..50: 0 single-point search, 50 a filter as wide as the RBW
  int32_t Zona = 10;   // 0..50: window from the RBW up to half the span
  int32_t Mode = 1;    // 0 "Анализатор" (retune), 1 "Маркер" (marker only)
};
// [AFT] Filter, Zona, Mode; values outside the ranges are clamped.
TAftParams LoadAftParams(const IniStore& ini);
bool SaveAftParams(IniStore& ini, const TAftParams& p);

// What one search looks at.
struct TAftInput {
  int32_t SweepMode = 0;
  int64_t Span = 0, HalfSpan = 0, Freq = 0;
  int64_t RBW = 0;
  int64_t Target = 0;
  int32_t Points = 0;
  const int32_t* Y = nullptr;  // screen y of each point: smaller is stronger
};

struct TAftResult {
  int64_t Zone = 0;       // window width, Hz (may be negative when the target left the band)
  int32_t Filter = 1;     // filter length in points, odd
  int32_t Half = 1;       // half window in points (D)
  int32_t FilterHalf = 0; // half filter length in points (J)
  int32_t Peak = 0;       // point index of the peak (the middle of a group)
  int32_t Level = 0;      // its screen y (the group's mean for a filter)
  int64_t PeakFreq = 0;   // Hz
  // Something in the window stands above the rest. Without a peak the marker is on
  // the target's own point and PeakFreq is the target: nothing moves.
  bool Found = true;
};

// v limited to [lo, hi]; when hi < lo, the middle of the two.
int32_t ClampMid(int64_t v, int32_t lo, int32_t hi);

// One search. False (nothing to do) unless a frequency sweep with a span and an RBW
// and a trace of a usable size is there.
bool TrackPeak(const TAftInput& in, const TAftParams& p, TAftResult& out);

// The window width as the read-out shows it: nine digits, clamped to what they hold.
std::string AftZoneText(int64_t zoneHz);

}  // namespace orv

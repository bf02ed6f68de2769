// The view the shipped signal list "demo.tab" is laid out for: 37 MHz centre, 5 MHz
// span, RBW 10 kHz, reference level 90 dBuV over an 80 dB range. Shared by the panel's
// tests, benchmark and fuzz targets, so it needs nothing but the record itself.
#pragma once
#include <cstdint>

#include "rpudata.h"

namespace orvtest {

inline void SetDemoView(TRPUdata& r, int32_t points) {
  r.Points = points;
  r.DynRange = 80;
  r.Settings.Freq = 37000000;
  r.Settings.Span = 5000000;
  r.Settings.HalfSpan = 2500000;
  r.Settings.RBW = 10000;
  r.Settings.RefLevel = 90;
}

}  // namespace orvtest

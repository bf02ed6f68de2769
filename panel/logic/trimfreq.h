// Snapping a settings block to the analyzer's range, the antenna-path limits and the
// receiver's frequency grid. Used by the panorama's frequency control and by the
// plug-in's host command. No Qt.
#pragma once
#include <cstdint>

#include "rpudata.h"

namespace orv {

// What was changed, in the record's TrimFlags.
enum : uint32_t {
  kTrimFreqRounded = 0x01,   // centre moved onto the grid
  kTrimSpanRounded = 0x02,   // span moved onto the grid
  kTrimLeftEdge = 0x04,      // left edge was below the usable range
  kTrimRightEdge = 0x08,     // right edge was above the usable range
  kTrimSpanTooWide = 0x10,   // span wider than the usable range
  kTrimBandEmpty = 0x20,     // RBW margins leave no usable band: block left unchanged
  kTrimRangeExceeded = 0x40  // set by a measurement series, not by trimming
};

// The limits a block is trimmed to.
struct TTrimLimits {
  int64_t AnalyzerLow = 0;   // Hz
  int64_t AnalyzerHigh = 0;  // Hz
  int64_t FLow = 0;          // working limits (antenna path), Hz
  int64_t FHigh = 0;
  int32_t SpanDigits = 3;    // digits of the span grid below the span's leading digit
  int32_t CentreDigits = 0;  // same for the centre; 0: the centre uses the span grid
};

// Trims b in place and returns the centre step in Hz (at least 1); flags receives the
// kTrim* bits. A band left empty by the RBW margins is refused: b stays as it was and
// flags is kTrimBandEmpty alone. The span never becomes negative, and the passes are
// bounded: a band too narrow for any grid point keeps the centre inside the band.
int32_t TrimFreq(TRpuSettings& b, const TTrimLimits& lim, uint32_t& flags);

// The same against the limits of a record, which receives the flags in TrimFlags.
int32_t TrimFreq(TRpuSettings& b, TRPUdata& rec, int32_t spanDigits, int32_t centreDigits);

}  // namespace orv

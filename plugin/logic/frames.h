// Walking a band in frames of the receiver's span, and the mapping between trace
// points and frequencies of the current settings.
#pragma once
#include <cstdint>

#include "jobrun_port.h"
#include "rpudata.h"

namespace orv {

// Overlap of neighbouring frames in Hz: the filter order's worth of points.
int64_t FrameOverlap(const TRpuSettings& block, int32_t points);
// True when frames of this block move forward (a span, points, and an overlap of less
// than half the span).
bool FrameStepOk(const TRpuSettings& block, int32_t points);

// Steps the frames of one band. The frames overlap by FrameOverlap; the first points
// of each frame lie in the one before and are not searched again; the last frame is
// pulled back to end at Fmax (its centre written to the record's block and trimmed).
class TFrameStepper {
 public:
  // centre 0 asks for the first frame (the record's centre less the overlap). False
  // when the band is done (or the span can't be stepped).
  bool Next(TReceiverPort& rx, int64_t& centre, int32_t& firstPoint, int64_t fmax);

 private:
  int64_t remembered_ = 0;
};

// Trace point of a frequency and frequency of a point under the record's settings.
// In zero span every point lies at the centre: FreqToPoint gives the middle point.
int32_t FreqToPoint(const TRPUdata& rec, int64_t hz);
int64_t PointToFreq(const TRPUdata& rec, int32_t point);

}  // namespace orv

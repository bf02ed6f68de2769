/*
 * Walks a band upwards in steps of the span less twice the filter overlap, and converts between
 * hertz and trace points. Next keeps its position in the caller's centre, which starts at 0 and
 * must be handed back as it was returned; the stepper itself remembers just the last pulled-back
 * centre. Both conversions build the same axis from the record.
 */
#include "frames.h"

#include "peaks.h"

#include <cmath>

namespace orv {

int64_t FrameOverlap(const TRpuSettings& block, int32_t points) {
  const int64_t span = block.Span;
  const int16_t k = block.FilterOrder;
  if (points <= 0) return 0;
  return int64_t(std::trunc(double(k) * (double(span) / double(points))));
}

bool FrameStepOk(const TRpuSettings& block, int32_t points) {
  const int64_t span = block.Span;
  if (span <= 0 || points <= 0 || block.FilterOrder < 0) return false;
  return span - 2 * FrameOverlap(block, points) > 0;
}

bool TFrameStepper::Next(TReceiverPort& rx, int64_t& centre, int32_t& firstPoint, int64_t fmax) {
  TRPUdata& rec = rx.Record();
  const TRpuSettings b = rec.Settings;
  const int32_t n = rec.Points;
  if (!FrameStepOk(b, n)) return false;
  const int64_t span = b.Span, half = b.HalfSpan;
  const int64_t overlap = FrameOverlap(b, n);
  firstPoint = b.FilterOrder;
  if (centre == 0) {
    centre = b.Freq - overlap;
    remembered_ = 0;
    return true;
  }
  centre += span - 2 * overlap;
  if (centre >= fmax + half - overlap) return false;
  if (centre + half - overlap <= fmax) return true;
  // The frame passes Fmax: pull it back so that it ends there.
  firstPoint = int32_t(std::trunc(double(centre - (fmax - half)) / double(span) * double(n)));
  centre = fmax - half + overlap;
  rec.Settings.Freq = centre;
  rx.TrimFreq(&rec.Settings);
  centre = rec.Settings.Freq;
  // Trimming may lower the centre, so the next step can be pulled back to the same place; meeting
  // it twice ends the band instead of repeating the frame.
  if (centre == remembered_) return false;
  remembered_ = centre;
  return true;
}

// One mapping for the whole plug-in: the trace axis of the search.
int32_t FreqToPoint(const TRPUdata& rec, int64_t hz) {
  return search::TraceAxis::Of(rec.Settings, rec.Points).FreqToPoint(hz);
}

int64_t PointToFreq(const TRPUdata& rec, int32_t point) {
  return search::TraceAxis::Of(rec.Settings, rec.Points).PointToFreq(point);
}

}  // namespace orv

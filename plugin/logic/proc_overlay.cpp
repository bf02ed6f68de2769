/*
 * Writes the threshold into the array the peak search reads and builds the drawn line from the
 * same values; the reference line is rebuilt only while a background database is in use.
 */
#include "proc_overlay.h"

#include "orvantdata.h"
#include "proc_common.h"

namespace orv {

void TSearchOverlay::PrepareReferenceLine() {
  if (!run_.UseBackgroundDB) return;
  search::PrepareReferenceLine(data_, run_.Receiver().Record().Points, ref_);
  refPoly_ = ref_.Polyline();
}

void TSearchOverlay::ComputeThreshold(double squelch) {
  const TRPUdata& rec = run_.Receiver().Record();
  const std::span<float> t = proc::Threshold(data_, rec);
  search::ComputeThreshold(proc::Levels(rec), squelch, t);
  thr_.Assign(t);
  thrPoly_ = thr_.Polyline();
}

}  // namespace orv

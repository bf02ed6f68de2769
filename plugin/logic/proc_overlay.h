// The lines of the panorama during a job run: the adaptive threshold (the threshold
// array the search works with) and the reference line of the background database in
// use, both over the signal-data object.
#pragma once
#include "jobrun.h"
#include "threshold.h"

namespace orv {

class TOrvantData;

class TSearchOverlay : public TOverlaySource {
 public:
  TSearchOverlay(TJobRun& run, TOrvantData& data) : run_(run), data_(data) {}
  bool UseBackgroundDB() override { return run_.UseBackgroundDB; }
  void PrepareReferenceLine() override;
  TRpuPolyline* ReferenceLine() override { return &refPoly_; }
  void ComputeThreshold(double squelch) override;
  TRpuPolyline* ThresholdLine() override { return &thrPoly_; }

 private:
  TJobRun& run_;
  TOrvantData& data_;
  search::LineValues ref_{search::kReferenceColour};
  search::LineValues thr_{search::kThresholdColour};
  TRpuPolyline refPoly_{nullptr, 0, 0};
  TRpuPolyline thrPoly_{nullptr, 0, 0};
};

}  // namespace orv

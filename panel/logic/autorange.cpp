#include "autorange.h"

namespace orv {

namespace {
constexpr uint32_t kUnder = 1;
constexpr uint32_t kOver = 2;
}  // namespace

AutoRangeEnd AutoRange(AutoRangeOps& ops, int32_t maxSteps) {
  if ((ops.TraceStatus() & (kUnder | kOver)) == 0) return AutoRangeEnd::InRange;
  int32_t lastDir = 0;
  for (int32_t steps = 0;; ++steps) {
    if (!ops.Sweep()) return AutoRangeEnd::SweepFailed;
    const uint32_t status = ops.TraceStatus() & (kUnder | kOver);
    if (status == 0) return AutoRangeEnd::InRange;
    if (steps >= maxSteps) return AutoRangeEnd::StepLimit;
    const int32_t dir = (status & kOver) ? 1 : -1;
    const bool reversed = lastDir != 0 && dir != lastDir;
    if (reversed && dir < 0) return AutoRangeEnd::Reversed;
    if (status == (kUnder | kOver)) {
      // The attenuator first; at its end the overload still goes before the
      // under range, so REF goes up.
      if (!ops.StepAttUp() && !ops.StepRef(1)) return AutoRangeEnd::Refused;
    } else if (!ops.StepRef(dir)) {
      // More attenuation only helps an overload; under range at the lowest REF
      // level there is nothing left to do.
      if (dir < 0 || !ops.StepAttUp()) return AutoRangeEnd::Refused;
      ops.StepRef(dir);
    }
    if (reversed) return AutoRangeEnd::Reversed;
    lastDir = dir;
  }
}

}  // namespace orv

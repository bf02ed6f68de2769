// Automatic range ("АРУ"): REF level and attenuator steps until a sweep is neither
// under range nor overloaded.
#pragma once
#include <cstdint>

namespace orv {

// What a run needs of the panorama and the receiver.
class AutoRangeOps {
 public:
  virtual ~AutoRangeOps() = default;
  // Status bits of the last trace: 1 under range, 2 overload.
  virtual uint32_t TraceStatus() = 0;
  // Takes one sweep and shows it; false when no sweep could be taken.
  virtual bool Sweep() = 0;
  // One REF level step (+1 up, -1 down) or one attenuator step up; false when refused.
  virtual bool StepRef(int32_t delta) = 0;
  virtual bool StepAttUp() = 0;
};

enum class AutoRangeEnd {
  InRange,     // the last sweep was neither under range nor overloaded
  Refused,     // the lists allow no further step
  Reversed,    // the direction turned: the level sits between two steps
  StepLimit,   // the bound on steps was reached
  SweepFailed, // no sweep could be taken
};

// The step bound of a run.
constexpr int32_t kAutoRangeMaxSteps = 24;

// Nothing when the status shows no range fault. Otherwise: a sweep; under range and
// overload together take the attenuator a step up (at its end REF, as for an
// overload); overload takes REF a step up
// (at its end the attenuator goes up first, then REF), under range a step down.
// When the direction turns from up to down the run ends, keeping the setting that
// is not overloaded; a turn from down to up takes that one step up and ends.
AutoRangeEnd AutoRange(AutoRangeOps& ops, int32_t maxSteps = kAutoRangeMaxSteps);

}  // namespace orv

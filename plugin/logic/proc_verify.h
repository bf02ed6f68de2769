// Verification and correction of the component's signals, one receiver frame per
// group of neighbouring signals, in the order of the signal list.
#pragma once

namespace orv {

class TJobRun;

// Measures each group with the device off and on (ComOrder 0: a whole pass off, then
// a pass on) and rejects (status 3) the signals found with the device off at no more
// than 6 dB below their level, or missing with it on. The second pass and the job's
// automatic deletion of rejected signals run only after a complete first pass.
void VerifySignals(TJobRun& run);

// Measures each group with the device on in the sub-job's correction settings and
// refines every signal from the peak around it (frequency, level, bandwidth).
void CorrectSignals(TJobRun& run);

}  // namespace orv

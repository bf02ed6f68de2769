// The signal search of a component: every frame of every sub-job swept with the
// device under test on and compared with a threshold; each run of points above it
// becomes a signal. The frames' traces go to the trace file "<job>.e1" / "<job>.h1".
#pragma once

namespace orv {

class TJobRun;

// Against the job's background database: one device-on sweep per frame, its record
// read and checked first (end reason 3 when it is missing or unreadable, 4 when it
// belongs to another frame).
void SearchSignalsWithDatabase(TJobRun& run);

// Without a database: a device-off sweep gives the threshold of each frame. ComOrder
// 0 sweeps the whole band off, then on (the second pass rewrites the trace file's
// records in place, each keeping the device-off threshold); any other value sweeps
// each frame off and then on.
void SearchSignals(TJobRun& run);

}  // namespace orv

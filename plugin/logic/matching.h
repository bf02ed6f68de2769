// Verification and correction of found signals: grouping neighbouring signals into
// one receiver frame, matching a signal with the peaks of a frame, the verdict with
// the device off and on, and refining a signal from the peak around it.
//
// Signals are the component's table in frequency order (ascending F); the procedures
// that tune the receiver hand the current trace and settings in as plain data.
#pragma once
#include <cstdint>
#include <span>

#include "peaks.h"

namespace orv::search {

// A group of neighbouring signals measured in one frame.
struct Group {
  int32_t Count = 0;   // further signals after the first (the group holds Count + 1)
  int64_t Centre = 0;  // frame centre: the middle between the first and last signal
};

// What limits a frame: the receiver's span and RBW, the filter order K (points that
// overlap with the neighbouring frame) and the current sub-job's upper frequency.
struct FrameLimits {
  int64_t Span = 0;
  int64_t Rbw = 0;
  int32_t FilterOrder = 0;
  int64_t Fmax = 0;
};

// Groups signal i with the signals after it that fit in one frame with it: the group
// ends before the first signal above Fmax or further from signal i than
// 3 x span / 4 - 2 x K - 6 x RBW. An i outside the table gives an empty group at 0.
Group GroupSignalsInFrame(std::span<const Signal> signals, int32_t i, const FrameLimits& lim);

// The index of the sub-job that a signal at f is measured in: the current one, moved
// on while f lies above its Fmax and a next sub-job exists. fmax holds the sub-jobs'
// upper frequencies in list order.
int32_t SubJobForSignal(std::span<const int64_t> fmax, int32_t current, int64_t f);

// The first frame row that lies nearer to the signal than the wider of the two half
// widths (the signal's dF, or 3 x rbw when it has none, and the row's dF); -1 when no
// row does.
int32_t MatchSignal(const Signal& s, std::span<const FramePeak> rows, int64_t rbw);

// Judges one measurement of a group against the frame rows. With the device off each
// signal's status is first reset to new, and a matching row counts only when its
// level is at least the signal's level less 6 dB; a signal found with the device off,
// or missing with it on, is rejected (status 3). Returns how many signals changed
// status, so the caller knows whether to refresh them.
int32_t VerifyGroup(std::span<Signal> group, std::span<const FramePeak> rows, Power power,
                    int64_t rbw);

// Whether the rejected signals are deleted after a verification: only when the job
// asks for it and the verification ran to its end.
bool AutoDeleteRejected(bool autoDel, PassEnd lastPass);

// The index of the peak around the middle of [lo, hi) of p[0..n): the walk starts in
// the middle and grows to both sides until, on either side, a level drops more than
// thr below the highest level seen. The range is clamped to [0, n); an empty range
// gives -1.
int32_t FindPeakNear(const float* p, int32_t lo, int32_t hi, int32_t n, double thr);

// What a correction measures against: the trace just taken in the narrower settings.
struct Correction {
  std::span<const float> L;  // the trace
  TraceAxis Axis;            // its frequency axis
  int64_t ScanRbw = 0;       // RBW of the search settings (the width of a signal with none)
  int64_t Rbw = 0;           // RBW of the settings in force
  double Squelch = 0;        // the sub-job's squelch; a drop of twice it ends the walk
};

// Refines signal s from the peak within twice its half width (two search RBWs when it
// has none): F, U and rbw are those of the peak, dF stays the half width. A signal
// whose frequency lies outside the trace is left as it is: false.
bool CorrectSignal(Signal& s, const Correction& c);

}  // namespace orv::search

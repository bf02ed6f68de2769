// Signal search over one frame's trace: the frequency axis of a trace, the runs of
// points above a threshold turned into frame rows, the threshold a device-off sweep
// gives, and the order of sweeps (device off, device on) that a search or a
// verification makes per ComOrder.
//
// Everything here works on plain data (levels as float spans, frequencies in Hz as
// int64), so the procedures that drive the receiver fill these from the shared record
// and the job, and the tests call them directly.
//
// One frame of a search, with L the record's levels after the sweep and T the
// signal-data object's threshold array:
// - with a background database: NextDatabaseFrame (threshold.h) before the sweep gives
//   D (the object's threshold curve) or the end reason; after the sweep
//   ComputeThreshold(L, squelch, T), then FindPeaks with UseDatabase, and the rows up
//   to RowsUpTo(rows, Fmax) become signals (NewSignal);
// - without one: the device-off sweep gives T through OffSweepThreshold, the device-on
//   sweep is searched with FindPeaks and every row becomes a signal. PlanPasses says
//   which sweeps each frame gets in which pass.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "rpudata.h"

namespace orv::search {

// The frequency axis of a trace of Points points over [Centre - HalfSpan, Centre +
// HalfSpan), as the receiver settings give it.
struct TraceAxis {
  int64_t Centre = 0;
  int64_t Span = 0;
  int64_t HalfSpan = 0;
  int32_t Points = 0;

  static TraceAxis Of(const TRpuSettings& block, int32_t points);

  // Frequency of point i: trunc(i / N x span + (centre - half span) + 0.5). In zero
  // span (or with no points) every point lies at the centre.
  int64_t PointToFreq(int32_t i) const;
  // Point of a frequency: trunc((f + half span - centre) / span x N + 0.5), so points
  // before the trace are negative and points after it N or more. Values far outside
  // are held at the int32 limits. In zero span every frequency gives the middle point
  // (0 with no points).
  int32_t FreqToPoint(int64_t f) const;
};

// One row of the frame table: a run of points above the threshold.
struct FramePeak {
  int64_t F = 0;   // centre of the run, Hz
  float U = 0;     // level that stood highest above the threshold, dBuV
  int32_t dF = 0;  // half width of the run plus one RBW, Hz
};

// One signal of a component's table (its fields as the result table keeps them).
struct Signal {
  int64_t F = 0;        // Hz
  int16_t Stat = 0;     // 0 new, 1 marked dangerous, 3 rejected
  float U = 0;          // level, dBuV
  float N = -100.0f;    // noise level; -100.0 = not measured
  int32_t Rbw = 0;      // resolution bandwidth of the search, Hz
  int32_t dF = 0;       // half width, Hz
};

constexpr int16_t kStatNew = 0;
constexpr int16_t kStatDangerous = 1;
constexpr int16_t kStatRejected = 3;
constexpr float kNoNoise = -100.0f;

// What FindPeaks compares a trace with.
struct PeakSearch {
  std::span<const float> L;  // the trace, N points
  std::span<const float> T;  // threshold per point (at least N)
  // Background-database threshold per point; used only with UseDatabase and at least
  // N points, else the search compares with T alone.
  std::span<const float> D;
  bool UseDatabase = false;  // the job's DataBase key
  double Squelch = 0;        // dB a point must stand above the database threshold
  int32_t FilterOrder = 0;   // K: the last K points belong to the next frame
  int64_t Rbw = 0;           // Hz, added to each row's half width
  TraceAxis Axis;
};

// Fills rows (cleared first) with the runs of points above the threshold, searched
// from point first up to N - K - 1. A run spans from the point before its first point
// above the threshold (point 0 for a run that starts there) to the first point below
// it, or to the last searched point when it is still above there.
// With the database, a point is above when it stands above T and above D and the
// whole dB of its excess over D exceed Squelch; the row's level is the one with the
// larger excess over T or over D.
void FindPeaks(const PeakSearch& in, int32_t first, std::vector<FramePeak>& rows);

// How many leading rows of a frame are recorded when the band ends at fmax: the rows
// up to the first one above fmax (that row and all later ones are dropped).
std::size_t RowsUpTo(std::span<const FramePeak> rows, int64_t fmax);

// A new signal from a frame row: F, U, dF from the row, no noise, rbw = the low 32
// bits of the receiver's RBW, status new.
Signal NewSignal(const FramePeak& row, int64_t rbw);

// The threshold a device-off sweep gives: each point's level raised to the highest of
// its neighbours and itself, plus squelch. T must hold as many points as L.
void OffSweepThreshold(std::span<const float> L, double squelch, std::span<float> T);

// Order of sweeps. ComOrder 0: the whole band with the device off, then the whole band
// again with it on (two passes, one sweep per frame). Any other value: one pass, and
// per frame (or per group of signals) a sweep with the device off, then one with it on.
enum class Power { Off, On };

struct Pass {
  std::vector<Power> Sweeps;  // the sweeps of each frame, in order
};

std::vector<Pass> PlanPasses(int32_t comOrder);

// How a pass ended.
enum class PassEnd {
  Complete,  // every frame or group was measured
  Stopped,   // the operator's stop, a cancelled prompt or the acquisition stop
  Failed,    // a sweep failed (the receiver refused to run)
};

// Whether the pass after pass index `done` (0-based) runs: only when there is one and
// the pass before it was complete, so nothing runs on partial results.
bool RunNextPass(const std::vector<Pass>& plan, std::size_t done, PassEnd end);

}  // namespace orv::search

/*
 * Turns a level trace into peak rows and rows into new signals, and plans the order of the
 * device-off and device-on measurements. FindPeaks scans the trace once, collecting runs of points
 * above the threshold, and TraceAxis converts the edges of each run to frequencies. RowsUpTo then
 * counts the leading rows within a limit, and NewSignal makes a signal from a row. No function
 * keeps state between calls.
 */
#include "peaks.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv::search {

namespace {

constexpr double kNoExcess = -1000.0;

// A double held inside the int32 range before it is truncated.
int32_t TruncToInt32(double v) {
  constexpr double lo = std::numeric_limits<int32_t>::min();
  constexpr double hi = std::numeric_limits<int32_t>::max();
  if (std::isnan(v)) return -1;
  return static_cast<int32_t>(std::clamp(std::trunc(v), lo, hi));
}

int64_t TruncToInt64(double v) {
  // Just inside the int64 range, whose upper limit as a double rounds up to a value that no longer
  // fits.
  constexpr double lo = -9.2e18, hi = 9.2e18;
  if (std::isnan(v)) return 0;
  return static_cast<int64_t>(std::clamp(std::trunc(v), lo, hi));
}

int32_t ClampToInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max()));
}

}  // namespace

TraceAxis TraceAxis::Of(const TRpuSettings& block, int32_t points) {
  TraceAxis a;
  a.Centre = block.Freq;
  a.Span = block.Span;
  a.HalfSpan = block.HalfSpan;
  a.Points = points;
  return a;
}

int64_t TraceAxis::PointToFreq(int32_t i) const {
  if (Points <= 0 || Span <= 0) return Centre;
  // With centre 1000, half span 500, span 1000 and 100 points, point 25 lies at 250 + 500 = 750;
  // FreqToPoint(750) leads back to 25.
  return TruncToInt64(double(i) / double(Points) * double(Span) + double(Centre - HalfSpan) +
                      0.5);
}

int32_t TraceAxis::FreqToPoint(int64_t f) const {
  if (Points <= 0) return 0;
  if (Span <= 0) return Points / 2;
  // Not limited to the trace: the upper edge of the span gives Points itself, so callers must
  // check the index before using it.
  return TruncToInt32(double(f + HalfSpan - Centre) / double(Span) * double(Points) + 0.5);
}

void FindPeaks(const PeakSearch& in, int32_t first, std::vector<FramePeak>& rows) {
  rows.clear();
  const int64_t n64 = int64_t(std::min(in.L.size(), in.T.size()));
  const int32_t n = int32_t(std::min<int64_t>(n64, std::numeric_limits<int32_t>::max()));
  // A database shorter than the trace is ignored and the threshold alone decides.
  const bool withDb = in.UseDatabase && int64_t(in.D.size()) >= n;
  const int32_t last = n - std::max<int32_t>(in.FilterOrder, 0);  // searched: [first, last)
  const float* L = in.L.data();
  const float* T = in.T.data();
  const float* D = in.D.data();

  int32_t start = -1, end = -1;
  double bestT = kNoExcess, bestD = kNoExcess;
  float ut = 0, ud = 0;
  for (int32_t i = std::max(first, 0); i < last; ++i) {
    bool above;
    if (withDb) {
      // The excess over D loses its fraction first: with squelch 6, an excess of 6.9 fails and 7.0
      // passes.
      above = L[i] > T[i] && L[i] > D[i] && std::fabs(std::trunc(double(L[i]) - D[i])) > in.Squelch;
      if (above) {
        if (start == -1) start = i == 0 ? 0 : i - 1;
        const double et = double(L[i]) - T[i], ed = double(L[i]) - D[i];
        if (et >= bestT) {
          bestT = et;
          ut = L[i];
        }
        if (ed >= bestD) {
          bestD = ed;
          ud = L[i];
        }
        // bestT keeps the larger of the two excesses, so a later point must reach that value over
        // T or D to replace the level.
        if (!(bestT > bestD)) {
          bestT = bestD;
          ut = ud;
        }
      }
    } else {
      above = L[i] > T[i];
      if (above) {
        if (start == -1) start = i == 0 ? 0 : i - 1;
        const double et = double(L[i]) - T[i];
        if (et >= bestT) {
          bestT = et;
          ut = L[i];
        }
      }
    }
    if (!above && start != -1) end = i;
    // Closes a run that is still open at the last searched point, which would otherwise give no
    // row.
    if (start != -1 && i == last - 1) end = i;
    if (start != -1 && end != -1) {
      const int64_t f1 = in.Axis.PointToFreq(start), f2 = in.Axis.PointToFreq(end);
      FramePeak row;
      row.F = TruncToInt64((double(f1) + double(f2)) * 0.5);
      row.U = ut;
      // A run over points 10 to 12 is measured from 9 to 13; at 1000 Hz per point and Rbw 100, dF
      // is 2000 + 100 = 2100.
      row.dF = ClampToInt32((f2 - f1) / 2 + in.Rbw);
      rows.push_back(row);
      start = end = -1;
      bestT = bestD = kNoExcess;
    }
  }
}

std::size_t RowsUpTo(std::span<const FramePeak> rows, int64_t fmax) {
  // Stops at the first row above fmax, so the rows must be in ascending frequency.
  std::size_t k = 0;
  while (k < rows.size() && rows[k].F <= fmax) ++k;
  return k;
}

Signal NewSignal(const FramePeak& row, int64_t rbw) {
  Signal s;
  s.F = row.F;
  s.U = row.U;
  s.dF = row.dF;
  s.N = kNoNoise;
  s.Rbw = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(rbw)));
  s.Stat = kStatNew;
  return s;
}

void OffSweepThreshold(std::span<const float> L, double squelch, std::span<float> T) {
  const std::size_t n = std::min(L.size(), T.size());
  if (n == 0) return;
  if (n == 1) {
    T[0] = float(squelch + L[0]);
    return;
  }
  T[0] = float(squelch + std::max(L[0], L[1]));
  // Taking the neighbours' maximum tolerates a peak that shifts by one point: levels 1, 5, 2, 0
  // with squelch 3 give 8, 8, 8, 5.
  for (std::size_t i = 1; i + 1 < n; ++i)
    T[i] = float(squelch + std::max({L[i - 1], L[i], L[i + 1]}));
  T[n - 1] = float(squelch + std::max(L[n - 2], L[n - 1]));
}

std::vector<Pass> PlanPasses(int32_t comOrder) {
  // Off precedes On in either plan, as VerifyGroup needs, since it resets the status with the
  // device off.
  if (comOrder == 0) return {Pass{{Power::Off}}, Pass{{Power::On}}};
  return {Pass{{Power::Off, Power::On}}};
}

bool RunNextPass(const std::vector<Pass>& plan, std::size_t done, PassEnd end) {
  // done is the zero-based index of the pass just finished: in a plan of two, 0 continues and 1
  // ends.
  return end == PassEnd::Complete && done + 1 < plan.size();
}

}  // namespace orv::search

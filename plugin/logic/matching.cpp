/*
 * Groups, judges and refines signals using only the peak rows, traces and limits the caller passes
 * in. VerifyGroup pairs signals with rows through MatchSignal and leaves its verdict in the
 * signal's status, which carries a rejection from the device-off call over to the device-on call.
 * Refinement takes a separate path: CorrectSignal converts a frequency window to trace points,
 * FindPeakNear picks the peak, and the result overwrites the signal.
 */
#include "matching.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace orv::search {

namespace {

constexpr double kOffMargin = 6.0;  // dB a device-off peak may lie below the signal

int32_t ClampToInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max()));
}

}  // namespace

Group GroupSignalsInFrame(std::span<const Signal> signals, int32_t i, const FrameLimits& lim) {
  Group g;
  if (i < 0 || std::size_t(i) >= signals.size()) return g;
  const int64_t fc = signals[std::size_t(i)].F;
  // A span of 1000000 with order 10 and RBW 1000 reaches 750000 - 20 - 6000 = 743980. A negative
  // reach leaves the signal alone in its group.
  const int64_t reach = 3 * lim.Span / 4 - 2 * int64_t(lim.FilterOrder) - 6 * lim.Rbw;
  while (std::size_t(i) + std::size_t(g.Count) + 1 < signals.size()) {
    const int64_t fn = signals[std::size_t(i) + std::size_t(g.Count) + 1].F;
    if (fn > lim.Fmax || fn - fc > reach) break;
    ++g.Count;
  }
  g.Centre = (signals[std::size_t(i) + std::size_t(g.Count)].F + fc) / 2;
  return g;
}

int32_t SubJobForSignal(std::span<const int64_t> fmax, int32_t current, int64_t f) {
  if (fmax.empty()) return current;
  // The walk only moves forward: with limits 100, 200, 300 and f = 250, index 0 becomes 2, but
  // index 2 stays 2 even for f = 50.
  int32_t k = std::clamp<int32_t>(current, 0, int32_t(fmax.size()) - 1);
  while (std::size_t(k) + 1 < fmax.size() && f > fmax[std::size_t(k)]) ++k;
  return k;
}

int32_t MatchSignal(const Signal& s, std::span<const FramePeak> rows, int64_t rbw) {
  const int64_t a = s.dF != 0 ? int64_t(s.dF) : 3 * rbw;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const int64_t w = std::max(a, int64_t(rows[k].dF));
    const int64_t gap = rows[k].F - s.F;
    // Strictly nearer: with dF 0, rbw 100 and a narrower row, a gap of 299 matches and 300 does
    // not.
    if ((gap < 0 ? -gap : gap) < w) return int32_t(k);
  }
  return -1;
}

int32_t VerifyGroup(std::span<Signal> group, std::span<const FramePeak> rows, Power power,
                    int64_t rbw) {
  int32_t changed = 0;
  for (Signal& s : group) {
    const int16_t before = s.Stat;
    // Reset only with the device off; doing it with the device on would erase the rejection just
    // made.
    if (power == Power::Off) s.Stat = kStatNew;
    const int32_t m = MatchSignal(s, rows, rbw);
    bool found = m >= 0;
    if (found && power == Power::Off)
      found = double(rows[std::size_t(m)].U) >= double(s.U) - kOffMargin;
    if (found != (power == Power::On)) s.Stat = kStatRejected;
    // Compared with the status before the reset, so a signal rejected again does not count as
    // changed.
    if (s.Stat != before) ++changed;
  }
  return changed;
}

bool AutoDeleteRejected(bool autoDel, PassEnd lastPass) {
  return autoDel && lastPass == PassEnd::Complete;
}

int32_t FindPeakNear(const float* p, int32_t lo, int32_t hi, int32_t n, double thr) {
  lo = std::max(lo, 0);
  hi = std::min(hi, n);
  if (p == nullptr || lo >= hi) return -1;
  double best = -1000000.0;
  // Two walkers, each over its own side only: one from the middle down to lo, one from
  // the point above the middle up to hi - 1. Each stops at its own first drop of more
  // than thr below the maximum seen, so a drop beside the middle on one side never
  // ends the climb on the other.
  int32_t i = lo + (hi - lo) / 2, j = i + 1;
  int32_t result = i;
  bool down = true, up = j < hi;
  // Both walkers share best and result, so a maximum found on one side also tightens the stop test
  // of the other.
  auto look = [&](int32_t k, bool& walking) {
    if (p[k] > best) {
      best = p[k];
      result = k;
    } else if (best - p[k] > thr) {
      walking = false;
    }
  };
  while (down || up) {
    if (down) look(i, down);
    if (up) look(j, up);
    if (down) {
      if (lo < i) --i;
      else down = false;
    }
    if (up) {
      if (j + 1 < hi) ++j;
      else up = false;
    }
  }
  return result;
}

bool CorrectSignal(Signal& s, const Correction& c) {
  const int32_t n = int32_t(std::min<std::size_t>(c.L.size(), std::size_t(std::max(c.Axis.Points, 0))));
  const int64_t half = s.dF > 0 ? int64_t(s.dF) : c.ScanRbw;
  const int64_t w = 2 * half;
  const int32_t at = c.Axis.FreqToPoint(s.F);
  // Tested before the search, because FindPeakNear clamps its range and would hide a position off
  // the trace.
  if (at < 0 || at >= n) return false;
  const int32_t k = FindPeakNear(c.L.data(), c.Axis.FreqToPoint(s.F - w),
                                 c.Axis.FreqToPoint(s.F + w), n, 2 * c.Squelch);
  if (k < 0) return false;
  s.F = c.Axis.PointToFreq(k);
  s.U = c.L[std::size_t(k)];
  s.dF = ClampToInt32(half);
  s.Rbw = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(c.Rbw)));
  return true;
}

}  // namespace orv::search

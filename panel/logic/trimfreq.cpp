/*
 * Fits a centre frequency and span into the overlap of the analyzer's range, narrowed by an RBW
 * margin, and the working limits, and rounds both to decimal grids. Moving one value can break the
 * fit of the other, so the corrections repeat until a pass changes nothing. The second overload
 * feeds a record's limits to the first and stores the flags back in the record. The block is
 * written at the very end, after the early refusal.
 */
#include "trimfreq.h"

#include <algorithm>

namespace orv {

namespace {

// 10^(digits of v - 1 - below), at least 1: the grid for a value v >= 1.
int64_t GridStep(int64_t v, int32_t below) {
  // With v = 1234567 and below = 3, exp becomes 6 and the step 1000; when below reaches exp, the
  // second loop does not run and the step stays 1.
  int32_t exp = 0;
  for (int64_t t = v; t >= 10; t /= 10) ++exp;
  int64_t step = 1;
  for (int32_t k = exp - below; k > 0; --k) step *= 10;
  return step;
}

// Bounds that keep every sum below far inside 64 bits (frequencies up to 10^15 Hz).
constexpr int64_t kMaxHz = 1'000'000'000'000'000;
int64_t Bound(int64_t v) { return std::clamp<int64_t>(v, -kMaxHz, kMaxHz); }

// Passes until nothing changes; a band with no grid point inside would swing for ever.
constexpr int kMaxPasses = 64;

}  // namespace

int32_t TrimFreq(TRpuSettings& b, const TTrimLimits& lim, uint32_t& flags) {
  const int64_t rbw = std::clamp<int64_t>(b.RBW, 0, kMaxHz);
  const int64_t m = rbw + rbw / 2;
  const int64_t low = std::max(Bound(lim.AnalyzerLow) + m, Bound(lim.FLow));
  const int64_t high = std::min(Bound(lim.AnalyzerHigh) - m, Bound(lim.FHigh));

  flags = 0;
  if (high < low) {
    flags = kTrimBandEmpty;
    return 1;
  }
  int64_t span = Bound(b.Span);
  int64_t freq = Bound(b.Freq);
  if (span < 0) {
    span = 0;
    flags |= kTrimSpanRounded;
  }
  if (high - low < span) {
    span = high - low;
    flags |= kTrimSpanTooWide;
  }
  if (freq < 1) freq = 1;

  const int32_t spanDigits = std::clamp(lim.SpanDigits, 0, 18);
  const int32_t centreDigits = std::clamp(lim.CentreDigits, 0, 18);
  int64_t s = 1, c = 1;
  if (span != 0) {
    s = GridStep(span, spanDigits);
    c = centreDigits != 0 ? GridStep(freq, centreDigits) : s;
  }

  int64_t half = span / 2;
  bool settled = false;
  for (int pass = 0; pass < kMaxPasses && !settled; ++pass) {
    bool changed = false;
    int64_t r = span % s;
    if (r != 0) {
      span -= r;
      if (r > s / 2) span += s;
      // Set only while no other flag is up, so a rounding that follows an edge shift or a cut span
      // is not reported.
      if (flags == 0) flags |= kTrimSpanRounded;
      changed = true;
    }
    half = span / 2;
    if (freq - half < low) {
      // Rounds up to the grid: with c = 10, low + half = 1001 gives 1010, while 1000 stays 1000.
      freq = ((low + half - 1) / c + 1) * c;
      flags |= kTrimLeftEdge;
      changed = true;
    }
    if (freq + half > high) {
      freq = ((high - half) / c) * c;
      // If something already moved in this pass, shifting the centre alone may not satisfy both
      // edges, so the span gives up one step.
      if (changed) span = std::max<int64_t>(0, span - s);
      flags |= kTrimRightEdge;
      changed = true;
    }
    r = freq % c;
    if (r != 0) {
      freq -= r;
      if (r > c / 2) freq += c;
      if (freq - half < low) freq += c;
      if (freq + half > high) freq -= c;
      flags |= kTrimFreqRounded;
      changed = true;
    }
    settled = !changed;
  }
  half = span / 2;
  if (!settled) {
    // No grid point fits: the band wins over the grid.
    if (span > high - low) span = high - low, half = span / 2;
    freq = std::clamp(freq, low + half, high - half);
  }
  b.Span = span;
  b.HalfSpan = half;
  b.Freq = freq;
  // The step can exceed 32 bits for large values, hence the cap before narrowing.
  return int32_t(std::min<int64_t>(c, INT32_MAX));
}

int32_t TrimFreq(TRpuSettings& b, TRPUdata& rec, int32_t spanDigits, int32_t centreDigits) {
  TTrimLimits lim;
  lim.AnalyzerLow = rec.AnalyzerLow;
  lim.AnalyzerHigh = rec.AnalyzerHigh;
  lim.FLow = rec.FLow;
  lim.FHigh = rec.FHigh;
  lim.SpanDigits = spanDigits;
  lim.CentreDigits = centreDigits;
  uint32_t flags = 0;
  const int32_t c = TrimFreq(b, lim, flags);
  rec.TrimFlags = flags;
  return c;
}

}  // namespace orv

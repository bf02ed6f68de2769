#include "aft.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdlib>

#include "helpers.h"
#include "rpudata.h"

namespace orv {

TAftParams LoadAftParams(const IniStore& ini) {
  TAftParams p;
  p.Filter = std::clamp(ini.ReadInteger("AFT", "Filter", 0), 0, TAftParams::kBarMax);
  p.Zona = std::clamp(ini.ReadInteger("AFT", "Zona", 10), 0, TAftParams::kBarMax);
  p.Mode = std::clamp(ini.ReadInteger("AFT", "Mode", 1), 0, 1);
  return p;
}

bool SaveAftParams(IniStore& ini, const TAftParams& p) {
  bool ok = ini.WriteInteger("AFT", "Filter", p.Filter);
  ok = ini.WriteInteger("AFT", "Zona", p.Zona) && ok;
  ok = ini.WriteInteger("AFT", "Mode", p.Mode) && ok;
  return ok;
}

int32_t ClampMid(int64_t v, int32_t lo, int32_t hi) {
  if (hi < lo) return int32_t((int64_t(lo) + hi) / 2);
  return int32_t(std::clamp<int64_t>(v, lo, hi));
}

namespace {
// A double as a 64-bit integer, rounded half away from zero and kept in range.
int64_t RoundTo64(double v) {
  if (!(v == v)) return 0;
  return std::llround(std::clamp(v, -4.0e18, 4.0e18));
}
}  // namespace

bool TrackPeak(const TAftInput& in, const TAftParams& p, TAftResult& out) {
  out = TAftResult{};
  const int32_t n = in.Points;
  if (in.SweepMode != 0 || in.Span <= 0 || in.RBW <= 0 || in.HalfSpan <= 0) return false;
  if (n < 8 || n > kMaxPoints || in.Y == nullptr) return false;
  const double df = double(in.Span / n);  // Hz per point
  if (df <= 0) return false;              // fewer Hz than points: no frequency axis

  // Filter length: odd, at least 1, at most about half the trace.
  const int32_t filter = std::clamp(p.Filter, 0, TAftParams::kBarMax);
  const int32_t zona = std::clamp(p.Zona, 0, TAftParams::kBarMax);
  int64_t o = RoundTo64(double(in.RBW) / df * filter / TAftParams::kBarMax);
  o = std::min<int64_t>(o, n / 2 - 2);
  o = std::max<int64_t>(o | 1, 1);

  // Window width: from the RBW up to half the span, kept inside the shown band.
  const int64_t half = in.Span / 2;
  int64_t w = in.RBW >= half ? half : in.RBW + (half - in.RBW) * zona / TAftParams::kBarMax;
  const int64_t off = in.Freq >= in.Target ? in.Freq - in.Target : in.Target - in.Freq;
  const double room = 2.0 * (double(in.HalfSpan) - double(off) - double(o / 2) * df);
  w = RoundTo64(std::min(double(w), room));
  out.Zone = w;

  int64_t d = RoundTo64(double(w) / df * 0.5);
  d = std::clamp<int64_t>(d, 1, n);
  if (o > 2 * d) o -= 2;
  const int32_t D = int32_t(d), O = int32_t(o), J = O / 2;

  // Centre of the search, pulled inside so that window and filter fit.
  const double centre = double(n / 2) + double(in.Target - in.Freq) / df + 0.5;
  const int32_t I = ClampMid(RoundTo64(centre), D + J + 1, n - J - D - 1);

  // The strongest point (or group of points) of the window; nothing stands out when
  // every point (group) is as weak as the weakest, or all lie below the threshold.
  const int32_t* y = in.Y;
  int64_t m = 0;
  int32_t level = 0;
  bool found = false;
  if (O == 1) {
    const int32_t s = std::max(0, I - D);
    const int32_t e = std::min(n - 1, I + D);
    int32_t best = 10000, worst = INT32_MIN;
    m = -1;
    for (int32_t k = s; k < e; ++k) {
      worst = std::max(worst, y[k]);
      if (y[k] < best) {
        best = y[k];
        m = k;
      }
    }
    found = m >= 0 && best < worst;
    level = best;
  } else {
    const int32_t s = std::max(0, I - D - J);
    if (int64_t(s) + O > n) return false;
    int64_t sum = 0;
    for (int32_t k = s; k < s + O; ++k) sum += y[k];
    int64_t best = sum, worst = sum;
    int32_t index = s;  // first point of the best group
    for (int32_t j = s; j < s + 2 * D && j + O < n; ++j) {
      sum = sum - y[j] + y[j + O];
      worst = std::max(worst, sum);
      if (sum < best) {
        best = sum;
        index = j + 1;
      }
    }
    found = best < worst;
    m = index + J;  // the middle point of the group
    level = int32_t(best / O);
  }
  out.Filter = O;
  out.Half = D;
  out.FilterHalf = J;
  out.Found = found;
  if (!found) {
    // No peak: the marker stays on the target's own point and the target where it is.
    const double at = double(n / 2) + double(in.Target - in.Freq) / df;
    out.Peak = ClampMid(RoundTo64(at), 0, n - 1);
    out.Level = y[out.Peak];
    out.PeakFreq = in.Target;
    return true;
  }
  out.Peak = ClampMid(m, D + J, n - D - J);
  out.Level = level;
  out.PeakFreq = RoundTo64(double(in.Freq - in.HalfSpan) + out.Peak * df);
  return true;
}

std::string AftZoneText(int64_t zoneHz) {
  const int64_t v = std::clamp<int64_t>(zoneHz, 0, 999999999);
  std::string s = std::to_string(v);
  if (s.size() < 9) s.insert(0, 9 - s.size(), '0');
  return s;
}

}  // namespace orv

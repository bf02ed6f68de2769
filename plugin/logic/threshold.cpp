#include "threshold.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orv::search {

namespace {

constexpr double kNoValley = -1000.0;
constexpr double kMinRise = 0.015;  // dB per point for a turn upwards

// Marks the valleys of s[0..n): the points after which the trace turns upwards by more
// than kMinRise, each at most d above the last valley taken. With none, the minimum.
// The trace is rising after point i exactly when s[i] > s[i - 1], so a turn upwards is
// a rise that follows no rise.
void MarkValleys(const float* s, int32_t n, double d, uint8_t* mark) {
  std::memset(mark, 0, std::size_t(n));
  double valley = kNoValley;
  bool found = false;
  bool rising = false;
  for (int32_t i = 1; i < n; ++i) {
    const float prev = s[i - 1];
    const bool rise = s[i] > prev;
    if (rise && !rising && double(s[i]) - prev > kMinRise &&
        (valley == kNoValley || prev <= valley + d)) {
      mark[i - 1] = 1;
      valley = prev;
      found = true;
    }
    rising = rise;
  }
  if (found) return;
  float minimum = 1000.0f;
  int32_t minAt = 0;
  for (int32_t i = 0; i < n; ++i)
    if (s[i] < minimum) {
      minimum = s[i];
      minAt = i;
    }
  mark[minAt] = 1;
}

// Draws into out[0..n) the line d above the marked valleys of s: straight between
// valleys, horizontal before the first and after the last.
void LineThroughValleys(const float* s, const uint8_t* mark, int32_t n, double d, float* out) {
  int32_t b = -1;  // last valley drawn to
  double y = 0;    // its level on the line
  for (int32_t i = 0; i < n; ++i) {
    if (i == n - 1) {
      if (b == -1) {
        // The last point is the only valley (a trace that falls all the way): the
        // line is level with it across the frame.
        if (mark[i]) std::fill(out, out + n, float(s[i] + d));
      } else {
        std::fill(out + b, out + n, float(y));
      }
      break;
    }
    if (!mark[i]) continue;
    if (i == 0) {
      y = s[0] + d;
      b = 0;
      continue;
    }
    if (b == -1) {
      y = s[i] + d;
      b = 0;
    }
    const double slope = (s[i] + d - y) / double(i - b);
    for (int32_t j = b; j <= i; ++j) out[j] = float(y + slope * double(j - b));
    y = s[i] + d;
    b = i;
  }
}

}  // namespace

void ComputeThreshold(std::span<const float> L, double offset, std::span<float> T) {
  if (offset <= 0) return;
  const int32_t n = int32_t(std::min({L.size(), T.size(), std::size_t(kMaxPoints)}));
  if (n == 0) return;
  uint8_t mark[kMaxPoints];
  float rev[kMaxPoints], back[kMaxPoints];

  MarkValleys(L.data(), n, offset, mark);
  LineThroughValleys(L.data(), mark, n, offset, T.data());
  T[n - 1] = float(L[n - 1] + offset);

  for (int32_t i = 0; i < n; ++i) {
    rev[i] = L[n - 1 - i];
    back[i] = T[n - 1 - i];
  }
  MarkValleys(rev, n, offset, mark);
  LineThroughValleys(rev, mark, n, offset, back);
  for (int32_t j = 0; j < n; ++j) T[j] = std::min(T[j], back[n - 1 - j]);
}

BackgroundFrame::BackgroundFrame(int32_t points)
    : capacity_(std::clamp(points, 0, kMaxPoints)),
      traces_(std::size_t(kTraces) * std::size_t(capacity_)) {}

void BackgroundFrame::Begin(int32_t n) {
  n_ = std::clamp(n, 0, capacity_);
  count_ = 0;
}

bool BackgroundFrame::Add(std::span<const float> levels, bool usable) {
  if (count_ == kTraces) return true;
  if (!usable) {
    count_ = 0;
    return false;
  }
  double* t = traces_.data() + std::size_t(count_) * std::size_t(capacity_);
  const std::size_t have = std::min(levels.size(), std::size_t(n_));
  for (std::size_t i = 0; i < have; ++i) t[i] = levels[i];
  std::fill(t + have, t + n_, 0.0);
  ++count_;
  return count_ == kTraces;
}

bool BackgroundFrame::Statistics(std::span<float> mean, std::span<float> dev) const {
  if (count_ != kTraces) return false;
  const std::size_t n = std::min({mean.size(), dev.size(), std::size_t(n_)});
  const std::size_t stride = std::size_t(capacity_);
  for (std::size_t i = 0; i < n; ++i) {
    double sum = 0;
    for (int32_t c = 0; c < kTraces; ++c) sum += traces_[std::size_t(c) * stride + i];
    const double m = sum / kTraces;
    double sq = 0;
    for (int32_t c = 0; c < kTraces; ++c) {
      const double e = traces_[std::size_t(c) * stride + i] - m;
      sq += e * e;
    }
    mean[i] = float(m);
    dev[i] = float(std::sqrt(sq / (kTraces - 1)));
  }
  return true;
}

int32_t NextDatabaseFrame(TOrvantData& data, const TRpuSettings& frame, int32_t points) {
  if (!data.ReadEnvRecord()) return kEndDatabaseUnreadable;
  const TRpuSettings rec = data.Env().Settings;
  const int64_t recFreq = rec.Freq, recSpan = rec.Span;
  const int64_t freq = frame.Freq, span = frame.Span;
  if (recFreq != freq || recSpan != span) return kEndDatabaseMismatch;
  data.EnvThreshold(points);
  return 0;
}

void LineValues::Assign(std::span<const float> levels) {
  if (levels_.size() != levels.size()) levels_.resize(levels.size());
  std::copy(levels.begin(), levels.end(), levels_.begin());
}

TRpuPolyline LineValues::Polyline() {
  TRpuPolyline p{};
  p.levels = levels_.data();
  p.count = int32_t(levels_.size());
  p.colour = colour_;
  return p;
}

void PrepareReferenceLine(TOrvantData& data, int32_t n, LineValues& line) {
  data.EnvThreshold(n);
  const std::size_t count =
      std::min(std::size_t(std::clamp(n, 0, kMaxPoints)), data.ThresholdCurve.size());
  line.Assign(std::span<const float>(data.ThresholdCurve.data(), count));
}

}  // namespace orv::search

// Wave_lib: plotting of sample vectors and the labelled axis.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "wave_lib.h"

namespace wavelib {
namespace {

constexpr uint32_t kAxisColour = 0xFFFF;

// Bounds every loop over the samples: a count above the stored size, or below zero, is cut to what
// data holds. A count of 100 with 60 stored samples gives 60.
int32_t Len(const WaveVector& v) {
  return int32_t(std::clamp<int64_t>(v.count, 0, int64_t(v.data.size())));
}

// The buffer takes the longest int64_t, 20 characters with its sign, so to_chars can't run out of
// room.
std::string IntText(int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Pixel row of a value, kept inside the plot rectangle (NaN on the midline).
int32_t RowOf(const WaveLibContext& ctx, double value) {
  // At least 1, because std::clamp needs its lower bound not above its upper one.
  const int32_t h = std::max(ctx.rect.Height(), 1);
  // Rows grow downwards, so the value is subtracted; yScale is value per pixel. With midline 50
  // and yScale 2, a value of 20 lands on row 40.
  const double r = double(ctx.midline) - value / double(ctx.yScale);
  if (!(r == r)) return std::clamp(ctx.midline, 0, h - 1);
  // Clamped before the cast: an infinite value ends on an edge row instead of overflowing the
  // integer.
  return int32_t(std::trunc(std::clamp(r, 0.0, double(h - 1))));
}

// Samples per pixel column; a zero, negative or non-finite scale counts as 1, so PlotVector can
// divide by it.
double EffectiveXScale(const WaveLibContext& ctx) {
  const double xs = ctx.xScale;
  return (xs > 0 && std::isfinite(xs)) ? xs : 1.0;
}

void SetYScale(WaveLibContext& ctx, double s) {
  // An all-zero vector gives s = 0 and so scale 1. The upper bound keeps the conversion within the
  // range of float.
  ctx.yScale = (s > 0 && std::isfinite(s) && s < 3e38) ? float(s) : 1.0f;
}

}  // namespace

// Only the pointer is kept, so the canvas must outlive its use through ctx. The midline stays as
// it was until PlotClear or a plot sets it.
void PlotSetArea(WaveLibContext& ctx, PlotCanvas* canvas, const PlotRect& rect) {
  ctx.canvas = canvas;
  ctx.rect = rect;
}

void PlotClear(WaveLibContext& ctx, uint32_t colour) {
  if (ctx.canvas) ctx.canvas->FillRect(ctx.rect, colour);
  ctx.midline = ctx.rect.Height() / 2;
}

void PlotVector(WaveLibContext& ctx, WaveVector& v, uint32_t colour, int32_t start) {
  if (!(ctx.yScale > 0) || !std::isfinite(ctx.yScale)) ctx.yScale = 1;
  // Recorded before the early returns, so the vector carries its scale and midline even when
  // nothing is drawn.
  v.plotScale = ctx.yScale;
  v.plotMidline = ctx.midline;
  const int32_t n = Len(v);
  if (start < 0) start = 0;
  if (start >= n || !ctx.canvas) return;
  const double xs = EffectiveXScale(ctx);
  // Columns that have samples, at most the plot width: 1000 samples from start 200 at 4 per pixel
  // fill 200 columns.
  const int32_t w = int32_t(std::min<double>(ctx.rect.Width(), std::floor((n - start) / xs)));
  if (w <= 0) return;
  PlotCanvas& c = *ctx.canvas;
  const int32_t x0 = ctx.rect.left, y0 = ctx.rect.top;
  const int32_t mid = std::clamp(ctx.midline, 0, std::max(ctx.rect.Height() - 1, 0));
  c.Line(x0, y0 + mid, x0 + w - 1, y0 + mid, colour);
  const double* d = v.data.data();
  int32_t prevN = start;
  int32_t prevEnd = RowOf(ctx, d[start]);
  for (int32_t j = 1; j < w; ++j) {
    // Computed from j afresh, so a fractional scale doesn't drift: 2.5 samples per pixel gives
    // offsets 2, 5, 7.
    const int32_t k = std::min<int32_t>(start + int32_t(std::floor(j * xs)), n - 1);
    if (k - prevN > 1) {
      // Several samples in this column: join their extremes.
      double lo = d[prevN + 1], hi = lo;
      // Begins after prevN, which the previous column has already drawn.
      for (int32_t i = prevN + 2; i <= k; ++i) {
        lo = std::min(lo, d[i]);
        hi = std::max(hi, d[i]);
      }
      const int32_t top = RowOf(ctx, hi), bottom = RowOf(ctx, lo);
      c.Line(x0 + j, y0 + top, x0 + j, y0 + bottom, colour);
      // At a scale such as 1.5 the two branches alternate, and the next single-sample column
      // starts from this low extreme.
      prevEnd = bottom;
    } else {
      const int32_t r = RowOf(ctx, d[k]);
      // The vertical stroke from the previous end joins the trace. Below one sample per pixel k
      // can repeat, and both ends then coincide.
      c.Line(x0 + j, y0 + prevEnd, x0 + j, y0 + r, colour);
      prevEnd = r;
    }
    prevN = k;
  }
}

// A fit of 0 keeps the current yScale; otherwise the peak is scaled to that share of the half
// height.
void PlotSingle(WaveLibContext& ctx, WaveVector& v, double fit, uint32_t colour, int32_t xOffset) {
  const int32_t h = ctx.rect.Height();
  PlotAxis(ctx, h / 2 + 16, kAxisColour);
  if (fit != 0) {
    VectorMinMax(ctx, v, 0, Len(v));
    // With h = 200, a peak of 50 and fit 1 this is 0.5 per pixel, so the peak reaches 100 rows
    // from the midline.
    SetYScale(ctx, std::max(-v.min, v.max) * 2 / h / fit);
  }
  ctx.midline = h / 2;
  ctx.xOffset = xOffset;
  PlotVector(ctx, v, colour, xOffset);
}

// Draws re around the upper quarter line and im around the lower one, each fitted to its own peak.
// Either pointer may be null. Afterwards ctx holds the midline and scale of the last part drawn.
void PlotPair(WaveLibContext& ctx, ComplexVector pair, double fit, uint32_t colour,
              int32_t xOffset) {
  const int32_t h = ctx.rect.Height();
  PlotAxis(ctx, h / 2, kAxisColour);
  ctx.xOffset = xOffset;
  WaveVector* parts[2] = {pair.re, pair.im};
  const int32_t mids[2] = {h / 4, h * 3 / 4};
  for (int p = 0; p < 2; ++p) {
    if (!parts[p]) continue;
    if (fit != 0) {
      VectorMinMax(ctx, *parts[p], 0, Len(*parts[p]));
      // Each part has a quarter of the height on either side of its midline, hence 4 where
      // PlotSingle has 2.
      SetYScale(ctx, std::max(-parts[p]->min, parts[p]->max) * 4 / h / fit);
    }
    ctx.midline = mids[p];
    PlotVector(ctx, *parts[p], colour, xOffset);
  }
}

// Aims at about six steps across the width. A positive sampleRate selects a time axis, anything
// else a frequency axis.
AxisStep ChooseAxisStep(const WaveLibContext& ctx) {
  AxisStep a;
  const double width = ctx.rect.Width();
  double h;
  if (ctx.sampleRate > 0) {
    h = width * ctx.xScale / ctx.sampleRate / 6;
    // A unit is taken from three quarters of it upwards, so the step rounds to at least one: 0.75
    // s becomes 1 s, 0.74 s becomes 740 ms and ends as 500 ms.
    if (h >= 0.75) {
      a.unit = "с";
      a.divisor = 1;
    } else if (h >= 0.00075) {
      a.unit = "мс";
      a.divisor = 0.001;
    } else if (h >= 7.5e-7) {
      a.unit = "мкс";
      a.divisor = 1e-6;
    } else {
      a.unit = "нс";
      a.divisor = 1e-9;
    }
  } else {
    h = width * ctx.xScale * ctx.binSpacing / 6;
    if (h >= 750) {
      a.unit = "кГц";
      a.divisor = 1000;
    } else {
      a.unit = "Гц";
      a.divisor = 1;
    }
  }
  // Raw step in units; a step below one unit (or no sensible one) is one unit.
  const double raw = std::round(h / a.divisor);
  // NaN fails both comparisons and gives 1; the upper bound keeps the cast in range.
  int64_t g = (raw >= 1 && raw < 1e15) ? int64_t(raw) : 1;
  // One significant digit, the second one rounding.
  int64_t p = 1;
  while (g / p >= 10) p *= 10;
  int64_t lead = g / p;
  // A raw step of 37 has lead 3 and second digit 7, so lead becomes 4 and later 5: the step is 50.
  if (p >= 10 && (g / (p / 10)) % 10 >= 5) ++lead;
  // 96 rounds up to lead 10, which is carried into the next decade as 1 * 100.
  if (lead == 10) {
    lead = 1;
    p *= 10;
  }
  // 1, 2, 5 or 10 of the decade.
  if (lead >= 8)
    lead = 10;
  else if (lead >= 4)
    lead = 5;
  else if (lead >= 2)
    lead = 2;
  a.step = lead * p;
  return a;
}

void PlotAxis(WaveLibContext& ctx, int32_t row, uint32_t colour) {
  if (!ctx.canvas) return;
  PlotCanvas& c = *ctx.canvas;
  const int32_t width = ctx.rect.Width();
  const int32_t y = ctx.rect.top + row;
  if (width > 0) c.Line(ctx.rect.left, y, ctx.rect.right - 1, y, colour);
  const AxisStep a = ChooseAxisStep(ctx);
  const bool time = ctx.sampleRate > 0;
  // Units per pixel on this axis.
  const double upp = time ? double(ctx.xScale) / ctx.sampleRate / a.divisor
                          : double(ctx.xScale) * ctx.binSpacing / a.divisor;
  // Without a usable scale only the line is drawn, as the labels divide by upp.
  if (!(upp > 0) || !std::isfinite(upp)) return;
  const double g = double(a.step);
  double origin = 0;  // value at the left edge
  int64_t l = 0;      // first label: value l * g
  if (!time) {
    origin = ctx.firstBinFreq / a.divisor;
    // The first multiple of the step not left of the edge: origin 130 and step 50 start at label
    // 150.
    l = int64_t(std::ceil(origin / g));
  }
  // Each label lies at least one pixel right of the previous one, or the loop stops.
  for (int32_t guard = 0; guard <= width; ++guard, ++l) {
    const double x = (double(l) * g - origin) / upp;
    // Keeps 50 pixels free at the right for the text of the last label.
    if (x > width - 50) break;
    c.Text(ctx.rect.left + int32_t(x), y - 13, "| " + IntText(l * a.step) + a.unit, colour);
  }
}

}  // namespace wavelib

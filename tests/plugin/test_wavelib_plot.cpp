// Plotting and axis labelling of the toolkit, on a canvas that records what is drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "wave_lib.h"

using namespace wavelib;

namespace {

// Equality is directional: a segment drawn from its other end compares unequal, so the
// expectations also fix which end comes first.
struct LineOp {
  int32_t x0, y0, x1, y1;
  uint32_t colour;
  bool operator==(const LineOp&) const = default;
};
struct TextOp {
  int32_t x, y;
  std::string text;
  uint32_t colour;
};

class RecordingCanvas : public PlotCanvas {
 public:
  void FillRect(const PlotRect& r, uint32_t colour) override { fills.push_back({r, colour}); }
  void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) override {
    lines.push_back({x0, y0, x1, y1, colour});
  }
  void Text(int32_t x, int32_t y, const std::string& text, uint32_t colour) override {
    texts.push_back({x, y, text, colour});
  }
  std::vector<std::pair<PlotRect, uint32_t>> fills;
  std::vector<LineOp> lines;
  std::vector<TextOp> texts;
};

// The context keeps the canvas pointer and draws through it later, so a copied Plot would still
// draw on the original's canvas. Right and bottom are exclusive: left 10 with width 600 ends at
// column 609.
struct Plot {
  Plot(int32_t left, int32_t top, int32_t width, int32_t height) {
    PlotSetArea(ctx, &canvas, PlotRect{left, top, left + width, top + height});
  }
  WaveLibContext ctx;
  RecordingCanvas canvas;
};

}  // namespace

TEST(WaveAxis, StepIsOneTwoOrFiveOfItsDecadeAndNeverZero) {
  struct Case {
    double sampleRate, binSpacing;  // width 600 px, 1 sample per pixel
    int64_t step;
    const char* unit;
  };
  // The raw step is what 100 pixels cover: 100 / sampleRate seconds, or 100 * binSpacing hertz
  // when sampleRate is 0. At 333333.34 Hz that is 300 µs, whose leading 3 drops to 2; 750 Hz
  // already counts as kHz and rounds up to 1.
  const std::vector<Case> cases = {
      {333333.34, 0, 200, "мкс"},  // raw step 0.3 ms is below 0.75 ms: 300 µs, reduced to 200
      {100, 0, 1, "с"},            // 1 s
      {100 / 0.0151, 0, 20, "мс"}, // 15.1 ms: 15 rounds up to 20
      {100 / 0.0449, 0, 50, "мс"}, // 45 -> 50
      {100 / 0.085, 0, 100, "мс"}, // 85 -> 90 -> 100
      {100 / 0.095, 0, 100, "мс"}, // 95 -> 100
      {100 / 8e-7, 0, 1, "мкс"},    // 0.8 µs
      {1e12, 0, 1, "нс"},          // 0.1 ns rounds to 0: one unit instead
      {0, 20, 2, "кГц"},           // 2000 Hz
      {0, 3, 200, "Гц"},           // 300 Hz
      {0, 7.5, 1, "кГц"},          // 750 Hz
      {0, 0, 1, "Гц"},             // no spacing at all
      {0, 1e30, 1, "кГц"},         // absurd spacing: still a finite step
  };
  for (const Case& c : cases) {
    Plot p(0, 0, 600, 200);
    p.ctx.sampleRate = float(c.sampleRate);
    p.ctx.binSpacing = float(c.binSpacing);
    const AxisStep a = ChooseAxisStep(p.ctx);
    EXPECT_EQ(a.step, c.step) << c.sampleRate << " " << c.binSpacing;
    EXPECT_EQ(a.unit, c.unit) << c.sampleRate << " " << c.binSpacing;
  }
}

// The 200 µs step is 66.67 pixels, so label 8 falls at offset 533 and a label 9 would fall at 600,
// just outside the 600 columns.
TEST(WaveAxis, TimeLabelsEvery200MicrosecondsUntilNearTheRightEdge) {
  Plot p(10, 5, 600, 200);
  p.ctx.sampleRate = 333333.34f;
  PlotAxis(p.ctx, 100, 0xFFFF);
  ASSERT_FALSE(p.canvas.lines.empty());
  EXPECT_EQ(p.canvas.lines[0], (LineOp{10, 105, 609, 105, 0xFFFF}));
  ASSERT_EQ(p.canvas.texts.size(), 9u);
  for (size_t l = 0; l < 9; ++l) {
    const TextOp& t = p.canvas.texts[l];
    EXPECT_EQ(t.text, "| " + std::to_string(200 * l) + "мкс");
    EXPECT_EQ(t.x, 10 + int32_t(double(l) * 200e-6 * double(p.ctx.sampleRate)));
    EXPECT_EQ(t.y, 105 - 13);
    EXPECT_EQ(t.colour, 0xFFFFu);
  }
}

// -5000 Hz is no multiple of the 2 kHz step, so the labels begin at -4000 Hz, (-4000 + 5000) / 20
// = 50 pixels in. Each step adds 100 pixels, and 8 kHz would land at 650, past the edge.
TEST(WaveAxis, FrequencyLabelsStartAtTheNextMultipleAboveTheFirstBin) {
  Plot p(0, 0, 600, 200);
  p.ctx.binSpacing = 20;  // 20 Hz per pixel: 2 kHz steps
  p.ctx.firstBinFreq = -5000;
  PlotAxis(p.ctx, 50, 0xFF);
  std::vector<std::string> labels;
  std::vector<int32_t> xs;
  for (const auto& t : p.canvas.texts) {
    labels.push_back(t.text);
    xs.push_back(t.x);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"| -4кГц", "| -2кГц", "| 0кГц", "| 2кГц",
                                              "| 4кГц", "| 6кГц"}));
  EXPECT_EQ(xs, (std::vector<int32_t>{50, 150, 250, 350, 450, 550}));
}

TEST(WaveAxis, DegenerateScalesEndTheLabelling) {
  struct Case { float sampleRate, binSpacing, xScale; };
  for (const Case c : {Case{0, 1e-30f, 1}, Case{0, 0, 1}, Case{1e30f, 0, 1}, Case{5, 0, 1e-30f},
                       Case{0, 20, std::numeric_limits<float>::quiet_NaN()}}) {
    Plot p(0, 0, 600, 200);
    p.ctx.sampleRate = c.sampleRate;
    p.ctx.binSpacing = c.binSpacing;
    p.ctx.xScale = c.xScale;
    PlotAxis(p.ctx, 50, 0xFF);
    // One label for each of the 600 columns plus one: labels advancing by less than a pixel break
    // this bound. A loop without any progress would hang in PlotAxis before reaching this check.
    EXPECT_LE(p.canvas.texts.size(), 601u);
  }
}

TEST(WavePlot, ClearFillsAndCentresTheMidline) {
  Plot p(10, 20, 100, 81);
  PlotClear(p.ctx, 0x123456);
  ASSERT_EQ(p.canvas.fills.size(), 1u);
  EXPECT_EQ(p.canvas.fills[0].first.left, 10);
  EXPECT_EQ(p.canvas.fills[0].first.bottom, 101);
  EXPECT_EQ(p.canvas.fills[0].second, 0x123456u);
  // The midline is relative to the top of the area, 81 / 2 = 40 with the fraction dropped; on the
  // canvas that is row 60.
  EXPECT_EQ(p.ctx.midline, 40);
}

// yScale is sample units per pixel, and rows grow downwards: at 0.5 a value of 5 lies 10 pixels
// above midline 50, at row 40 of the area and 60 of the canvas. The first sample only gives the
// line in column 1 its starting point, so five samples make four joining lines.
TEST(WavePlot, OneSamplePerColumnJoinsNeighbours) {
  Plot p(10, 20, 100, 100);
  PlotClear(p.ctx, 0);
  p.ctx.yScale = 0.5f;
  WaveVector* v = VectorNew(p.ctx, 6);
  v->data = {0, 5, 5, -10, 2.4, 0};
  PlotVector(p.ctx, *v, 0xFFFFFF, 1);
  EXPECT_EQ(v->plotScale, 0.5f);
  EXPECT_EQ(v->plotMidline, 50);
  // Five samples from index 1: columns 0..4; the midline first.
  const std::vector<LineOp> expected = {
      {10, 70, 14, 70, 0xFFFFFF},  // midline over the drawn width
      {11, 60, 11, 60, 0xFFFFFF},  // 5 -> 5
      {12, 60, 12, 90, 0xFFFFFF},  // 5 -> -10
      {13, 90, 13, 65, 0xFFFFFF},  // -10 -> 2.4 (row trunc(50 - 4.8) = 45)
      {14, 65, 14, 70, 0xFFFFFF},  // 2.4 -> 0
  };
  EXPECT_EQ(p.canvas.lines, expected);
}

TEST(WavePlot, SeveralSamplesPerColumnJoinTheirExtremes) {
  Plot p(0, 0, 100, 100);
  PlotClear(p.ctx, 0);
  p.ctx.xScale = 4;
  WaveVector* v = VectorNew(p.ctx, 40);
  for (int i = 0; i < 40; ++i) v->data[size_t(i)] = (i % 2) ? 10 : -10;
  // Index 6 held -10, and sample 8 still does, so column 2 reaches from row 50 - 30 = 20 down to
  // row 60.
  v->data[6] = 30;
  PlotVector(p.ctx, *v, 1, 0);
  ASSERT_EQ(p.canvas.lines.size(), 10u);  // midline and columns 1..9
  EXPECT_EQ(p.canvas.lines[0], (LineOp{0, 50, 9, 50, 1}));
  EXPECT_EQ(p.canvas.lines[1], (LineOp{1, 40, 1, 60, 1}));  // samples 1..4
  EXPECT_EQ(p.canvas.lines[2], (LineOp{2, 20, 2, 60, 1}));  // samples 5..8 with the 30
  for (size_t j = 3; j < 10; ++j) EXPECT_EQ(p.canvas.lines[j], (LineOp{int32_t(j), 40, int32_t(j), 60, 1}));
}

// Values far outside the plot, or not numbers, stay inside the rectangle.
TEST(WavePlot, WildValuesAreDrawnAtTheEdges) {
  Plot p(0, 0, 50, 100);
  PlotClear(p.ctx, 0);
  p.ctx.yScale = -3;  // not positive: 1
  WaveVector* v = VectorNew(p.ctx, 5);
  v->data = {0, 1e300, -1e300, std::nan(""), std::numeric_limits<double>::infinity()};
  PlotVector(p.ctx, *v, 1, 0);
  EXPECT_EQ(p.ctx.yScale, 1.0f);
  // The midline and four joins, where y1 is the end at the newer sample. Overflowing rows are held
  // at 0 or 99, and the NaN falls on the midline.
  ASSERT_EQ(p.canvas.lines.size(), 5u);
  EXPECT_EQ(p.canvas.lines[1].y1, 0);
  EXPECT_EQ(p.canvas.lines[2].y1, 99);
  EXPECT_EQ(p.canvas.lines[3].y1, 50);
  EXPECT_EQ(p.canvas.lines[4].y1, 0);
}

TEST(WavePlot, NothingToDrawPastTheEnd) {
  Plot p(0, 0, 50, 100);
  PlotClear(p.ctx, 0);
  WaveVector* v = VectorNew(p.ctx, 5);
  PlotVector(p.ctx, *v, 1, 5);
  PlotVector(p.ctx, *v, 1, 1000);
  p.ctx.xScale = 0;  // no sensible scale: one sample per pixel
  PlotVector(p.ctx, *v, 1, 0);
  // The canvas collects across calls, so five lines, all from the last call, show that the starts
  // at 5 and 1000 drew nothing, not even a midline.
  ASSERT_EQ(p.canvas.lines.size(), 5u);
  EXPECT_EQ(p.canvas.lines[0], (LineOp{0, 50, 4, 50, 1}));
}

TEST(WavePlot, SingleFitsThePeakAndDrawsTheAxisBelowTheMiddle) {
  Plot p(0, 0, 200, 100);
  PlotClear(p.ctx, 0);
  WaveVector* v = VectorNew(p.ctx, 400);
  for (int i = 0; i < 400; ++i) v->data[size_t(i)] = 10 * std::sin(i * 0.1);
  // The peak goes by magnitude, so this sample outweighs the sine's 10. The scale 12 * 2 / 100 /
  // 0.9 = 0.267 puts it 45 rows from the midline, 90% of the half height.
  v->data[7] = -12;
  PlotSingle(p.ctx, *v, 0.9, 0xFFFFFF, 0);
  EXPECT_FLOAT_EQ(p.ctx.yScale, float(12.0 * 2 / 100 / 0.9));
  EXPECT_EQ(p.ctx.midline, 50);
  ASSERT_FALSE(p.canvas.lines.empty());
  EXPECT_EQ(p.canvas.lines[0], (LineOp{0, 66, 199, 66, 0xFFFF}));
  // fit 0 keeps the scale.
  p.ctx.yScale = 3;
  PlotSingle(p.ctx, *v, 0, 0xFFFFFF, 0);
  EXPECT_EQ(v->plotScale, 3.0f);
}

// Each half has 50 rows on either side of its midline, hence the factor 4 where PlotSingle has 2.
// The imaginary part is about 100 times larger, so one shared scale would flatten the real part.
TEST(WavePlot, PairDrawsEachPartInItsOwnHalfWithItsOwnScale) {
  Plot p(0, 0, 100, 200);
  PlotClear(p.ctx, 0);
  ComplexVector pair = VectorPairNew(p.ctx, 100);
  for (int i = 0; i < 100; ++i) {
    pair.re->data[size_t(i)] = std::cos(i * 0.3);
    pair.im->data[size_t(i)] = 100 * std::sin(i * 0.3);
  }
  PlotPair(p.ctx, pair, 0.9, 0xFFFFFF, 0);
  EXPECT_EQ(p.canvas.lines[0], (LineOp{0, 100, 99, 100, 0xFFFF}));
  EXPECT_EQ(pair.re->plotMidline, 50);
  EXPECT_EQ(pair.im->plotMidline, 150);
  EXPECT_NEAR(pair.re->plotScale, std::max(-pair.re->min, pair.re->max) * 4 / 200 / 0.9, 1e-6);
  EXPECT_NEAR(pair.im->plotScale, std::max(-pair.im->min, pair.im->max) * 4 / 200 / 0.9, 1e-4);
  // Every drawn row stays in the part's half.
  bool firstHalf = true;
  for (size_t i = 2; i < p.canvas.lines.size(); ++i) {  // after the axis and the first midline
    const LineOp& l = p.canvas.lines[i];
    // A joining line stays in one column, so a line over the full width can only be a midline;
    // after it the rows must lie in 100..199.
    if (l.x0 == 0 && l.x1 == 99) {  // the second midline
      firstHalf = false;
      continue;
    }
    const int lo = firstHalf ? 0 : 100, hi = firstHalf ? 100 : 200;
    EXPECT_GE(std::min(l.y0, l.y1), lo);
    EXPECT_LT(std::max(l.y0, l.y1), hi);
  }
  EXPECT_FALSE(firstHalf);
}

TEST(WaveContext, OwnsEverythingItMade) {
  auto ctx = std::make_unique<WaveLibContext>();
  ComplexVector p = VectorPairNew(*ctx, 1000);
  WaveSound* s = SoundNew(*ctx, WaveFormat{}, 100);
  SoundFromVector(*ctx, *p.re);
  EXPECT_EQ(ctx->vectors.size(), 2u);
  EXPECT_EQ(ctx->sounds.size(), 2u);
  // The 100 counts samples, not bytes: the default format takes two bytes for each.
  EXPECT_EQ(s->buffer.size(), 200u);
  ctx.reset();  // frees vectors and sounds (checked under the address sanitizer)
}

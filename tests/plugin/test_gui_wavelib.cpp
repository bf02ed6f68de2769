// The toolkit's plots through QPainter, on an offscreen image.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>

#include "qt_plot_canvas.h"
#include "qt_test_app.h"
#include "qtext.h"
#include "wave_lib.h"

using namespace wavelib;

namespace {

class QtPlot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { orvtest::EnsureQtApp(); }
  void SetUp() override { image = QImage(300, 200, QImage::Format_RGB32); image.fill(Qt::gray); }

  int Count(const QRect& area, QColor c) const {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (image.pixelColor(x, y) == c) ++n;
    return n;
  }

  QImage image;
};

}  // namespace

TEST_F(QtPlot, ColoursAndLineEnds) {
  {
    QPainter painter(&image);
    QtPlotCanvas canvas(&painter);
    canvas.FillRect(PlotRect{0, 0, 100, 50}, 0x0000FF);  // 0x00BBGGRR: red
    canvas.Line(10, 10, 10, 20, 0xFF0000);                // blue, both ends drawn
    canvas.Line(30, 30, 30, 30, 0x00FF00);                // a single green pixel
  }
  EXPECT_EQ(image.pixelColor(0, 0), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(99, 49), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(100, 49), QColor(Qt::gray));
  EXPECT_EQ(image.pixelColor(10, 10), QColor(0, 0, 255));
  EXPECT_EQ(image.pixelColor(10, 20), QColor(0, 0, 255));
  EXPECT_EQ(image.pixelColor(10, 21), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(30, 30), QColor(0, 255, 0));
  EXPECT_EQ(Count(QRect(25, 25, 11, 11), QColor(0, 255, 0)), 1);
}

TEST_F(QtPlot, SignalWithAxisAndLabels) {
  WaveLibContext ctx;
  WaveVector* v = VectorNew(ctx, 2000);
  for (int i = 0; i < 2000; ++i) v->data[size_t(i)] = 100 * std::sin(2 * M_PI * i / 100.0);
  ctx.sampleRate = 10000;  // 300 px of 1 sample: 5 ms steps
  {
    QPainter painter(&image);
    QtPlotCanvas canvas(&painter);
    PlotSetArea(ctx, &canvas, PlotRect{0, 0, 300, 200});
    PlotClear(ctx, 0);
    PlotSingle(ctx, *v, 0.9, 0xFFFFFF, 0);
  }
  const QColor yellow(255, 255, 0), white(255, 255, 255);
  // The axis 16 rows below the middle, across the width.
  EXPECT_EQ(image.pixelColor(0, 116), yellow);
  EXPECT_EQ(image.pixelColor(299, 116), yellow);
  // The zero line in the signal's colour.
  EXPECT_EQ(image.pixelColor(125, 100), white);  // where the signal is at its peak
  // Labels in the 13 rows above it.
  EXPECT_GT(Count(QRect(0, 103, 300, 13), yellow), 20);
  // The signal spans about 0.9 of the half height either way of the midline.
  int top = 200, bottom = -1;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x)
      if (image.pixelColor(x, y) == white) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  EXPECT_NEAR(top, 100 - 90, 2);
  EXPECT_NEAR(bottom, 100 + 90, 2);
  EXPECT_EQ(Count(QRect(0, 0, 300, 200), QColor(Qt::gray)), 0);  // all cleared
}

TEST_F(QtPlot, NoPainterDrawsNothing) {
  QtPlotCanvas canvas(nullptr);
  canvas.FillRect(PlotRect{0, 0, 10, 10}, 0);
  canvas.Line(0, 0, 5, 5, 0);
  canvas.Text(0, 0, "| 5мс", 0);
  EXPECT_EQ(Count(QRect(0, 0, 300, 200), QColor(Qt::gray)), 300 * 200);
}

/*
 * Draws a plot's rectangles, lines and text through the QPainter it currently holds, and draws
 * nothing while that pointer is null.
 */
#include "qt_plot_canvas.h"

#include <QColor>
#include <QFontMetrics>
#include <QPainter>

#include "qtext.h"

namespace wavelib {
namespace {
// Colours are 0x00BBGGRR.
QColor ToColor(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
}  // namespace

void QtPlotCanvas::FillRect(const PlotRect& r, uint32_t colour) {
  // The right and bottom edges are exclusive: left 10 and right 15 fill columns 10 to 14.
  if (!painter_ || r.right <= r.left || r.bottom <= r.top) return;
  painter_->fillRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), ToColor(colour));
}

void QtPlotCanvas::Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
  if (!painter_) return;
  // Width 0 is Qt's cosmetic pen, one pixel wide under any painter scale.
  painter_->setPen(QPen(ToColor(colour), 0));
  if (x0 == x1 && y0 == y1)
    painter_->drawPoint(x0, y0);
  else
    painter_->drawLine(x0, y0, x1, y1);
}

void QtPlotCanvas::Text(int32_t x, int32_t y, const std::string& text, uint32_t colour) {
  if (!painter_) return;
  painter_->setPen(ToColor(colour));
  const QFontMetrics fm(painter_->font());
  // The caller's y is the top of the text, but drawText expects the baseline.
  painter_->drawText(x, y + fm.ascent(), orv::ToQ(text));
}

}  // namespace wavelib

// The toolkit's plots drawn with a QPainter (on a widget, an image or a pixmap).
#pragma once
#include "wave_lib.h"

class QPainter;

namespace wavelib {

class QtPlotCanvas : public PlotCanvas {
 public:
  explicit QtPlotCanvas(QPainter* painter) : painter_(painter) {}
  void SetPainter(QPainter* painter) { painter_ = painter; }

  void FillRect(const PlotRect& r, uint32_t colour) override;
  void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) override;
  void Text(int32_t x, int32_t y, const std::string& text, uint32_t colour) override;

 private:
  QPainter* painter_;
};

}  // namespace wavelib

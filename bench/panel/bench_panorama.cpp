// Cost of one panorama frame: a 1024-point trace with its level scale drawn into a
// 1920 x 1080 plot image on the offscreen platform, against a plain fill of the same
// image as the floor.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "acquisition.h"
#include "demo_view.h"
#include "pnrm1.h"

namespace {

TRpuLink gLink;

// The panorama with a 1920 x 1080 plot, shown, and a trace of noise with peaks.
TPnrm1& Panorama() {
  static TPnrm1* p = [] {
    RpuLink = &gLink;
    auto* w = new TPnrm1(nullptr, QSize(1920, 1080));
    orvtest::SetDemoView(RPUdata, 1024);
    RPUdata.TopLevel = 90;
    w->show();
    w->UpdateScaleFactors();
    uint32_t seed = 1;
    for (int i = 0; i < 1024; ++i) {
      seed = seed * 1664525u + 1013904223u;
      double level = 20 + (seed >> 24) / 32.0;
      if (i % 128 == 60) level += 40;
      RPUdata.Levels[i] = float(level);
      gLink.Polyline[i].x = int32_t(std::lround(i * double(gLink.PixelStep)));
      gLink.Polyline[i].y = LevelToY(level);
    }
    return w;
  }();
  return *p;
}

void BM_PanoramaFrame(benchmark::State& state) {
  TPnrm1& p = Panorama();
  for (auto _ : state) {
    p.DrawSpectrum();
    benchmark::DoNotOptimize(p.PlotCanvas().constBits());
  }
}
BENCHMARK(BM_PanoramaFrame)->Unit(benchmark::kMicrosecond);

void BM_PlainFill(benchmark::State& state) {
  QImage& img = Panorama().PlotCanvas();
  for (auto _ : state) {
    img.fill(Qt::black);
    benchmark::DoNotOptimize(img.constBits());
  }
}
BENCHMARK(BM_PlainFill)->Unit(benchmark::kMicrosecond);

// Both in one run, alternating, with the ratio as a counter.
void BM_FrameOverFill(benchmark::State& state) {
  TPnrm1& p = Panorama();
  QImage& img = p.PlotCanvas();
  using Clock = std::chrono::steady_clock;
  double frame = 0, fill = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    img.fill(Qt::black);
    benchmark::DoNotOptimize(img.constBits());
    const auto t1 = Clock::now();
    p.DrawSpectrum();
    benchmark::DoNotOptimize(img.constBits());
    const auto t2 = Clock::now();
    fill += std::chrono::duration<double, std::micro>(t1 - t0).count();
    frame += std::chrono::duration<double, std::micro>(t2 - t1).count();
  }
  const double n = double(state.iterations());
  state.counters["frame_us"] = frame / n;
  state.counters["fill_us"] = fill / n;
  state.counters["ratio"] = fill > 0 ? frame / fill : 0;
}
BENCHMARK(BM_FrameOverFill)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

#include "acquisition.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

#include "clock.h"
#include "simd_clones.h"
#include "simulator.h"
#include "wavelet.h"

bool HoldFlag = false;
bool PauseFlag = false;
uint8_t Busy = 0;
bool DataReady = false;
uint8_t PanoramaLive = 0;

namespace {

std::mutex gCorrectionLock;
std::shared_ptr<const TLevelCorrection> gCorrection;

// The thread object of the program (one at most); touched on the GUI thread only.
Thread_CIKL* gThread = nullptr;

// Full scale as a usable divisor: a driver answer of 0 or garbage gives the default.
double FullScaleOf(float f) {
  return (std::isfinite(f) && f >= 1.0f && f <= 4294967295.0f) ? double(f) : 1000.0;
}

// v saturated to the range of 32-bit integers, and 0 when it is no number; v is one
// value or a vector of them, which take the same steps.
template <class T>
void SaturateInt32(T& v) {
  v = v >= 2147483647.0 ? 2147483647.0 : v;
  v = v <= -2147483648.0 ? -2147483648.0 : v;
  v = v == v ? v : 0.0;
}

// Half away from zero (before the truncation to an integer).
template <class T>
void RoundHalfAway(T& v) {
  v = v >= 0 ? v + 0.5 : v - 0.5;
}

// The plot row of a level (before rounding), with the record's top level, plot height
// and range.
template <class T>
void RowOf(double top, double height, double dr, T& level) {
  level = (top - level) * height / dr;
}

int32_t SatInt32(double v) {
  SaturateInt32(v);
  return int32_t(v);
}

int64_t SatInt64(double v) {
  if (!(v == v)) return 0;
  if (v >= 9.2e18) return INT64_MAX;
  if (v <= -9.2e18) return INT64_MIN;
  return int64_t(v);
}

int32_t RoundSat(double v) {
  RoundHalfAway(v);
  return SatInt32(v);
}

// The work on every point of a trace, in loops that go in vector steps: each point
// goes through the same operations in the same order as one at a time, so every value
// comes out to the same bit.
typedef double V4d __attribute__((vector_size(32)));
typedef int32_t V4i __attribute__((vector_size(16)));

// Raw counts of smoothed values.
ORV_SIMD_CLONES void CountsOf(const double* y, int32_t n, uint32_t* raw) {
  for (int32_t i = 0; i < n; ++i) raw[i] = ClampRaw(y[i]);
}

// Counts at full scale F or above become the count just below it. The trace's status:
// bit 1 a count of 0 (under range), bit 2 a count at full scale (overload).
ORV_SIMD_CLONES uint32_t ClampToScale(uint32_t* raw, int32_t n, double F) {
  const uint32_t top = ClampRaw(F - 1);
  uint32_t zero = 0, over = 0;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t r = raw[i];
    const uint32_t o = double(r) >= F;
    zero |= r == 0;
    over |= o;
    raw[i] = o ? top : r;
  }
  return zero | over << 1;
}

// Levels of raw counts, plus the correction of each point when there is one; also as
// the single-precision values the record holds; and the least and the greatest level
// with lo and hi (starting values) among them.
ORV_SIMD_CLONES void LevelsOf(const uint32_t* raw, const double* corr, int32_t n,
                              double base, double dr, double F, double* level, float* single,
                              double& lo, double& hi) {
  for (int32_t i = 0; i < n; ++i) level[i] = base + dr * double(raw[i]) / F;
  if (corr)
    for (int32_t i = 0; i < n; ++i) level[i] += corr[i];
  for (int32_t i = 0; i < n; ++i) single[i] = float(level[i]);
  // In four running lanes. Taken in another order, the least and the greatest are the
  // same numbers (a level that is no number is never taken; of two zeros either may
  // be, and only differences to whole decibels are made of them).
  V4d l4 = V4d{} + lo, h4 = V4d{} + hi;
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    V4d v;
    std::memcpy(&v, level + i, sizeof v);
    l4 = v < l4 ? v : l4;
    h4 = h4 < v ? v : h4;
  }
  for (; i < n; ++i) {
    lo = std::min(lo, level[i]);
    hi = std::max(hi, level[i]);
  }
  for (int k = 0; k < 4; ++k) {
    lo = std::min(lo, l4[k]);
    hi = std::max(hi, h4[k]);
  }
}

// The panorama's polyline of the levels: x from the pixel step, y the plot row; four
// points at a time (level holds n values rounded up to a multiple of four).
ORV_SIMD_CLONES void PolylineOf(const float* level, int32_t n, double top, double height,
                                double dr, double px, TPointI* line) {
  for (int32_t i = 0; i < n; i += 4) {
    V4d x = V4d{double(i), double(i + 1), double(i + 2), double(i + 3)} * px;
    SaturateInt32(x);
    V4d y = {level[i], level[i + 1], level[i + 2], level[i + 3]};
    RowOf(top, height, dr, y);
    RoundHalfAway(y);
    SaturateInt32(y);
    const V4i xi = __builtin_convertvector(x, V4i);
    const V4i yi = dr == 0 ? V4i{} : __builtin_convertvector(y, V4i);
#if defined(__GNUC__) && !defined(__clang__)
    if (i + 4 <= n) {
      const V4i lo = __builtin_shuffle(xi, yi, V4i{0, 4, 1, 5});
      const V4i hi = __builtin_shuffle(xi, yi, V4i{2, 6, 3, 7});
      std::memcpy(line + i, &lo, sizeof lo);
      std::memcpy(line + i + 2, &hi, sizeof hi);
      continue;
    }
#endif
    for (int32_t k = 0; k < 4 && i + k < n; ++k) line[i + k] = TPointI{xi[k], yi[k]};
  }
}

void Report(const char* where, const char* what) {
  std::fprintf(stderr, "Orvant-I: %s: %s\n", where, what);
}

enum class Grab { Taken, AlreadyPaused, TimedOut };

Grab GrabReceiverEx() {
  if (FlagGet(PauseFlag)) return Grab::AlreadyPaused;
  FlagSet(PauseFlag, true);
  for (int i = 0; i < 1000; ++i) {
    if (!FlagGet(Busy)) return Grab::Taken;
    orv::Sleep(10);
  }
  // The thread is still inside its sweep. Busy stays as the thread left it, so that
  // no second sweep is started over the one that runs.
  return Grab::TimedOut;
}

}  // namespace

void SetLevelCorrection(std::shared_ptr<const TLevelCorrection> correction) {
  std::lock_guard<std::mutex> lk(gCorrectionLock);
  gCorrection = std::move(correction);
}

std::shared_ptr<const TLevelCorrection> LevelCorrection() {
  std::lock_guard<std::mutex> lk(gCorrectionLock);
  return gCorrection;
}

TSweepContext ProgramSweep() { return TSweepContext{&RPUdata, RpuLink, &Simulator}; }

double RawToLevel(const TRPUdata& rec, float fullScale, double count) {
  const double dr = rec.DynRange;
  return (rec.Settings.RefLevel - dr) + dr * count / FullScaleOf(fullScale);
}

int32_t LevelToY(const TRPUdata& rec, double level) {
  const double dr = rec.DynRange;
  if (dr == 0) return 0;
  RowOf(rec.TopLevel, rec.PlotHeight, dr, level);
  return RoundSat(level);
}

int64_t PointFreq(const TRPUdata& rec, int32_t i) {
  const int32_t n = rec.Points;
  const double base = double(rec.Settings.Freq) - double(rec.Settings.HalfSpan);
  const double step = n != 0 ? double(i) * double(rec.Settings.Span) / n : 0.0;
  return SatInt64(base + step + 0.5);
}

double RawToLevel(double count) {
  return RawToLevel(RPUdata, RpuLink ? RpuLink->FullScale : 1000.0f, count);
}
int32_t LevelToY(double level) { return LevelToY(RPUdata, level); }
int64_t PointFreq(int32_t i) { return PointFreq(RPUdata, i); }

void ProcessTrace(const TSweepContext& c) {
  TRPUdata& rec = *c.Rec;
  TRpuLink& link = *c.Link;
  const int32_t n = std::clamp<int32_t>(int32_t(rec.Points), 0, kMaxPoints);
  uint32_t* raw = link.RawTrace;
  const double F = FullScaleOf(link.FullScale);

  // Smoothing: the coarse approximation of an order-9 wavelet over two levels.
  if (rec.Settings.FilterOrder != 0 && n > 0) {
    try {
      double x[kMaxPoints], y[kMaxPoints];
      std::copy(raw, raw + n, x);
      Denoise(x, size_t(n), 9, 2, y);
      CountsOf(y, n, raw);
    } catch (const EWavelet&) {
      // Too few points for the filter: the trace goes on unsmoothed.
    }
  }

  // Clamping and status: bit 1 under range, bit 2 overload.
  rec.TraceStatus = ClampToScale(raw, n, F);

  // Levels with the antenna-path correction.
  std::shared_ptr<const TLevelCorrection> corr = LevelCorrection();
  TCorrectionCache& cache = link.Correction;
  if (corr) {
    const int64_t freq = rec.Settings.Freq, span = rec.Settings.Span, half = rec.Settings.HalfSpan;
    if (cache.Source != corr || cache.Points != rec.Points || cache.Freq != freq ||
        cache.Span != span || cache.HalfSpan != half) {
      for (int32_t i = 0; i < n; ++i) cache.Values[i] = corr->At(PointFreq(rec, i));
      cache.Source = std::move(corr);
      cache.Points = rec.Points;
      cache.Freq = freq;
      cache.Span = span;
      cache.HalfSpan = half;
    }
  } else {
    cache.Source.reset();
  }
  const bool corrected = cache.Source != nullptr;
  const double dr = rec.DynRange;
  const double base = rec.Settings.RefLevel - dr;
  double level[kMaxPoints];
  float single[kMaxPoints] = {};
  double lo = 1000000.0, hi = -1000000.0;
  LevelsOf(raw, corrected ? cache.Values : nullptr, n, base, dr, F, level, single, lo, hi);
  std::memcpy(rec.Levels, single, sizeof(float) * size_t(n));

  // Display range: the top moves in steps of 10 dB, always by at least 10 dB. The
  // steps are held far inside 64 bits (the result is clamped to 32 bits anyway), so
  // an absurd correction value can't overflow them.
  constexpr int64_t kMaxStep = int64_t(1) << 40;
  int64_t topLevel = rec.TopLevel;
  const int64_t u = std::min(SatInt64(hi - double(topLevel)), kMaxStep);
  if (u > 0) {
    topLevel += (u / 10) * 10 + 10;
  } else {
    const int64_t d = std::min(SatInt64((double(topLevel) - dr) - lo), kMaxStep);
    if (d > 0) topLevel -= (d / 10) * 10 + 10;
  }
  rec.TopLevel = int32_t(std::clamp<int64_t>(topLevel, INT32_MIN, INT32_MAX));

  // Polyline of the panorama.
  PolylineOf(single, n, rec.TopLevel, rec.PlotHeight, dr, link.PixelStep, link.Polyline);
  FlagSet(DataReady, true);
}

void AcquireSweep(const TSweepContext& c) {
  if (!c.Rec || !c.Link || !c.Sim) return;
  TRPUdata& rec = *c.Rec;
  TRpuLink& link = *c.Link;
  const int32_t n = std::clamp<int32_t>(int32_t(rec.Points), 0, kMaxPoints);
  c.Sim->SimSweep(rec, FullScaleOf(link.FullScale), link.RawTrace);
  if (link.GetTrace) {
    alignas(8) uint8_t work[2048];
    const int32_t mode = FlagGet(rec.Restart) ? 0 : rec.Settings.SpecMode;
    link.GetTrace(uint32_t(n), work, mode, rec.Settings.RefLevel, link.RawTrace);
  }
  FlagSet(rec.Restart, 0);
  ProcessTrace(c);
}

void AcquireSweep() { AcquireSweep(ProgramSweep()); }

bool GrabReceiver() { return GrabReceiverEx() == Grab::Taken; }

uint8_t SingleSweep(const TSweepContext& c) {
  if (!c.Rec || !c.Link) return 0;
  TRPUdata& rec = *c.Rec;
  const Grab g = GrabReceiverEx();
  if (FlagGet(rec.StopAcq)) {
    FlagSet(PauseFlag, false);
    return 0;
  }
  if (g == Grab::AlreadyPaused) {
    // Someone else holds the pause: the thread may still be finishing a sweep.
    for (int i = 0; i < 1000 && FlagGet(Busy); ++i) orv::Sleep(10);
  }
  if (FlagGet(Busy)) {
    // The thread's sweep has not ended: no second sweep over it.
    FlagSet(PauseFlag, false);
    return 0;
  }
  AcquireSweep(c);
  const int64_t wait = int64_t(rec.Settings.SweepTime) + c.Link->SweepDelay + rec.ProgDelay;
  if (wait > 0) orv::Sleep(uint32_t(std::min<int64_t>(wait, UINT32_MAX)));
  FlagSet(PauseFlag, false);
  // Levels stay antenna-path corrected whether or not the panorama is shown.
  return FlagGet(DataReady) ? 1 : 0;
}

uint8_t SingleSweep() { return SingleSweep(ProgramSweep()); }

Thread_CIKL::Thread_CIKL(const TSweepContext& c) : ctx_(c) {
  thread_ = std::thread([this] {
    try {
      Execute();
    } catch (const std::exception& e) {
      Report("acquisition", e.what());
    } catch (...) {
      Report("acquisition", "unknown error");
    }
    FlagSet(Busy, 0);
    finished_.store(true);
  });
}

Thread_CIKL::~Thread_CIKL() {
  if (thread_.joinable()) {
    if (finished_.load())
      thread_.join();
    else
      thread_.detach();  // only reached when the loop would not stop: never block the exit
  }
}

bool Thread_CIKL::Join(uint32_t ms) {
  const uint64_t end = orv::RealTickCount() + ms;
  while (!finished_.load()) {
    if (orv::RealTickCount() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (thread_.joinable()) thread_.join();
  return true;
}

void Thread_CIKL::SyncDrawSpectrum() {
  // A sweep handed over after the panorama stopped being live (a window file opened, the
  // trace frozen) is dropped: the plot keeps what it shows.
  if (!FlagGet(PanoramaLive)) return;
  if (PanoramaHooks.DrawSpectrum) PanoramaHooks.DrawSpectrum();
}

void Thread_CIKL::Execute() {
  TRPUdata& rec = *ctx_.Rec;
  TRpuLink& link = *ctx_.Link;
  int32_t k = 0;
  while (!FlagGet(rec.StopAcq)) {
    try {
      if (FlagGet(PauseFlag)) {
        orv::Sleep(100);
        continue;
      }
      FlagSet(Busy, 1);
      if (FlagGet(PauseFlag)) {
        FlagSet(Busy, 0);
        continue;
      }
      const int32_t count = rec.Settings.SweepCount;
      if ((FlagGet(HoldFlag) && k == count) || !FlagGet(PanoramaLive)) {
        FlagSet(Busy, 0);
        orv::Sleep(100);
        continue;
      }
      // The sweep time in slices of 100 ms, ended early by a pause or a stop.
      int64_t t = int64_t(rec.Settings.SweepTime) + link.SweepDelay + rec.ProgDelay;
      while (t > 0) {
        const uint32_t slice = uint32_t(std::min<int64_t>(t, 100));
        orv::Sleep(slice);
        t -= slice;
        if (slice < 100 || FlagGet(PauseFlag) || FlagGet(rec.StopAcq)) break;
      }
      if (FlagGet(rec.StopAcq)) {
        FlagSet(Busy, 0);
        break;
      }
      // A window file shown or a trace frozen meanwhile takes no sweep: it would
      // overwrite what the panorama now shows.
      if (!FlagGet(PanoramaLive)) {
        FlagSet(Busy, 0);
        continue;
      }
      if (count == 0) {
        k = 0;
      } else if (++k > count) {
        FlagSet(rec.Restart, 1);
        k = 0;
      }
      AcquireSweep(ctx_);
      FlagSet(Busy, 0);
      SyncToGui([this] { SyncDrawSpectrum(); }, rec.StopAcq);
    } catch (const std::exception& e) {
      FlagSet(Busy, 0);
      Report("acquisition", e.what());
      orv::Sleep(100);
    }
  }
}

void StartAcquisition(const TSweepContext& c) {
  if (!c.Rec || !c.Link || !c.Sim) return;
  if (gThread && gThread->Finished()) {
    gThread->Join(0);
    delete gThread;
    gThread = nullptr;
  }
  if (gThread) return;
  StartGuiSync();
  gThread = new Thread_CIKL(c);
  orv::Sleep(50);
}

void StartAcquisition() { StartAcquisition(ProgramSweep()); }

bool JoinAcquisition(uint32_t ms) {
  if (!gThread) return true;
  if (!gThread->Join(ms)) return false;
  delete gThread;
  gThread = nullptr;
  return true;
}

bool AcquisitionRunning() { return gThread && !gThread->Finished(); }

namespace {
// At the end of the program a thread still running is stopped and joined, so that it
// never outlives the objects it works on.
struct ExitGuard {
  ~ExitGuard() {
    if (!gThread) return;
    FlagSet(gThread->Context().Rec->StopAcq, 1);
    JoinAcquisition(5000);
  }
} gExitGuard;
}  // namespace

// Modulation measurement and analysis of one block at one test tone.
#include "modulation.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "clock.h"
#include "dialogs.h"
#include "helpers.h"
#include "signal_cs.h"
#include "sound_tone.h"

namespace dsp {
namespace {

constexpr int32_t kBins = 2 * kSideBins + 1;

// Fixed-point text of v with the given decimals, independent of the C locale.
std::string Fixed(double v, int decimals) {
  if (!std::isfinite(v)) v = 0;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
}

// sqrt(sum of squares / count) over the side bins; with limit > 0 only the bins below
// it count. No bin counting: -1.
double SideRms(const double* m, double limit) {
  double sum = 0;
  int32_t count = 0;
  for (int32_t j = 0; j < kBins; ++j) {
    if (j == kSideBins) continue;
    if (limit > 0 && !(m[j] < limit)) continue;
    sum += m[j] * m[j];
    ++count;
  }
  return count > 0 ? std::sqrt(sum / count) : -1;
}

void ZeroResult(TModResult& r) {
  r.AM = r.PM = r.AMN = r.PMN = r.sound = 0;
}

std::string Hz(int32_t tone) { return orv::IntToStr(tone) + " Гц"; }

}  // namespace

int32_t NormalizeMeasTime(int32_t ms) {
  if (ms <= 10) return 10;
  if (ms > 9999) return 10000;
  if (ms > 750) return orv::RoundInt(ms / 1000.0) * 1000;
  const int32_t r = ms % 1000;
  int32_t d = r;
  while (1000 % d != 0) ++d;
  return (ms / 1000) * 1000 + d;
}

int32_t RoundToTimeGrid(int32_t tone, int32_t ms) {
  if (ms <= 0) return tone;
  const int64_t c = std::max<int64_t>(1000 / ms, 1);
  const int64_t t = tone;
  const int64_t rem = ((t % c) + c) % c;
  int64_t g = t - rem;
  if (rem != 0 && rem * 2 >= c) g += c;
  g = std::max(g, c);
  return int32_t(std::min<int64_t>(g, INT32_MAX - (INT32_MAX % c)));
}

int32_t ChooseBandIndex(const uint32_t* tableKHz, int64_t wantedHz) {
  if (!tableKHz) return -1;
  int32_t i = 0;
  for (; i < 64 && tableKHz[i] != 0; ++i)
    if (int64_t(tableKHz[i]) * 1000 >= wantedHz) return i;
  return i - 1;
}

void UnpackBlock(const uint32_t* words, int32_t n, wavelib::ComplexVector pair) {
  if (!pair.re || !pair.im) return;
  n = std::max(n, 0);
  wavelib::VectorPairResize(pair, n);
  double* re = pair.re->data.data();
  double* im = pair.im->data.data();
  for (int32_t i = 0; i < n; ++i) {
    re[i] = int16_t(words[i] >> 16);
    im[i] = int16_t(words[i] & 0xFFFF);
  }
}

std::string ModulationStatusText(const TModResult& r, double ra, int32_t n, double acquireMs) {
  const double n2 = n > 0 ? 2.0 / n : 0;
  std::string s;
  s += "A=" + Fixed(r.A, 1) + "\n";
  s += "Ша=" + Fixed(ra * n2, 2) + "\n";
  s += "Ша=" + Fixed(r.AMN, 4) + "%\n";
  s += "AM=" + Fixed(r.AM, 4) + "%\n";
  s += "Шф=" + Fixed(r.PMN, 5) + "\n";
  s += "ФМ=" + Fixed(r.PM, 5) + "\n";
  s += "ЧМ=" + Fixed(double(r.tone) * r.PM / 1000, 3) + " кГц\n";
  s += "N=" + orv::IntToStr(n) + "\n";
  s += "T=" + Fixed(acquireMs / 1000, 2) + "c\n";
  s += "Fo=" + orv::IntToStr(r.Fo) + "Гц\n";
  return s;
}

bool AnalyzeModulation(DspStation& st, TModResult& r, ModAnalysis* out) {
  wavelib::WaveLibContext& ctx = st.wave;
  wavelib::ComplexVector v = st.block;
  const double fs = ctx.sampleRate;
  ModAnalysis local;
  ModAnalysis& a = out ? *out : local;
  a = ModAnalysis{};
  // Without a tone (or a sample rate) there is no bin to look at.
  if (r.tone <= 0 || !(fs > 0)) {
    r.AM = r.PM = r.AMN = r.PMN = 0;
    return false;
  }
  const int32_t n = wavelib::AmpPhase(ctx, v, v);

  if (n >= 2 && r.time > 0)
    r.Fo = orv::RoundInt((v.im->data[size_t(n - 1)] - v.im->data[0]) * 1000 * 0.5 / M_PI / r.time);
  else
    r.Fo = 0;
  const double A = n > 0 ? wavelib::VectorMean(ctx, *v.re, 0, n) : 0;
  r.A = float(A);
  // Samples per tone period; the phase's trend is taken over two periods at each end,
  // at most half the block at each end: a block of only two periods (the shortest
  // block at the lowest tone) still has two ends to draw the carrier's ramp through.
  const double period = std::min(std::trunc(fs / r.tone), double(n / 2) / 2);
  wavelib::Detrend(ctx, *v.re, 0, false);
  wavelib::Detrend(ctx, *v.im, period, true);
  const int64_t k0 = int64_t(std::trunc(double(n) * r.tone / fs));
  for (int32_t j = 0; j < kBins; ++j) {
    const int64_t k = std::clamp<int64_t>(k0 + j - kSideBins, INT32_MIN, INT32_MAX);
    const auto [ma, mp] = wavelib::SingleBinDft(ctx, v, int32_t(k));
    a.Ma[j] = ma;
    a.Mp[j] = mp;
  }
  // Noise: rms of the side bins, then again without the bins that stand out (three
  // times the first value or more); when every bin stands out the first value holds.
  a.ra = std::max(SideRms(a.Ma, 0), 0.0);
  a.rp = std::max(SideRms(a.Mp, 0), 0.0);
  if (const double ra2 = SideRms(a.Ma, 3 * a.ra); ra2 >= 0) a.ra = ra2;
  if (const double rp2 = SideRms(a.Mp, 3 * a.rp); rp2 >= 0) a.rp = rp2;

  const double scaleA = A > 0 && n > 0 ? 2.0 / A / n * 100 : 0;
  const double scaleP = n > 0 ? 2.0 / n : 0;
  r.AM = float(a.Ma[kSideBins] * scaleA);
  r.AMN = float(a.ra * scaleA);
  r.PM = float(a.Mp[kSideBins] * scaleP);
  r.PMN = float(a.rp * scaleP);
  a.status = ModulationStatusText(r, a.ra, n, st.acquireMs);

  // The bin view: 25 bins around the tone on a frequency axis.
  const float rate = ctx.sampleRate;
  const double spacing = r.time > 0 ? 1000.0 / r.time : 0;
  wavelib::VectorPairResize(v, kBins);
  std::copy(a.Ma, a.Ma + kBins, v.re->data.begin());
  std::copy(a.Mp, a.Mp + kBins, v.im->data.begin());
  ctx.sampleRate = 0;
  ctx.binSpacing = float(spacing);
  ctx.firstBinFreq = int32_t(std::trunc(r.tone - kSideBins * spacing));
  ctx.xScale = 0.05f;
  ctx.xOffset = 0;
  st.ui.ShowModulation(a.status);
  ctx.sampleRate = rate;
  wavelib::VectorPairResize(v, n);
  return true;
}

bool MeasureModulation(DspStation& st, TModResult& r, bool measureSound, bool* soundMeasured) {
  if (soundMeasured) *soundMeasured = false;
  auto fail = [&]() {
    ZeroResult(r);
    st.thread.hold = 0;
    return false;
  };
  st.thread.hold = 0;
  if (!DspWaitIdle(st.thread)) return fail();
  // The buffer is the measurement's now: a block the window has not drawn yet is
  // dropped, so the window neither reads it nor lets the thread go meanwhile.
  st.thread.delivered = 0;

  r.time = NormalizeMeasTime(r.time);
  r.tone = RoundToTimeGrid(r.tone, r.time);
  const int32_t band = ChooseBandIndex(st.dsp.bandTable, r.bandwidth);
  const int64_t bandHz = int64_t(st.BandKHz(band)) * 1000;
  if (band < 0 || bandHz <= 0) return fail();
  st.dsp.bandIndex = band;
  st.dsp.sampleCount = int32_t(int64_t(r.time) * bandHz / 1000);
  if (!DspSetupAcquisition(st, true)) return fail();
  st.wave.sampleRate = float(bandHz);

  const ToneResult tone = StartTone(nullptr, r.tone);
  if (tone != ToneResult::Ok) {
    if (tone == ToneResult::PlayFailed)
      orv::dlg::MessageBox("Тестовый тон " + Hz(r.tone) + " не воспроизводится.\n" +
                               "Измерение модуляции невозможно.",
                           "ОШИБКА", orv::dlg::MB_OK | orv::dlg::MB_ICONERROR);
    StartTone(nullptr, 0);
    st.ui.ShowState("Измерение модуляции на " + Hz(r.tone) + " невозможно");
    return fail();
  }

  if (measureSound) {
    st.noise.param = 100;
    st.ui.ShowState("Измерение модуляции на " + Hz(r.tone));
    st.driver.NoiseMeterStart(st.noise);
  }
  std::fill(st.buffer.begin(), st.buffer.end(), 0u);
  const uint64_t t0 = orv::TickCount();
  const int32_t got = st.driver.DspModuleAcquire(st.buffer.data(), st.sampleCount);
  st.acquireMs = double(orv::TickCount() - t0);

  float sound = 0;
  bool soundOk = false;
  if (measureSound) {
    st.driver.NoiseMeterPoll(st.noise);
    st.ui.ShowState("Измерение звука на " + Hz(r.tone));
    const uint64_t start = orv::TickCount();
    bool timedOut = false;
    while (!st.noise.ready && st.noise.status >= 0) {
      if (orv::TickCount() - start >= uint64_t(kNoiseReadTimeoutMs)) {
        timedOut = true;
        break;
      }
      orv::Sleep(10);
      st.driver.NoiseMeterPoll(st.noise);
      st.ui.ProcessMessages();
    }
    if (st.noise.status > 0 && st.noise.ready) {
      sound = st.noise.level;
      soundOk = true;
      st.ui.ShowState("Звук измерен на " + Hz(r.tone));
    } else if (timedOut) {
      st.ui.ShowState("Шумомер не ответил на " + Hz(r.tone));
    } else {
      st.ui.ShowState("Ошибка шумомера на " + Hz(r.tone));
    }
  }

  if (got != st.sampleCount) {
    StartTone(nullptr, 0);
    st.ui.ShowState("Блок сигнала на " + Hz(r.tone) + " не получен");
    return fail();
  }
  UnpackBlock(st.buffer.data(), got, st.block);
  AnalyzeModulation(st, r);
  r.sound = sound;
  if (soundMeasured) *soundMeasured = soundOk;

  if (st.ui.DumpChecked()) {
    // The snapshot holds the block as acquired: its bandwidth is the one selected.
    TModResult taken = r;
    taken.bandwidth = int32_t(bandHz);
    wavelib::DumpSignalCs(st.jobDir, st.buffer.data(), size_t(got), taken);
  }
  StartTone(nullptr, 0);
  st.ui.ShowState("Расчет закончен на " + Hz(r.tone));
  st.thread.hold = 0;
  return true;
}

}  // namespace dsp

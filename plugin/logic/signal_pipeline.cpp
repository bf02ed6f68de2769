// Processing of one block of the signals window.
#include "signal_pipeline.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "helpers.h"
#include "modulation.h"

namespace dsp {

// Takes one block of packed words through unpacking, optional filters and the arithmetic of the
// chosen view. Process drives it: the station's block pair is overwritten in place by each stage,
// so a figure that needs an earlier form, such as the mean amplitude, has to be taken before the
// next stage runs. The spectrum goes to a second pair, while its averaging sum and log reference
// live on in spectrumState from block to block. The remaining functions turn results into text,
// levels and a view offset.
const char* const kViewNames[kViewCount] = {"Re + Im", "Спектр", "Амп + Фаза", "Модул. АМ+ФМ",
                                            "Выход АЦП"};

namespace {

// The first half of the filter; the second mirrors it.
constexpr int16_t kHalfTaps[kFirTaps / 2] = {
    0,    0,    0,    0,    0,    1,    1,    1,    1,    2,    2,    3,    3,    4,    5,
    6,    6,    7,    8,    9,    10,   11,   12,   13,   14,   14,   15,   15,   15,   14,
    14,   13,   12,   10,   8,    6,    3,    0,    -3,   -7,   -11,  -15,  -19,  -23,  -27,
    -31,  -34,  -38,  -40,  -43,  -44,  -45,  -44,  -43,  -41,  -37,  -33,  -27,  -21,  -13,
    -4,   5,    15,   26,   37,   48,   59,   70,   80,   89,   97,   104,  108,  111,  112,
    110,  106,  99,   90,   77,   62,   45,   25,   3,    -21,  -47,  -73,  -100, -127, -154,
    -179, -203, -224, -242, -256, -266, -270, -270, -263, -250, -230, -203, -168, -127, -79,
    -23,  39,   108,  182,  261,  344,  431,  521,  612,  704,  795,  885,  972,  1055, 1133,
    1206, 1271, 1329, 1379, 1420, 1450, 1471, 1482};

// The largest k with 2^k <= n: 1000 gives 9, since 512 fits and 1024 does not. Anything below 2
// gives 0, and the cap of 30 keeps 1 << k within int32.
int32_t Log2Floor(int64_t n) {
  int32_t k = 0;
  while (k < 30 && (int64_t(1) << (k + 1)) <= n) ++k;
  return k;
}

double MeanAmplitude(const wavelib::ComplexVector& v) {
  const size_t n = std::min(v.re->data.size(), v.im->data.size());
  if (n == 0) return 0;
  double s = 0;
  for (size_t i = 0; i < n; ++i) s += std::hypot(v.re->data[i], v.im->data[i]);
  return s / double(n);
}

}  // namespace

// Built once, on the first call. Tap i and tap 255 - i get the same value, so 128 stored numbers
// describe the whole filter.
const std::array<double, kFirTaps>& FirTaps() {
  static const std::array<double, kFirTaps> taps = [] {
    std::array<double, kFirTaps> t{};
    for (int32_t i = 0; i < kFirTaps / 2; ++i) t[size_t(i)] = t[size_t(kFirTaps - 1 - i)] = kHalfTaps[i];
    return t;
  }();
  return taps;
}

// A non-finite value prints as 0. A number too long for the buffer, such as 1e70, makes to_chars
// fail and gives "0".
std::string FixedText(double v, int decimals) {
  if (!std::isfinite(v)) v = 0;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
}

void UnpackAdc(const uint32_t* words, int32_t n, wavelib::ComplexVector pair) {
  if (!pair.re || !pair.im) return;
  n = std::max(n, 0);
  wavelib::VectorPairResize(pair, n);
  double* re = pair.re->data.data();
  double sum = 0;
  // The int16 cast restores the sign: 0xFFFE0000 becomes -2. The mean needs the complete sum,
  // hence the second pass.
  for (int32_t i = 0; i < n; ++i) sum += re[i] = int16_t(words[i] >> 16);
  const double mean = n > 0 ? sum / n : 0;
  for (int32_t i = 0; i < n; ++i) re[i] -= mean;
  std::fill(pair.im->data.begin(), pair.im->data.end(), 0.0);
}

void ComplexBandPass(wavelib::ComplexVector pair, double fo, double df, double fs) {
  if (!pair.re || !pair.im || !(fs > 0)) return;
  const double a = 2 * M_PI * fo / fs;
  const double x = 1 - df / fs;
  // With df = 480 and fs = 48000, x is 0.99 and g is 0.01. A steady tone at fo builds s up to 1 /
  // (1 - x) = 100 times its size, and g brings it back to 1. The recursion dies away only for 0 <
  // df < 2 fs.
  const double pr = x * std::cos(a), pi = x * std::sin(a);
  const double g = 1 - x;
  // The filter state starts from zero in each block, so the first samples of a block show it
  // settling.
  double sr = 0, si = 0;
  const size_t n = std::min(pair.re->data.size(), pair.im->data.size());
  double* re = pair.re->data.data();
  double* im = pair.im->data.data();
  for (size_t i = 0; i < n; ++i) {
    // Both new parts need the old sr and si, so neither may be stored before the other is
    // computed.
    const double nr = sr * pr - si * pi + re[i];
    const double ni = sr * pi + si * pr + im[i];
    sr = nr;
    si = ni;
    re[i] = g * sr;
    im[i] = g * si;
  }
}

SpectrumResult ComputeSpectrum(wavelib::WaveLibContext& ctx, wavelib::ComplexVector block,
                               wavelib::ComplexVector spec, int32_t count, double fs,
                               const SpectrumOptions& opt, SpectrumState& state) {
  SpectrumResult res;
  count = std::min<int32_t>(count, block.re ? block.re->count : 0);
  if (count < 1 || !spec.re || !spec.im) {
    // An empty block ends the averaging run; the next usable one starts a fresh sum.
    state.averaging = false;
    return res;
  }
  // Samples beyond the power of two are not used: 1000 samples give 512 bins.
  const int32_t lg = Log2Floor(count);
  const int32_t n = int32_t(1) << lg;
  wavelib::Fft(ctx, spec, block, lg, 0, true);
  double* re = spec.re->data.data();
  double* im = spec.im->data.data();
  // Zero frequency to the middle.
  std::rotate(re, re + n / 2, re + n);
  std::rotate(im, im + n / 2, im + n);
  int32_t o = 0;
  double best = -1;
  for (int32_t k = 0; k < n; ++k) {
    const double m = std::sqrt(re[k] * re[k] + im[k] * im[k]);
    re[k] = im[k] = m;
    // Starting from -1, bin 0 is taken even in an all-zero block, and of equal bins the first
    // wins. The peak is chosen from this block alone, before averaging changes re.
    if (m > best) {
      best = m;
      o = k;
    }
  }
  if (opt.average) {
    // A fresh sum when averaging starts or the block length changes.
    if (!state.averaging || state.sum.size() != size_t(n)) {
      state.sum.assign(size_t(n), 0.0);
      state.blocks = 0;
    }
    ++state.blocks;
    for (int32_t k = 0; k < n; ++k) {
      state.sum[size_t(k)] += re[k];
      re[k] = im[k] = state.sum[size_t(k)] / state.blocks;
    }
  }
  state.averaging = opt.average;

  // For n = 8, fs = 8000 and levels 1, 2, 3 in bins 4 to 6 with o = 5, v is 32 / 6 = 5.33 and fo
  // is (5.33 / 8 - 0.5) x 8000 = 1333 Hz. A peak in the first or last bin lacks a neighbour and
  // keeps its whole index.
  double v = o;
  if (o >= 1 && o < n - 1) {
    const double w = re[o - 1] + re[o] + re[o + 1];
    if (w > 0) v = ((o - 1) * re[o - 1] + o * re[o] + (o + 1) * re[o + 1]) / w;
  }
  res.n = n;
  res.peak = o;
  res.fo = orv::RoundInt((v / n - 0.5) * fs);
  res.spacing = fs / n;
  res.firstBin = -orv::RoundInt(0.5 * fs);

  if (opt.log) {
    // The reference is a whole number of at least 1, so that the log never sees 0.
    double r = opt.lockScale ? state.lockedRef : std::round(re[o]);
    if (!(r >= 1)) r = 1;
    // A locked scale only reads the reference, so it stays at that of the last unlocked log block.
    if (!opt.lockScale) state.lockedRef = r;
    res.ref = r;
    for (int32_t k = 0; k < n; ++k) {
      const double m = re[k];
      const double db = m > 0 ? 20 * std::log10(m / r) : -80.0;
      re[k] = im[k] = std::max(db, -80.0) + 40;
    }
    re[0] = im[0] = -40;
  }
  return res;
}

// Only a reference is kept, so the station must outlive the pipeline.
SignalPipeline::SignalPipeline(DspStation& st) : st_(st) {
  Spectrum = wavelib::VectorPairNew(st.wave, 0);
}

BlockOutcome SignalPipeline::Process(const uint32_t* words, int32_t count,
                                     const BlockOptions& opt) {
  BlockOutcome out;
  wavelib::WaveLibContext& ctx = st_.wave;
  wavelib::ComplexVector& b = st_.block;
  count = std::max(count, 0);
  if (opt.view == svAdc) {
    UnpackAdc(words, count, b);
    ctx.sampleRate = float(kAdcRate);
  } else {
    UnpackBlock(words, count, b);
    ctx.sampleRate = float(st_.sampleRate);
  }
  ctx.firstBinFreq = 0;
  const double fs = ctx.sampleRate;
  if (opt.fir) {
    const double* taps = FirTaps().data();
    wavelib::FirFilter(ctx, *b.re, *b.re, taps, kFirTaps);
    wavelib::FirFilter(ctx, *b.im, *b.im, taps, kFirTaps);
  }
  if (opt.filter) ComplexBandPass(b, opt.filterFo, opt.filterDf, fs);
  // Taken after the filters but before the views below replace the samples in the pair.
  out.A = MeanAmplitude(b);

  switch (opt.view) {
    case svSpectrum: {
      out.syncAllowed = false;
      out.spectrum = ComputeSpectrum(ctx, b, Spectrum, count, fs, opt.spectrum, spectrumState);
      out.haveFo = out.spectrum.n > 0;
      out.fo = out.spectrum.fo;
      break;
    }
    case svAmpPhase: {
      const int32_t n = wavelib::AmpPhase(ctx, b, b);
      // The slope must be read before Detrend alters the phase. A phase growing by 20 pi over 1000
      // samples at 48000 Hz is 10 turns, which gives 480 Hz.
      if (n >= 2 && fs > 0) {
        // Phase slope over the block, in Hz.
        out.fo = orv::RoundInt((b.im->data[size_t(n - 1)] - b.im->data[0]) * 0.5 / M_PI * fs / n);
        out.haveFo = true;
      }
      out.A = n > 0 ? wavelib::VectorMean(ctx, *b.re, 0, n) : 0;
      wavelib::Detrend(ctx, *b.re, 0, false);
      // Without the high-pass, the length passed is one tone period in samples, 48 for 1000 Hz at
      // 48000 Hz, or 0 when there is no tone.
      if (opt.hiPass)
        wavelib::Detrend(ctx, *b.im, 200, false);
      else
        wavelib::Detrend(ctx, *b.im, opt.tone > 0 ? fs / opt.tone : 0, true);
      break;
    }
    case svModulation: {
      out.syncAllowed = false;
      TModResult r;
      r.tone = opt.tone;
      r.time = st_.blockTimeMs > 0 ? st_.blockTimeMs : 1;
      r.bandwidth = st_.sampleRate;
      AnalyzeModulation(st_, r, &lastBins);
      lastModulation = r;
      out.haveFo = true;
      out.fo = r.Fo;
      out.A = r.A;
      return out;
    }
    default:
      break;
  }
  out.status = "N=" + orv::IntToStr(count) + "\nT=" + FixedText(st_.acquireMs / 1000, 2) +
               "c\nA=" + FixedText(out.A, 1);
  if (out.haveFo) out.status += "\nFo=" + orv::IntToStr(out.fo);
  return out;
}

// The second search starts where the first ended, so the +10 level found lies after the -10 one.
// With a y scale of 2 the levels are -20 and +20.
int32_t SyncOffset(wavelib::WaveLibContext& ctx, const wavelib::WaveVector& v, double yScale) {
  const int32_t first = wavelib::FindCrossing(ctx, v, 0, -10 * yScale);
  return wavelib::FindCrossing(ctx, v, first, 10 * yScale);
}

double BinLevelDb(double value, bool logScale) {
  if (logScale) return value;
  return value > 0 ? std::max(20 * std::log10(value), -200.0) : -200.0;
}

// -40 Hz rounds to "-0.0", hence the sign check, which runs after the comma is in place. lround
// has no defined result for a non-finite level, so 0 stands in.
std::string CursorText(double hz, double levelDb) {
  std::string f = FixedText(hz / 1000, 1);
  std::replace(f.begin(), f.end(), '.', ',');
  if (f == "-0,0") f = "0,0";
  long lv = std::lround(std::isfinite(levelDb) ? levelDb : 0);
  return f + "кГц; " + orv::IntToStr(int64_t(lv)) + "дБ";
}

}  // namespace dsp

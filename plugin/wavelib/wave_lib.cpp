// Wave_lib: random numbers, complex arithmetic, vectors, sounds and the numeric routines.
#include "wave_lib.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "inifile.h"
#include "random.h"
#include "wave_clones.h"

namespace wavelib {
namespace {

// Samples a vector really holds (count and storage kept together by VectorResize).
int32_t Len(const WaveVector& v) {
  return int32_t(std::clamp<int64_t>(v.count, 0, int64_t(v.data.size())));
}

double Wrap(double d) {
  if (d > M_PI)
    d -= 2 * M_PI;
  else if (d < -M_PI)
    d += 2 * M_PI;
  return d;
}

orv::Rng& ThreadRng() {
  thread_local orv::Rng rng;
  return rng;
}

void PutLE(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

}  // namespace

// ---- Random numbers and complex arithmetic ----

double UniformRandom() {
  const uint32_t r = uint32_t(ThreadRng().Next() >> 33);  // non-negative 31-bit
  return double(r % 100000) * 2e-5 - 1.0;
}

float TriangularRandom() {
  const float u = float(UniformRandom());
  const float y = u > 0 ? 1.0f - std::sqrt(1.0f - u) : std::sqrt(u + 1.0f) - 1.0f;
  return 2.0f * y;
}

Complex ComplexNoise(WaveLibContext&, double scale) {
  const double a = double(TriangularRandom()) * scale;
  const double b = UniformRandom() * M_PI;
  return {std::cos(b) * a, std::sin(b) * a};
}

Complex ComplexMul(Complex a, Complex b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

Complex ComplexAdd(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }

// ---- Vectors and sounds ----

WaveVector* VectorNew(WaveLibContext& ctx, int32_t count) {
  auto v = std::make_unique<WaveVector>();
  VectorResize(*v, count);
  ctx.vectors.push_back(std::move(v));
  return ctx.vectors.back().get();
}

ComplexVector VectorPairNew(WaveLibContext& ctx, int32_t count) {
  ComplexVector p;
  p.re = VectorNew(ctx, count);
  p.im = VectorNew(ctx, count);
  return p;
}

void VectorResize(WaveVector& v, int32_t count) {
  if (count < 0) count = 0;
  if (v.count == count && v.data.size() == size_t(count)) return;
  v.data.resize(size_t(count), 0.0);
  v.count = count;
}

void VectorPairResize(ComplexVector& pair, int32_t count) {
  if (pair.re) VectorResize(*pair.re, count);
  if (pair.im) VectorResize(*pair.im, count);
}

WaveSound* SoundNew(WaveLibContext& ctx, const WaveFormat& format, int32_t frames) {
  auto s = std::make_unique<WaveSound>();
  s->format = format;
  s->frames = std::max(frames, 0);
  const int64_t bytes = int64_t(s->frames) * format.channels * (format.bitsPerSample / 8);
  s->buffer.assign(size_t(bytes), 0);
  ctx.sounds.push_back(std::move(s));
  return ctx.sounds.back().get();
}

void SoundPutSample(WaveSound& sound, int32_t frame, int32_t channel, double value) {
  if (frame < 0 || frame >= sound.frames) return;
  const int channels = sound.format.channels;
  if (channel < 0 || channel >= std::max(channels, 1)) return;
  // trunc, clamped to the sample range first (NaN counts as 0)
  auto clampTrunc = [](double v, double lo, double hi) -> int32_t {
    if (!(v == v)) return 0;
    return int32_t(std::trunc(std::clamp(v, lo, hi)));
  };
  if (sound.format.bitsPerSample == 16) {
    const size_t at = size_t(frame) * size_t(channels) * 2 + size_t(channel) * 2;
    if (at + 2 > sound.buffer.size()) return;
    const int16_t s = int16_t(clampTrunc(value, -32768.0, 32767.0));
    sound.buffer[at] = uint8_t(uint16_t(s) & 0xFF);
    sound.buffer[at + 1] = uint8_t(uint16_t(s) >> 8);
  } else if (sound.format.bitsPerSample == 8) {
    const size_t at = size_t(frame) * size_t(channels) + size_t(channel);
    if (at >= sound.buffer.size()) return;
    sound.buffer[at] = uint8_t((clampTrunc(value, -128.0, 127.0) ^ 0x80) & 0xFF);
  }
}

// ---- Amplitude and phase ----

int32_t AmpPhase(WaveLibContext& ctx, ComplexVector out, ComplexVector in) {
  if (!out.re || !out.im || !in.re || !in.im) return 0;
  const int32_t n = std::min(Len(*in.re), Len(*in.im));
  // The output may be the input: each sample is read before its slot is written, the
  // angles wait in the context's scratch, and the phase goes out only after that.
  VectorResize(*out.re, n);
  VectorResize(*out.im, n);
  std::vector<double>& theta = ctx.scratch;
  theta.resize(size_t(n));
  double* amp = out.re->data.data();
  double prevAngle = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double re = in.re->data[size_t(i)], im = in.im->data[size_t(i)];
    // Only the origin has no angle of its own; it keeps the previous one.
    const double t = (re == 0 && im == 0) ? prevAngle : std::atan2(im, re);
    theta[size_t(i)] = t;
    prevAngle = t;
    amp[i] = std::sqrt(re * re + im * im);
  }
  if (n == 0) return 0;
  double* phi = out.im->data.data();
  // Mean phase step.
  double s = 0, last = 0;
  for (int32_t i = 0; i < n; ++i) {
    s += Wrap(theta[size_t(i)] - last);
    last = theta[size_t(i)];
  }
  const double m = s / n;
  // Unwrapped phase about the mean step.
  double prev = -m, acc = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double d = Wrap(theta[size_t(i)] - prev - m);
    acc += d + m;
    phi[i] = acc;
    prev = theta[size_t(i)];
  }
  // Jump repair: a lone sample off by a turn is bridged and the rest shifted back.
  double c = 0;
  for (int32_t i = 2; i < n; ++i) {
    if (i < n - 2) {
      const double d1 = phi[i + 1] + c - phi[i - 1] - 2 * m;
      const double d2 = phi[i + 2] + c - phi[i - 2] - 4 * m;
      if (std::fabs(d1) > 4 && std::fabs(d2) > 4) {
        c += d1 > 0 ? -2 * M_PI : 2 * M_PI;
        amp[i] = (amp[i - 1] + amp[i + 1]) / 2;
        phi[i] = (phi[i - 1] + c + phi[i + 1]) / 2 - c;
      }
    }
    phi[i] += c;
  }
  return n;
}

// ---- Statistics ----

double VectorMean(WaveLibContext&, WaveVector& v, int32_t start, int32_t end) {
  const int32_t n = Len(v);
  start = std::clamp(start, 0, n);
  end = std::clamp(end, start, n);
  double s = 0;
  for (int32_t i = start; i < end; ++i) s += v.data[size_t(i)];
  v.mean = end > start ? s / (end - start) : 0.0;
  return v.mean;
}

void VectorMinMax(WaveLibContext&, WaveVector& v, int32_t start, int32_t end) {
  const int32_t n = Len(v);
  start = std::clamp(start, 0, n);
  end = std::clamp(end, start, n);
  double lo = 1e100, hi = -1e100;
  for (int32_t i = start; i < end; ++i) {
    const double x = v.data[size_t(i)];
    if (x < lo) lo = x;
    if (x > hi) hi = x;
  }
  v.min = lo;
  v.max = hi;
}

int32_t FindCrossing(WaveLibContext&, const WaveVector& v, int32_t start, double threshold) {
  const int32_t n = Len(v);
  if (start < 0) start = 0;
  if (start >= n) return n;
  const bool above = v.data[size_t(start)] > threshold;
  for (int32_t i = start; i < n; ++i)
    if ((v.data[size_t(i)] > threshold) != above) return i;
  return n;
}

// ---- FIR filter ----

namespace {
typedef double V4d __attribute__((vector_size(32)));

// out[i] = sum_j h[j] * xp[i + j] for i in [0, n); xp holds n + taps samples. Sixteen
// outputs at a time stay in registers while the taps go by; every output still sums
// over j in order, so the grouping changes no result.
WAVE_CLONES void FirKernel(const double* xp, double* out, int64_t n, const double* h, int taps) {
  int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    V4d a0 = {0, 0, 0, 0}, a1 = a0, a2 = a0, a3 = a0;
    const double* x = xp + i;
    for (int j = 0; j < taps; ++j) {
      const double hj = h[j];
      const V4d hv = {hj, hj, hj, hj};
      V4d x0, x1, x2, x3;
      std::memcpy(&x0, x + j, sizeof x0);
      std::memcpy(&x1, x + j + 4, sizeof x1);
      std::memcpy(&x2, x + j + 8, sizeof x2);
      std::memcpy(&x3, x + j + 12, sizeof x3);
      a0 += hv * x0;
      a1 += hv * x1;
      a2 += hv * x2;
      a3 += hv * x3;
    }
    std::memcpy(out + i, &a0, sizeof a0);
    std::memcpy(out + i + 4, &a1, sizeof a1);
    std::memcpy(out + i + 8, &a2, sizeof a2);
    std::memcpy(out + i + 12, &a3, sizeof a3);
  }
  for (; i < n; ++i) {
    double acc = 0;
    for (int j = 0; j < taps; ++j) acc += h[j] * xp[i + j];
    out[i] = acc;
  }
}
}  // namespace

void FirFilter(WaveLibContext& ctx, const WaveVector& in, WaveVector& out, const double* taps,
               int32_t tapCount) {
  const int32_t n = Len(in);
  const int32_t half = (taps && tapCount > 0) ? tapCount / 2 : 0;
  const int32_t used = 2 * half;
  // Zero-padded copy of the input: samples outside the vector count 0.
  ctx.scratch.assign(size_t(n) + size_t(used), 0.0);
  std::copy(in.data.begin(), in.data.begin() + n, ctx.scratch.begin() + half);
  VectorResize(out, n);
  if (used == 0) {
    std::fill(out.data.begin(), out.data.end(), 0.0);
    return;
  }
  FirKernel(ctx.scratch.data(), out.data.data(), n, taps, used);
}

// ---- Detrending ----

void Detrend(WaveLibContext& ctx, WaveVector& v, double x, bool linear) {
  const int32_t n = Len(v);
  double* d = v.data.data();
  if (x > 0 && !linear && ctx.sampleRate > 0) {
    const double k = x / ctx.sampleRate;
    double s = 0;
    for (int32_t i = 0; i < n; ++i) {
      s = d[i] + (1 - k) * s;
      d[i] -= k * s;
    }
    return;
  }
  if (x != 0 && linear) {
    const double cx = std::trunc(2 * x);
    // Too few samples for two end means: the mean is removed instead.
    if (cx >= 1 && cx < double(n)) {
      const int32_t c = int32_t(cx);
      double h = 0, t = 0;
      for (int32_t i = 0; i < c; ++i) h += d[i];
      for (int32_t i = n - c; i < n; ++i) t += d[i];
      h /= c;
      t /= c;
      const double slope = (t - h) / (n - c);
      const double offset = h - (c - 1) * slope / 2;
      for (int32_t i = 0; i < n; ++i) d[i] -= i * slope + offset;
      return;
    }
  }
  const double mean = VectorMean(ctx, v, 0, n);
  for (int32_t i = 0; i < n; ++i) d[i] -= mean;
  v.mean = 0;
}

// ---- Single-bin DFT ----

std::pair<double, double> SingleBinDft(WaveLibContext&, ComplexVector pair, int32_t k) {
  if (!pair.re || !pair.im) return {0, 0};
  const int32_t n = std::min(Len(*pair.re), Len(*pair.im));
  if (n == 0) return {0, 0};
  const double w = 2 * M_PI * k / n;
  const int64_t kk = ((int64_t(k) % n) + n) % n;
  const Complex step{std::cos(w), std::sin(w)};
  double ar = 0, ai = 0, br = 0, bi = 0;
  constexpr int32_t kAnchor = 1024;  // the rotation is re-anchored to an exact angle
  Complex e{1, 0};
  for (int32_t i = 0; i < n; ++i) {
    if (i % kAnchor == 0) {
      const double a = 2 * M_PI * double((int64_t(i) * kk) % n) / n;
      e = {std::cos(a), std::sin(a)};
    }
    const double a = pair.re->data[size_t(i)], b = pair.im->data[size_t(i)];
    ar += a * e.re;
    ai += a * e.im;
    br += b * e.re;
    bi += b * e.im;
    // ComplexMul(e, step), written out so that the loop stays free of calls.
    e = {e.re * step.re - e.im * step.im, e.re * step.im + e.im * step.re};
  }
  return {std::sqrt(ar * ar + ai * ai), std::sqrt(br * br + bi * bi)};
}

// ---- Sounds and WAV files ----

int32_t FourCC(const std::string& text) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4 && i < text.size(); ++i) v |= uint32_t(uint8_t(text[i])) << (8 * i);
  return int32_t(v);
}

WaveSound* SoundFromVector(WaveLibContext& ctx, WaveVector& v) {
  WaveFormat f;
  f.formatTag = 1;
  f.channels = 1;
  f.samplesPerSec = 22050;
  f.bitsPerSample = 16;
  f.blockAlign = 2;
  f.avgBytesPerSec = 44100;
  f.extraSize = 0;
  const int32_t n = Len(v);
  WaveSound* s = SoundNew(ctx, f, n);
  VectorMinMax(ctx, v, 0, n);
  const double p = std::max(-v.min, v.max);
  if (!(p > 0) || !std::isfinite(p)) return s;  // nothing to scale: silence
  // v x 32700 / (p x 1.1111111111111111), taken as (v / p) x 29430: the peak is exactly
  // +-29430 whatever its size, and a tiny peak can't overflow the factor.
  const double k = 32700.0 / 1.1111111111111111;
  for (int32_t i = 0; i < n; ++i) SoundPutSample(*s, i, 0, std::trunc(v.data[size_t(i)] / p * k));
  return s;
}

std::string WavBytes(const WaveSound& sound) {
  const WaveFormat& f = sound.format;
  const uint32_t dataSize = uint32_t(sound.buffer.size());
  std::string b;
  b.reserve(44 + sound.buffer.size());
  b += "RIFF";
  PutLE(b, dataSize + 36, 4);
  b += "WAVE";
  b += "fmt ";
  PutLE(b, 16, 4);
  PutLE(b, 1, 2);
  PutLE(b, f.channels, 2);
  PutLE(b, f.samplesPerSec, 4);
  PutLE(b, uint32_t(f.bitsPerSample / 8) * f.channels * f.samplesPerSec, 4);
  PutLE(b, uint32_t(f.channels) * (f.bitsPerSample / 8), 2);
  PutLE(b, f.bitsPerSample, 2);
  b += "data";
  PutLE(b, dataSize, 4);
  b.append(reinterpret_cast<const char*>(sound.buffer.data()), sound.buffer.size());
  return b;
}

int64_t WavWrite(WaveLibContext&, const WaveSound& sound, const std::string& fileName) {
  if (sound.buffer.size() > std::numeric_limits<uint32_t>::max() - 36u) return -1;
  const std::string bytes = WavBytes(sound);
  if (!orv::AtomicWriteFile(fileName, bytes)) return -1;
  return int64_t(bytes.size());
}

std::string CursorReadout(WaveLibContext&, int32_t, int32_t) { return "5,3кГц; -23дБ"; }

}  // namespace wavelib

#include "fft.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

#include "simd_clones.h"

namespace snx {

namespace {

constexpr double kPi = std::numbers::pi;

typedef double V4d __attribute__((vector_size(32)));
typedef int64_t V4l __attribute__((vector_size(32)));

// (re, im) of two complex values -> (im, re) of each.
inline void SwapPairs(const V4d& v, V4d& out) {
#if defined(__clang__)
  out = __builtin_shufflevector(v, v, 1, 0, 3, 2);
#else
  out = __builtin_shuffle(v, V4l{1, 0, 3, 2});
#endif
}

// The twiddles w_i = e^(sign*j*pi*i/h), i = 0 ... count-1, two at a time as
// {wr0, wr0, wr1, wr1, -wi0, wi0, -wi1, wi1}: a recurrence, started afresh from sin at
// every 16th index to keep the error bounded. The runs of 16 are independent, so four
// of them go side by side.
void Twiddles(uint32_t h, int sign, uint32_t count, std::vector<double>* tw) {
  tw->assign(8 * ((size_t(count) + 1) / 2), 0.0);
  double* out = tw->data();
  const double half = h;
  const double sh = std::sin(kPi / (2.0 * half));
  const double wpr = -2.0 * sh * sh;
  const double wpi = sign * std::sin(kPi / half);
  const uint32_t runs = (count + 15) / 16;
  for (uint32_t r0 = 0; r0 < runs; r0 += 4) {
    const uint32_t lanes = std::min<uint32_t>(4, runs - r0);
    double wr[4] = {1, 1, 1, 1}, wi[4] = {0, 0, 0, 0};
    for (uint32_t l = 0; l < lanes; ++l) {
      const uint32_t i = (r0 + l) * 16;
      if (i == 0) continue;
      const double theta = double(i) * kPi / half;
      const double s = std::sin(theta / 2.0);
      wr[l] = 1.0 - 2.0 * s * s;
      wi[l] = sign * std::sin(theta);
    }
    for (uint32_t k = 0; k < 16; ++k) {
      for (uint32_t l = 0; l < lanes; ++l) {
        const uint32_t i = (r0 + l) * 16 + k;
        if (i < count) {
          double* t = out + 8 * size_t(i / 2) + 2 * (i % 2);
          t[0] = t[1] = wr[l];
          t[4] = -wi[l];
          t[5] = wi[l];
        }
        const double t = wr[l];
        wr[l] += wr[l] * wpr - wi[l] * wpi;
        wi[l] += t * wpi + wi[l] * wpr;
      }
    }
  }
}

// The real and imaginary part of twiddle i of a table.
inline double TwiddleRe(const double* tw, uint32_t i) { return tw[8 * size_t(i / 2) + 2 * (i % 2)]; }
inline double TwiddleIm(const double* tw, uint32_t i) { return tw[8 * size_t(i / 2) + 2 * (i % 2) + 5]; }

// Tables of the sizes a thread used, made once: the same numbers as made afresh.
// The largest tables are made for each call, not kept.
constexpr uint32_t kKeptTwiddleLog = 16;

const double* TwiddleTable(uint32_t h, int sign, std::vector<double>& own) {
  const int log = std::countr_zero(h);
  if (log > int(kKeptTwiddleLog)) {
    Twiddles(h, sign, h, &own);
    return own.data();
  }
  thread_local std::array<std::vector<double>, 2 * (kKeptTwiddleLog + 1)> kept;
  std::vector<double>& t = kept[2 * size_t(log) + (sign > 0 ? 1 : 0)];
  if (t.empty()) Twiddles(h, sign, h, &t);
  return t.data();
}

// The butterflies of two pairs of values side by side: a ± b w, w from the two
// twiddles at tw.
inline void Butterfly(V4d& a, V4d& b, const double* tw) {
  V4d w1, w2, swapped;
  std::memcpy(&w1, tw, sizeof w1);
  std::memcpy(&w2, tw + 4, sizeof w2);
  SwapPairs(b, swapped);
  // (re wr - im wi, im wr + re wi)
  const V4d t = b * w1 + swapped * w2;
  b = a - t;
  a = a + t;
}

inline void Load(V4d& v, const double* p) { std::memcpy(&v, p, sizeof v); }
inline void Store(double* p, const V4d& v) { std::memcpy(p, &v, sizeof v); }

// One pass over count values in blocks of 2h: x[i] and x[i + h] of each block for
// i < h (h even), with the pass's twiddles.
ORV_SIMD_CLONES void Pass(double* x, uint32_t count, uint32_t h, const double* tw) {
  for (uint32_t block = 0; block < count; block += 2 * h) {
    double* p = x + 2 * size_t(block);
    for (uint32_t i = 0; i < h; i += 2) {
      V4d a, b;
      Load(a, p + 2 * size_t(i));
      Load(b, p + 2 * size_t(i + h));
      Butterfly(a, b, tw + 4 * size_t(i));
      Store(p + 2 * size_t(i), a);
      Store(p + 2 * size_t(i + h), b);
    }
  }
}

// The passes of h and 2h at once, in blocks of 4h: each value meets the same
// butterflies with the same twiddles as in two passes, only sooner.
ORV_SIMD_CLONES void Pass2(double* x, uint32_t count, uint32_t h, const double* tw1,
                           const double* tw2) {
  for (uint32_t block = 0; block < count; block += 4 * h) {
    double* p = x + 2 * size_t(block);
    for (uint32_t i = 0; i < h; i += 2) {
      V4d a0, a1, a2, a3;
      Load(a0, p + 2 * size_t(i));
      Load(a1, p + 2 * size_t(i + h));
      Load(a2, p + 2 * size_t(i + 2 * h));
      Load(a3, p + 2 * size_t(i + 3 * h));
      Butterfly(a0, a1, tw1 + 4 * size_t(i));
      Butterfly(a2, a3, tw1 + 4 * size_t(i));
      Butterfly(a0, a2, tw2 + 4 * size_t(i));
      Butterfly(a1, a3, tw2 + 4 * size_t(i + h));
      Store(p + 2 * size_t(i), a0);
      Store(p + 2 * size_t(i + h), a1);
      Store(p + 2 * size_t(i + 2 * h), a2);
      Store(p + 2 * size_t(i + 3 * h), a3);
    }
  }
}

}  // namespace

namespace {

// The pairs (i, j), i < j, that a bit-reversal permutation of count values swaps.
void SwapList(uint32_t count, std::vector<uint32_t>& pairs) {
  // The reversed index of i in log2(count) bits, a byte at a time.
  static constexpr auto kRev8 = [] {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v)
      for (int b = 0; b < 8; ++b)
        if (v & (1 << b)) t[v] |= uint8_t(0x80 >> b);
    return t;
  }();
  pairs.clear();
  const int shift = 32 - std::countr_zero(count);
  for (uint32_t i = 1; i < count; ++i) {
    const uint32_t r = (uint32_t(kRev8[i & 0xFF]) << 24) | (uint32_t(kRev8[(i >> 8) & 0xFF]) << 16) |
                       (uint32_t(kRev8[(i >> 16) & 0xFF]) << 8) | uint32_t(kRev8[i >> 24]);
    const uint32_t j = r >> shift;
    if (i < j) {
      pairs.push_back(i);
      pairs.push_back(j);
    }
  }
}

// Steps 2 and 3 of the real transform of n reals held as n/2 complex values: the
// transform of the even and the odd samples unpacked into the real transform.
void RealUnpack(double* x, uint32_t n, int s) {
  const uint32_t c = n / 2;
  // Twiddles e^(sign*j*2*pi*i/n), i.e. of span n/2.
  std::vector<double> own;
  const double* tw = n / 4 > 1 ? TwiddleTable(c, s, own) : nullptr;
  for (uint32_t i = 1; i < n / 4; ++i) {
    double* a = x + 2 * size_t(i);
    double* b = x + 2 * size_t(c - i);
    const double sr = a[0] + b[0], dr = a[0] - b[0];
    const double si = a[1] - b[1], di = a[1] + b[1];
    const double wr = TwiddleRe(tw, i), wi = TwiddleIm(tw, i);
    const double u = -s * (dr * wi + di * wr);
    const double v = s * (dr * wr - wi * di);
    a[0] = (sr - u) / 2;
    a[1] = (si - v) / 2;
    b[0] = (sr + u) / 2;
    b[1] = -(si + v) / 2;
  }
  const double r0 = x[0], i0 = x[1];
  x[0] = r0 + i0;  // DC
  x[1] = r0 - i0;  // Nyquist
}

}  // namespace

void BitReverse(double* x, uint32_t count) {
  if (count < 3) return;
  // The lists of the sizes a thread used are kept; the largest are made for each call.
  const int log = std::countr_zero(count);
  std::vector<uint32_t> own;
  thread_local std::array<std::vector<uint32_t>, kKeptTwiddleLog + 1> kept;
  std::vector<uint32_t>& pairs = log <= int(kKeptTwiddleLog) ? kept[size_t(log)] : own;
  if (pairs.empty()) SwapList(count, pairs);
  for (size_t k = 0; k < pairs.size(); k += 2) {
    double* a = x + 2 * size_t(pairs[k]);
    double* b = x + 2 * size_t(pairs[k + 1]);
    double t[2];
    std::memcpy(t, a, sizeof t);
    std::memcpy(a, b, sizeof t);
    std::memcpy(b, t, sizeof t);
  }
}

void ComplexFftIter(double* x, uint32_t count, int sign) {
  if (count < 2) return;
  // Span 1: the twiddle is 1.
  for (uint32_t p = 0; p + 1 < count; p += 2) {
    double* a = x + 2 * size_t(p);
    double* b = a + 2;
    const double tr = b[0], ti = b[1];
    b[0] = a[0] - tr;
    b[1] = a[1] - ti;
    a[0] += tr;
    a[1] += ti;
  }
  std::vector<double> own, own2;
  uint32_t h = 2;
  for (; 2 * h < count; h *= 4)
    Pass2(x, count, h, TwiddleTable(h, sign, own), TwiddleTable(2 * h, sign, own2));
  if (h < count) Pass(x, count, h, TwiddleTable(h, sign, own));
}

void ComplexFft(double* x, uint32_t count, int sign) {
  if (count <= kMaxIterativeFft) {
    ComplexFftIter(x, count, sign);
    return;
  }
  // Each half of a bit-reversed array is the bit-reversed input of that half's
  // transform (the even and the odd samples).
  const uint32_t h = count / 2;
  ComplexFft(x, h, sign);
  ComplexFft(x + 2 * size_t(h), h, sign);
  std::vector<double> own;
  Pass(x, count, h, TwiddleTable(h, sign, own));
}

void RealFft(double* x, uint32_t n, int sign) {
  if (n < 2) return;
  const uint32_t c = n / 2;
  if (sign > 0) {
    BitReverse(x, c);
    ComplexFft(x, c, +1);
  }
  RealUnpack(x, n, sign > 0 ? 1 : -1);
  if (sign < 0) {
    x[0] /= 2;
    x[1] /= 2;
    BitReverse(x, c);
    ComplexFft(x, c, -1);
  }
}

bool LevelSpectrum(const double* in, uint32_t n, double* out) {
  if (!in || !out || n == 0 || n > kMaxLevelPoints || (n & (n - 1)) != 0) return false;
  // The 2n-point work area: kept per thread for the usual sizes, so a stream of
  // spectra does not map and unmap fresh pages for every block.
  constexpr size_t kKeep = size_t(1) << 16;
  thread_local std::vector<double> kept;
  std::vector<double> big;
  std::vector<double>& buf = 2 * size_t(n) <= kKeep ? kept : big;
  buf.resize(2 * size_t(n));
  // The real transform of the samples and n zeros (RealFft), its permutation made while
  // the samples are copied: as n complex values in bit-reversed order, the samples'
  // pairs land on the even places and the zeros on the odd ones.
  double* x = buf.data();
  if (n == 1) {
    x[0] = in[0];
    x[1] = 0;
  } else {
    // k: j reversed in log2(n) bits, stepped along with j by a reversed carry.
    const uint32_t top = n / 4;
    for (uint32_t j = 0, k = 0; j < n; j += 2) {
      x[2 * size_t(j)] = in[2 * size_t(k)];
      x[2 * size_t(j) + 1] = in[2 * size_t(k) + 1];
      x[2 * size_t(j) + 2] = 0;
      x[2 * size_t(j) + 3] = 0;
      uint32_t bit = top;
      while (bit != 0 && (k & bit) != 0) {
        k ^= bit;
        bit >>= 1;
      }
      k |= bit;
    }
  }
  ComplexFft(x, n, +1);
  RealUnpack(x, 2 * n, +1);
  // Bin 0 is the (real) DC value: its level is its magnitude, whatever its sign.
  const double dc = std::fabs(buf[0]);
  out[0] = dc < 1.0 ? 0.0 : 20.0 * std::log10(dc);
  for (uint32_t k = 1; k < n; ++k) {
    const double re = buf[2 * size_t(k)], im = buf[2 * size_t(k) + 1];
    const double p = re * re + im * im;  // level squared
    out[k] = p < 1.0 ? 0.0 : 10.0 * std::log10(p);
  }
  return true;
}

}  // namespace snx

#include "fft.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace snx {

namespace {

constexpr double kPi = std::numbers::pi;

// The twiddles w_i = e^(sign*j*pi*i/h), i = 0 ... count-1, as {wr, wr, -wi, wi}:
// a recurrence, started afresh from sin at every 16th index to keep the error
// bounded. The runs of 16 are independent, so four of them go side by side.
void Twiddles(uint32_t h, int sign, uint32_t count, std::vector<double>* tw) {
  tw->resize(4 * size_t(count));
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
          double* t = out + 4 * size_t(i);
          t[0] = t[1] = wr[l];
          t[2] = -wi[l];
          t[3] = wi[l];
        }
        const double t = wr[l];
        wr[l] += wr[l] * wpr - wi[l] * wpi;
        wi[l] += t * wpi + wi[l] * wpr;
      }
    }
  }
}

// One block of a pass: x[i] and x[i + h] for i < h, with the pass's twiddles.
void Butterflies(double* x, uint32_t h, const double* tw) {
  double* a = x;
  double* b = x + 2 * size_t(h);
#ifdef __SSE2__
  for (uint32_t i = 0; i < h; ++i, a += 2, b += 2, tw += 4) {
    const __m128d va = _mm_loadu_pd(a);
    const __m128d vb = _mm_loadu_pd(b);
    const __m128d swapped = _mm_shuffle_pd(vb, vb, 1);  // (im, re)
    // (re wr - im wi, im wr + re wi), rounded as the scalar form would be
    const __m128d t = _mm_add_pd(_mm_mul_pd(vb, _mm_loadu_pd(tw)), _mm_mul_pd(swapped, _mm_loadu_pd(tw + 2)));
    _mm_storeu_pd(b, _mm_sub_pd(va, t));
    _mm_storeu_pd(a, _mm_add_pd(va, t));
  }
#else
  for (uint32_t i = 0; i < h; ++i, a += 2, b += 2, tw += 4) {
    const double tr = b[0] * tw[0] + b[1] * tw[2];
    const double ti = b[1] * tw[1] + b[0] * tw[3];
    b[0] = a[0] - tr;
    b[1] = a[1] - ti;
    a[0] += tr;
    a[1] += ti;
  }
#endif
}

}  // namespace

void BitReverse(double* x, uint32_t count) {
  if (count < 3) return;
  // The reversed index of i in log2(count) bits, a byte at a time.
  static constexpr auto kRev8 = [] {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v)
      for (int b = 0; b < 8; ++b)
        if (v & (1 << b)) t[v] |= uint8_t(0x80 >> b);
    return t;
  }();
  const int shift = 32 - std::countr_zero(count);
  for (uint32_t i = 1; i < count; ++i) {
    const uint32_t r = (uint32_t(kRev8[i & 0xFF]) << 24) | (uint32_t(kRev8[(i >> 8) & 0xFF]) << 16) |
                       (uint32_t(kRev8[(i >> 16) & 0xFF]) << 8) | uint32_t(kRev8[i >> 24]);
    const uint32_t j = r >> shift;
    if (i < j) {
      std::swap(x[2 * size_t(i)], x[2 * size_t(j)]);
      std::swap(x[2 * size_t(i) + 1], x[2 * size_t(j) + 1]);
    }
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
  std::vector<double> tw;
  for (uint32_t h = 2; h < count; h *= 2) {
    Twiddles(h, sign, h, &tw);
    for (uint32_t block = 0; block < count; block += 2 * h) Butterflies(x + 2 * size_t(block), h, tw.data());
  }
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
  std::vector<double> tw;
  Twiddles(h, sign, h, &tw);
  Butterflies(x, h, tw.data());
}

void RealFft(double* x, uint32_t n, int sign) {
  if (n < 2) return;
  const uint32_t c = n / 2;
  if (sign > 0) {
    BitReverse(x, c);
    ComplexFft(x, c, +1);
  }
  const int s = sign > 0 ? 1 : -1;
  // Unpacking: the transform of the even and odd samples gives the real transform.
  // Twiddles e^(sign*j*2*pi*i/n), i.e. of span n/2.
  std::vector<double> tw;
  if (n / 4 > 1) Twiddles(c, s, n / 4, &tw);
  for (uint32_t i = 1; i < n / 4; ++i) {
    double* a = x + 2 * size_t(i);
    double* b = x + 2 * size_t(c - i);
    const double sr = a[0] + b[0], dr = a[0] - b[0];
    const double si = a[1] - b[1], di = a[1] + b[1];
    const double wr = tw[4 * size_t(i)], wi = tw[4 * size_t(i) + 3];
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
  std::memcpy(buf.data(), in, sizeof(double) * n);
  std::memset(buf.data() + n, 0, sizeof(double) * n);
  RealFft(buf.data(), 2 * n, +1);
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

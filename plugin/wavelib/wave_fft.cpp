// Single-precision complex FFT, in place, natural order in and out, no scaling.
//
// Decimation in frequency, two radix-2 stages at a time (radix 2^2), followed by the
// bit-reversal permutation. The twiddle factors of every stage are computed once per
// size in double precision from exact angles and only then rounded to float, so long
// transforms carry no accumulated twiddle error. Large transforms recurse depth-first
// into their four quarter blocks so that the later stages run in cache.
// The inverse transform is the forward one on the swapped (imaginary, real) arrays.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "wave_lib.h"

namespace wavelib {
namespace {

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define WAVE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define WAVE_CLONES
#endif

constexpr int kMaxLog2 = 30;
constexpr size_t kLeaf = size_t(1) << 13;  // sub-blocks this small stay in cache

// Twiddles of one radix-4 stage of block size s = 4q: w^j, w^2j, w^3j, w = exp(-2 pi i / s).
struct Stage {
  std::vector<float> w1r, w1i, w2r, w2i, w3r, w3i;
};

struct Tables {
  std::array<Stage, kMaxLog2 + 1> stages;  // by log2 of the block size
};

void FillStage(Stage& st, size_t s) {
  const size_t q = s / 4;
  st.w1r.resize(q); st.w1i.resize(q);
  st.w2r.resize(q); st.w2i.resize(q);
  st.w3r.resize(q); st.w3i.resize(q);
  const double k = 2.0 * M_PI / double(s);
  for (size_t j = 0; j < q; ++j) {
    // Exact integer angles (mod s) keep every factor within one rounding of its value.
    const double a1 = k * double(j), a2 = k * double((2 * j) % s), a3 = k * double((3 * j) % s);
    st.w1r[j] = float(std::cos(a1)); st.w1i[j] = float(-std::sin(a1));
    st.w2r[j] = float(std::cos(a2)); st.w2i[j] = float(-std::sin(a2));
    st.w3r[j] = float(std::cos(a3)); st.w3i[j] = float(-std::sin(a3));
  }
}

std::shared_ptr<const Tables> TablesFor(int m) {
  static std::mutex mu;
  static std::array<std::shared_ptr<const Tables>, kMaxLog2 + 1> cache;
  std::lock_guard<std::mutex> lock(mu);
  if (!cache[m]) {
    auto t = std::make_shared<Tables>();
    for (int l = m; l >= 2; l -= 2) FillStage(t->stages[l], size_t(1) << l);
    cache[m] = std::move(t);
  }
  return cache[m];
}

typedef float V8 __attribute__((vector_size(32)));

// By reference: a 32-byte vector passed by value would change the call ABI.
#define LOADV(name, p) \
  V8 name;             \
  std::memcpy(&name, (p), sizeof name)
inline void Store(float* p, const V8& v) { std::memcpy(p, &v, sizeof v); }

// One radix-4 stage over blocks of size s = 4q (q >= 8) covering n samples.
WAVE_CLONES void Radix4Wide(float* re, float* im, size_t n, size_t q, const Stage& st) {
  const size_t s = 4 * q;
  for (size_t b = 0; b < n; b += s) {
    float* r0 = re + b; float* r1 = r0 + q; float* r2 = r1 + q; float* r3 = r2 + q;
    float* i0 = im + b; float* i1 = i0 + q; float* i2 = i1 + q; float* i3 = i2 + q;
    for (size_t j = 0; j < q; j += 8) {
      LOADV(x0r, r0 + j); LOADV(x0i, i0 + j);
      LOADV(x1r, r1 + j); LOADV(x1i, i1 + j);
      LOADV(x2r, r2 + j); LOADV(x2i, i2 + j);
      LOADV(x3r, r3 + j); LOADV(x3i, i3 + j);
      const V8 s02r = x0r + x2r, s02i = x0i + x2i;
      const V8 d02r = x0r - x2r, d02i = x0i - x2i;
      const V8 s13r = x1r + x3r, s13i = x1i + x3i;
      const V8 d13r = x1r - x3r, d13i = x1i - x3i;
      Store(r0 + j, s02r + s13r);
      Store(i0 + j, s02i + s13i);
      const V8 y1r = s02r - s13r, y1i = s02i - s13i;
      LOADV(w2r, st.w2r.data() + j); LOADV(w2i, st.w2i.data() + j);
      Store(r1 + j, y1r * w2r - y1i * w2i);
      Store(i1 + j, y1r * w2i + y1i * w2r);
      const V8 z2r = d02r + d13i, z2i = d02i - d13r;  // d02 - i d13
      LOADV(w1r, st.w1r.data() + j); LOADV(w1i, st.w1i.data() + j);
      Store(r2 + j, z2r * w1r - z2i * w1i);
      Store(i2 + j, z2r * w1i + z2i * w1r);
      const V8 z3r = d02r - d13i, z3i = d02i + d13r;  // d02 + i d13
      LOADV(w3r, st.w3r.data() + j); LOADV(w3i, st.w3i.data() + j);
      Store(r3 + j, z3r * w3r - z3i * w3i);
      Store(i3 + j, z3r * w3i + z3i * w3r);
    }
  }
}

// The same for small blocks (q < 8), scalar.
void Radix4Narrow(float* re, float* im, size_t n, size_t q, const Stage& st) {
  const size_t s = 4 * q;
  for (size_t b = 0; b < n; b += s) {
    for (size_t j = 0; j < q; ++j) {
      const size_t p0 = b + j, p1 = p0 + q, p2 = p1 + q, p3 = p2 + q;
      const float x0r = re[p0], x0i = im[p0], x1r = re[p1], x1i = im[p1];
      const float x2r = re[p2], x2i = im[p2], x3r = re[p3], x3i = im[p3];
      const float s02r = x0r + x2r, s02i = x0i + x2i, d02r = x0r - x2r, d02i = x0i - x2i;
      const float s13r = x1r + x3r, s13i = x1i + x3i, d13r = x1r - x3r, d13i = x1i - x3i;
      re[p0] = s02r + s13r;
      im[p0] = s02i + s13i;
      const float y1r = s02r - s13r, y1i = s02i - s13i;
      const float z2r = d02r + d13i, z2i = d02i - d13r;
      const float z3r = d02r - d13i, z3i = d02i + d13r;
      if (q == 1) {
        re[p1] = y1r; im[p1] = y1i;
        re[p2] = z2r; im[p2] = z2i;
        re[p3] = z3r; im[p3] = z3i;
        continue;
      }
      re[p1] = y1r * st.w2r[j] - y1i * st.w2i[j];
      im[p1] = y1r * st.w2i[j] + y1i * st.w2r[j];
      re[p2] = z2r * st.w1r[j] - z2i * st.w1i[j];
      im[p2] = z2r * st.w1i[j] + z2i * st.w1r[j];
      re[p3] = z3r * st.w3r[j] - z3i * st.w3i[j];
      im[p3] = z3r * st.w3i[j] + z3i * st.w3r[j];
    }
  }
}

// The last radix-2 stage of an odd log2 size: butterflies of neighbours, twiddle 1.
void Radix2Last(float* re, float* im, size_t n) {
  for (size_t p = 0; p < n; p += 2) {
    const float ur = re[p], ui = im[p], vr = re[p + 1], vi = im[p + 1];
    re[p] = ur + vr; im[p] = ui + vi;
    re[p + 1] = ur - vr; im[p + 1] = ui - vi;
  }
}

void Stage4(float* re, float* im, size_t n, int l, const Tables& t) {
  const size_t q = (size_t(1) << l) / 4;
  if (q >= 8)
    Radix4Wide(re, im, n, q, t.stages[l]);
  else
    Radix4Narrow(re, im, n, q, t.stages[l]);
}

// Block of 2^l samples whose stages l, l-2, ... are still to be done.
void DifBlock(float* re, float* im, int l, const Tables& t) {
  const size_t n = size_t(1) << l;
  if (n <= kLeaf) {
    // Stage by stage over the whole (cache-resident) block.
    int k = l;
    for (; k >= 2; k -= 2) Stage4(re, im, n, k, t);
    if (k == 1) Radix2Last(re, im, n);
    return;
  }
  Stage4(re, im, n, l, t);
  const size_t quarter = n / 4;
  for (int b = 0; b < 4; ++b) DifBlock(re + b * quarter, im + b * quarter, l - 2, t);
}

uint32_t Reverse(uint32_t x, int bits) {
  uint32_t r = 0;
  for (int i = 0; i < bits; ++i) {
    r = (r << 1) | (x & 1);
    x >>= 1;
  }
  return r;
}

// Bit-reversal permutation of one array of 2^m floats.
void BitReverse(float* a, int m, std::vector<float>& buf) {
  const size_t n = size_t(1) << m;
  constexpr int kB = 5;  // tiles of 32 x 32
  if (m < 2 * kB + 2) {
    size_t j = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
      if (i < j) std::swap(a[i], a[j]);
      size_t k = n / 2;
      while (k <= j) {
        j -= k;
        k /= 2;
      }
      j += k;
    }
    return;
  }
  // Index bits: [hi: kB][mid: m - 2kB][lo: kB]. Tile "mid" maps onto tile rev(mid) with
  // (hi, lo) -> (rev(lo), rev(hi)); each tile row is kB-contiguous.
  constexpr size_t B = size_t(1) << kB;
  const int mb = m - 2 * kB;
  const size_t rowStride = size_t(1) << (m - kB);
  std::array<uint32_t, B> rb{};
  for (uint32_t i = 0; i < B; ++i) rb[i] = Reverse(i, kB);
  buf.resize(2 * B * B);
  float* ta = buf.data();
  float* tb = ta + B * B;
  const size_t mids = size_t(1) << mb;
  for (size_t mid = 0; mid < mids; ++mid) {
    const size_t rmid = Reverse(uint32_t(mid), mb);
    if (rmid < mid) continue;
    float* A = a + (mid << kB);
    float* Bt = a + (rmid << kB);
    for (size_t hi = 0; hi < B; ++hi) std::memcpy(ta + hi * B, A + hi * rowStride, B * sizeof(float));
    if (rmid == mid) {
      for (size_t hi = 0; hi < B; ++hi)
        for (size_t lo = 0; lo < B; ++lo) A[rb[lo] * rowStride + rb[hi]] = ta[hi * B + lo];
    } else {
      for (size_t hi = 0; hi < B; ++hi)
        std::memcpy(tb + hi * B, Bt + hi * rowStride, B * sizeof(float));
      for (size_t hi = 0; hi < B; ++hi)
        for (size_t lo = 0; lo < B; ++lo) {
          Bt[rb[lo] * rowStride + rb[hi]] = ta[hi * B + lo];
          A[rb[lo] * rowStride + rb[hi]] = tb[hi * B + lo];
        }
    }
  }
}

}  // namespace

void FftFloat(int32_t log2n, float* re, float* im, bool forward) {
  if (log2n < 0 || log2n > kMaxLog2 || !re || !im) return;
  if (log2n == 0) return;
  if (!forward) std::swap(re, im);  // inverse = forward on (im, re)
  const auto tables = TablesFor(log2n);
  DifBlock(re, im, log2n, *tables);
  thread_local std::vector<float> buf;
  BitReverse(re, log2n, buf);
  BitReverse(im, log2n, buf);
}

bool Fft(WaveLibContext& ctx, ComplexVector out, ComplexVector in, int32_t log2n, int32_t start,
         bool forward) {
  if (!out.re || !out.im || !in.re || !in.im) return false;
  if (log2n < 0 || log2n > 26) return false;  // 2^26 samples is far beyond any block
  const int32_t n = int32_t(1) << log2n;
  if (start < 0) start = 0;
  ctx.fftRe.resize(size_t(n));
  ctx.fftIm.resize(size_t(n));
  const auto& ir = in.re->data;
  const auto& ii = in.im->data;
  const int64_t have = std::min<int64_t>(in.re->count, std::min(ir.size(), ii.size()));
  for (int32_t k = 0; k < n; ++k) {
    const int64_t s = int64_t(start) + k;
    const bool inside = s < have;
    ctx.fftRe[size_t(k)] = inside ? float(ir[size_t(s)]) : 0.0f;
    ctx.fftIm[size_t(k)] = inside ? float(ii[size_t(s)]) : 0.0f;
  }
  FftFloat(log2n, ctx.fftRe.data(), ctx.fftIm.data(), forward);
  if (out.re->count != n) VectorResize(*out.re, n);
  if (out.im->count != n) VectorResize(*out.im, n);
  for (int32_t k = 0; k < n; ++k) {
    out.re->data[size_t(k)] = ctx.fftRe[size_t(k)];
    out.im->data[size_t(k)] = ctx.fftIm[size_t(k)];
  }
  return true;
}

}  // namespace wavelib

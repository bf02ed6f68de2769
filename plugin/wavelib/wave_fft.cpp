// Single-precision complex FFT, in place, natural order in and out, no scaling.
//
// Decimation in frequency, two radix-2 stages at a time (radix 2^2; an odd log2 size
// starts with one radix-2 stage), followed by the bit-reversal permutation. The twiddle
// factors of every stage are computed once per size in double precision from exact
// angles and only then rounded to float, so long transforms carry no accumulated
// twiddle error. Large transforms recurse depth-first into their four quarter blocks
// so that the later stages run in cache; the last two stages of every 16-sample block
// run in registers.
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

#include "wave_clones.h"
#include "wave_lib.h"

namespace wavelib {
namespace {

constexpr int kMaxLog2 = 30;
constexpr size_t kLeaf = size_t(1) << 13;  // sub-blocks this small stay in cache

// Twiddles of one radix-4 stage of block size s = 4q: w^j, w^2j, w^3j, w = exp(-2 pi i / s).
struct Stage {
  std::vector<float> w1r, w1i, w2r, w2i, w3r, w3i;
};

struct Tables {
  std::array<Stage, kMaxLog2 + 1> stages;  // by log2 of the block size
  std::vector<float> r2r, r2i;             // odd sizes: exp(-2 pi i j / n), j < n / 2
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
    int top = m;
    if (m % 2 == 1) {
      // Odd sizes start with one radix-2 stage over the whole block.
      const size_t half = size_t(1) << (m - 1);
      t->r2r.resize(half);
      t->r2i.resize(half);
      const double k = M_PI / double(half);
      for (size_t j = 0; j < half; ++j) {
        t->r2r[j] = float(std::cos(k * double(j)));
        t->r2i[j] = float(-std::sin(k * double(j)));
      }
      --top;
    }
    for (int l = top; l >= 2; l -= 2) FillStage(t->stages[l], size_t(1) << l);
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

// The first radix-2 stage of an odd log2 size (n >= 16).
WAVE_CLONES void Radix2First(float* re, float* im, size_t n, const Tables& t) {
  const size_t h = n / 2;
  for (size_t j = 0; j < h; j += 8) {
    LOADV(ur, re + j); LOADV(ui, im + j);
    LOADV(vr, re + h + j); LOADV(vi, im + h + j);
    LOADV(wr, t.r2r.data() + j); LOADV(wi, t.r2i.data() + j);
    Store(re + j, ur + vr);
    Store(im + j, ui + vi);
    const V8 dr = ur - vr, di = ui - vi;
    Store(re + h + j, dr * wr - di * wi);
    Store(im + h + j, dr * wi + di * wr);
  }
}

// Radix-2 stage of small odd sizes (n < 16), scalar.
void Radix2Small(float* re, float* im, size_t n) {
  const size_t h = n / 2;
  for (size_t j = 0; j < h; ++j) {
    const double a = -M_PI * double(j) / double(h);
    const float wr = float(std::cos(a)), wi = float(std::sin(a));
    const float ur = re[j], ui = im[j], vr = re[j + h], vi = im[j + h];
    re[j] = ur + vr;
    im[j] = ui + vi;
    const float dr = ur - vr, di = ui - vi;
    re[j + h] = dr * wr - di * wi;
    im[j + h] = dr * wi + di * wr;
  }
}

typedef int32_t I8 __attribute__((vector_size(32)));
#if defined(__clang__)
#define SHUF8(a, b, ...) __builtin_shufflevector(a, b, __VA_ARGS__)
#else
#define SHUF8(a, b, ...) __builtin_shuffle(a, b, I8{__VA_ARGS__})
#endif

// Transposes the 4 x 4 blocks of the lower and of the upper halves of a, b, c, d.
inline void Transpose4x2(V8& a, V8& b, V8& c, V8& d) {
  const V8 abLo = SHUF8(a, b, 0, 8, 1, 9, 4, 12, 5, 13), abHi = SHUF8(a, b, 2, 10, 3, 11, 6, 14, 7, 15);
  const V8 cdLo = SHUF8(c, d, 0, 8, 1, 9, 4, 12, 5, 13), cdHi = SHUF8(c, d, 2, 10, 3, 11, 6, 14, 7, 15);
  a = SHUF8(abLo, cdLo, 0, 1, 8, 9, 4, 5, 12, 13);
  b = SHUF8(abLo, cdLo, 2, 3, 10, 11, 6, 7, 14, 15);
  c = SHUF8(abHi, cdHi, 0, 1, 8, 9, 4, 5, 12, 13);
  d = SHUF8(abHi, cdHi, 2, 3, 10, 11, 6, 7, 14, 15);
}

// From the 16 floats at p and the 16 at q (two blocks): the four quarters of each,
// quarter k of p in the lower half of x[k] and quarter k of q in its upper half.
inline void LoadQuarters(V8 (&x)[4], const float* p, const float* q) {
  V8 a, b, c, d;
  std::memcpy(&a, p, sizeof a);
  std::memcpy(&b, p + 8, sizeof b);
  std::memcpy(&c, q, sizeof c);
  std::memcpy(&d, q + 8, sizeof d);
  x[0] = SHUF8(a, c, 0, 1, 2, 3, 8, 9, 10, 11);
  x[1] = SHUF8(a, c, 4, 5, 6, 7, 12, 13, 14, 15);
  x[2] = SHUF8(b, d, 0, 1, 2, 3, 8, 9, 10, 11);
  x[3] = SHUF8(b, d, 4, 5, 6, 7, 12, 13, 14, 15);
}

// The other way round. With p = q the lower halves are written last.
inline void StoreQuarters(float* p, float* q, const V8 (&x)[4]) {
  const V8 c = SHUF8(x[0], x[1], 4, 5, 6, 7, 12, 13, 14, 15);
  const V8 d = SHUF8(x[2], x[3], 4, 5, 6, 7, 12, 13, 14, 15);
  std::memcpy(q, &c, sizeof c);
  std::memcpy(q + 8, &d, sizeof d);
  const V8 a = SHUF8(x[0], x[1], 0, 1, 2, 3, 8, 9, 10, 11);
  const V8 b = SHUF8(x[2], x[3], 0, 1, 2, 3, 8, 9, 10, 11);
  std::memcpy(p, &a, sizeof a);
  std::memcpy(p + 8, &b, sizeof b);
}

// The last two stages (block sizes 16 and 4) of every 16-sample block, in registers,
// two blocks side by side (a lone block is taken twice and written twice, the same
// values both times).
WAVE_CLONES void Tail16(float* re, float* im, size_t n, const Stage& st) {
  V8 w[6];
  const float* src[6] = {st.w1r.data(), st.w1i.data(), st.w2r.data(),
                         st.w2i.data(), st.w3r.data(), st.w3i.data()};
  for (int k = 0; k < 6; ++k) {
    float t[8];
    std::memcpy(t, src[k], 16);
    std::memcpy(t + 4, src[k], 16);
    std::memcpy(&w[k], t, sizeof t);
  }
  const V8 &w1r = w[0], &w1i = w[1], &w2r = w[2], &w2i = w[3], &w3r = w[4], &w3i = w[5];
  for (size_t b = 0; b < n; b += 32) {
    const size_t c = b + 16 < n ? b + 16 : b;
    V8 r[4], i[4];
    LoadQuarters(r, re + b, re + c);
    LoadQuarters(i, im + b, im + c);
    V8 &x0r = r[0], &x1r = r[1], &x2r = r[2], &x3r = r[3];
    V8 &x0i = i[0], &x1i = i[1], &x2i = i[2], &x3i = i[3];
    // Block size 16: lanes are j = 0..3.
    {
      const V8 s02r = x0r + x2r, s02i = x0i + x2i, d02r = x0r - x2r, d02i = x0i - x2i;
      const V8 s13r = x1r + x3r, s13i = x1i + x3i, d13r = x1r - x3r, d13i = x1i - x3i;
      const V8 y1r = s02r - s13r, y1i = s02i - s13i;
      const V8 z2r = d02r + d13i, z2i = d02i - d13r;
      const V8 z3r = d02r - d13i, z3i = d02i + d13r;
      x0r = s02r + s13r;
      x0i = s02i + s13i;
      x1r = y1r * w2r - y1i * w2i;
      x1i = y1r * w2i + y1i * w2r;
      x2r = z2r * w1r - z2i * w1i;
      x2i = z2r * w1i + z2i * w1r;
      x3r = z3r * w3r - z3i * w3i;
      x3i = z3r * w3i + z3i * w3r;
    }
    // Block size 4: lanes become the four 4-sample blocks.
    Transpose4x2(x0r, x1r, x2r, x3r);
    Transpose4x2(x0i, x1i, x2i, x3i);
    {
      const V8 s02r = x0r + x2r, s02i = x0i + x2i, d02r = x0r - x2r, d02i = x0i - x2i;
      const V8 s13r = x1r + x3r, s13i = x1i + x3i, d13r = x1r - x3r, d13i = x1i - x3i;
      x0r = s02r + s13r;
      x0i = s02i + s13i;
      x1r = s02r - s13r;
      x1i = s02i - s13i;
      x2r = d02r + d13i;
      x2i = d02i - d13r;
      x3r = d02r - d13i;
      x3i = d02i + d13r;
    }
    Transpose4x2(x0r, x1r, x2r, x3r);
    Transpose4x2(x0i, x1i, x2i, x3i);
    StoreQuarters(re + b, re + c, r);
    StoreQuarters(im + b, im + c, i);
  }
}

void Stage4(float* re, float* im, size_t n, int l, const Tables& t) {
  const size_t q = (size_t(1) << l) / 4;
  if (q >= 8)
    Radix4Wide(re, im, n, q, t.stages[l]);
  else
    Radix4Narrow(re, im, n, q, t.stages[l]);
}

// Block of 2^l samples (l even) whose stages l, l-2, ... are still to be done.
void DifBlock(float* re, float* im, int l, const Tables& t) {
  const size_t n = size_t(1) << l;
  if (n <= kLeaf) {
    // Stage by stage over the whole (cache-resident) block.
    int k = l;
    for (; k > 4; k -= 2) Stage4(re, im, n, k, t);
    if (k == 4)
      Tail16(re, im, n, t.stages[4]);
    else if (k == 2)
      Stage4(re, im, n, 2, t);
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

// Loads the 8 x 8 tile of rows rev3(c) (c = 0..7) and transposes it in registers, so
// that out[b] lane c = row rev3(c) lane b.
__attribute__((always_inline)) inline void TileLoadReversed(const float* t, size_t stride, V8 (&r)[8]) {
  static constexpr int kRev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
#pragma GCC unroll 8
  for (int c = 0; c < 8; ++c) std::memcpy(&r[c], t + size_t(kRev3[c]) * stride, sizeof(V8));
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    const V8 a = r[i], b = r[i + 4];
    r[i] = SHUF8(a, b, 0, 1, 2, 3, 8, 9, 10, 11);
    r[i + 4] = SHUF8(a, b, 4, 5, 6, 7, 12, 13, 14, 15);
  }
#pragma GCC unroll 4
  for (int i : {0, 1, 4, 5}) {
    const V8 a = r[i], b = r[i + 2];
    r[i] = SHUF8(a, b, 0, 1, 8, 9, 4, 5, 12, 13);
    r[i + 2] = SHUF8(a, b, 2, 3, 10, 11, 6, 7, 14, 15);
  }
#pragma GCC unroll 4
  for (int i : {0, 2, 4, 6}) {
    const V8 a = r[i], b = r[i + 1];
    r[i] = SHUF8(a, b, 0, 8, 2, 10, 4, 12, 6, 14);
    r[i + 1] = SHUF8(a, b, 1, 9, 3, 11, 5, 13, 7, 15);
  }
}

// Stores out[b] as row rev3(b) of the tile.
__attribute__((always_inline)) inline void TileStoreReversed(float* t, size_t stride, const V8 (&r)[8]) {
  static constexpr int kRev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
#pragma GCC unroll 8
  for (int b = 0; b < 8; ++b) std::memcpy(t + size_t(kRev3[b]) * stride, &r[b], sizeof(V8));
}

// Bit-reversal permutation of one array of 2^m floats. Index bits [a: 3][mid][b: 3]:
// the 8 x 8 tile at "mid" goes, transposed and with rows and lanes bit-reversed, to the
// tile at rev(mid).
WAVE_CLONES void BitReverse(float* a, int m) {
  const size_t n = size_t(1) << m;
  if (m < 6) {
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
  const int mb = m - 6;
  const size_t stride = size_t(1) << (m - 3);
  const size_t mids = size_t(1) << mb;
  V8 ta[8], tb[8];
  for (size_t mid = 0; mid < mids; ++mid) {
    const size_t rmid = Reverse(uint32_t(mid), mb);
    if (rmid < mid) continue;
    float* A = a + (mid << 3);
    float* B = a + (rmid << 3);
    TileLoadReversed(A, stride, ta);
    if (rmid == mid) {
      TileStoreReversed(A, stride, ta);
    } else {
      TileLoadReversed(B, stride, tb);
      TileStoreReversed(B, stride, ta);
      TileStoreReversed(A, stride, tb);
    }
  }
}

}  // namespace

void FftFloat(int32_t log2n, float* re, float* im, bool forward) {
  if (log2n < 0 || log2n > kMaxLog2 || !re || !im) return;
  if (log2n == 0) return;
  if (!forward) std::swap(re, im);  // inverse = forward on (im, re)
  const auto tables = TablesFor(log2n);
  const size_t n = size_t(1) << log2n;
  if (log2n % 2 == 1) {
    if (n >= 16)
      Radix2First(re, im, n, *tables);
    else
      Radix2Small(re, im, n);
    if (log2n > 1) {
      DifBlock(re, im, log2n - 1, *tables);
      DifBlock(re + n / 2, im + n / 2, log2n - 1, *tables);
    }
  } else {
    DifBlock(re, im, log2n, *tables);
  }
  BitReverse(re, log2n);
  BitReverse(im, log2n);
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

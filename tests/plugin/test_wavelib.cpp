// Numeric routines of the signal-processing toolkit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <complex>
#include <random>
#include <vector>

#include "bits_hash.h"
#include "wave_lib.h"

using namespace wavelib;

namespace {

using cd = std::complex<double>;

// Reference transform in double precision (plain recursive radix 2, checked against the
// definition below).
void RefFft(std::vector<cd>& a, bool forward) {
  // The length must be a power of two, since each level splits it into equal halves. Lengths 0 and
  // 1 are their own transform and end the recursion.
  const size_t n = a.size();
  if (n < 2) return;
  std::vector<cd> even(n / 2), odd(n / 2);
  for (size_t i = 0; i < n / 2; ++i) {
    even[i] = a[2 * i];
    odd[i] = a[2 * i + 1];
  }
  RefFft(even, forward);
  RefFft(odd, forward);
  const double sign = forward ? -1 : 1;
  // Butterfly: the two half-length results give bins k and k + n/2, which differ only in the sign
  // of the turned odd part. For n = 2 this is a[0] + a[1] and a[0] - a[1]. Each factor is computed
  // afresh, so no error builds up along k, and nothing is scaled in either direction.
  for (size_t k = 0; k < n / 2; ++k) {
    const cd t = std::polar(1.0, sign * 2 * M_PI * double(k) / double(n)) * odd[k];
    a[k] = even[k] + t;
    a[k + n / 2] = even[k] - t;
  }
}

std::vector<cd> RefDft(const std::vector<cd>& x, bool forward) {
  const size_t n = x.size();
  std::vector<cd> y(n);
  const double sign = forward ? -1 : 1;
  for (size_t k = 0; k < n; ++k) {
    cd s = 0;
    // The product k * i is reduced modulo n before it becomes an angle, which keeps the angle
    // below one turn and its rounding small. With n = 64 and k = i = 63 the product 3969 leaves 1,
    // the same direction as 1/64 turn. The double loop costs n * n steps, so the tests use it up
    // to 1024 points only.
    for (size_t i = 0; i < n; ++i)
      s += x[i] * std::polar(1.0, sign * 2 * M_PI * double((k * i) % n) / double(n));
    y[k] = s;
  }
  return y;
}

std::vector<cd> RandomSignal(size_t n, unsigned seed) {
  // The generator is seeded by the caller, so a failing size can be run again with the same
  // signal.
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<cd> x(n);
  for (auto& v : x) v = cd(u(g), u(g));
  return x;
}

// Runs FftFloat on x (rounded to float) and returns the result in double.
std::vector<cd> RunFft(const std::vector<cd>& x, bool forward) {
  std::vector<float> re(x.size()), im(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    re[i] = float(x[i].real());
    im[i] = float(x[i].imag());
  }
  // FftFloat takes the exponent and not the length, and overwrites both arrays. The length must
  // therefore be a power of two; a single point gives exponent 0.
  FftFloat(int32_t(std::log2(double(x.size()))), re.data(), im.data(), forward);
  std::vector<cd> y(x.size());
  for (size_t i = 0; i < x.size(); ++i) y[i] = cd(re[i], im[i]);
  return y;
}

// ||a - b|| / ||b||
double RelError(const std::vector<cd>& a, const std::vector<cd>& b) {
  double num = 0, den = 0;
  // The length comes from a, so b must be at least as long. b is the reference, and it must not be
  // all zero because its energy is the divisor.
  for (size_t i = 0; i < a.size(); ++i) {
    num += std::norm(a[i] - b[i]);
    den += std::norm(b[i]);
  }
  return std::sqrt(num / den);
}

// Gives the reference exactly the input that RunFft feeds to FftFloat. Otherwise the rounding of
// the input would count as an error of the transform.
std::vector<cd> RoundToFloat(std::vector<cd> x) {
  for (auto& v : x) v = cd(float(v.real()), float(v.imag()));
  return x;
}

}  // namespace

TEST(WaveFft, ReferenceMatchesDefinition) {
  // The fast reference is itself checked against the plain sum here; the large sizes further down
  // rely on it.
  const auto x = RandomSignal(64, 1);
  auto y = x;
  RefFft(y, true);
  EXPECT_LT(RelError(y, RefDft(x, true)), 1e-13);
}

TEST(WaveFft, ToneOf1kHzAt8192HzPeaksAtBin1000) {
  const int n = 8192;
  std::vector<cd> x(n);
  // 8192 points at 8192 Hz make each bin 1 Hz wide, so the tone sits exactly on bin 1000 and leaks
  // into no other. With amplitude 1 and no scaling its bin holds n.
  for (int i = 0; i < n; ++i) x[i] = std::polar(1.0, 2 * M_PI * 1000.0 * i / 8192.0);
  const auto y = RunFft(x, true);
  int peak = 0;
  for (int k = 0; k < n; ++k)
    if (std::abs(y[k]) > std::abs(y[peak])) peak = k;
  EXPECT_EQ(peak, 1000);
  EXPECT_NEAR(std::abs(y[peak]), 8192.0, 8192.0 * 1e-5);
  double worst = 0;
  for (int k = 0; k < n; ++k)
    if (k != peak) worst = std::max(worst, std::abs(y[k]));
  EXPECT_LT(worst, 8192.0 * 1e-5);
}

TEST(WaveFft, NegativeFrequencyLandsInTheUpperHalf) {
  const int n = 1024;
  std::vector<cd> x(n);
  for (int i = 0; i < n; ++i) x[i] = std::polar(1.0, -2 * M_PI * 10.0 * i / n);
  const auto y = RunFft(x, true);
  // Bin -10 wraps round to n - 10 = 1014; the mirror bin 10 must stay empty, which catches a
  // swapped direction.
  EXPECT_NEAR(std::abs(y[n - 10]), n, 1e-3);
  EXPECT_LT(std::abs(y[10]), 1e-3);
}

TEST(WaveFft, MatchesPlainDftAt64And1024) {
  for (size_t n : {size_t(64), size_t(1024)}) {
    // Seeded with the size, so the two lengths run on different signals.
    const auto x = RoundToFloat(RandomSignal(n, unsigned(n)));
    EXPECT_LT(RelError(RunFft(x, true), RefDft(x, true)), 1e-5) << n;
    EXPECT_LT(RelError(RunFft(x, false), RefDft(x, false)), 1e-5) << n;
  }
}

// Every size from 1 to 2^18 (both radix-4 paths, the odd sizes' last radix-2 stage, the
// cache-blocked recursion and the tiled bit reversal): forward against the double
// reference, and inverse(forward(x)) = n x.
TEST(WaveFft, AllSizesMatchReferenceAndInvert) {
  for (int m = 0; m <= 18; ++m) {
    const size_t n = size_t(1) << m;
    const auto x = RoundToFloat(RandomSignal(n, unsigned(100 + m)));
    auto ref = x;
    RefFft(ref, true);
    const auto y = RunFft(x, true);
    EXPECT_LT(RelError(y, ref), 1e-5) << "log2 n = " << m;
    auto back = RunFft(RoundToFloat(y), false);
    // Neither direction divides by n, so forward and inverse together multiply by n and the test
    // has to take it out.
    for (auto& v : back) v /= double(n);
    EXPECT_LT(RelError(back, x), 1e-5) << "log2 n = " << m;
  }
}

// A long transform of a pure tone: no spurs from accumulated twiddle error.
TEST(WaveFft, MillionPointToneHasNoDriftSpurs) {
  const int m = 20;
  const size_t n = size_t(1) << m;
  std::vector<cd> x(n);
  const double bin = 12345.25;  // between bins: a clean leakage skirt, no lone spurs
  for (size_t i = 0; i < n; ++i) x[i] = std::polar(1.0, 2 * M_PI * bin * double(i) / double(n));
  // ref is first the rounded input and only later its transform: RunFft must read it before RefFft
  // overwrites it.
  auto ref = RoundToFloat(x);
  const auto y = RunFft(ref, true);
  RefFft(ref, true);
  EXPECT_LT(RelError(y, ref), 1e-5);
  // Far from the tone every bin stays at the reference leakage level.
  double worstExcess = 0;
  for (size_t k = 0; k < n; ++k) {
    const double dist = std::fabs(double(k) - bin);
    // Bins within 1000 of the tone are left to the overall error above. Farther out the largest
    // single deviation is looked for, because one lone spur would vanish in a sum over a million
    // bins.
    if (dist < 1000) continue;
    worstExcess = std::max(worstExcess, std::abs(y[k] - ref[k]));
  }
  // Divided by n, the scale of a unit tone's peak, so the limit is relative to the tone.
  EXPECT_LT(worstExcess / double(n), 1e-6);
}

// Every size from 2 to 2^21 points, forward and inverse, keeps its bits: the hash of
// the output's float bits of a fixed input, one per size and direction.
TEST(WaveFft, ResultsKeepTheirBits) {
  // Indexed by log2 n, then by direction: column 0 forward, column 1 inverse. A change in the
  // order of operations or in rounding alters these values even where the tolerance tests still
  // pass, so such a change needs new hashes on purpose.
  const uint64_t want[22][2] = {
      {0x0ull, 0x0ull},  // log2 n = 0: not run
      {0x13d56cb5834ed078ull, 0x6ebeb77a42b88ae3ull},
      {0xe4fe099dd6d0438dull, 0x7431ad5361c83d0bull},
      {0x468284d4b306b8cull, 0xce3470e922eed3b7ull},
      {0xc26650ee7894515full, 0xc73427e2bb02dcb8ull},
      {0x597e7ea7c2e775c2ull, 0xbe23141534664bbeull},
      {0x9a1375aa6c589103ull, 0x891049996b39a726ull},
      {0x9cfc731e53ade071ull, 0x9d431590f09a2b7dull},
      {0x5bd712ecaf72247full, 0xe18225bc88f4e388ull},
      {0x2087e6360bdba961ull, 0x5520c11fed9694b8ull},
      {0xdb10ac8ed0d0a1c1ull, 0x107a189846be9db8ull},
      {0x864a0b93123fca3full, 0x2155ec4bb69d3edbull},
      {0xcf192b389d4ccc02ull, 0xf26e25d33bfc601cull},
      {0xe4d04dba35950a7dull, 0xfa6f7b87062c428cull},
      {0x68fcd7813c3fcbaeull, 0x6f4980b094cd4d1full},
      {0x7a82728e9091a806ull, 0xc8be7e5b3cffe871ull},
      {0xcf6672eb6c13daffull, 0xf2c05fac234ff3a7ull},
      {0x9fcba173c17e7755ull, 0xe891526794940b02ull},
      {0x6f55422d0f6eefd1ull, 0xda923ac205e7b2e5ull},
      {0x80ef1cc1e8fa6535ull, 0x592d16c2ff19eb62ull},
      {0x754ae7f25bd3842cull, 0xad232879d23a4eb7ull},
      {0xe1a8c2a2bfcbf70ull, 0x6e8e94d28a0ab965ull},
  };
  for (int m = 1; m <= 21; ++m) {
    for (int dir = 0; dir < 2; ++dir) {
      const size_t n = size_t(1) << m;
      std::vector<float> re(n), im(n);
      // 2m + dir + 1 differs for every size and direction, so no two runs share a starting value.
      uint32_t r = uint32_t(m * 2 + dir + 1);
      for (size_t i = 0; i < n; ++i) {
        // Unsigned 32-bit arithmetic wraps by definition, so the sequence does not depend on a
        // library's random distributions.
        r = r * 1664525u + 1013904223u;
        // The top 24 bits are shifted to -2^23 .. 2^23 - 1 and scaled to [-1, 1). Such a number
        // fits a float's 24-bit significand, so the input itself is exact. For m = 1 forward, r
        // goes from 3 to 1018897798, r >> 8 is 3980069, and the first value is about -0.5255.
        re[i] = float(int32_t(r >> 8) - (1 << 23)) / float(1 << 23);
        r = r * 1664525u + 1013904223u;
        im[i] = float(int32_t(r >> 8) - (1 << 23)) / float(1 << 23);
      }
      FftFloat(m, re.data(), im.data(), dir == 0);
      orvtest::BitsHash h;
      // Real parts go in before imaginary parts; the stored hashes depend on that order.
      h.Add(re);
      h.Add(im);
      EXPECT_EQ(h.Value(), want[m][dir]) << "log2 n = " << m << (dir ? " inverse" : " forward");
    }
  }
}

TEST(WaveFft, OutOfRangeSizeChangesNothing) {
  float re[2] = {1, 2}, im[2] = {3, 4};
  // The arrays hold two points only, so both sizes have to be turned down before any element is
  // touched.
  FftFloat(-1, re, im, true);
  FftFloat(31, re, im, true);
  EXPECT_EQ(re[0], 1);
  EXPECT_EQ(im[1], 4);
  FftFloat(0, re, im, true);  // one point: itself
  EXPECT_EQ(re[0], 1);
  EXPECT_EQ(im[0], 3);
}

TEST(WaveFft, FftReadsFromStartAndPadsWithZeros) {
  WaveLibContext ctx;
  ComplexVector in = VectorPairNew(ctx, 6);
  for (int i = 0; i < 6; ++i) {
    in.re->data[i] = i + 1;
    in.im->data[i] = -(i + 1);
  }
  // Starts empty: Fft itself brings the output to 2^2 = 4 points.
  ComplexVector out = VectorPairNew(ctx, 0);
  ASSERT_TRUE(Fft(ctx, out, in, 2, 3, true));  // samples 3, 4, 5 and one past the end
  ASSERT_EQ(out.re->count, 4);
  ASSERT_EQ(out.im->count, 4);
  // Bin 0 is the sum: 4 + 5 + 6 + 0.
  EXPECT_NEAR(out.re->data[0], 15, 1e-5);
  // The imaginary inputs are the negated real ones, so the sum is -15.
  EXPECT_NEAR(out.im->data[0], -15, 1e-5);
  // In place, forward then inverse gives n times the (padded) block.
  ASSERT_TRUE(Fft(ctx, out, out, 2, 0, false));
  // The first sample of the block is 4, and the unscaled round trip multiplies it by n = 4.
  EXPECT_NEAR(out.re->data[0], 16, 1e-4);
  EXPECT_NEAR(out.re->data[3], 0, 1e-4);
  // An exponent of 27 is refused with false instead of being cut down to a size that fits.
  EXPECT_FALSE(Fft(ctx, out, in, 27, 0, true));
}

// ---- Amplitude and phase ----

namespace {
ComplexVector PairOf(WaveLibContext& ctx, const std::vector<cd>& x) {
  ComplexVector p = VectorPairNew(ctx, int32_t(x.size()));
  for (size_t i = 0; i < x.size(); ++i) {
    p.re->data[i] = x[i].real();
    p.im->data[i] = x[i].imag();
  }
  return p;
}
}  // namespace

// Samples on the axes (one part exactly 0) have an angle of their own.
TEST(WaveAmpPhase, SamplesOnTheAxesKeepTheirAngle) {
  WaveLibContext ctx;
  std::vector<cd> x;
  const cd steps[4] = {cd(1, 0), cd(0, 1), cd(-1, 0), cd(0, -1)};
  // Each sample is a quarter turn ahead of the last, so the four axis directions repeat ten times.
  for (int i = 0; i < 40; ++i) x.push_back(2.0 * steps[i % 4]);
  ComplexVector p = PairOf(ctx, x);
  // The same pair is input and output. Afterwards re holds the amplitude and im the unwrapped
  // phase in radians; the return value is the number of samples.
  ASSERT_EQ(AmpPhase(ctx, p, p), 40);
  for (int i = 1; i < 40; ++i) {
    EXPECT_NEAR(p.im->data[i] - p.im->data[i - 1], M_PI / 2, 1e-12) << i;
    EXPECT_DOUBLE_EQ(p.re->data[i], 2.0);
  }
}

TEST(WaveAmpPhase, OriginTakesThePreviousAngle) {
  WaveLibContext ctx;
  std::vector<cd> x(12);
  for (int i = 0; i < 12; ++i) x[i] = std::polar(1.0, 0.1 * i);
  // A zero sample has no direction. It repeats the 0.5 rad of sample 5, and sample 7 then stands
  // at 0.7, two steps of 0.1 further, so the gap leaves no lasting offset.
  x[6] = 0;
  ComplexVector in = PairOf(ctx, x);
  ComplexVector out = VectorPairNew(ctx, 0);
  AmpPhase(ctx, out, in);
  EXPECT_NEAR(out.im->data[6], out.im->data[5], 1e-12);
  EXPECT_EQ(out.re->data[6], 0);
  EXPECT_NEAR(out.im->data[7] - out.im->data[5], 0.2, 1e-12);
}

TEST(WaveAmpPhase, UnwrapsARotatingCarrier) {
  WaveLibContext ctx;
  const int n = 1000;
  // 0.37 turn per sample is still below the half turn at which unwrapping becomes ambiguous.
  const double step = 2 * M_PI * 0.37;  // more than a half turn every 2 samples
  std::vector<cd> x(n);
  for (int i = 0; i < n; ++i) x[i] = std::polar(3.0, 0.5 + step * i);
  ComplexVector p = PairOf(ctx, x);
  AmpPhase(ctx, p, p);
  for (int i = 0; i < n; ++i) {
    // Compared with the first sample, which removes the starting phase of 0.5. By the last sample
    // the phase has grown by 999 * 0.37 = 369.63 turns, so every wrap has to be followed.
    EXPECT_NEAR(p.im->data[i] - p.im->data[0], step * i, 1e-9) << i;
    EXPECT_NEAR(p.re->data[i], 3.0, 1e-12);
  }
}

// Two samples pushed far ahead make the unwrapping slip a whole turn; the repair bridges
// the odd sample and puts the rest back on the line.
TEST(WaveAmpPhase, RepairsAOneTurnSlip) {
  WaveLibContext ctx;
  const int n = 40;
  const double step = 0.05;
  std::vector<cd> x(n);
  for (int i = 0; i < n; ++i) x[i] = std::polar(1.0, step * i);
  // The step into sample 10 is 0.6 pi + 0.05 and so is the next one, both below half a turn. From
  // sample 11 to 12 it is 0.05 - 1.2 pi, which unwraps as 0.8 pi + 0.05: without the repair
  // everything from sample 12 on would lie 2 pi too high.
  x[10] = std::polar(1.0, step * 10 + 0.6 * M_PI);
  // The amplitude of 3 marks this sample, so the check at the end can tell a bridged amplitude
  // from the original one.
  x[11] = std::polar(3.0, step * 11 + 1.2 * M_PI);
  ComplexVector p = PairOf(ctx, x);
  AmpPhase(ctx, p, p);
  // Samples 10 and 11 are left out; only the phase after the disturbance has to be back on the
  // line.
  for (int i = 12; i < n; ++i) EXPECT_NEAR(p.im->data[i] - p.im->data[0], step * i, 1e-9) << i;
  EXPECT_NEAR(p.re->data[11], 1.0, 1e-12);  // amplitude of the bridged sample: its neighbours'
}

TEST(WaveAmpPhase, EmptyInputGivesEmptyOutput) {
  WaveLibContext ctx;
  // The output begins with five samples, so the test also sees that stale ones are dropped.
  ComplexVector in = VectorPairNew(ctx, 0), out = VectorPairNew(ctx, 5);
  EXPECT_EQ(AmpPhase(ctx, out, in), 0);
  EXPECT_EQ(out.re->count, 0);
}

// ---- Detrending ----

TEST(WaveDetrend, LinearRemovesAStraightLine) {
  WaveLibContext ctx;
  WaveVector* v = VectorNew(ctx, 100);
  for (int i = 0; i < 100; ++i) v->data[i] = 5 + 0.25 * i;
  Detrend(ctx, *v, 5, true);  // means over 10 samples at each end
  for (int i = 0; i < 100; ++i) EXPECT_NEAR(v->data[i], 0, 1e-12) << i;
}

// Too few samples for the two end means (c = 0 or c >= N): the mean goes instead, never a
// division by zero.
TEST(WaveDetrend, LinearWithTooFewSamplesRemovesTheMean) {
  struct Case { int n; double x; };
  for (const Case c : {Case{10, 0.2}, Case{10, 5}, Case{10, 7.5}, Case{10, -3}, Case{1, 1}}) {
    WaveLibContext ctx;
    WaveVector* v = VectorNew(ctx, c.n);
    for (int i = 0; i < c.n; ++i) v->data[i] = 1 + i;
    Detrend(ctx, *v, c.x, true);
    double sum = 0;
    for (int i = 0; i < c.n; ++i) {
      ASSERT_TRUE(std::isfinite(v->data[i])) << c.n << " " << c.x;
      sum += v->data[i];
    }
    EXPECT_NEAR(sum, 0, 1e-9) << c.n << " " << c.x;
    // The rise from first to last sample is unchanged, so only a constant was taken away and not a
    // slope.
    EXPECT_NEAR(v->data[c.n - 1] - v->data[0], c.n - 1, 1e-12);
    // The vector's stored mean has to follow the data; a value from before would no longer match.
    EXPECT_EQ(v->mean, 0);
  }
}

TEST(WaveDetrend, DcBlockerRemovesOffsetAndPassesSignal) {
  WaveLibContext ctx;
  ctx.sampleRate = 10000;
  const int n = 20000;
  WaveVector* v = VectorNew(ctx, n);
  for (int i = 0; i < n; ++i) v->data[i] = 7 + std::sin(2 * M_PI * 1000.0 * i / 10000.0);
  Detrend(ctx, *v, 200, false);
  double mean = 0, peak = 0;
  // Only the second half is measured, after the filter has settled from the step of 7 at the
  // start. Its 10000 samples are 1000 whole periods, so the sine adds nothing to the mean.
  for (int i = n / 2; i < n; ++i) {
    mean += v->data[i];
    peak = std::max(peak, std::fabs(v->data[i]));
  }
  mean /= (n / 2);
  EXPECT_NEAR(mean, 0, 1e-3);
  // With ten samples per period the crest can fall between samples: unshifted, the largest sampled
  // value is sin 72 deg = 0.951, just inside the tolerance.
  EXPECT_NEAR(peak, 1, 0.05);
}

TEST(WaveDetrend, OtherwiseTheMeanIsRemovedAndCleared) {
  WaveLibContext ctx;
  WaveVector* v = VectorNew(ctx, 4);
  v->data = {1, 2, 3, 6};
  Detrend(ctx, *v, 0, false);
  // The mean is (1 + 2 + 3 + 6) / 4 = 3.
  EXPECT_EQ(v->data, (std::vector<double>{-2, -1, 0, 3}));
  EXPECT_EQ(v->mean, 0);
  // A DC blocker without a sample rate has no cut-off: the mean goes instead.
  v->data = {1, 2, 3, 6};
  Detrend(ctx, *v, 200, false);
  EXPECT_EQ(v->data, (std::vector<double>{-2, -1, 0, 3}));
}

// ---- FIR filter ----

TEST(WaveFir, TapsIndexAroundTheHalfLength) {
  WaveLibContext ctx;
  WaveVector* x = VectorNew(ctx, 5);
  x->data = {1, 2, 3, 4, 5};
  WaveVector* y = VectorNew(ctx, 0);
  // Output i is the sum of h[j] * x[i + j - count/2], here with count/2 = 2, so tap 0 reaches two
  // samples back. Samples outside the vector count as 0, which gives the two leading zeros.
  const double delay[4] = {1, 0, 0, 0};  // x[i - 2]
  FirFilter(ctx, *x, *y, delay, 4);
  EXPECT_EQ(y->data, (std::vector<double>{0, 0, 1, 2, 3}));
  // Tap 3 reaches i + 3 - 2 = i + 1; the last output has no sample ahead of it and becomes 0.
  const double ahead[4] = {0, 0, 0, 1};  // x[i + 1]
  FirFilter(ctx, *x, *y, ahead, 4);
  EXPECT_EQ(y->data, (std::vector<double>{2, 3, 4, 5, 0}));
  // In place.
  FirFilter(ctx, *x, *x, ahead, 4);
  EXPECT_EQ(x->data, (std::vector<double>{2, 3, 4, 5, 0}));
}

// No taps given (a null array, or a count below 2): every output is 0 and nothing is
// read or written outside the vectors.
TEST(WaveFir, NoTapsGiveZeros) {
  struct Case { bool null; int32_t count; };
  for (const Case c : {Case{true, 4}, Case{true, 257}, Case{false, 1}, Case{false, 0},
                       Case{false, -8}}) {
    WaveLibContext ctx;
    WaveVector* x = VectorNew(ctx, 5);
    x->data = {1, 2, 3, 4, 5};
    // Only one tap exists, so none of the counts used with it may lead to a read beyond it.
    const double one[1] = {1};
    FirFilter(ctx, *x, *x, c.null ? nullptr : one, c.count);
    EXPECT_EQ(x->data, (std::vector<double>(5, 0.0))) << c.null << " " << c.count;
  }
}

TEST(WaveFir, LongFilterInPlaceMatchesTheDefinition) {
  WaveLibContext ctx;
  const int n = 3000, taps = 256;
  std::mt19937 g(7);
  std::uniform_real_distribution<double> u(-100, 100);
  std::vector<double> h(taps), x(n);
  for (auto& t : h) t = std::round(u(g));
  for (auto& s : x) s = u(g);
  WaveVector* v = VectorNew(ctx, n);
  // x stays untouched as the reference, since the filter overwrites v.
  v->data = x;
  FirFilter(ctx, *v, *v, h.data(), taps);
  ASSERT_EQ(v->count, n);
  for (int i = 0; i < n; ++i) {
    double s = 0;
    for (int j = 0; j < taps; ++j) {
      // With 256 taps each output looks 128 samples back and 127 ahead, so both ends of the block
      // run with part of the taps only.
      const int k = i + j - taps / 2;
      if (k >= 0 && k < n) s += h[j] * x[k];
    }
    // Allows a few units in the last place only, so summing the products in another order can be
    // enough to fail.
    ASSERT_DOUBLE_EQ(v->data[i], s) << i;
  }
}

// ---- Single-bin DFT, statistics, crossings ----

TEST(WaveSingleBin, MagnitudesAtAndBesideTheBin) {
  WaveLibContext ctx;
  const int n = 4000;
  ComplexVector p = VectorPairNew(ctx, n);
  for (int i = 0; i < n; ++i) {
    p.re->data[i] = 3 * std::cos(2 * M_PI * 37.0 * i / n);
    p.im->data[i] = 0.5 * std::sin(2 * M_PI * 37.0 * i / n + 1);
  }
  const auto at = SingleBinDft(ctx, p, 37);
  // The two parts are measured as separate real signals. A real sinusoid of amplitude A on a whole
  // bin gives A * n / 2: 3 * 4000 / 2 = 6000 here and 1000 for the other part. The phase of 1 rad
  // does not matter.
  EXPECT_NEAR(at.first, 3.0 * n / 2, 1e-6);
  EXPECT_NEAR(at.second, 0.5 * n / 2, 1e-6);
  const auto neg = SingleBinDft(ctx, p, -37);
  // A real signal has the same magnitude at plus and minus the bin.
  EXPECT_NEAR(neg.first, 3.0 * n / 2, 1e-6);
  const auto off = SingleBinDft(ctx, p, 38);
  // Over whole periods neighbouring bins are orthogonal, so bin 38 holds rounding error only.
  EXPECT_LT(off.first, 1e-6);
  EXPECT_LT(off.second, 1e-6);
  ComplexVector empty = VectorPairNew(ctx, 0);
  EXPECT_EQ(SingleBinDft(ctx, empty, 3).first, 0);
}

TEST(WaveStats, MeanAndMinMaxOverARange) {
  WaveLibContext ctx;
  WaveVector* v = VectorNew(ctx, 5);
  v->data = {4, -1, 9, 2, 3};
  // The end index is exclusive: -1 + 9 + 2 = 10 over three samples. The result is also stored in
  // the vector's mean field.
  EXPECT_DOUBLE_EQ(VectorMean(ctx, *v, 1, 4), 10.0 / 3);
  EXPECT_DOUBLE_EQ(v->mean, 10.0 / 3);
  VectorMinMax(ctx, *v, 0, 5);
  EXPECT_EQ(v->min, -1);
  EXPECT_EQ(v->max, 9);
  VectorMinMax(ctx, *v, 3, 3);  // empty range: the initial values
  EXPECT_EQ(v->min, 1e100);
  EXPECT_EQ(v->max, -1e100);
  // A range whose end lies before its start gives 0 and not a division by a negative count.
  EXPECT_EQ(VectorMean(ctx, *v, 4, 2), 0);
  // Both ends are cut to the vector, which leaves all five samples with the sum 17.
  EXPECT_DOUBLE_EQ(VectorMean(ctx, *v, -5, 50), 17.0 / 5);
}

TEST(WaveStats, FindCrossing) {
  WaveLibContext ctx;
  WaveVector* v = VectorNew(ctx, 6);
  v->data = {0, 1, 2, 5, 5, -3};
  // The search works in both directions: from 0 it finds the rise above 3 at index 3, from 3 the
  // fall below it at index 5. A value equal to the threshold is not yet above it, so threshold 2
  // also gives 3. No crossing gives the count, 6, and a negative start counts as 0.
  struct Case { int start; double threshold; int expected; };
  for (const Case c : {Case{0, 3, 3}, Case{3, 3, 5}, Case{0, 10, 6}, Case{0, 2, 3},
                       Case{2, 2, 3}, Case{6, 0, 6}, Case{-4, 0.5, 1}}) {
    EXPECT_EQ(FindCrossing(ctx, *v, c.start, c.threshold), c.expected)
        << c.start << " " << c.threshold;
  }
}

// ---- Random numbers and complex arithmetic ----

TEST(WaveRandom, RangesAndShapes) {
  WaveLibContext ctx;
  const int n = 200000;
  int inner = 0;
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    const double u = UniformRandom();
    ASSERT_GE(u, -1.0);
    ASSERT_LT(u, 1.0);
    // The values lie on a grid of 2e-5, that is 100000 steps over the range of 2.
    ASSERT_NEAR((u + 1) / 2e-5, std::round((u + 1) / 2e-5), 1e-6);
    const float t = TriangularRandom();
    ASSERT_GE(t, -2.0f);
    ASSERT_LT(t, 2.0f);
    if (std::fabs(t) < 1) ++inner;
    sum += t;
    const Complex c = ComplexNoise(ctx, 3);
    ASSERT_LE(std::hypot(c.re, c.im), 6.0 + 1e-9);
  }
  // Each outer side, from 1 to 2, holds 1/8 of a triangular distribution, which leaves 3/4 inside.
  EXPECT_NEAR(double(inner) / n, 0.75, 0.01);  // triangular on [-2, 2)
  // The standard deviation of one value is about 0.82, so that of the mean of 200000 is about
  // 0.002, well inside the limit.
  EXPECT_NEAR(sum / n, 0, 0.01);
}

TEST(WaveComplex, MulAndAdd) {
  // (1 + 2i)(3 - 4i) = 3 + 8 + (6 - 4)i.
  const Complex p = ComplexMul({1, 2}, {3, -4});
  EXPECT_EQ(p.re, 11);
  EXPECT_EQ(p.im, 2);
  const Complex s = ComplexAdd({1, 2}, {3, -4});
  EXPECT_EQ(s.re, 4);
  EXPECT_EQ(s.im, -2);
}

TEST(WaveVectors, ResizeKeepsTheCommonPart) {
  WaveLibContext ctx;
  ComplexVector p = VectorPairNew(ctx, 3);
  p.re->data = {1, 2, 3};
  // Resizes both parts together; added samples are 0.
  VectorPairResize(p, 5);
  EXPECT_EQ(p.re->data, (std::vector<double>{1, 2, 3, 0, 0}));
  EXPECT_EQ(p.im->count, 5);
  // Resizing one part alone leaves the other at 5, so the pair no longer has a common length.
  VectorResize(*p.re, 2);
  EXPECT_EQ(p.re->data, (std::vector<double>{1, 2}));
  // A negative length is taken as 0.
  VectorResize(*p.re, -1);
  EXPECT_EQ(p.re->count, 0);
  // The context still lists the same two vectors: resizing works on them in place and registers no
  // new ones.
  EXPECT_EQ(ctx.vectors.size(), 2u);
}

TEST(WaveMisc, FourCCAndCursorReadout) {
  // The first character goes into the lowest byte, so in the hexadecimal value below the letters
  // read from right to left.
  EXPECT_EQ(FourCC("CSig"), 'C' + 'S' * 256 + 'i' * 65536 + 'g' * 16777216);
  EXPECT_EQ(FourCC("RIFF"), 0x46464952);
  WaveLibContext ctx;
#ifndef ORVANT_UTF8_LITERALS
  // The expected text is spelled out as single bytes, so this check is left out of builds that
  // define ORVANT_UTF8_LITERALS.
  EXPECT_EQ(CursorReadout(ctx, 10, 20), "5,3\xEA\xC3\xF6; -23\xE4\xC1");
#endif
}

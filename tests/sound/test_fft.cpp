// Level spectra and the transforms under them, against a plain DFT.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <numbers>
#include <random>
#include <vector>

#include "bits_hash.h"
#include "fft.h"
#include "snx_lib.h"

namespace {

// The level spectrum by its definition: bins 0..n-1 of the 2n-point DFT of the
// samples and n zeros, in long double.
std::vector<double> DirectLevels(const std::vector<double>& x) {
  const size_t n = x.size(), m = 2 * n;
  std::vector<long double> c(m), s(m);
  for (size_t i = 0; i < m; ++i) {
    const long double a = 2.0L * std::numbers::pi_v<long double> * i / m;
    c[i] = std::cos(a);
    s[i] = std::sin(a);
  }
  std::vector<double> out(n);
  for (size_t k = 0; k < n; ++k) {
    long double re = 0, im = 0;
    for (size_t t = 0, idx = 0; t < n; ++t, idx = (idx + k) % m) {
      re += x[t] * c[idx];
      im += x[t] * s[idx];
    }
    const long double level = k == 0 ? std::fabs(re) : std::sqrt(re * re + im * im);
    out[k] = level < 1.0L ? 0.0 : double(20.0L * std::log10(level));
  }
  return out;
}

std::vector<double> Noise(size_t n, double amplitude, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> d(-amplitude, amplitude);
  std::vector<double> x(n);
  for (auto& v : x) v = d(rng);
  return x;
}

class LevelsMatchDft : public ::testing::TestWithParam<uint32_t> {};

TEST_P(LevelsMatchDft, WithinANanodecibel) {
  const uint32_t n = GetParam();
  auto x = Noise(n, 1000.0, n);
  x[0] += 3000.0;  // a DC part well above the floor
  std::vector<double> out(n, -1.0);
  ASSERT_TRUE(SNX_FFT(x.data(), n, out.data()));
  const auto ref = DirectLevels(x);
  for (uint32_t k = 0; k < n; ++k) ASSERT_NEAR(out[k], ref[k], 1e-9) << "bin " << k;
}

INSTANTIATE_TEST_SUITE_P(Sizes, LevelsMatchDft, ::testing::Values(1u, 2u, 8u, 1024u, 8192u));

TEST(LevelSpectrum, SilenceIsZeroDecibelsEverywhere) {
  std::vector<double> x(1024, 0.0), out(1024, -1.0);
  ASSERT_TRUE(SNX_FFT(x.data(), 1024, out.data()));
  for (double v : out) ASSERT_EQ(v, 0.0);
}

TEST(LevelSpectrum, ConstantGivesItsSumAtDcAndNothingAtEvenBins) {
  for (double c : {0.5, 3.0, -3.0, -1000.0}) {
    std::vector<double> x(8, c), out(8, -1.0);
    ASSERT_TRUE(SNX_FFT(x.data(), 8, out.data()));
    // A negative DC level is measured by its magnitude.
    EXPECT_NEAR(out[0], 20.0 * std::log10(std::fabs(c) * 8), 1e-12) << c;
    // The even bins of the zero-padded transform are those of the constant: zero.
    for (int k = 2; k < 8; k += 2) EXPECT_EQ(out[k], 0.0) << c << " bin " << k;
  }
}

// Levels under 1 count as 1 (0 dB) and levels from 1 up are measured: samples so
// small that most bins lie between 0.5 and 2 show where the floor really is.
TEST(LevelSpectrum, LevelsBelowOneReadZeroDecibels) {
  for (uint32_t n : {8u, 1024u}) {
    const auto x = Noise(n, std::sqrt(3.0 / n), n + 1);  // bin levels about 1 (rms)
    std::vector<double> out(n, -1.0);
    ASSERT_TRUE(SNX_FFT(x.data(), n, out.data()));
    const auto ref = DirectLevels(x);
    int floored = 0, measured = 0;
    for (uint32_t k = 0; k < n; ++k) {
      ASSERT_NEAR(out[k], ref[k], 1e-9) << n << " bin " << k;
      ASSERT_GE(out[k], 0.0) << n << " bin " << k;
      ++(ref[k] == 0.0 ? floored : measured);
    }
    EXPECT_GT(floored, 0) << n;
    EXPECT_GT(measured, 0) << n;
  }
  // A constant whose sum stays under 1: its DC level is floored too, whatever its sign.
  for (double c : {0.1, -0.1}) {
    std::vector<double> x(8, c), out(8, -1.0);
    ASSERT_TRUE(SNX_FFT(x.data(), 8, out.data()));
    EXPECT_EQ(out[0], 0.0) << c;
  }
}

TEST(LevelSpectrum, RefusesBadSizesAndPointersWithoutWriting) {
  std::vector<double> x(4096, 1.0), out(4096, -7.0);
  for (uint32_t n : {0u, 3u, 6u, 1000u, 4095u, snx::kMaxLevelPoints * 2}) {
    EXPECT_FALSE(SNX_FFT(x.data(), n, out.data())) << n;
  }
  EXPECT_FALSE(SNX_FFT(nullptr, 8, out.data()));
  EXPECT_FALSE(SNX_FFT(x.data(), 8, nullptr));
  for (double v : out) ASSERT_EQ(v, -7.0);
}

TEST(LevelSpectrum, ToneLandsInItsBin) {
  const uint32_t n = 1024;
  std::vector<double> x(n), out(n);
  // 100 cycles over n samples: bin 200 of the 2n-point transform, level A*n/2.
  for (uint32_t i = 0; i < n; ++i) x[i] = 100.0 * std::cos(2 * std::numbers::pi * 100 * i / n);
  ASSERT_TRUE(SNX_FFT(x.data(), n, out.data()));
  EXPECT_NEAR(out[200], 20 * std::log10(100.0 * n / 2), 1e-9);
  for (uint32_t k = 0; k < n; k += 2) {
    if (k == 200) continue;
    EXPECT_LT(out[k], 1e-6) << k;
  }
}

TEST(Fft, BitReverseOrder) {
  std::vector<double> x(16);
  for (int i = 0; i < 8; ++i) x[2 * i] = i, x[2 * i + 1] = -i;
  snx::BitReverse(x.data(), 8);
  const int want[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(x[2 * i], want[i]);
    EXPECT_EQ(x[2 * i + 1], -want[i]);
  }
  std::vector<double> two = {1, 2, 3, 4};
  snx::BitReverse(two.data(), 2);
  EXPECT_EQ(two, (std::vector<double>{1, 2, 3, 4}));
}

TEST(Fft, SplitTransformMatchesTheIterativeOne) {
  // Above 4096 points the transform runs on halves; both ways agree.
  for (int sign : {+1, -1}) {
    auto a = Noise(2 * 16384, 1.0, 7);
    auto b = a;
    snx::BitReverse(a.data(), 16384);
    snx::BitReverse(b.data(), 16384);
    snx::ComplexFft(a.data(), 16384, sign);
    snx::ComplexFftIter(b.data(), 16384, sign);
    double worst = 0, peak = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      worst = std::max(worst, std::fabs(a[i] - b[i]));
      peak = std::max(peak, std::fabs(b[i]));
    }
    EXPECT_LT(worst, 1e-12 * peak) << sign;
  }
}

TEST(Fft, RealInverseUndoesForwardTimesHalfN) {
  for (uint32_t n : {4u, 16u, 1024u, 16384u}) {
    const auto x = Noise(n, 10.0, n);
    auto y = x;
    snx::RealFft(y.data(), n, +1);
    snx::RealFft(y.data(), n, -1);
    for (uint32_t i = 0; i < n; ++i) ASSERT_NEAR(y[i], x[i] * (n / 2), 1e-9 * n) << n << " " << i;
  }
}

TEST(Fft, RealForwardGivesDcAndNyquistInElementZero) {
  std::vector<double> x = {1, 2, 3, 4, 5, 6, 7, 8};
  snx::RealFft(x.data(), 8, +1);
  EXPECT_DOUBLE_EQ(x[0], 36.0);  // sum
  EXPECT_DOUBLE_EQ(x[1], -4.0);  // alternating sum
}

// Level spectra and transforms of every kind and size keep their bits: the levels of
// 1 to 32768 samples (the halves of the transform split above 4096 points), the
// complex transform both ways, the real one forward and back.
TEST(Fft, ResultsKeepTheirBits) {
  struct Case {
    const char* what;
    uint32_t n;
    uint64_t bits;
  } cases[] = {
      {"levels", 1, 0xa46e4cedae51609ull},
      {"levels", 2, 0x83edb6284e68e70bull},
      {"levels", 8, 0x91a1b2d44349f6cbull},
      {"levels", 1024, 0xdc4f0a6d83160444ull},
      {"levels", 8192, 0x227a462c33cd8365ull},
      {"levels", 32768, 0x940c33347b62da98ull},
      {"complex +", 8192, 0xa2990c0de3bf1068ull},
      {"complex -", 8192, 0x5e8b15a7cdaa6898ull},
      {"complex +", 512, 0x171cbcaadf244223ull},
      {"real", 16384, 0xc121a317fe9734eeull},
      {"real", 64, 0x85b2d0048ede8caeull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.n));
    std::vector<double> x = Noise(2 * c.n, 1000.0, c.n + 11), out;
    const std::string what = c.what;
    if (what == "levels") {
      out.assign(c.n, 0.0);
      x.resize(c.n);
      ASSERT_TRUE(snx::LevelSpectrum(x.data(), c.n, out.data()));
    } else if (what == "real") {
      x.resize(c.n);
      snx::RealFft(x.data(), c.n, +1);
      out = x;
      snx::RealFft(x.data(), c.n, -1);
      out.insert(out.end(), x.begin(), x.end());
    } else {
      snx::BitReverse(x.data(), c.n);
      snx::ComplexFft(x.data(), c.n, what == "complex +" ? +1 : -1);
      out = x;
    }
    EXPECT_EQ(orvtest::Bits(out), c.bits);
  }
}

}  // namespace

// Daubechies decomposition, reconstruction and denoising of traces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>

#include "bits_hash.h"
#include "wavelet.h"

namespace {

std::vector<double> RandomSignal(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> dist(-1000.0, 1000.0);
  std::vector<double> s(n);
  for (auto& v : s) v = dist(gen);
  return s;
}

TEST(Wavelet, FiltersAreOrthonormalDaubechiesTaps) {
  for (int k = 1; k <= 10; ++k) {
    SCOPED_TRACE(k);
    const auto& h = WaveletFilter(k);
    ASSERT_EQ(h.size(), size_t(2 * k));
    EXPECT_NEAR(std::accumulate(h.begin(), h.end(), 0.0), std::sqrt(2.0), 1e-14);
    // Orthogonal to its own even shifts.
    for (size_t s = 0; s < h.size(); s += 2) {
      double dot = 0;
      for (size_t i = 0; i + s < h.size(); ++i) dot += h[i] * h[i + s];
      EXPECT_NEAR(dot, s == 0 ? 1.0 : 0.0, 1e-14) << "shift " << s;
    }
    // k vanishing moments of the high-pass filter g[i] = (-1)^i h[m-1-i].
    for (int p = 0; p < k; ++p) {
      double mom = 0, scale = 0;
      for (size_t i = 0; i < h.size(); ++i) {
        const double g = (i % 2 ? -1.0 : 1.0) * h[h.size() - 1 - i];
        mom += g * std::pow(double(i), p);
        scale += std::fabs(g) * std::pow(double(i), p);
      }
      EXPECT_NEAR(mom / scale, 0.0, 1e-12) << "moment " << p;
    }
    // Oriented like the order-2 filter: the large taps come first.
    EXPECT_GT(h[0], 0.0);
  }
  const auto& h2 = WaveletFilter(2);
  EXPECT_NEAR(h2[0], 0.482963, 1e-6);
  EXPECT_NEAR(h2[1], 0.836516, 1e-6);
  EXPECT_NEAR(h2[2], 0.224144, 1e-6);
  EXPECT_NEAR(h2[3], -0.129410, 1e-6);
  EXPECT_NEAR(WaveletFilter(1)[0], std::sqrt(0.5), 1e-15);
}

TEST(Wavelet, RoundTripRebuildsRandomSignalsForEveryOrder) {
  for (size_t n : {64u, 65u, 501u}) {
    for (int order = 1; order <= 10; ++order) {
      for (int levels : {1, 2, 3}) {
        const auto x = RandomSignal(n, unsigned(n * 100 + order * 10 + levels));
        TDecomposition d;
        try {
          d = Decompose(x, order, levels);
        } catch (const EWavelet&) {
          // 64 points at the third level of order 10 are 16 < 20 taps.
          EXPECT_LT((n + 3) / 4, size_t(2 * order)) << n << " " << order << " " << levels;
          continue;
        }
        ASSERT_EQ(d.Details.size(), size_t(levels));
        const auto y = Reconstruct(d);
        ASSERT_EQ(y.size(), n);
        double worst = 0;
        for (size_t i = 0; i < n; ++i) worst = std::max(worst, std::fabs(y[i] - x[i]));
        EXPECT_LT(worst, 1e-9) << "n " << n << " order " << order << " levels " << levels;
      }
    }
  }
}

TEST(Wavelet, DenoiseKeepsConstantsAndSmoothsNoise) {
  for (size_t n : {36u, 64u, 65u, 501u, 1024u}) {
    for (int order = 1; order <= 10; ++order) {
      if ((n + 1) / 2 < size_t(2 * order)) continue;
      const std::vector<double> c(n, 1234.5);
      const auto y = Denoise(c, order, 2);
      ASSERT_EQ(y.size(), n);
      for (size_t i = 0; i < n; ++i) ASSERT_NEAR(y[i], 1234.5, 1e-9) << n << " " << order << " " << i;
    }
  }
  // Alternating noise on a constant is removed by the discarded details.
  std::vector<double> s(500);
  for (size_t i = 0; i < s.size(); ++i) s[i] = 100.0 + (i % 2 ? 5.0 : -5.0);
  const auto y = Denoise(s, 9, 2);
  for (double v : y) EXPECT_NEAR(v, 100.0, 1e-6);
}

TEST(Wavelet, DenoiseOfDecompositionClearsDetails) {
  auto d = Decompose(RandomSignal(128, 7), 4, 2);
  const auto y = Denoise(d);
  for (const auto& level : d.Details)
    for (double v : level) EXPECT_EQ(v, 0.0);
  EXPECT_EQ(y.size(), 128u);
}

TEST(Wavelet, Errors) {
  const auto x = RandomSignal(64, 1);
  struct Case {
    int order;
    size_t n;
    int levels;
    const char* msg;
  } cases[] = {
      {0, 64, 1, "Недопустимый порядок вейвлета"},
      {11, 64, 1, "Недопустимый порядок вейвлета"},
      {9, 10, 1, "Длина сигнала не может быть меньше длины фильтра"},
      {9, 32, 2, "Длина сигнала не может быть меньше длины фильтра"},  // 16 left for level 2
      {1, 0, 1, "Длина сигнала не может быть меньше длины фильтра"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order);
    std::vector<double> s(x.begin(), x.begin() + long(std::min(c.n, x.size())));
    s.resize(c.n, 1.0);
    try {
      Denoise(s, c.order, c.levels);
      ADD_FAILURE() << "no error for order " << c.order << " n " << c.n;
    } catch (const EWavelet& e) {
      EXPECT_STREQ(e.what(), c.msg);
    }
  }
  // 33 points are the fewest that order 9 with two levels accepts.
  EXPECT_NO_THROW(Denoise(std::vector<double>(33, 1.0), 9, 2));
  // A decomposition whose length no longer fits its arrays is refused.
  auto d = Decompose(x, 2, 2);
  d.Length = 70;
  EXPECT_THROW(Reconstruct(d), EWavelet);
  d.Order = 12;
  EXPECT_THROW(Reconstruct(d), EWavelet);
}

// Raw counts of a trace: a noise floor with a few signals, as whole numbers.
std::vector<double> TraceCounts(size_t n, uint32_t seed) {
  std::vector<double> s(n);
  uint32_t r = seed;
  for (size_t i = 0; i < n; ++i) {
    r = r * 1664525u + 1013904223u;
    s[i] = double(800 + (r >> 22) + (i % 97 == 40 ? 2500 : 0));
  }
  return s;
}

// Denoising is the reconstruction from the approximation alone, to the last bit, for
// every order, level count and length it accepts; zeros and negative values included.
TEST(Wavelet, DenoiseIsTheReconstructionWithoutDetails) {
  for (size_t n : {33u, 36u, 64u, 65u, 501u, 1023u, 1024u}) {
    for (int order = 1; order <= 10; ++order) {
      for (int levels : {1, 2, 3}) {
        for (int kind = 0; kind < 3; ++kind) {
          std::vector<double> x = kind == 0 ? RandomSignal(n, unsigned(n + order))
                                            : TraceCounts(n, uint32_t(order * 7 + levels));
          if (kind == 2)
            for (size_t i = 0; i < n; i += 3) x[i] = 0;
          TDecomposition d;
          try {
            d = Decompose(x, order, levels);
          } catch (const EWavelet&) {
            EXPECT_THROW(Denoise(x, order, levels), EWavelet);
            continue;
          }
          for (auto& level : d.Details) std::fill(level.begin(), level.end(), 0.0);
          const std::vector<double> want = Reconstruct(d), got = Denoise(x, order, levels);
          ASSERT_EQ(got.size(), want.size());
          ASSERT_EQ(std::memcmp(got.data(), want.data(), n * sizeof(double)), 0)
              << "n " << n << " order " << order << " levels " << levels << " kind " << kind;
        }
      }
    }
  }
}

// The smoothing the panel applies (order 9, two levels) gives these bits exactly.
TEST(Wavelet, PanelSmoothingBitsStayAsTheyAre) {
  EXPECT_EQ(orvtest::Bits(Denoise(TraceCounts(1024, 1), 9, 2)), 0x13a35254c09d5f41ull);
  EXPECT_EQ(orvtest::Bits(Denoise(TraceCounts(501, 2), 9, 2)), 0x34a9352b6ad61124ull);
  EXPECT_EQ(orvtest::Bits(Denoise(RandomSignal(1024, 3), 9, 2)), 0x92a37478d3b5ea42ull);
}

}  // namespace

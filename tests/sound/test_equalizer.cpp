// The five-band equaliser: its response, bypass, state, clipping and sample formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "equalizer.h"

namespace {

using snx::Equalizer5;

constexpr double kTwoPi = 2 * std::numbers::pi;

std::vector<uint8_t> Tone16(double hz, double amplitude, uint32_t rate, size_t frames,
                            int channels = 1, int toneChannel = 0) {
  std::vector<uint8_t> pcm(frames * channels * 2, 0);
  for (size_t i = 0; i < frames; ++i) {
    const auto v = int16_t(std::lround(amplitude * std::sin(kTwoPi * hz * double(i) / rate)));
    // A frame holds one 2-byte sample per channel, low byte first: frame 3 of a stereo block with
    // toneChannel 1 starts at byte (3 * 2 + 1) * 2 = 14. Other channels keep the zeros of the
    // fill.
    uint8_t* p = &pcm[(i * channels + toneChannel) * 2];
    p[0] = uint8_t(uint16_t(v));
    p[1] = uint8_t(uint16_t(v) >> 8);
  }
  return pcm;
}

// i counts samples, not frames: in stereo, frame f has its left sample at 2 * f.
int16_t Sample16(const std::vector<uint8_t>& pcm, size_t i) {
  return int16_t(uint16_t(pcm[2 * i] | (pcm[2 * i + 1] << 8)));
}

// Amplitude of `hz` in mono 16-bit samples [from, from + count), count spanning whole cycles.
double Amplitude(const std::vector<uint8_t>& pcm, double hz, uint32_t rate, size_t from,
                 size_t count) {
  // Correlating with both cosine and sine makes the result independent of phase, which the filters
  // shift. A sine of amplitude A gives b = A * count / 2, and the factor 2 / count undoes that.
  double a = 0, b = 0;
  for (size_t i = from; i < from + count; ++i) {
    const double y = Sample16(pcm, i);
    a += y * std::cos(kTwoPi * hz * double(i) / rate);
    b += y * std::sin(kTwoPi * hz * double(i) / rate);
  }
  return 2.0 * std::sqrt(a * a + b * b) / double(count);
}

double GainDb(const int32_t gains[5], double hz, uint32_t rate = 22050) {
  const orv::SoundFormat f{rate, 1, 16};
  Equalizer5 eq;
  EXPECT_TRUE(eq.Configure(f, gains));
  // Amplitude 4000 leaves room for the largest boost tested: +15 dB is a factor of 5.62, about
  // 22500 and under 32767, so clipping can't distort the reading.
  auto pcm = Tone16(hz, 4000, rate, 2 * rate);
  const auto in = pcm;
  eq.Process(pcm.data(), 2 * rate);
  // The second second: well past the filters' settling.
  return 20 * std::log10(Amplitude(pcm, hz, rate, rate, rate) / Amplitude(in, hz, rate, rate, rate));
}

struct ResponseCase {
  int32_t gains[5];
  double hz;
  double wantDb;
  double tolDb;
};

class EqualizerResponse : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(EqualizerResponse, GainAtFrequency) {
  const auto& c = GetParam();
  EXPECT_NEAR(GainDb(c.gains, c.hz), c.wantDb, c.tolDb) << c.hz << " Hz";
}

// The band centres lie an octave apart, from 250 to 4000 Hz. The 6 dB rows sit 4.5 semitones
// either side of 1000 Hz: 1000 * 2^(-4.5/12) = 771 and 1000 * 2^(4.5/12) = 1297.
INSTANTIATE_TEST_SUITE_P(
    Bands, EqualizerResponse,
    ::testing::Values(
        // The band's full gain at its centre, half of it (in dB) 9 semitones apart.
        ResponseCase{{0, 0, 12, 0, 0}, 1000, 12.0, 0.1},
        ResponseCase{{0, 0, 12, 0, 0}, 771, 6.0, 0.3},
        ResponseCase{{0, 0, 12, 0, 0}, 1297, 6.0, 0.3},
        ResponseCase{{0, 0, 12, 0, 0}, 250, 0.0, 0.5},
        ResponseCase{{0, 0, -12, 0, 0}, 1000, -12.0, 0.1},
        ResponseCase{{15, 0, 0, 0, 0}, 250, 15.0, 0.1},
        ResponseCase{{0, 0, 0, 0, -15}, 4000, -15.0, 0.1},
        ResponseCase{{0, 6, 0, 0, 0}, 500, 6.0, 0.1},
        ResponseCase{{0, 0, 0, 9, 0}, 2000, 9.0, 0.1},
        // Bands add up in dB where they don't overlap much.
        ResponseCase{{10, 0, 0, 0, -10}, 250, 10.0, 0.3},
        ResponseCase{{10, 0, 0, 0, -10}, 4000, -10.0, 0.3}));

// At 8000 Hz the limit is 2666.7 Hz: it pulls band 4 down from 4000 Hz and leaves band 2 alone.
// The clamped band must still give its full gain at its new centre.
TEST(Equalizer, CentreAboveAThirdOfTheRateIsClamped) {
  EXPECT_DOUBLE_EQ(Equalizer5::CentreAt(4, 8000), 8000.0 / 3);
  EXPECT_DOUBLE_EQ(Equalizer5::CentreAt(2, 8000), 1000.0);
  const int32_t gains[5] = {0, 0, 0, 0, 12};
  EXPECT_NEAR(GainDb(gains, 8000.0 / 3, 8000), 12.0, 0.1);
}

TEST(Equalizer, FlatSettingsAreBitExactInEveryFormat) {
  const int32_t flat[5] = {0, 0, 0, 0, 0};
  std::mt19937 rng(1);
  for (uint16_t bits : {8, 16, 24, 32}) {
    const orv::SoundFormat f{22050, 2, bits};
    Equalizer5 eq;
    ASSERT_TRUE(eq.Configure(f, flat));
    EXPECT_FALSE(eq.Active());
    std::vector<uint8_t> pcm(1000 * f.BlockAlign());
    // Random bytes are valid samples in all four widths, and the comparison below shows a change
    // of even one bit. The fixed seed gives every run the same bytes.
    for (auto& b : pcm) b = uint8_t(rng());
    const auto in = pcm;
    eq.Process(pcm.data(), 1000);
    EXPECT_EQ(pcm, in) << bits;
  }
}

TEST(Equalizer, GainsOutsideTheRangeAreRefusedAndChangeNothing) {
  const orv::SoundFormat f{22050, 1, 16};
  Equalizer5 eq;
  const int32_t good[5] = {0, 0, 12, 0, 0};
  ASSERT_TRUE(eq.Configure(f, good));
  // The accepted range is -15 to 15, ends included. INT_MIN is a special case because its
  // magnitude doesn't fit an int32_t. One bad band refuses the whole set, and the earlier settings
  // stay in force.
  for (int32_t bad : {-16, 16, INT_MIN, INT_MAX}) {
    const int32_t g[5] = {0, 0, 0, bad, 0};
    EXPECT_FALSE(eq.Configure(f, g)) << bad;
  }
  EXPECT_TRUE(eq.Active());  // still the good settings
  const int32_t edges[5] = {-15, 15, 0, 0, 0};
  EXPECT_TRUE(eq.Configure(f, edges));
  EXPECT_FALSE(eq.Configure(f, nullptr));
  EXPECT_FALSE(eq.Configure(orv::SoundFormat{22050, 1, 12}, good));
}

TEST(Equalizer, StateCarriesAcrossBlocksAndResetForgetsIt) {
  const orv::SoundFormat f{22050, 1, 16};
  const int32_t gains[5] = {3, -6, 12, 0, 9};
  const auto in = Tone16(1000, 8000, 22050, 22050);
  Equalizer5 whole, chunked;
  ASSERT_TRUE(whole.Configure(f, gains));
  ASSERT_TRUE(chunked.Configure(f, gains));
  auto a = in, b = in;
  whole.Process(a.data(), 22050);
  // Block sizes run 1, 4, 13, 40, 121, 364, 96 and so on, never 0 or above 997, so the edges fall
  // at irregular places. at moves by the old n before n changes, and the last block is cut to what
  // is left.
  for (size_t at = 0, n = 1; at < 22050; at += n, n = n * 3 % 997 + 1)
    chunked.Process(b.data() + 2 * at, std::min<size_t>(n, 22050 - at));
  EXPECT_EQ(a, b);

  // Without the reset the filters would still ring with the end of the tone, and the start of c
  // would differ from a.
  chunked.Reset();
  auto c = in;
  chunked.Process(c.data(), 22050);
  EXPECT_EQ(a, c);
}

TEST(Equalizer, BoostSaturatesAtFullScaleWithoutWrapping) {
  // The same samples as 16-bit and as 32-bit PCM: the 32-bit run has the headroom,
  // so it is the unclipped result the 16-bit one must equal, held at full scale.
  const int32_t gains[5] = {0, 6, 15, 0, 0};
  const size_t frames = 22050;
  const auto pcm16 = Tone16(1000, 30000, 22050, frames);
  std::vector<uint8_t> a = pcm16, b(frames * 4);
  for (size_t i = 0; i < frames; ++i) {
    const auto v = uint32_t(int32_t(Sample16(pcm16, i)));
    // The sample is sign-extended, then split low byte first: -2 becomes FE FF FF FF. It keeps its
    // number in both formats, which leaves the 32-bit run far from its own limit.
    for (int k = 0; k < 4; ++k) b[4 * i + k] = uint8_t(v >> (8 * k));
  }
  Equalizer5 e16, e32;
  ASSERT_TRUE(e16.Configure(orv::SoundFormat{22050, 1, 16}, gains));
  ASSERT_TRUE(e32.Configure(orv::SoundFormat{22050, 1, 32}, gains));
  e16.Process(a.data(), frames);
  e32.Process(b.data(), frames);
  int clipped = 0;
  for (size_t i = 0; i < frames; ++i) {
    const int32_t wide = int32_t(uint32_t(b[4 * i]) | uint32_t(b[4 * i + 1]) << 8 |
                                 uint32_t(b[4 * i + 2]) << 16 | uint32_t(b[4 * i + 3]) << 24);
    const int32_t held = std::clamp(wide, -32768, 32767);
    clipped += held != wide;
    ASSERT_EQ(Sample16(a, i), held) << i;
  }
  EXPECT_GT(clipped, 5000);
}

// A constant level passes a peaking filter unchanged (its gain at 0 Hz is 1): the
// sample codecs keep sign, offset and byte order in every format.
TEST(Equalizer, SampleFormatsKeepSignAndOffset) {
  struct Case {
    uint16_t bits;
    int64_t level;  // in sample units (8-bit: around the 0x80 middle)
  };
  for (const Case& c : {Case{8, -50}, Case{8, 90}, Case{16, -20000}, Case{24, -5000000},
                        Case{24, 3000000}, Case{32, -1500000000}}) {
    const orv::SoundFormat f{22050, 1, c.bits};
    const int32_t gains[5] = {6, 0, 0, 0, -6};
    Equalizer5 eq;
    ASSERT_TRUE(eq.Configure(f, gains));
    const size_t frames = 22050, bytes = c.bits / 8;
    std::vector<uint8_t> pcm(frames * bytes);
    // 8-bit samples are unsigned around 128, so -50 is stored as 78. Wider ones are two's
    // complement: 16-bit -20000 is 0xB1E0, written E0 B1. Reading back subtracts 2^bits when the
    // sign bit is set: 45536 - 65536 = -20000.
    const uint64_t raw = c.bits == 8 ? uint64_t(c.level + 128) : uint64_t(c.level);
    for (size_t i = 0; i < frames; ++i)
      for (size_t k = 0; k < bytes; ++k) pcm[i * bytes + k] = uint8_t(raw >> (8 * k));
    eq.Process(pcm.data(), frames);
    // The last sample: the filters have long settled.
    uint64_t got = 0;
    for (size_t k = 0; k < bytes; ++k) got |= uint64_t(pcm[(frames - 1) * bytes + k]) << (8 * k);
    int64_t v = int64_t(got);
    if (c.bits == 8) v -= 128;
    else if (got >> (c.bits - 1)) v -= int64_t(1) << c.bits;
    EXPECT_NEAR(double(v), double(c.level), 1.0 + std::fabs(double(c.level)) * 1e-6) << c.bits;
  }
}

TEST(Equalizer, ChannelsAreFilteredApart) {
  const orv::SoundFormat stereo{22050, 2, 16}, mono{22050, 1, 16};
  const int32_t gains[5] = {0, 0, 12, 0, 0};
  auto st = Tone16(1000, 5000, 22050, 4000, 2, 0);  // right channel silent
  auto mo = Tone16(1000, 5000, 22050, 4000);
  Equalizer5 a, b;
  ASSERT_TRUE(a.Configure(stereo, gains));
  ASSERT_TRUE(b.Configure(mono, gains));
  a.Process(st.data(), 4000);
  b.Process(mo.data(), 4000);
  // Left must equal the mono run bit for bit and right must stay exactly zero, so neither samples
  // nor filter state may cross between channels.
  for (size_t i = 0; i < 4000; ++i) {
    ASSERT_EQ(Sample16(st, 2 * i), Sample16(mo, i)) << i;
    ASSERT_EQ(Sample16(st, 2 * i + 1), 0) << i;
  }
}

}  // namespace

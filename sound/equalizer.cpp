/*
 * Boosts or cuts up to five bands of interleaved PCM in place by sending each sample through a
 * chain of second-order filters. Configure has to succeed first: it computes a section for each
 * band with a nonzero gain and clears the history. Process then picks the codec for the sample
 * width, and Run decodes, filters and stores each sample. The history outlives the call, so
 * consecutive blocks join smoothly and one object serves one stream at a time.
 */
#include "equalizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace snx {

namespace {

// Sample codecs: integer sample units in a double, held at full scale on the way back.
struct U8 {
  static constexpr size_t kBytes = 1;
  // 8-bit samples are unsigned with silence at 128, so they are shifted to centre on zero for the
  // filters.
  static double Get(const uint8_t* p) { return double(int(p[0]) - 128); }
  static void Put(uint8_t* p, double v) { p[0] = uint8_t(Round(v, -128.0, 127.0) + 128); }
  static int64_t Round(double v, double lo, double hi) {
    v = std::clamp(v, lo, hi);
    // The cast truncates, so adding half away from zero rounds 2.5 to 3 and -2.5 to -3. Clamping
    // first keeps the result in range: 127.5 still becomes 127.
    return int64_t(v < 0 ? v - 0.5 : v + 0.5);
  }
};
struct S16 {
  static constexpr size_t kBytes = 2;
  static double Get(const uint8_t* p) { return double(int16_t(uint16_t(p[0] | (p[1] << 8)))); }
  static void Put(uint8_t* p, double v) {
    const auto s = uint16_t(int16_t(U8::Round(v, -32768.0, 32767.0)));
    p[0] = uint8_t(s);
    p[1] = uint8_t(s >> 8);
  }
};
struct S24 {
  static constexpr size_t kBytes = 3;
  static double Get(const uint8_t* p) {
    int32_t v = int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16));
    // Extends the sign of the 24-bit value: 0xFFFFFF becomes -1.
    if (v & 0x800000) v -= 0x1000000;
    return double(v);
  }
  static void Put(uint8_t* p, double v) {
    const auto s = uint32_t(int32_t(U8::Round(v, -8388608.0, 8388607.0)));
    p[0] = uint8_t(s);
    p[1] = uint8_t(s >> 8);
    p[2] = uint8_t(s >> 16);
  }
};
struct S32 {
  static constexpr size_t kBytes = 4;
  static double Get(const uint8_t* p) {
    return double(int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                          (uint32_t(p[3]) << 24)));
  }
  static void Put(uint8_t* p, double v) {
    const auto s = uint32_t(int32_t(U8::Round(v, -2147483648.0, 2147483647.0)));
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(s >> (8 * i));
  }
};

}  // namespace

Biquad Equalizer5::Peaking(double centreHz, double rate, double gainDb, double bandwidthOctaves) {
  // The square root of the linear gain, as the centre gain comes out as a * a: 12 dB gives a of
  // about 2 and a peak gain of about 4.
  const double a = std::pow(10.0, gainDb / 40.0);
  const double w0 = 2.0 * std::numbers::pi * centreHz / rate;
  const double sn = std::sin(w0), cs = std::cos(w0);
  // The bandwidth is pre-warped (w0 / sin w0) so the half-gain points of the
  // digital filter fall where the analogue band edges would.
  const double alpha = sn * std::sinh(std::numbers::ln2 / 2.0 * bandwidthOctaves * w0 / sn);
  const double a0 = 1.0 + alpha / a;
  Biquad q;
  q.b0 = (1.0 + alpha * a) / a0;
  q.b1 = -2.0 * cs / a0;
  q.b2 = (1.0 - alpha * a) / a0;
  q.a1 = -2.0 * cs / a0;
  q.a2 = (1.0 - alpha / a) / a0;
  return q;
}

double Equalizer5::CentreAt(int band, double rate) {
  // At 8000 Hz the 4000 Hz band would sit at half the rate, where sin w0 vanishes and Peaking
  // divides by it; it moves to about 2667 Hz.
  return std::min(kCentresHz[band], rate / 3.0);
}

bool Equalizer5::Configure(const orv::SoundFormat& f, const int32_t gainsDb[kBands]) {
  // All checks come before the first change, so a refused call leaves the earlier setup working.
  if (!gainsDb || !orv::SoundFormatValid(f) || f.channels > kMaxChannels) return false;
  for (int i = 0; i < kBands; ++i)
    if (gainsDb[i] < kMinGainDb || gainsDb[i] > kMaxGainDb) return false;
  format_ = f;
  activeCount_ = 0;
  for (int i = 0; i < kBands; ++i) {
    if (gainsDb[i] == 0) continue;
    bands_[i] = Peaking(CentreAt(i, f.rate), f.rate, gainsDb[i], kBandwidthSemitones / 12.0);
    // Lists the bands in use, so Run skips the others and never reads their stale coefficients.
    active_[activeCount_++] = i;
  }
  // History built up with the old coefficients doesn't fit the new ones.
  Reset();
  return true;
}

void Equalizer5::Reset() { std::memset(state_, 0, sizeof state_); }

template <typename Codec>
void Equalizer5::Run(uint8_t* pcm, size_t frames) {
  const int channels = format_.channels;
  for (size_t f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c, pcm += Codec::kBytes) {
      double x = Codec::Get(pcm);
      for (int k = 0; k < activeCount_; ++k) {
        const Biquad& q = bands_[active_[k]];
        // Each channel has its own history per band; sharing it would mix the interleaved
        // channels.
        double* s = state_[c][active_[k]];
        const double y = q.b0 * x + s[0];
        // Must come before s[1] is overwritten, as it needs the value left by the previous sample.
        s[0] = q.b1 * x - q.a1 * y + s[1];
        s[1] = q.b2 * x - q.a2 * y;
        // The output feeds the next band unrounded; rounding and limiting happen once, in Put.
        x = y;
      }
      Codec::Put(pcm, x);
    }
  }
}

void Equalizer5::Process(uint8_t* pcm, size_t frames) {
  if (!Active() || !pcm) return;
  switch (format_.bits) {
    case 8: Run<U8>(pcm, frames); break;
    case 16: Run<S16>(pcm, frames); break;
    case 24: Run<S24>(pcm, frames); break;
    case 32: Run<S32>(pcm, frames); break;
  }
}

}  // namespace snx

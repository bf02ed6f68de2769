// The five-band parametric equaliser of the sound library: peaking second-order
// sections at 250, 500, 1000, 2000 and 4000 Hz, 9 semitones wide, -15..+15 dB,
// computed in double precision with the filter state of every channel carried from
// block to block (and so across the wraps of a looping sound).
#pragma once
#include <cstddef>
#include <cstdint>

#include "sounddev.h"

namespace snx {

struct Biquad {  // normalised: a0 = 1
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

class Equalizer5 {
 public:
  static constexpr int kBands = 5;
  static constexpr double kCentresHz[kBands] = {250, 500, 1000, 2000, 4000};
  static constexpr double kBandwidthSemitones = 9.0;
  static constexpr int32_t kMinGainDb = -15;
  static constexpr int32_t kMaxGainDb = 15;
  static constexpr int kMaxChannels = 8;

  // A peaking section: `gainDb` at `centreHz`, half of it (in dB) at the band
  // edges `bandwidthOctaves` apart.
  static Biquad Peaking(double centreHz, double rate, double gainDb, double bandwidthOctaves);
  // The centre actually used at `rate`: never above a third of the sample rate.
  static double CentreAt(int band, double rate);

  // False (and no change) for a gain outside -15..+15 or a format we can't carry.
  bool Configure(const orv::SoundFormat& f, const int32_t gainsDb[kBands]);
  // Some band is not at 0 dB; bands at 0 dB are bypassed.
  bool Active() const { return activeCount_ > 0; }
  // Forgets the filter history (a sound that starts again from its beginning).
  void Reset();
  // Equalises `frames` interleaved frames in place; the result is rounded and held
  // at full scale. Without active bands the samples are left untouched.
  void Process(uint8_t* pcm, size_t frames);

 private:
  template <typename Codec>
  void Run(uint8_t* pcm, size_t frames);

  orv::SoundFormat format_{};
  Biquad bands_[kBands];
  int active_[kBands] = {};
  int activeCount_ = 0;
  // Transposed direct form II: two state values per band and channel.
  double state_[kMaxChannels][kBands][2] = {};
};

}  // namespace snx

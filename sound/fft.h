// The FFT of the sound library: a double-precision complex radix-2 transform whose
// twiddle factors come from a sine recurrence re-seeded every 16 steps, split into
// halves above 4096 points, and a real transform that runs N reals as N/2 complex
// values. Complex values are (re, im) pairs of doubles; counts are in pairs.
#pragma once
#include <cstdint>

namespace snx {

constexpr uint32_t kMaxIterativeFft = 4096;  // larger transforms are split in halves
constexpr uint32_t kMaxLevelPoints = 1u << 20;  // the largest n of LevelSpectrum

// In-place bit-reversal permutation of `count` complex values (below 3: nothing).
void BitReverse(double* x, uint32_t count);
// In-place unnormalised transform of bit-reversed input, kernel e^(sign*j*2*pi*n*k/count).
void ComplexFftIter(double* x, uint32_t count, int sign);
void ComplexFft(double* x, uint32_t count, int sign);
// sign > 0: forward transform of n reals (n a power of two, at least 2) in place:
// element 0 holds (DC, Nyquist), element k the bin k. sign < 0: the inverse, not
// scaled (it gives n/2 times the input).
void RealFft(double* x, uint32_t n, int sign);

// The level spectrum of `n` samples: out[k] = 20 log10 of the level of bin k of the
// 2n-point transform of the samples followed by n zeros (bin 0: the magnitude of the
// DC value), a level below 1 counting as 0 dB. False (nothing written) for a null
// pointer or an n that is not a power of two up to kMaxLevelPoints.
bool LevelSpectrum(const double* in, uint32_t n, double* out);

}  // namespace snx

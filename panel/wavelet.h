// Wavelet smoothing of traces: orthonormal Daubechies decomposition, reconstruction
// and denoising by dropping every detail coefficient. No Qt.
#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// Raised with a cp1251 text for a bad order or a signal too short for the filter.
class EWavelet : public std::runtime_error {
 public:
  explicit EWavelet(const std::string& msg) : std::runtime_error(msg) {}
};

struct TDecomposition {
  int32_t Order = 0;                         // 1 .. 10
  int32_t Length = 0;                        // length of the decomposed signal
  std::vector<double> Approx;                // coarse approximation
  std::vector<std::vector<double>> Details;  // one per level, finest first
};

constexpr int kMinWaveletOrder = 1;
constexpr int kMaxWaveletOrder = 10;

// Low-pass taps of the given order (2 x order of them, sum sqrt(2), squares sum 1).
const std::vector<double>& WaveletFilter(int order);

TDecomposition Decompose(const std::vector<double>& signal, int order, int levels);
std::vector<double> Reconstruct(const TDecomposition& d);
// Sets every detail coefficient to 0 and reconstructs.
std::vector<double> Denoise(TDecomposition& d);
std::vector<double> Denoise(const std::vector<double>& signal, int order, int levels);
// The same into out (n values), with work arrays kept by the calling thread: for the
// traces of the acquisition, which smooths one per sweep.
void Denoise(const double* signal, size_t n, int order, int levels, double* out);

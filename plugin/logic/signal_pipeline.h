// One acquired block on its way to the signals window's views: unpacking, the
// 256-tap FIR filter, the complex band-pass, the spectrum with its peak, log scale
// and averaging, amplitude and phase, and the modulation analysis. No Qt: the window
// draws what is left in the station's vectors.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dsp_module.h"
#include "modulation.h"
#include "modresult.h"

namespace dsp {

// The views of the signals window, in the order of its choice.
enum TSignalView : int32_t {
  svReIm = 0,
  svSpectrum = 1,
  svAmpPhase = 2,
  svModulation = 3,
  svAdc = 4,
};
inline constexpr int32_t kViewCount = 5;
// Their captions.
extern const char* const kViewNames[kViewCount];

// Sample rate of the raw converter output, Hz.
inline constexpr int32_t kAdcRate = 60000000;
// Taps of the "КИХ" filter: whole numbers, symmetric, summing to 32936.
inline constexpr int32_t kFirTaps = 256;
const std::array<double, kFirTaps>& FirTaps();

// The raw converter output: the high halves of the words as plain int16 into re, im
// cleared, the mean removed. The pair is sized to n.
void UnpackAdc(const uint32_t* words, int32_t n, wavelib::ComplexVector pair);

// Complex one-pole band-pass around fo Hz of width df Hz at fs Hz, in place: pole
// p = x (cos a, sin a), a = 2 pi fo / fs, x = 1 - df / fs; s := s p + sample, the
// sample := (1 - x) s. Nothing happens for fs <= 0.
void ComplexBandPass(wavelib::ComplexVector pair, double fo, double df, double fs);

// What the spectrum keeps from one block to the next.
struct SpectrumState {
  std::vector<double> sum;  // running sum per bin while averaging
  int32_t blocks = 0;       // blocks in the sum
  bool averaging = false;   // averaging was on for the last block
  double lockedRef = 1;     // log reference of the last unlocked block (whole number)
};

struct SpectrumOptions {
  bool average = false;    // "Усреднение"
  bool log = false;        // "Логарифм"
  bool lockScale = false;  // "LockScale"
};

struct SpectrumResult {
  int32_t fo = 0;      // peak offset, Hz
  int32_t n = 0;       // bins (a power of two), 0 when the block was empty
  int32_t peak = 0;    // index of the largest bin
  double ref = 0;      // log reference used
  double spacing = 0;  // Hz per bin
  int32_t firstBin = 0;  // Hz of bin 0
};

// Spectrum of the first n samples of block (n the largest power of two not above
// count) into spec: magnitudes, zero frequency in the middle; averaged over the blocks
// since averaging was switched on (or the length changed); with log, dB relative to
// the peak (or the locked reference), held at -80 and lifted by 40, bin 0 at -40.
// The peak offset is the centroid of the peak bin and its neighbours.
SpectrumResult ComputeSpectrum(wavelib::WaveLibContext& ctx, wavelib::ComplexVector block,
                               wavelib::ComplexVector spec, int32_t count, double fs,
                               const SpectrumOptions& opt, SpectrumState& state);

// What the window asks of one block.
struct BlockOptions {
  int32_t view = svReIm;
  bool fir = false;       // "КИХ"
  bool filter = false;    // "Filter: Fo,Hz"
  double filterFo = 0;    // Hz
  double filterDf = 0;    // Hz
  SpectrumOptions spectrum;
  bool hiPass = false;    // "ФВЧ"
  int32_t tone = 1000;    // Hz, the generator's sine
};

// What came out of one block.
struct BlockOutcome {
  bool haveFo = false;  // an offset was found (retune with "АПЧ")
  int32_t fo = 0;       // Hz
  double A = 0;         // mean amplitude
  std::string status;   // status label (not for the modulation view)
  bool syncAllowed = true;  // "Синхро" may place the view (not for spectra and bins)
  SpectrumResult spectrum;
};

// The block processing of the signals window over its station.
class SignalPipeline {
 public:
  explicit SignalPipeline(DspStation& st);
  SignalPipeline(const SignalPipeline&) = delete;
  SignalPipeline& operator=(const SignalPipeline&) = delete;

  // Processes the words of one block (count words; the station's sample count is
  // expected, a shorter block is taken as it is). The views' data are left in the
  // station's block pair, the spectrum in Spectrum. The modulation view runs
  // AnalyzeModulation, which shows its bins through DspUi::ShowModulation.
  BlockOutcome Process(const uint32_t* words, int32_t count, const BlockOptions& opt);

  wavelib::ComplexVector Spectrum;  // second pair of the window
  SpectrumState spectrumState;
  TModResult lastModulation;
  ModAnalysis lastBins;  // bins of the last modulation analysis

 private:
  DspStation& st_;
};

// The view offset that "Синхро" gives: the first crossing of -10 y scale, then the
// next crossing of +10 y scale from there.
int32_t SyncOffset(wavelib::WaveLibContext& ctx, const wavelib::WaveVector& v, double yScale);

// The cursor read-out "5,3кГц; -23дБ": frequency in kHz with one decimal and a
// decimal comma, level in whole dB.
std::string CursorText(double hz, double levelDb);
// Level in dB of a bin value: as it is on a log spectrum, else 20 log10 of the
// magnitude (at least -200).
double BinLevelDb(double value, bool logScale);

// Fixed-point text with the given decimals ("." separator), independent of the locale.
std::string FixedText(double v, int decimals);

}  // namespace dsp

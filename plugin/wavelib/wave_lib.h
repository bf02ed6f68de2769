// Wave_lib: the numeric and drawing toolkit of the signals window.
//
// Random numbers for the simulator, complex arithmetic, a single-precision radix-2 FFT,
// amplitude and unwrapped phase, a FIR filter, detrending, a single-bin DFT, min/max and
// mean, plotting of sample vectors on a canvas with a labelled axis, and a mono sound
// object that can be written as a WAV file. Everything runs on the caller's thread;
// a context is used by one thread at a time.
//
// The numeric code has no Qt: drawing goes through the small PlotCanvas interface
// (qt_plot_canvas.h holds the QPainter implementation). Colours are 0x00BBGGRR values.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace wavelib {

// A sample vector. Vectors are owned by their context; resize them only through
// VectorResize/VectorPairResize so that data and count stay together.
struct WaveVector {
  std::vector<double> data;  // count samples
  int32_t count = 0;
  double mean = 0;           // last result of VectorMean
  double reserved = 0;
  double min = 0, max = 0;   // last result of VectorMinMax
  float plotScale = 0;       // y scale and midline of the last PlotVector
  int32_t plotMidline = 0;
};

// Real and imaginary part, or amplitude and phase after AmpPhase. Both have the same count.
struct ComplexVector {
  WaveVector* re = nullptr;
  WaveVector* im = nullptr;
};

struct Complex {
  double re = 0, im = 0;
};

// The 18-byte PCM wave format.
struct WaveFormat {
  uint16_t formatTag = 1;
  uint16_t channels = 1;
  uint32_t samplesPerSec = 22050;
  uint32_t avgBytesPerSec = 44100;
  uint16_t blockAlign = 2;
  uint16_t bitsPerSample = 16;
  uint16_t extraSize = 0;
};

// A sound of frames x channels x bits / 8 bytes, zero-filled at creation.
struct WaveSound {
  std::vector<uint8_t> buffer;
  WaveFormat format;
  int32_t frames = 0;
};

struct PlotRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
};

// Where the plots go. Coordinates are canvas pixels; both ends of a line are drawn.
class PlotCanvas {
 public:
  virtual ~PlotCanvas() = default;
  virtual void FillRect(const PlotRect& r, uint32_t colour) = 0;
  virtual void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) = 0;
  // Text (cp1251) with its top-left corner at (x, y), on a transparent background.
  virtual void Text(int32_t x, int32_t y, const std::string& text, uint32_t colour) = 0;
};

// One per signals window: it owns every vector and sound made through it.
struct WaveLibContext {
  PlotCanvas* canvas = nullptr;  // not owned
  PlotRect rect;
  int32_t xOffset = 0;     // samples skipped at the left edge (frequency axis: pixels)
  float xScale = 1;        // samples per pixel
  float yScale = 1;        // value units per pixel
  float sampleRate = 0;    // Hz; the axis is a time axis when > 0
  float binSpacing = 0;    // Hz per sample of a frequency vector (sample rate 0)
  int32_t firstBinFreq = 0;  // Hz
  std::vector<std::unique_ptr<WaveVector>> vectors;
  std::vector<std::unique_ptr<WaveSound>> sounds;
  int32_t midline = 0;     // pixel row of the zero line, from the top of the rectangle

  // Scratch of the FFT and the FIR filter; kept so that repeated calls don't allocate.
  std::vector<float> fftRe, fftIm;
  std::vector<double> scratch;
};

// Random numbers.
double UniformRandom();    // [-1, 1) in steps of 2e-5
float TriangularRandom();  // triangular density on (-2, 2), peak at 0
Complex ComplexNoise(WaveLibContext& ctx, double scale);

Complex ComplexMul(Complex a, Complex b);
Complex ComplexAdd(Complex a, Complex b);

// Vectors and sounds (owned by the context, freed with it).
WaveVector* VectorNew(WaveLibContext& ctx, int32_t count);
ComplexVector VectorPairNew(WaveLibContext& ctx, int32_t count);
void VectorResize(WaveVector& v, int32_t count);
void VectorPairResize(ComplexVector& pair, int32_t count);
WaveSound* SoundNew(WaveLibContext& ctx, const WaveFormat& format, int32_t frames);
// 16-bit: the truncated value, clamped to the 16-bit range; 8-bit: the truncated value
// clamped to -128..127, stored offset by 0x80. Outside the frames or channels: nothing.
void SoundPutSample(WaveSound& sound, int32_t frame, int32_t channel, double value);

// Transforms. n = 2^log2n, no scaling either way; forward uses exp(-i...).
// Fft reads n samples of the input from start (samples past its end count 0) and writes
// n samples to the output, which is resized to n when needed. The pairs may be the same.
bool Fft(WaveLibContext& ctx, ComplexVector out, ComplexVector in, int32_t log2n,
         int32_t start, bool forward);
// In place, natural order in and out; log2n from 0 to 30 (else nothing happens).
void FftFloat(int32_t log2n, float* re, float* im, bool forward);

// Amplitude and unwrapped phase of the input into the output (may be the same pair);
// returns the count.
int32_t AmpPhase(WaveLibContext& ctx, ComplexVector out, ComplexVector in);

double VectorMean(WaveLibContext& ctx, WaveVector& v, int32_t start, int32_t end);
void VectorMinMax(WaveLibContext& ctx, WaveVector& v, int32_t start, int32_t end);
int32_t FindCrossing(WaveLibContext& ctx, const WaveVector& v, int32_t start, double threshold);
// out[i] = sum h[j] * x[i + j - L/2], j = 0 .. 2*(L/2) - 1; input and output may be one vector.
void FirFilter(WaveLibContext& ctx, const WaveVector& in, WaveVector& out, const double* taps,
               int32_t tapCount);
// x > 0, not linear: DC blocker with d = x / sample rate; x != 0, linear: remove the line
// through the means of the first and last trunc(2x) samples; otherwise remove the mean.
void Detrend(WaveLibContext& ctx, WaveVector& v, double x, bool linear);
// |sum a[i] e^(j i w)| and |sum b[i] e^(j i w)|, w = 2 pi k / N.
std::pair<double, double> SingleBinDft(WaveLibContext& ctx, ComplexVector pair, int32_t k);

// Drawing.
void PlotSetArea(WaveLibContext& ctx, PlotCanvas* canvas, const PlotRect& rect);
void PlotClear(WaveLibContext& ctx, uint32_t colour);
void PlotVector(WaveLibContext& ctx, WaveVector& v, uint32_t colour, int32_t start);
void PlotSingle(WaveLibContext& ctx, WaveVector& v, double fit, uint32_t colour, int32_t xOffset);
void PlotPair(WaveLibContext& ctx, ComplexVector pair, double fit, uint32_t colour,
              int32_t xOffset);
void PlotAxis(WaveLibContext& ctx, int32_t row, uint32_t colour);

// The axis step: raw step h in units, reduced to 1, 2, 5 or 10 of its decade (never 0).
struct AxisStep {
  int64_t step = 1;
  double divisor = 1;
  std::string unit;
};
AxisStep ChooseAxisStep(const WaveLibContext& ctx);

int32_t FourCC(const std::string& text);

// Mono 22050 Hz 16-bit sound of the vector, the peak at 29430; all zero gives silence.
WaveSound* SoundFromVector(WaveLibContext& ctx, WaveVector& v);
// RIFF WAVE file of the sound (44-byte header, then the buffer), written atomically.
// Returns 44 + data size, or -1 when the file could not be written.
int64_t WavWrite(WaveLibContext& ctx, const WaveSound& sound, const std::string& fileName);
// The 44-byte header and the buffer as they go to the file.
std::string WavBytes(const WaveSound& sound);

std::string CursorReadout(WaveLibContext& ctx, int32_t x, int32_t y);

}  // namespace wavelib

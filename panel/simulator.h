// The built-in receiver simulator behind the driver entry points: fixed answers to
// the driver's questions, traces synthesised from the signal list "demo.tab", zero-span
// envelopes and the driver's trace accumulation. No Qt.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "random.h"
#include "rpudata.h"

// One simulated signal.
struct SimSignal {
  double Freq;  // kHz; > 0 a test signal of the device under test, < 0 a single line at -Freq
  float Level;  // dBuV
  float Width;  // kHz
};

// Bounds of what the files may ask for.
constexpr int kMaxSimSignals = 1024;                    // signal lines kept from "demo.tab"
constexpr int kMaxZeroSpan = kMaxPoints;                // envelope entries
constexpr size_t kMaxSimFileBytes = 4u * 1024u * 1024u;  // larger files are refused
constexpr int kSimAccumulator = 2048;                   // points the trace accumulator holds

// Trace accumulation modes of the trace entry.
enum : int32_t { kModeShow = 0, kModeStop = 1, kModeMaxHold = 2, kModeAverage = 3, kModeMinHold = 4 };

class TSimulator {
 public:
  double NoiseSwing = 10.0;  // NW, dB
  double NoiseLevel = 50.0;  // NL, dB
  std::vector<SimSignal> Signals;
  std::vector<float> ZeroSpan;  // envelope 0 .. 1; empty: no table

  // Reads the signal list. progDir ends with "/". Returns false with a message when
  // the file can't be read; the simulator then runs on noise alone.
  bool LoadTable(const std::string& path, const std::string& progDir, std::string& error);
  // Parses the text of a signal list; every "SZ=" line is handed to zeroSpan with
  // its resolved path (loading it is the caller's business).
  void ParseTable(std::string_view text, const std::string& progDir,
                  const std::function<void(const std::string&)>& zeroSpan);
  // Loads the envelope table from the text of a zero-span file, unless one is loaded.
  // Returns true when a table was taken.
  bool ParseZeroSpan(std::string_view text);
  // Path of a zero-span file named in the signal list.
  static std::string ZeroSpanPath(const std::string& name, const std::string& progDir);

  // Driver entry 1: answers by code; out1 and out2 hold 256 bytes each.
  int32_t SimGetCmd(int32_t code, char* out1, char* out2);
  // Driver entry 2: accumulation of count raw values in the given mode.
  void SimTraceHold(uint32_t count, int32_t mode, uint32_t* raw);
  // Synthesises one sweep of rec.Points raw counts (full scale fullScale).
  void SimSweep(const TRPUdata& rec, double fullScale, uint32_t* raw);
  // Summed signal response above floor g at f kHz for the resolution bandwidth rbw kHz.
  double SimSignalSum(double f, double g, double rbw, bool deviceOff) const;

  // Draws a new seed from the shared random source (ORVANT_SEED).
  void Reseed() { rng_ = orv::Rng(); }
  void Seed(uint64_t seed) { rng_ = orv::Rng(seed); }

 private:
  int32_t enumCode_ = 0;  // 39 or 40 while an enumeration runs
  int32_t enumPos_ = 0;   // 0: the next call answers the count
  uint64_t acc_[kSimAccumulator] = {};
  int32_t lastMode_ = -1;
  uint64_t counter_ = 0;
  orv::Rng rng_{0x5EEDull};
};

// The program's simulator and its driver entry points.
extern TSimulator Simulator;
int32_t SimGetCmd(int32_t code, char* out1, char* out2);
void SimTraceHold(uint32_t count, void* work, int32_t mode, int32_t refLevel, uint32_t* raw);

// Raw count from a double, saturated to 0 .. 2^32-1 (NaN gives 0).
inline uint32_t ClampRaw(double v) {
  v = v > 0 ? v : 0.0;
  v = v < 4294967295.0 ? v : 4294967295.0;
  return uint32_t(v);
}

// The built-in simulator behind the DSP module's entry points: a carrier with a
// random frequency walk, amplitude and phase modulation at the test tone and complex
// noise, packed into sample words, at the pace of a real block. Its parameters come
// from "demo.dsp" in the program folder (section [DSP]). The noise meter answers at
// once with a random level of 71 +- 5 dB.
//
// The signals window reads the file when it is shown (LoadDemoDsp), hands the values
// to the driver (SetDemo), starts its offset field at F1 and keeps the driver's tone
// and offset (SetTone, SetOffset) following its tone track bar and offset field.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "dsp_module.h"
#include "random.h"

namespace dsp {

inline constexpr char kDemoDspFile[] = "demo.dsp";
// Largest "demo.dsp" read, bytes.
inline constexpr size_t kDemoDspMaxBytes = 64 * 1024;

// Simulator parameters.
struct DemoDsp {
  int32_t F1 = 200;      // initial offset frequency of the carrier, Hz
  int32_t Amp = 500;     // carrier amplitude, sample units
  int32_t Nstab = 1000;  // strength of the frequency walk
  int32_t Nmod = 10;     // noise radius scale
  double AM = 0.07;      // AM depth, fraction (the file holds percent)
  double FM = 0.4;       // phase deviation, rad
};

// Reads the [DSP] section of a "demo.dsp" text. Missing keys keep their defaults.
// A value that is not a number of its kind (whole numbers for F1, Amp, Nstab and
// Nmod; decimal numbers with "." or "," for AM and FM, |value| <= 1e6) is refused:
// the result is false, error names the key (cp1251), and out keeps the default for it.
bool ParseDemoDsp(std::string_view bytes, DemoDsp& out, std::string& error);
// Reads the file: a missing file gives the defaults and true; a file that can't be
// read, is larger than kDemoDspMaxBytes or holds a bad value is reported in a message
// box (caption "ОШИБКА") and gives false, out then holding what could be used.
bool LoadDemoDsp(const std::string& path, DemoDsp& out);

// One simulated block of n samples at fs Hz into words: tone fm Hz (modulation),
// carrier offset fo Hz. The random numbers come from rng.
void DspSimulateBlock(const DemoDsp& p, int32_t fm, int32_t fo, int32_t fs, int32_t n,
                      uint32_t* words, orv::Rng& rng);
// I and Q as a sample word, each rounded half away from zero and held to the 16-bit
// range (NaN counts as 0).
uint32_t PackSample(double i, double q);

// Bandwidths of the simulated module, kHz.
inline constexpr uint32_t kSimBandTable[] = {10, 30, 100, 300, 0};

// The entry points served by the simulator. The tone and offset may be changed from
// the window thread while a block is acquired on the acquisition thread.
class SimDspDriver : public DspDriver {
 public:
  SimDspDriver();

  void SetDemo(const DemoDsp& p);
  DemoDsp Demo() const;
  void SetTone(int32_t hz) { tone_ = hz; }      // tone track bar of the signals window
  void SetOffset(int32_t hz) { offset_ = hz; }  // offset field of the signals window
  int32_t Tone() const { return tone_; }
  int32_t Offset() const { return offset_; }

  int32_t DspModuleOpen(const std::string& firmwarePath, DspContext& ctx) override;
  int32_t DspModuleSetup(const DspContext& ctx) override;
  // Delivers the set-up count after the block's real duration (from the start of the
  // call, on the program clock); 0 when nothing is set up or capacity is too small,
  // and after DspModuleClose.
  int32_t DspModuleAcquire(uint32_t* buffer, int32_t capacity) override;
  void DspModuleClose() override;
  void NoiseMeterOpen(NoiseMeterContext& nm) override;
  void NoiseMeterPoll(NoiseMeterContext& nm) override;
  bool NoiseMeterStart(NoiseMeterContext& nm) override;
  bool NoiseMeterClose() override;

 private:
  mutable std::mutex mu_;  // guards demo_
  DemoDsp demo_;
  std::atomic<int32_t> tone_{1000};
  std::atomic<int32_t> offset_{200};
  std::atomic<int32_t> rate_{0};   // Hz
  std::atomic<int32_t> count_{0};  // words per block
  std::atomic<bool> closed_{false};
};

}  // namespace dsp

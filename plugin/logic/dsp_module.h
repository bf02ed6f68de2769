// The DSP module that digitises the analyzer's IF output, and the noise meter behind
// the microphone switch, as the signals window and the modulation measurement use them.
//
// The devices are reached through the eight entry points of DspDriver; a real driver
// replaces them one for one, this build serves them by the simulator (dsp_sim.h).
// DspStation is the DSP side of the signals window: the two device contexts, the
// sample buffer, the block's vectors and the byte flags it shares with its
// acquisition thread. The window (and the results form) show what these procedures
// report through DspUi; message boxes go through the dialog service.
//
// Sample word: one complex sample in 32 bits, I in the high 16 bits and Q in the low
// 16 bits, both signed.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "rpudata.h"
#include "wave_lib.h"

namespace dsp {

// Name of the module's firmware file in the program folder.
inline constexpr char kFirmwareFile[] = "DSP_espi.dxe";
// Longest block, ms, and the widest bandwidth, kHz, a block is sized for.
inline constexpr int32_t kMaxBlockMs = 10000;
inline constexpr int32_t kMaxBandKHz = 1000;

// The DSP module's context (one per signals window).
struct DspContext {
  int32_t ifFreq = 0;                  // Hz, the analyzer's IF output, set after an open
  int32_t bandIndex = 0;               // into bandTable
  int32_t sampleCount = 0;             // samples per block: block ms x bandwidth kHz
  const uint32_t* bandTable = nullptr; // bandwidths in kHz, 0-terminated; set by the open
  uint8_t complexMode = 1;             // 0: the raw converter output
};

// The noise meter's context (one per signals window).
struct NoiseMeterContext {
  int32_t comPort = 0;  // item index of the results form's COM-port choice
  int32_t status = 0;   // 0 not ready yet, > 0 ready, < 0 minus a bit set of errors
  int32_t param = 0;    // measurement parameter
  uint8_t ready = 0;    // a level measurement has finished
  float level = 0;      // sound level, dB
};
// Error bits of a negative noise-meter status.
inline constexpr int32_t kNoiseInitError = 1;
inline constexpr int32_t kNoiseNoSwitch = 2;

// DspModuleOpen results.
inline constexpr int32_t kDspNoUsb = -1;
inline constexpr int32_t kDspNotFound = -2;
inline constexpr int32_t kDspNoFirmware = -3;

// The eight entry points of the two devices. Acquire runs on the acquisition thread
// or, during a measurement, on the window thread, never on both at once; the rest
// run on the window thread.
class DspDriver {
 public:
  virtual ~DspDriver() = default;
  // 0 ok (the bandwidth table of ctx is filled), else kDsp* or another negative error.
  virtual int32_t DspModuleOpen(const std::string& firmwarePath, DspContext& ctx) = 0;
  // Takes the bandwidth index and the sample count of ctx for the next blocks.
  virtual int32_t DspModuleSetup(const DspContext& ctx) = 0;
  // Blocks until one block of the set-up count is in buffer (capacity words);
  // returns the number of words delivered (fewer: the block is incomplete).
  virtual int32_t DspModuleAcquire(uint32_t* buffer, int32_t capacity) = 0;
  // Also ends an acquisition that is under way.
  virtual void DspModuleClose() = 0;
  // Starts the noise meter's initialisation; its status later leaves 0.
  virtual void NoiseMeterOpen(NoiseMeterContext& nm) = 0;
  // Updates status, ready and level.
  virtual void NoiseMeterPoll(NoiseMeterContext& nm) = 0;
  // Clears ready and starts one level measurement.
  virtual bool NoiseMeterStart(NoiseMeterContext& nm) = 0;
  virtual bool NoiseMeterClose() = 0;
};

// Byte flags between the acquisition thread and the window thread (no locks).
// The thread acquires only while hold and pause are clear, keeps busy set while a
// block is under way, and before it clears busy sets delivered and hold when it
// delivers a block; the window clears both when it has processed the block. A hold
// set by a delivery is the window's: nothing else lets the thread go while the block
// waits, so the buffer is never written while the window reads it.
struct DspThreadFlags {
  std::atomic<uint8_t> busy{0};
  std::atomic<uint8_t> hold{1};
  std::atomic<uint8_t> pause{0};
  std::atomic<uint8_t> delivered{0};  // a block handed over and not yet processed
  // Duration of the blocks being acquired, ms: DspWaitIdle waits that long plus a margin.
  std::atomic<int32_t> blockTimeMs{0};
  // The buffer handed to the thread by DspSetupAcquisition, and its size in words.
  std::atomic<uint32_t*> pendingBuffer{nullptr};
  std::atomic<int32_t> pendingCount{0};
};

// What the procedures show. The windows implement it; every default does nothing.
class DspUi {
 public:
  virtual ~DspUi() = default;
  // Wait window: shown with a caption and two lines, then hidden again.
  virtual void ShowWait(const std::string& caption, const std::string& line1,
                        const std::string& line2) { (void)caption; (void)line1; (void)line2; }
  virtual void HideWait() {}
  // Keeps the interface alive during a wait (default: the platform's message pump).
  virtual void ProcessMessages();
  // The results form's noise-meter COM-port choice: its item index, and enabling it.
  virtual int32_t ComPortIndex() { return 2; }
  virtual void EnableComPort(bool enabled) { (void)enabled; }
  // The signals window's bandwidth choice: its items and the selected one.
  virtual void SetBandwidthItems(const std::vector<std::string>& items, int32_t selected) {
    (void)items; (void)selected;
  }
  virtual void SetCaption(const std::string& caption) { (void)caption; }
  // The block-time label, ms.
  virtual void SetBlockTime(int32_t ms) { (void)ms; }
  // State of the window's "Стоп" check box.
  virtual bool PauseChecked() { return false; }
  // The results form's state line.
  virtual void ShowState(const std::string& text) { (void)text; }
  // The results form's "Dump ReIm" check box.
  virtual bool DumpChecked() { return false; }
  // After a modulation analysis: the status label text; the station's block vectors
  // hold the 25 analysis bins and the toolkit context their axis (see modulation.h).
  virtual void ShowModulation(const std::string& status) { (void)status; }
};

// The DSP side of the signals window.
class DspStation {
 public:
  DspStation(DspDriver& driver, DspUi& ui);
  DspStation(const DspStation&) = delete;
  DspStation& operator=(const DspStation&) = delete;

  DspDriver& driver;
  DspUi& ui;
  // The shared record (IF output frequency); null counts as no IF output.
  const TRPUdata* record = nullptr;
  std::string progDir;  // program folder, with its trailing separator
  std::string jobDir;   // job folder, where snapshots go

  DspContext dsp;
  NoiseMeterContext noise;
  int32_t lastOpen = 1;  // result of the last DspModuleOpen (1: not tried yet)
  std::string messages;  // the failures InitDspAndNoiseMeter collected last

  // Set by DspSetupAcquisition.
  int32_t sampleRate = 0;   // Hz: the selected bandwidth
  int32_t sampleCount = 0;  // words of a block
  int32_t blockTimeMs = 0;  // sampleCount x 1000 / sampleRate
  std::vector<uint32_t> buffer;  // sampleCount words

  DspThreadFlags thread;
  wavelib::WaveLibContext wave;  // toolkit context of the window
  wavelib::ComplexVector block;  // the block: real and imaginary part
  double acquireMs = 0;          // duration of the last acquisition, ms

  // Bandwidth in kHz at index i of the table, 0 outside it.
  uint32_t BandKHz(int32_t i) const;
  // Number of entries of the bandwidth table.
  int32_t BandCount() const;
};

// Opens the noise meter and the DSP module as asked (either is skipped when already
// working), collects every failure into st.messages and shows it once (caption
// "ОШИБКА") when showErrors. False when the DSP module can't be used (no IF output in
// st.record, or a failed open); a noise meter that reports an error or does not
// answer within a minute is listed but leaves the result true (no sound levels).
bool InitDspAndNoiseMeter(DspStation& st, bool initDsp, bool initNoise, bool showErrors);

// Holds the acquisition thread (sets its hold byte) and waits until no block is under
// way, at most the block time plus a margin. True when the thread is idle; on a
// time-out the hold byte stays set and the result is false.
bool DspWaitIdle(DspThreadFlags& thread);
// Margin of DspWaitIdle beyond the block time, ms.
inline constexpr int32_t kWaitIdleMarginMs = 2000;

// Applies the bandwidth index and sample count of st.dsp: waits for the thread to be
// idle, sets the module up, sizes the buffer and the block vectors, and hands the
// buffer to the thread, which is then released to acquire, or stays held with
// keepHeld (a measurement acquiring on its own) or while a delivered block waits for
// the window (a buffer sized anew drops that block). False, with nothing changed and the hold byte as it was, when the
// thread stays busy or the settings are not a valid block.
bool DspSetupAcquisition(DspStation& st, bool keepHeld = false);
// The window has processed the block the thread delivered: the thread may acquire the
// next one.
void DspBlockProcessed(DspThreadFlags& thread);

// Index of the first bandwidth of the 0-terminated table not below hz, or -1.
int32_t SelectBandwidth(const uint32_t* tableKHz, int64_t hz);

}  // namespace dsp

// The last two measuring operations of a job run: the level of every signal in zero
// span with its modulation at each test tone of the job, and the noise level at every
// signal with the device under test off. Both also serve the results window's menu for
// the selected signal alone.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "proc_common.h"

namespace dsp {
class DspStation;
}

namespace orv {

// AM, PM and their noise values of a tone row that holds no measurement (the tone
// could not sound, its block was not acquired, or the tone lies outside what a block
// can measure).
constexpr double kModFailed = -1.0;

// Why a tone of the job's list can't be measured.
enum class TToneCheck {
  Ok,
  Field,     // outside the 16-bit tone field or not above 0
  Rate,      // not below half the sound's or the block's sample rate
  TooShort,  // the block holds fewer than kMinTonePeriods periods of the tone
};
inline constexpr int32_t kMinTonePeriods = 4;
// Checks a tone as the modulation measurement will use it: tone already on the block's
// time grid, block time in ms (normalised), blockRate the block's sample rate in Hz
// (0: not known yet, not checked).
TToneCheck CheckTone(int64_t tone, int32_t timeMs, int64_t blockRate);
// The tone of a list token: its whole number, 0 when it is none.
int32_t ToneOfToken(const std::string& token);

// The measurement procedures of the run (with the search, verification and correction
// of TSignalProcedures). The DSP side is the signals window's station; without one
// every initialisation fails.
class TMeasureProcedures : public TSignalProcedures {
 public:
  explicit TMeasureProcedures(dsp::DspStation* station = nullptr) : Station(station) {}

  dsp::DspStation* Station;
  // Where the station is found when Station is null (the signals window may come
  // later than the procedures); it readies the station for a measurement.
  std::function<dsp::DspStation*()> StationSource;
  // The receiver mode the signals window asks for (1, or 2 with "Use RCV mode").
  std::function<int32_t()> SweepModeRequest;
  // The progress bar and its label ("Измерено сигналов: 3 из 7").
  std::function<void(int position, int maximum, const std::string& label)> OnProgress;

  bool InitDspAndNoiseMeter(TJobRun& run) override;
  void Measure(TJobRun& run) override;
  void MeasureNoise(TJobRun& run) override;
  void MeasureOneSignal(TJobRun& run, int row) override;
  void MeasureOneNoise(TJobRun& run, int row) override;
  void StopTone() override;

  // The selected signal: optional correction, the level as the mean of a zero-span
  // trace, one "mod" row per tone of the job, the sound level. block is the caller's
  // measurement block (its centre, sweep time and sweep mode change). advance moves to
  // the next sub-job first. False when the measurement stopped or failed.
  bool MeasureSignal(TJobRun& run, bool advance, TRpuSettings& block, bool inRun);
  // The noise at the selected signal and, with group, at the following signals of the
  // same frame (rejected ones too), the device off; the last row of the group ends
  // selected.
  bool MeasureNoiseAt(TJobRun& run, bool advance, TRpuSettings& block, bool group);

 private:
  dsp::DspStation* FindStation() const;
  void Progress(TJobRun& run, int position, int maximum, const std::string& label);
  int32_t SweepMode() const;
  bool NextSubJob(TJobRun& run, const std::string& purpose);
  // The row whose tones give the sound level to the others in a run.
  int soundRow_ = 0;
};

}  // namespace orv

// Modulation of a received carrier by a known test tone: the tone sounds into the
// device under test, one block of the IF output is acquired, and the amplitude and
// phase of the block are examined at exactly the tone's frequency.
#pragma once
#include <cstdint>
#include <string>

#include "dsp_module.h"
#include "modresult.h"

namespace dsp {

// Block time, ms: at least 10, at most 10000; above 750 whole seconds; below that
// the next value at or above that divides 1000 (300 -> 500, 120 -> 125, 40 -> 40).
int32_t NormalizeMeasTime(int32_t ms);
// Puts the tone on a DFT bin of a block of ms: the nearest multiple of 1000 div ms
// (at least 1; a tie goes up), never below one step. ms <= 0 leaves the tone.
int32_t RoundToTimeGrid(int32_t tone, int32_t ms);
// Index of the first bandwidth (kHz, 0-terminated table) whose Hz are not below
// wantedHz; the last entry when none is; -1 for an empty table.
int32_t ChooseBandIndex(const uint32_t* tableKHz, int64_t wantedHz);

// Sample words into the pair (high half real, low half imaginary, plain int16),
// which is sized to n.
void UnpackBlock(const uint32_t* words, int32_t n, wavelib::ComplexVector pair);

// Number of bins examined on each side of the tone.
inline constexpr int32_t kSideBins = 12;

// What AnalyzeModulation found besides the result fields.
struct ModAnalysis {
  double Ma[2 * kSideBins + 1] = {};  // amplitude bins, tone at kSideBins
  double Mp[2 * kSideBins + 1] = {};  // phase bins
  double ra = 0, rp = 0;              // side-bin rms of amplitude and phase
  std::string status;                 // status label text
};

// Analyses the station's block (its vectors hold the unpacked samples; the toolkit
// context's sample rate is the bandwidth in Hz) for r.tone and r.time: fills Fo, A,
// AM, PM, AMN and PMN. On the way the vectors hold the 25 bins around the tone (the
// toolkit context then has the axis of the bin view: spacing 1000 / time Hz, the
// first bin at tone - 12 spacings, x scale 0.05, offset 0, sample rate 0) while
// DspUi::ShowModulation runs; afterwards they hold amplitude and phase again at the
// block's length and the sample rate is back. The phase is detrended over two tone
// periods at each end of the block, at most half the block each. False, with AM, PM,
// AMN and PMN 0 and the vectors as they were, for a tone not above 0 or no sample
// rate.
bool AnalyzeModulation(DspStation& st, TModResult& r, ModAnalysis* out = nullptr);
// The status label text of an analysis.
std::string ModulationStatusText(const TModResult& r, double ra, int32_t n, double acquireMs);

// Measures the modulation of the signal at r.tone: normalises r.time, rounds r.tone
// to its grid, sets the acquisition up for the first bandwidth not below
// r.bandwidth, sounds the tone, acquires one block (with the sound level when
// measureSound), analyses it and writes it as a snapshot when "Dump ReIm" is checked.
// False when the measurement failed (thread busy, no tone, incomplete block): AM, PM,
// AMN, PMN and sound are then 0 and nothing else of r is filled. soundMeasured tells
// whether r.sound is a reading of the noise meter.
bool MeasureModulation(DspStation& st, TModResult& r, bool measureSound,
                       bool* soundMeasured = nullptr);
// Longest wait for the noise meter's reading, ms.
inline constexpr int32_t kNoiseReadTimeoutMs = 10000;

}  // namespace dsp

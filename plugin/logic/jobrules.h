// Receiver settings of the job editor: the texts of its value combo boxes, the
// coupling of the REF level to the attenuation, the spans and bandwidths that follow
// the search RBW, and the test-tone lists played by the modulation measurement.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "rpudata.h"

namespace orv {

enum class ValueUnit { Hz, DbMicroVolt, Db };

// "10 кГц", "1 МГц", "30 дБмкВ", "0 дБ".
std::string ValueItemText(int32_t value, ValueUnit unit);
std::vector<std::string> ValueItems(const TRpuList& list, ValueUnit unit);
// A combo box is enabled only when its list offers a choice.
bool ValueComboEnabled(const TRpuList& list);

// Index of the first list value not below hz (the last index when all are smaller;
// -1 for an empty list). hz is always hertz here, never an old bandwidth code.
int32_t FirstIndexNotBelow(const TRpuList& list, int64_t hz);

// With an attenuator (more than one ATT value) the REF index is at most ATT index + 5.
int32_t CoupleRefToAtt(int32_t refIndex, int32_t attIndex, const TRpuList& attList);

// What follows the search RBW.
struct SearchRbwDerived {
  int64_t SpanScan = 0;    // Hz
  int64_t SpanCorr = 0;    // Hz
  int32_t VbwScan = 0;     // VBW list index
  int32_t RbwCorr = 0;     // RBW list index
  int32_t VbwCorr = 0;     // VBW list index
};
// rbwIndex is clamped into the RBW list; points is the trace's point count.
SearchRbwDerived DeriveFromSearchRbw(int32_t rbwIndex, int32_t points, const TRpuList& rbwList,
                                     const TRpuList& vbwList);
// The measurement VBW: the smallest VBW not below the measurement RBW.
int32_t MeasureVbwIndex(int32_t rbwIndex, const TRpuList& rbwList, const TRpuList& vbwList);

// Test tones.
inline constexpr int kStandardToneCount = 37;
extern const int32_t kStandardTones[kStandardToneCount];  // 125 .. 8000 Hz, six per octave
inline constexpr int32_t kToneFromDefault = 300;
inline constexpr int32_t kToneToDefault = 3500;

// Tones per octave with the standard series: only 1, 2, 3 and 6 (5 becomes 6, 4 becomes 3).
int32_t StandardToneCount(int32_t perOctave);
// The count after the operator changed it from previous to value; with the standard
// series stepping down from 6 gives 3 and stepping up from 3 gives 6.
int32_t ToneCountAfterChange(int32_t previous, int32_t value, bool standard);

// The tone list from the texts of "От" and "до" (unreadable: 300 and 3500). With the
// standard series: from one step below "От" to the first entry at or above "до";
// otherwise geometric steps from "От" to the first value above "до". False with a
// message when "От" is not above 0, perOctave is outside 1..6, or (standard series)
// "От" lies beyond the series' last entry.
bool BuildToneList(const std::string& fromText, const std::string& toText, int32_t perOctave,
                   bool standard, std::vector<int32_t>& tones, std::string& error);

}  // namespace orv

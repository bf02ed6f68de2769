// The panel's side of the antenna-path database "AFU.ini": its own reader of the
// device tables, the choice of the corrected field component (none, E set, H set),
// the working limits that follow from it and the correction handed to the sweeps.
// Texts are cp1251.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "rpudata.h"

namespace orv {

// Section prefixes of the device kinds.
inline constexpr const char* kAfuAntenna = "Antenna:";
inline constexpr const char* kAfuAmplifier = "Amplifier:";
inline constexpr const char* kAfuFeeder = "Feeder:";
// Name that stands for "no device".
inline constexpr const char* kAfuNone = "Нет";

// Lines of "AFU.ini" without their line ends. A missing file is an empty file (its
// devices are then reported as not found). A file that can't be read (no regular
// file, too large) gives false and no lines.
bool ReadAfuLines(const std::string& path, std::vector<std::string>& lines);

// Reads the device prefix+name from the file lines. The device's range (first and
// last row in Hz) is always read; the table (pairs MHz, dB) is filled only with
// fillTable. An empty name or "Нет" is no device (true, nothing read). A missing
// section, a bad row or (when filling) an unsorted row gives false, with its box
// unless report is false.
bool LoadAFUTable(const std::string& prefix, const std::string& name,
                  std::vector<double>* table, const std::vector<std::string>& lines,
                  TAfuDevice* device, bool fillTable, bool report = true);

// "2.7" for 2.7 with 1 decimal, "9" for 9.0: fixed notation, trailing zeros cut.
std::string FloatToStrTrim(double x, int digits);
// "120 ", "9 к", "2.7 Г": the caller appends the unit ("Гц").
std::string FreqToStr(int64_t hz, int digits);
// Cuts prefix off the front of text; false (text unchanged) when it isn't there.
bool StripPrefix(std::string& text, const std::string& prefix);

// Device names of one field component's set.
struct TAfuNames {
  std::string ant, amp, fdr;
};

// What a choice of the corrected component leads to.
struct TAfuState {
  std::vector<double> ant, amp, fdr;  // tables of the chosen set (pairs MHz, dB)
  bool on = false;                    // levels are corrected (the antenna has rows)
  int64_t fLow = 0, fHigh = 0;        // working limits, Hz
  bool overlap = true;                // the chosen devices share a band
  bool loadFailed = false;            // a device of the chosen set could not be read
  std::string rangeLabel;             // "9 кГц..2.7 ГГц" when they do
};

// The choice index 0 (no correction), 1 (E set) or 2 (H set) applied: the ranges of
// all six devices are read into setE/setH, each set on its own (a set stops at its
// first device that fails; the devices after it read as 0..0), the tables only for
// the chosen set, and the working limits narrowed from the analyzer's range to what
// the chosen devices cover. Only a failure of the chosen set has its box and fails
// the choice (no correction then, the analyzer's range). No box for non-overlapping
// devices: the caller reports it.
TAfuState ApplyAfuChoice(int index, const std::vector<std::string>& lines,
                         const TAfuNames& e, const TAfuNames& h, TAfuSet& setE,
                         TAfuSet& setH, int64_t analyzerLow, int64_t analyzerHigh,
                         bool report = true);

// Correction of a level measured at a frequency: antenna - amplifier + feeder, each
// looked up in its own table. It owns its tables and writes nothing when read, so
// the sweep thread may use it while the panel builds the next one.
class TAfuCorrection {
 public:
  TAfuCorrection(std::vector<double> ant, std::vector<double> amp, std::vector<double> fdr);
  double At(int64_t hz) const;

 private:
  std::vector<double> ant_, amp_, fdr_;
};

}  // namespace orv

// Panorama window files ("*.wnd"): the receiver settings, the antenna path, the
// display range and the levels of one trace, as an initialisation-file text.
// Older files carry no [AFU] section, their range in tens of dB, their full scale
// as a raw count and raw counts as samples.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "initext.h"
#include "rpudata.h"

namespace orv {

// What a window file holds besides the [RPU] settings.
struct WndTrace {
  int32_t mainShow = -1;            // [Main] Show: the chosen plug-in
  const TAfuSet* afu = nullptr;     // antenna-path set in use, or none
  std::string analyzerName;
  int32_t points = 0;               // 2 .. 1024
  int32_t dynRange = 100;           // dB
  int32_t topLevel = 0;             // dBuV
  const float* levels = nullptr;    // points entries
};

// The text of a window file: the [RPU] keys of the block, then [Main], [AFU], [DEV]
// and the data section ("Zero Span" when the block's sweep mode is not 0).
std::string BuildWndText(const TRpuSettings& block, int32_t progDelay,
                         const std::string& driverKey, const WndTrace& trace);
// Writes the file whole, at once, through a temporary file and a rename. False
// when it could not be written (an older file of that name then stays as it was).
bool SaveWndFile(const std::string& path, const TRpuSettings& block, int32_t progDelay,
                 const std::string& driverKey, const WndTrace& trace);

// Level text of a data key: fixed, 2 decimals, "." as separator.
std::string FormatWndLevel(double level);

// What the panorama has when a file is opened; a key that is missing or out of
// range keeps these.
struct WndDefaults {
  int32_t points = 0;               // live point count
  int32_t refLevel = 0;             // dBuV, after the file's settings are read
  double rawFullScale = 1000.0;     // the link's raw full scale
  const int32_t* raw = nullptr;     // the link's last raw trace
  int32_t rawCount = 0;             // entries of raw
};

// A window file read back (the [RPU] part goes through LoadRpuSettings).
struct WndContents {
  bool currentFormat = false;  // the file has an [AFU] section
  bool afuOn = false;          // [AFU] ANT is not empty
  std::string antenna, amplifier, feeder, analyzer;
  int32_t points = 0;          // [DEV] SIZ when within 2 .. 1024, else the live count
  bool zeroSpanData = false;   // the data came from "Zero Span"
  int32_t dynRange = 100;      // dB
  int32_t topLevel = 0;        // dBuV (current format)
  double rawFullScale = 1000;  // raw full scale (older format)
  std::vector<float> levels;   // current format: points entries, dBuV
  std::vector<int32_t> raw;    // older format: points entries, raw counts
};

// Reads everything but the [RPU] settings. Never fails: a foreign or damaged file
// gives the defaults of each key.
WndContents ReadWndContents(const IniStore& ini, const WndDefaults& defaults);

// Plot row of an older file's raw sample: plot height - raw x height / full scale,
// rounded, kept within a few plot heights of the plot.
int32_t WndRawToY(int32_t raw, double fullScale, int32_t plotHeight);

}  // namespace orv

// What the link window keeps for the rest of the panel, without Qt: the link
// settings, the driver binding, the raw-trace and polyline buffers of the sweep and
// the panorama's hooks.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "rpudata.h"

// Link settings (two copies in the link window: current and saved).
struct TLinkSettings {
  int32_t Reserved0 = 0;
  bool COM = false;         // serial link instead of IEEE-488
  int32_t COMport = 1;
  int32_t COMbit = 19200;   // baud
  int32_t Device = 7;       // bus address
  int32_t Board = 0;        // bus board
  int32_t Reserved1 = 0;
  int32_t Type = 0;         // 0 GPIB, 1 HP-IB
  int32_t NoSweepParam = 0; // low byte non-zero: sweep-time entry sends no parameter 19
  std::string Driver = "None";
  std::string Analyzer;
};

// Driver entry 1: answers a numbered question; out1 and out2 hold 256 bytes each.
using TGetCmd = int32_t (*)(int32_t code, char* out1, char* out2);
// Driver entry 2: trace accumulation over count raw counts (work: 2048 bytes).
using TGetTrace = void (*)(uint32_t count, void* work, int32_t mode, int32_t refLevel,
                           uint32_t* raw);

class TLevelCorrection;

// Antenna-path correction of every point of the current band, kept while the band
// and the correction stay the same.
struct TCorrectionCache {
  std::shared_ptr<const TLevelCorrection> Source;
  int64_t Freq = 0, Span = 0, HalfSpan = 0;
  int32_t Points = -1;
  double Values[kMaxPoints] = {};
};

struct TPointI {
  int32_t x, y;
};

struct TRpuLink {
  TLinkSettings Cur;    // current link settings
  TLinkSettings Saved;  // saved link settings
  int32_t CmdDelay = 0;      // ms, driver code 26
  int32_t SweepDelay = 0;    // ms, driver code 22
  int32_t SpanDigits = 3;    // digit counts of the frequency grid (driver code 42)
  int32_t CentreDigits = 0;
  int64_t LastFreq = -1;     // last centre sent, Hz (-1 unknown)
  int64_t LastSpan = -1;     // last span sent, Hz (-1 unknown)
  std::string ProgDir;       // with trailing "/"
  std::string IniPath;       // ProgDir + "orvant.ini"
  // Antenna-path device names of the [AFU] section; AfuE/AfuH of the record point at
  // them, so whoever changes one points the record at it again.
  std::string AntE, AntH, AmpE, AmpH, FdrE, FdrH;
  TGetCmd GetCmd = nullptr;
  TGetTrace GetTrace = nullptr;
  // Sweep buffers: fixed capacity, never reallocated while the acquisition runs.
  uint32_t RawTrace[kMaxPoints] = {};
  TPointI Polyline[kMaxPoints] = {};
  float PixelStep = 1.0f;     // horizontal pixels per point
  float FullScale = 1000.0f;  // raw full-scale count, driver code 21
  uint8_t ReceiverMode = 0;   // analyzer switched into receiver mode
  TCorrectionCache Correction;

  // Zeroes the raw trace and the polyline.
  void ClearTraceBuffers();
  // Points the device names of the record's two antenna-path sets at the six texts.
  void PointAfuNames(TRPUdata& rec) const;
};

// The one shared receiver record of the program.
extern TRPUdata RPUdata;

// The program's link (the link window), or null before it exists.
extern TRpuLink* RpuLink;

// What the link and the sweep need of the panorama window. The panorama fills these
// in; the link window clears them when it goes. All run on the GUI thread.
struct TPanoramaHooks {
  std::function<void()> DrawSpectrum;           // redraw after a sweep
  std::function<void()> ForgetSentValues;       // REF/ATT selections and RBW := -1
  std::function<void(int64_t freq, int64_t span)> SetFreqSpan;  // apply, with messages
  std::function<void()> ReapplyRbw;             // RBW again keeping SweepTime, shown
  std::function<void(bool)> SetEnabled;
};
extern TPanoramaHooks PanoramaHooks;

// Value lists of the record: values arrays are allocated with malloc/realloc and
// freed with free, by the panel only.
void ReallocValueList(TRpuList& list, int32_t count);
void FreeValueList(TRpuList& list);

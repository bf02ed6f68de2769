// The shared receiver record: one static instance in the panel, handed to the
// plug-in by address. The layout is a binary contract between the two programs:
// packed, little-endian, pointers native (8 bytes on this build).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

struct TRpuList {
  int32_t cur;      // selected index
  int32_t count;    // number of values
  int32_t* values;  // owned by the panel
};

struct TRpuSettings {
  int64_t Freq;         // centre, Hz
  int64_t Span;         // Hz; 0 = zero span
  int64_t HalfSpan;     // Span div 2
  int32_t RefLevel;     // dBuV
  int32_t Att;          // dB
  int64_t RBW;          // Hz
  int64_t VBW;          // Hz
  int32_t RefIdx;
  int32_t AttIdx;
  int32_t RBWIdx;
  int32_t VBWIdx;
  int32_t SweepTime;    // ms
  int32_t SweepMode;    // 0 span, 1 zero span, 2 IF path for the signals window
  int32_t SweepCount;   // accumulations; 0 = endless
  int32_t SpecMode;     // 0 show, 1 stop, 2 max hold, 3 average, 4 min hold
  int32_t Spare;
  int64_t SavedSpan;    // span remembered in zero span
  int16_t FilterOrder;  // wavelet smoothing: 0 off, else on
};

struct TAfuDevice {
  const char* name;  // "" when none; owned by the panel
  int64_t fLow;      // Hz
  int64_t fHigh;     // Hz
};

struct TAfuSet {
  TAfuDevice antenna;
  TAfuDevice feeder;
  TAfuDevice amplifier;
};

struct TRpuPolyline {
  float* levels;   // dBuV
  int32_t count;
  int32_t colour;  // 0x00BBGGRR
};

struct TRPUdata {
  const char* ProgDir;   // program folder with trailing separator
  TRpuList RbwList;      // Hz
  TRpuList VbwList;      // Hz
  TRpuList AttList;      // dB
  TRpuList RefList;      // dBuV
  TRpuSettings Settings;
  int32_t Points;        // points per trace, at most 1024
  int32_t TopLevel;      // dBuV at the top of the plot
  int32_t DynRange;      // dB
  const char* IniPath;   // main settings file
  int64_t FHigh;         // working limits, Hz
  int64_t FLow;
  int32_t Reserved1;
  float Reserved2;
  int64_t FMax;
  int32_t MinSweepFreq;  // ms
  int32_t MinSweepZero;  // ms
  uint8_t ShowThreshold;
  uint8_t Reserved3;
  int32_t ProgDelay;     // ms
  float Levels[1024];    // dBuV, antenna-path corrected
  int32_t PlotHeight;
  uint8_t Restart;
  uint8_t StopAcq;
  uint32_t TraceStatus;  // 1 under range, 2 overload
  uint8_t AbortRun;
  uint8_t Reserved4;
  uint32_t PluginMode;   // 1 measuring, 2 device off, 4 H component
  uint32_t TrimFlags;
  TAfuSet AfuE;
  TAfuSet AfuH;
  const char* AnalyzerName;  // may be null
  int64_t AnalyzerLow;
  int64_t AnalyzerHigh;
  int32_t IFFreq;
};

#pragma pack(pop)

constexpr int kMaxPoints = 1024;

static_assert(sizeof(void*) == 8, "layout written for 64-bit pointers");
static_assert(sizeof(TRpuList) == 16);
static_assert(offsetof(TRpuList, values) == 8);
static_assert(sizeof(TRpuSettings) == 94);
static_assert(offsetof(TRpuSettings, Span) == 8);
static_assert(offsetof(TRpuSettings, HalfSpan) == 16);
static_assert(offsetof(TRpuSettings, RefLevel) == 24);
static_assert(offsetof(TRpuSettings, Att) == 28);
static_assert(offsetof(TRpuSettings, RBW) == 32);
static_assert(offsetof(TRpuSettings, VBW) == 40);
static_assert(offsetof(TRpuSettings, RefIdx) == 48);
static_assert(offsetof(TRpuSettings, AttIdx) == 52);
static_assert(offsetof(TRpuSettings, RBWIdx) == 56);
static_assert(offsetof(TRpuSettings, VBWIdx) == 60);
static_assert(offsetof(TRpuSettings, SweepTime) == 64);
static_assert(offsetof(TRpuSettings, SweepMode) == 68);
static_assert(offsetof(TRpuSettings, SweepCount) == 72);
static_assert(offsetof(TRpuSettings, SpecMode) == 76);
static_assert(offsetof(TRpuSettings, Spare) == 80);
static_assert(offsetof(TRpuSettings, SavedSpan) == 84);
static_assert(offsetof(TRpuSettings, FilterOrder) == 92);
static_assert(sizeof(TAfuDevice) == 24);
static_assert(offsetof(TAfuDevice, fLow) == 8 && offsetof(TAfuDevice, fHigh) == 16);
static_assert(sizeof(TAfuSet) == 72);
static_assert(offsetof(TAfuSet, feeder) == 24 && offsetof(TAfuSet, amplifier) == 48);
static_assert(sizeof(TRpuPolyline) == 16);
static_assert(offsetof(TRpuPolyline, count) == 8 && offsetof(TRpuPolyline, colour) == 12);
static_assert(offsetof(TRPUdata, RbwList) == 8);
static_assert(offsetof(TRPUdata, VbwList) == 24);
static_assert(offsetof(TRPUdata, AttList) == 40);
static_assert(offsetof(TRPUdata, RefList) == 56);
static_assert(offsetof(TRPUdata, Settings) == 72);
static_assert(offsetof(TRPUdata, Points) == 166);
static_assert(offsetof(TRPUdata, TopLevel) == 170);
static_assert(offsetof(TRPUdata, DynRange) == 174);
static_assert(offsetof(TRPUdata, IniPath) == 178);
static_assert(offsetof(TRPUdata, FHigh) == 186);
static_assert(offsetof(TRPUdata, FLow) == 194);
static_assert(offsetof(TRPUdata, Reserved1) == 202);
static_assert(offsetof(TRPUdata, Reserved2) == 206);
static_assert(offsetof(TRPUdata, FMax) == 210);
static_assert(offsetof(TRPUdata, MinSweepFreq) == 218);
static_assert(offsetof(TRPUdata, MinSweepZero) == 222);
static_assert(offsetof(TRPUdata, ShowThreshold) == 226);
static_assert(offsetof(TRPUdata, ProgDelay) == 228);
static_assert(offsetof(TRPUdata, Levels) == 232);
static_assert(offsetof(TRPUdata, PlotHeight) == 4328);
static_assert(offsetof(TRPUdata, Restart) == 4332);
static_assert(offsetof(TRPUdata, StopAcq) == 4333);
static_assert(offsetof(TRPUdata, TraceStatus) == 4334);
static_assert(offsetof(TRPUdata, AbortRun) == 4338);
static_assert(offsetof(TRPUdata, PluginMode) == 4340);
static_assert(offsetof(TRPUdata, TrimFlags) == 4344);
static_assert(offsetof(TRPUdata, AfuE) == 4348);
static_assert(offsetof(TRPUdata, AfuH) == 4420);
static_assert(offsetof(TRPUdata, AnalyzerName) == 4492);
static_assert(offsetof(TRPUdata, AnalyzerLow) == 4500);
static_assert(offsetof(TRPUdata, AnalyzerHigh) == 4508);
static_assert(offsetof(TRPUdata, IFFreq) == 4516);
static_assert(sizeof(TRPUdata) == 4520);

// Byte flags shared between threads (and between the panel and the plug-in) are
// read and written only through these, sequentially consistent.
inline uint8_t FlagGet(const uint8_t& b) {
  return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(b)).load();
}
inline void FlagSet(uint8_t& b, uint8_t v) { std::atomic_ref<uint8_t>(b).store(v); }
inline bool FlagGet(const bool& b) { return std::atomic_ref<bool>(const_cast<bool&>(b)).load(); }
inline void FlagSet(bool& b, bool v) { std::atomic_ref<bool>(b).store(v); }
// PluginMode lies 4-aligned and is shared between threads as well.
inline uint32_t PluginModeGet(const TRPUdata& r) {
  auto* p = reinterpret_cast<uint32_t*>(const_cast<char*>(reinterpret_cast<const char*>(&r)) +
                                        offsetof(TRPUdata, PluginMode));
  return std::atomic_ref<uint32_t>(*p).load();
}
inline void PluginModeSet(TRPUdata& r, uint32_t v) {
  auto* p = reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(&r) + offsetof(TRPUdata, PluginMode));
  std::atomic_ref<uint32_t>(*p).store(v);
}
// Other packed fields are read and written by value (r.FHigh = x), never bound to
// references or pointers of their own type.

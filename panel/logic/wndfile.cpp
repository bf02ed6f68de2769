/*
 * Writes a panorama trace with its settings as initialisation-file text and reads such text back.
 * The reader picks the format by the presence of [AFU]: with it, samples are levels in dB units
 * and fill levels; without it, they are raw counts and fill raw. Values out of range are clamped
 * or replaced by the caller's defaults, so reading always yields a full WndContents. WndRawToY
 * then places an older raw sample on the plot.
 */
#include "wndfile.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "helpers.h"
#include "inifile.h"
#include "rpusettings.h"

namespace orv {
namespace {

constexpr int32_t kMinPoints = 2;
constexpr int32_t kMaxRange = 100000;   // dB
// A top of the plot beyond these is no level of this system (dBuV, or dBuV/m with a
// correction, which may well put it at 0 or below).
constexpr int64_t kMinTopLevel = -300, kMaxTopLevel = 300;
// An older file's range in tens of dB when it has none.
constexpr int32_t kOldRangeTens = 10;
constexpr double kMaxLevel = 1.0e6;     // |dBuV| a data key may carry
const char kZeroSpan[] = "Zero Span";
const char kFreqSpan[] = "Frequency Span";

}  // namespace

std::string FormatWndLevel(double level) {
  // Must come before the clamp, which would let a NaN through.
  if (!std::isfinite(level)) level = 0;
  level = std::clamp(level, -kMaxLevel, kMaxLevel);
  // The clamp limits the text to "-1000000.00", so the buffer suffices and the conversion result
  // needs no check.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, level, std::chars_format::fixed, 2);
  std::string s(buf, r.ptr);
  // A small negative such as -0.004 rounds to "-0.00"; the sign is dropped.
  if (s == "-0.00") s = "0.00";
  return s;
}

std::string BuildWndText(const TRpuSettings& block, int32_t progDelay,
                         const std::string& driverKey, const WndTrace& t) {
  IniText ini;
  SaveRpuSettings(ini, block, progDelay, driverKey);
  ini.WriteInteger("Main", "Show", t.mainShow);
  if (t.afu) {
    auto name = [](const TAfuDevice& d) { return std::string(d.name ? d.name : ""); };
    ini.WriteString("AFU", "ANT", name(t.afu->antenna));
    ini.WriteString("AFU", "AMP", name(t.afu->amplifier));
    ini.WriteString("AFU", "FDR", name(t.afu->feeder));
  }
  // Written even without an antenna-path set, so files made here have the [AFU] section by which
  // the reader knows the format.
  ini.WriteString("AFU", "RPU", t.analyzerName);
  const int32_t points = std::clamp(t.points, 0, int32_t(kMaxPoints));
  ini.WriteInteger("DEV", "SIZ", points);
  ini.WriteInteger("DEV", "M_M", t.dynRange);
  ini.WriteInteger("DEV", "VAL", t.topLevel);
  const char* section = block.SweepMode != 0 ? kZeroSpan : kFreqSpan;
  for (int32_t i = 0; i < points && t.levels; ++i)
    ini.WriteString(section, IntToStr(i), FormatWndLevel(t.levels[i]));
  return ini.Text();
}

bool SaveWndFile(const std::string& path, const TRpuSettings& block, int32_t progDelay,
                 const std::string& driverKey, const WndTrace& trace) {
  return AtomicWriteFile(path, BuildWndText(block, progDelay, driverKey, trace));
}

WndContents ReadWndContents(const IniStore& ini, const WndDefaults& d) {
  WndContents c;
  c.currentFormat = ini.SectionExists("AFU");
  c.antenna = ini.ReadString("AFU", "ANT", "");
  c.amplifier = ini.ReadString("AFU", "AMP", "");
  c.feeder = ini.ReadString("AFU", "FDR", "");
  c.analyzer = ini.ReadString("AFU", "RPU", "");
  c.afuOn = !c.antenna.empty();

  const int32_t livePoints = std::clamp(d.points, 0, int32_t(kMaxPoints));
  const int32_t siz = ini.ReadInteger("DEV", "SIZ", livePoints);
  // A count out of range is replaced by the live one, not clamped: 5000 does not become
  // kMaxPoints.
  c.points = siz >= kMinPoints && siz <= kMaxPoints ? siz : livePoints;

  c.zeroSpanData = ini.SectionExists(kZeroSpan);
  const char* section = c.zeroSpanData ? kZeroSpan : kFreqSpan;
  const int32_t mm = ini.ReadInteger("DEV", "M_M", 0);

  if (c.currentFormat) {
    c.dynRange = mm > 0 && mm <= kMaxRange ? mm : 100;
    int64_t val = 0;
    // A number out of range is clamped, 500 to 300, while text that is no number gives the
    // reference level.
    c.topLevel = TryStrToInt64(ini.ReadString("DEV", "VAL", ""), val)
                     ? int32_t(std::clamp(val, kMinTopLevel, kMaxTopLevel))
                     : d.refLevel;
    c.levels.resize(size_t(c.points));
    for (int32_t i = 0; i < c.points; ++i) {
      double v = ini.ReadFloat(section, IntToStr(i), 0.0);
      c.levels[size_t(i)] = float(std::clamp(v, -kMaxLevel, kMaxLevel));
    }
  } else {
    // The file counts tens of dB: 8 gives 80 dB, and a missing key gives 100. The limit is divided
    // by ten to match.
    c.dynRange = 10 * (mm > 0 && mm <= kMaxRange / 10 ? mm : kOldRangeTens);
    c.topLevel = d.refLevel;
    const double val = ini.ReadFloat("DEV", "VAL", 0.0);
    c.rawFullScale = val > 0 && val <= 1.0e12 ? val : d.rawFullScale;
    c.raw.resize(size_t(c.points));
    for (int32_t i = 0; i < c.points; ++i) {
      // A missing sample takes the live trace's value at the same index, or 0 past its end.
      const int32_t def = d.raw && i < d.rawCount ? d.raw[i] : 0;
      c.raw[size_t(i)] = ini.ReadInteger(section, IntToStr(i), def);
    }
  }
  return c;
}

int32_t WndRawToY(int32_t raw, double fullScale, int32_t plotHeight) {
  // The negated comparison also catches NaN, which a plain fullScale <= 0 would miss.
  if (!(fullScale > 0) || !std::isfinite(fullScale)) return plotHeight;
  // Rows grow downwards: height 400, full scale 1000 and raw 250 give row 300.
  const double y = double(plotHeight) - double(raw) * double(plotHeight) / fullScale;
  const double lim = 4.0 * std::max(plotHeight, 1);
  // For height 400 the row stays within -1600 to 2000, which also bounds the value before it is
  // narrowed to int32_t.
  return int32_t(std::lround(std::clamp(y, -lim, lim + plotHeight)));
}

}  // namespace orv

/*
 * Turns device sections of an INI text into correction tables and a usable frequency band.
 * ReadAfuLines splits the file, then ApplyAfuChoice runs LoadAFUTable for the three devices of
 * both sets, filling tables for the chosen set and reading just the ranges of the other. The
 * chosen set's ranges are intersected with the analyzer's, and FreqToStr words the result.
 * TAfuCorrection takes such tables and gives the summed correction at a frequency. Results travel
 * through the arguments and TAfuState; no global state is kept.
 */
#include "afu_panel.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <tuple>

#include "afu.h"
#include "dialogs.h"
#include "helpers.h"
#include "inifile.h"

namespace orv {

namespace {

// "AFU.ini" is a small text; anything far larger is no such file.
constexpr uint64_t kAfuMaxBytes = uint64_t(16) << 20;
// Frequencies above this (MHz) can't be held in Hz as a 64-bit integer with room.
constexpr double kAfuMaxMHz = 1e12;

std::string Trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

bool BeginsWithDigit(const std::string& s) {
  return !s.empty() && s[0] >= '0' && s[0] <= '9';
}

// The head text ends with an opening quote, which is closed here after the name.
void AfuBox(bool report, const std::string& head, const std::string& name) {
  if (report) dlg::MessageBox(head + name + "'", "О Ш И Б К А", dlg::MB_OK | dlg::MB_ICONERROR);
}

// Rounded rather than cut, so a product a hair below a whole Hz doesn't lose one. Below kAfuMaxMHz
// the result stays within about 1e18, which 64 bits hold.
int64_t MHzToHz(double f) { return static_cast<int64_t>(std::llround(f * 1e6)); }

// Zero also means "no row seen yet": LoadAFUTable tests fLow for it when it reads a range without
// a table.
void ResetDevice(TAfuDevice& d) {
  d.fLow = 0;
  d.fHigh = 0;
}

}  // namespace

bool ReadAfuLines(const std::string& path, std::vector<std::string>& lines) {
  lines.clear();
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return true;  // missing: an empty file
  std::string bytes;
  if (!ReadWholeFile(path, bytes, kAfuMaxBytes)) return false;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t nl = bytes.find('\n', pos);
    if (nl == std::string::npos) nl = bytes.size();
    size_t end = nl;
    // The test against pos keeps an empty line from looking at the byte before it.
    if (end > pos && bytes[end - 1] == '\r') --end;
    lines.emplace_back(bytes, pos, end - pos);
    pos = nl + 1;
  }
  return true;
}

// With fillTable the table receives a flat run of frequency, level, frequency, level, and the
// order is checked. Without it just the device's range is taken, from the first and last rows, and
// the order goes unchecked. On failure the table keeps the rows read so far and fHigh stays 0;
// ApplyAfuChoice clears the tables then.
bool LoadAFUTable(const std::string& prefix, const std::string& name,
                  std::vector<double>* table, const std::vector<std::string>& lines,
                  TAfuDevice* device, bool fillTable, bool report) {
  if (fillTable && table) table->clear();
  if (device) ResetDevice(*device);
  // No device is a success with an empty range, so an unused amplifier or feeder doesn't fail its
  // set.
  if (name.empty() || name == kAfuNone) return true;

  const std::string head = "[" + prefix + name + "]";
  auto it = std::find(lines.begin(), lines.end(), head);
  if (it == lines.end()) {
    AfuBox(report, "Не найдена информация о '", name);
    return false;
  }
  double last = 0;
  bool any = false;
  for (++it; it != lines.end(); ++it) {
    const std::string line = Trimmed(*it);
    if (!line.empty() && line[0] == '[') break;
    if (!BeginsWithDigit(line)) continue;
    const size_t eq = line.find('=');
    const std::string fText = line.substr(0, eq);
    const std::string vText = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    const double f = StrToFloatDef(Trimmed(fText), 0.0);
    const double v = StrToFloatDef(Trimmed(vText), -1000.0);
    // The last test also catches a NaN and keeps MHzToHz within its range.
    if (f == 0.0 || v == -1000.0 || !(f > 0.0 && f < kAfuMaxMHz)) {
      AfuBox(report, "Ошибка в данных о '", name);
      return false;
    }
    if (fillTable && table) {
      // The element before the last is the previous frequency, as levels sit at the odd places.
      // Equal frequencies are refused, which keeps the table strictly rising.
      if (!table->empty() && f <= (*table)[table->size() - 2]) {
        AfuBox(report, "Несортированные данные о '", name);
        return false;
      }
      if (table->empty() && device) device->fLow = MHzToHz(f);
      table->push_back(f);
      table->push_back(v);
    } else if (device && device->fLow == 0) {
      device->fLow = MHzToHz(f);
    }
    last = f;
    any = true;
  }
  // A section without rows still succeeds, but its range stays 0..0 and so leaves no overlap when
  // the band is narrowed.
  if (device && any) device->fHigh = MHzToHz(last);
  return true;
}

std::string FloatToStrTrim(double x, int digits) {
  if (!std::isfinite(x)) return "0";
  digits = std::clamp(digits, 0, 18);
  char buf[64];
  // Whole numbers are written in full, free of the five-digit limit.
  if (x == std::trunc(x)) {
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 0);
    return std::string(buf, r.ptr);
  }
  // Five significant digits at most: fewer decimals for larger numbers.
  int intDigits = 1;
  for (double a = std::fabs(x); a >= 10.0 && intDigits < 20; a /= 10.0) ++intDigits;
  // With digits 3, 1234.56 has four whole digits, which leaves one decimal: "1234.6".
  const int decimals = std::min(digits, std::max(0, 5 - intDigits));
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
  std::string s(buf, r.ptr);
  // Zeros are cut just behind a point; 12339.7 gives "12340" with no decimals, and its zero must
  // stay.
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    // "2.0" trimmed to "2." would leave a bare separator: cut it as well.
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s;
}

std::string FreqToStr(int64_t hz, int digits) {
  // The unit is left open for the caller to append "Гц", hence the trailing blank here. Negative
  // values take this branch too.
  if (hz < 1000) return IntToStr(hz) + " ";
  double x = static_cast<double>(hz) * 0.001;
  const char* unit = " к";
  // 87560000 Hz becomes 87560, then 87.56 with " М"; with one digit the text is "87.6 М".
  if (x >= 1000) {
    x *= 0.001;
    unit = " М";
    if (x >= 1000) {
      x *= 0.001;
      unit = " Г";
    }
  }
  return FloatToStrTrim(x, digits) + unit;
}

// The text is left untouched when the prefix doesn't match, also when it is shorter than the
// prefix.
bool StripPrefix(std::string& text, const std::string& prefix) {
  if (text.compare(0, prefix.size(), prefix) != 0) return false;
  text.erase(0, prefix.size());
  return true;
}

TAfuState ApplyAfuChoice(int index, const std::vector<std::string>& lines,
                         const TAfuNames& e, const TAfuNames& h, TAfuSet& setE,
                         TAfuSet& setH, int64_t analyzerLow, int64_t analyzerHigh,
                         bool report) {
  TAfuState st;
  const TAfuNames* chosen = index == 1 ? &e : index == 2 ? &h : nullptr;
  // Each set on its own: a bad device stops the rest of its own set only. The chosen
  // set fills the tables and its failure is told; the other set's ranges are read
  // quietly, its damage is no error of the choice.
  auto readSet = [&](const TAfuNames& names, TAfuSet& set, bool fill) {
    // All three are cleared before reading, since a failure ends the loop early and later devices
    // would keep ranges of an earlier choice.
    ResetDevice(set.antenna);
    ResetDevice(set.amplifier);
    ResetDevice(set.feeder);
    const std::tuple<const char*, const std::string*, std::vector<double>*, TAfuDevice*> devs[] = {
        {kAfuAntenna, &names.ant, &st.ant, &set.antenna},
        {kAfuAmplifier, &names.amp, &st.amp, &set.amplifier},
        {kAfuFeeder, &names.fdr, &st.fdr, &set.feeder}};
    for (const auto& [prefix, name, table, device] : devs)
      if (!LoadAFUTable(prefix, *name, table, lines, device, fill, report && fill)) return false;
    return true;
  };
  // Both sets are read whatever the index, so the ranges of the set not chosen are refreshed as
  // well.
  const bool okE = readSet(e, setE, index == 1);
  const bool okH = readSet(h, setH, index == 2);
  st.loadFailed = (index == 1 && !okE) || (index == 2 && !okH);
  st.fLow = analyzerLow;
  st.fHigh = analyzerHigh;
  if (st.loadFailed) {
    // A set that can't be read whole corrects nothing, not even with the part read.
    st.ant.clear();
    st.amp.clear();
    st.fdr.clear();
    return st;
  }

  // The antenna decides: without its table there is no correction, and amplifier and feeder data
  // are dropped. An index other than 1 or 2 ends here too, with the analyzer's band.
  st.on = !st.ant.empty();
  if (!st.on) {
    st.amp.clear();
    st.fdr.clear();
  }
  // "Нет" is no device here too: it has no range to narrow the band with.
  auto named = [](const std::string& n) { return !n.empty() && n != kAfuNone; };
  if (chosen && named(chosen->ant)) {
    const TAfuSet& set = index == 1 ? setE : setH;
    const std::pair<const std::string*, const TAfuDevice*> devs[] = {
        {&chosen->ant, &set.antenna}, {&chosen->amp, &set.amplifier}, {&chosen->fdr, &set.feeder}};
    for (const auto& [name, dev] : devs) {
      if (!named(*name)) continue;
      // The band shrinks to what all named devices cover: antenna 30..1000 MHz and feeder 10..800
      // MHz give 30..800 MHz, if the analyzer spans that.
      st.fLow = std::max(st.fLow, dev->fLow);
      st.fHigh = std::min(st.fHigh, dev->fHigh);
    }
  }
  // Bands that merely touch at one frequency don't count as overlapping, and no label is set for
  // them.
  st.overlap = st.fLow < st.fHigh;
  if (st.overlap) st.rangeLabel = FreqToStr(st.fLow, 1) + "Гц.." + FreqToStr(st.fHigh, 1) + "Гц";
  return st;
}

TAfuCorrection::TAfuCorrection(std::vector<double> ant, std::vector<double> amp,
                               std::vector<double> fdr)
    : ant_(std::move(ant)), amp_(std::move(amp)), fdr_(std::move(fdr)) {}

double TAfuCorrection::At(int64_t hz) const {
  const double mhz = static_cast<double>(hz) * 1e-6;
  // Antenna factor and feeder loss are added and amplifier gain is taken off: 12, 3 and 20 dB give
  // -5.
  return InterpAfuPoints(ant_, mhz) - InterpAfuPoints(amp_, mhz) + InterpAfuPoints(fdr_, mhz);
}

}  // namespace orv

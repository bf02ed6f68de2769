/*
 * Stands in for a receiver: it answers numbered questions, synthesises sweeps and accumulates
 * traces. LoadTable resets the noise settings, signals and envelope, then fills them from the
 * signal list and a zero-span file it names. SimSweep reads them for each point, adding up the
 * signals through SimSignalSum and putting random noise on top, and SimTraceHold then combines
 * successive raw sweeps in place. The object keeps state between calls: the position in a
 * bandwidth enumeration, the accumulator with its sweep counter, and the random generator. The
 * free functions at the end forward to the global Simulator.
 */
#include "simulator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "helpers.h"
#include "inifile.h"
#include "text.h"

TSimulator Simulator;

namespace {

// Copies at most 255 characters and a terminating zero, which fits the 256-byte buffers of
// SimGetCmd. A null out is skipped.
void Put(char* out, const char* s) {
  if (!out) return;
  const size_t n = std::min<size_t>(std::strlen(s), 255);
  std::memcpy(out, s, n);
  out[n] = 0;
}

struct Bandwidth {
  const char* caption;
  const char* text;
  int32_t hz;
};
// The order is the order in which SimGetCmd hands the entries out, and the array size is the count
// it reports first, so an added entry needs no other change.
const Bandwidth kRbw[] = {{"300 Hz", "300", 300},         {"1 kHz", "1000", 1000},
                          {"3 kHz", "3000", 3000},        {"10 kHz", "10000", 10000},
                          {"30 kHz", "30000", 30000},     {"100 kHz", "100000", 100000},
                          {"300 kHz", "300000", 300000},  {"1 MHz", "1000000", 1000000}};
const Bandwidth kVbw[] = {{"10 Hz", "10", 10},           {"30 Hz", "30", 30},
                          {"100 Hz", "100", 100},        {"300 Hz", "300", 300},
                          {"1 kHz", "1000", 1000},       {"3 kHz", "3000", 3000},
                          {"10 kHz", "10000", 10000},    {"30 kHz", "30000", 30000},
                          {"100 kHz", "100000", 100000}, {"300 kHz", "300000", 300000},
                          {"1 MHz", "1000000", 1000000}};

// Fixed answers: code, out1, result, out2 (mostly empty).
struct Answer {
  int32_t code;
  const char* out1;
  int32_t result;
  const char* out2 = "";
};
// Looked up by code, so the order is free. 39 and 40 are missing because SimGetCmd enumerates them
// itself. An entry with an empty text still differs from no entry: it clears the caller's buffers.
const Answer kAnswers[] = {
    {0, "IP;MDS W;TDF B;AUNITS DBUV;TRA;", 0},
    {1, "", -2},
    {2, "?;", -1},
    {3, "", -1},
    {4, "9000", -1},
    {5, "2700000000", -1},
    {6, "500", -1},
    {7, "", -100},
    {8, "", -2}, {9, "", -2}, {12, "", -2}, {14, "", -2}, {16, "", -2},
    {17, "", -2}, {18, "", -2}, {19, "", -2}, {23, "", -2},
    {10, ":INP:ATT ", -1, "DB;"},
    {11, "80", -1},
    {13, "90", -1},
    {21, "3600", -1},
    {22, "10", -1},
    {26, "900", -1},
    {27, "", -1}, {28, "", -1}, {29, "", -1},
    {30, "0", -1}, {31, "0", -1},
    {24, "", -1}, {25, "", -1}, {32, "", -1}, {33, "", -1}, {34, "", -1},
    {35, "", -1}, {36, "", -1}, {41, "", -1},
    {37, "50", -1},
    {38, "20", -1},
    {43, "10700000", -1},
};

double Num(const std::string& s, double def) { return orv::StrToFloatDef(s, def); }

// A number outside the float range, such as 1e39, gives def, since converting it would be
// undefined. A NaN fails the comparison and gives def too.
float NumF(const std::string& s, float def) {
  const double v = Num(s, def);
  return std::fabs(v) <= double(std::numeric_limits<float>::max()) ? float(v) : def;
}

std::string Trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return std::string(s.substr(a, b - a));
}

// Lines as a string list splits them: at CR LF, CR or LF.
template <class F>
void ForEachLine(std::string_view text, F&& f) {
  size_t i = 0;
  while (i < text.size()) {
    size_t e = i;
    while (e < text.size() && text[e] != '\r' && text[e] != '\n') ++e;
    f(text.substr(i, e - i));
    // CR LF counts as one break; without this step each such line would be followed by an extra
    // empty one.
    if (e < text.size() && text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n') ++e;
    i = e + 1;
  }
}

// "0", "1", ... "1023" exactly as the writer spells the keys.
int KeyIndex(const std::string& key) {
  // Leading zeros are refused, so "7" is index 7 and "07" is no index. Four digits at most also
  // keep v below 10000, so it can't overflow.
  if (key.empty() || key.size() > 4 || (key.size() > 1 && key[0] == '0')) return -1;
  int v = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v < kMaxZeroSpan ? v : -1;
}

// Checked before anything is read, so a huge file is never loaded.
bool TooLarge(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // A size that can't be read counts as not too large; the read that follows then deals with the
  // file.
  return !ec && size > kMaxSimFileBytes;
}

}  // namespace

std::string TSimulator::ZeroSpanPath(const std::string& name, const std::string& progDir) {
  std::string p;
  // The length test comes first so that name[1] and name[0] exist. Very short names, drive paths
  // and absolute paths stay as they are; "zs\a.ini" with progDir "/opt/p/" becomes
  // "/opt/p/zs/a.ini".
  if (name.size() < 3 || name[1] == ':' || name[0] == '/' || name[0] == '\\')
    p = name;
  else
    p = progDir + name;
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

void TSimulator::ParseTable(std::string_view text, const std::string& progDir,
                            const std::function<void(const std::string&)>& zeroSpan) {
  ForEachLine(text, [&](std::string_view line) {
    if (line.empty() || line[0] == ';') return;
    // A view's substr(3) throws when the line is shorter than three characters, hence the length
    // test.
    const std::string rest(line.size() >= 3 ? line.substr(3) : std::string_view());
    if (line.substr(0, 3) == "NW=") {
      NoiseSwing = Num(rest, 10.0);
    } else if (line.substr(0, 3) == "NL=") {
      NoiseLevel = Num(rest, 10.0);
    } else if (line.substr(0, 3) == "SZ=") {
      if (zeroSpan) zeroSpan(ZeroSpanPath(rest, progDir));
    } else {
      const std::string s(line);
      int pos = 1;
      const std::string f = orv::ScanToken(s, ";", pos);
      const std::string l = orv::ScanToken(s, ";", pos);
      const std::string w = orv::ScanToken(s, ";", pos);
      // The first field is multiplied by 1000 to get kHz: "100.5;60;30" is a signal at 100500 kHz,
      // 60 dBuV, 30 kHz wide. A level that doesn't parse becomes 0 and a width 30.
      SimSignal sig{Num(f, 0.0) * 1000.0, NumF(l, 0.0f), NumF(w, 30.0f)};
      // A line whose first field is no number gives 0 and is dropped here. Infinity and NaN differ
      // from 0, so they need their own test.
      if (sig.Freq != 0 && std::isfinite(sig.Freq) && Signals.size() < size_t(kMaxSimSignals))
        Signals.push_back(sig);
    }
  });
}

bool TSimulator::ParseZeroSpan(std::string_view text) {
  if (!ZeroSpan.empty()) return false;
  enum { kOther, kDev, kZero } section = kOther;
  bool devSeen = false, zeroSeen = false;
  std::string siz, val;
  bool hasSiz = false, hasVal = false;
  // Entries the file doesn't list stay 0 and still take part in the scaling below.
  std::vector<int32_t> values(kMaxZeroSpan, 0);
  std::vector<bool> have(kMaxZeroSpan, false);
  ForEachLine(text, [&](std::string_view raw) {
    const std::string line = Trim(raw);
    if (line.empty()) return;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      const std::string name = Trim(std::string_view(line).substr(1, close == std::string::npos ? std::string::npos : close - 1));
      section = kOther;
      // Only the first section of a name counts, as the profile functions read it.
      if (orv::SameText1251(name, "DEV") && !devSeen) section = kDev, devSeen = true;
      else if (orv::SameText1251(name, "Zero Span") && !zeroSeen) section = kZero, zeroSeen = true;
      return;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos || section == kOther) return;
    const std::string key = Trim(std::string_view(line).substr(0, eq));
    const std::string value = Trim(std::string_view(line).substr(eq + 1));
    if (section == kDev) {
      if (orv::SameText1251(key, "SIZ") && !hasSiz) siz = value, hasSiz = true;
      else if (orv::SameText1251(key, "VAL") && !hasVal) val = value, hasVal = true;
    } else {
      const int k = KeyIndex(key);
      // The first value of a repeated index wins, as it does for SIZ and VAL.
      if (k >= 0 && !have[size_t(k)]) {
        values[size_t(k)] = orv::StrToIntDef(value, 0);
        have[size_t(k)] = true;
      }
    }
  });
  int32_t n = hasSiz ? orv::StrToIntDef(siz, 500) : 500;
  // Leaves ZeroSpan empty, so a later "SZ=" line can still supply the table.
  if (n <= 0) return false;
  n = std::min(n, kMaxZeroSpan);
  int32_t scale = hasVal ? orv::StrToIntDef(val, 10000) : 10000;
  // A scale of 0 would divide by zero; any positive scale gives the same normalised table.
  if (scale == 0) scale = 1;
  std::vector<double> e(size_t(n), 0.0);
  double lo = 1000.0, hi = -1000.0;
  for (int32_t j = 0; j < n; ++j) {
    e[size_t(j)] = double(values[size_t(j)]) / scale;
    lo = std::min(lo, e[size_t(j)]);
    hi = std::max(hi, e[size_t(j)]);
  }
  // Starts at full height, then stretches the values to 0 .. 1. With a scale of 10000, the entries
  // 2000, 4000 and 6000 become 0.2, 0.4 and 0.6, and then 0, 0.5 and 1.
  ZeroSpan.assign(size_t(n), 1.0f);
  // A flat envelope (all entries equal) stays at full height.
  if (hi > lo)
    for (int32_t j = 0; j < n; ++j) ZeroSpan[size_t(j)] = float((e[size_t(j)] - lo) / (hi - lo));
  return true;
}

bool TSimulator::LoadTable(const std::string& path, const std::string& progDir, std::string& error) {
  error.clear();
  // The reset comes before the file is touched, so after a failure no signal or envelope of an
  // earlier table remains and sweeps carry noise alone.
  Reseed();
  NoiseSwing = 10.0;
  NoiseLevel = 50.0;
  Signals.clear();
  ZeroSpan.clear();
  std::string bytes;
  if (TooLarge(path)) {
    error = "Файл \"" + path + "\" слишком велик";
    return false;
  }
  if (!orv::ReadWholeFile(path, bytes)) {
    error = "Не удается открыть файл \"" + path + "\"";
    return false;
  }
  // Once an envelope is loaded, later "SZ=" lines are ignored. An envelope file that is too large
  // leaves its message in error, but the list itself was read, so the result is still true.
  ParseTable(bytes, progDir, [&](const std::string& zs) {
    if (!ZeroSpan.empty()) return;
    if (TooLarge(zs)) {
      error = "Файл \"" + zs + "\" слишком велик";
      return;
    }
    std::string z;
    if (!orv::ReadWholeFile(zs, z)) return;  // a missing envelope file: plain signal sums
    ParseZeroSpan(z);
  });
  return true;
}

int32_t TSimulator::SimGetCmd(int32_t code, char* out1, char* out2) {
  if (code == 39 || code == 40) {
    const Bandwidth* list = code == 39 ? kRbw : kVbw;
    const int32_t count = code == 39 ? int32_t(std::size(kRbw)) : int32_t(std::size(kVbw));
    // Switching between 39 and 40 restarts the enumeration with the count.
    if (enumCode_ != code) enumCode_ = code, enumPos_ = 0;
    if (enumPos_ == 0) {
      Put(out1, "");
      Put(out2, "");
      enumPos_ = 1;
      return count;
    }
    // Position 0 was the count, so position p delivers entry p - 1. For code 39 the first call
    // returns 8, the next eight return 300 to 1000000, and the tenth returns 8 again.
    const Bandwidth& b = list[enumPos_ - 1];
    Put(out1, b.caption);
    Put(out2, b.text);
    if (++enumPos_ > count) enumPos_ = 0;
    return b.hz;
  }
  for (const Answer& a : kAnswers) {
    if (a.code != code) continue;
    // A fixed answer in between ends a running enumeration; an unknown code doesn't reach this
    // line and leaves it where it was.
    enumPos_ = 0;
    Put(out1, a.out1);
    Put(out2, a.out2);
    return a.result;
  }
  return -1;  // unknown code: both texts untouched
}

void TSimulator::SimTraceHold(uint32_t count, int32_t mode, uint32_t* raw) {
  if (!raw) return;
  // Points beyond the accumulator's size stay in raw as they came.
  count = std::min<uint32_t>(count, kSimAccumulator);
  if (mode != lastMode_) {
    lastMode_ = mode;
    counter_ = 0;
  }
  // The 64-bit sums of an average can't overflow before 2^32 sweeps; start again there.
  if (counter_ >= 0xFFFFFFFFull) counter_ = 0;
  ++counter_;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t v = raw[i];
    // The first sweep after a restart only loads the accumulator, so old contents never mix in and
    // raw is returned unchanged.
    if (counter_ == 1) {
      acc_[i] = v;
      continue;
    }
    switch (mode) {
      case kModeMaxHold:
        acc_[i] = std::max<uint64_t>(acc_[i], v);
        raw[i] = uint32_t(acc_[i]);
        break;
      case kModeAverage:
        // acc_ holds the sum, not the mean, so rounding doesn't build up: the values 10, 20 and 30
        // return 10, 15 and 20.
        acc_[i] += v;
        raw[i] = uint32_t(acc_[i] / counter_);
        break;
      case kModeMinHold:
        acc_[i] = std::min<uint64_t>(acc_[i], v);
        raw[i] = uint32_t(acc_[i]);
        break;
      default:
        break;
    }
  }
}

double TSimulator::SimSignalSum(double f, double g, double rbw, bool deviceOff) const {
  constexpr double kTiny = 1e-6;  // kHz; keeps a zero width and bandwidth from dividing by 0
  // exp(-x) is exactly 0 in double precision beyond this: such terms add nothing.
  constexpr double kExpZero = 746.0;
  double sum = 0;
  for (const SimSignal& s : Signals) {
    if (s.Freq == 0) continue;
    const double above = double(s.Level) - g;
    // Written as a negation so that a NaN is skipped as well.
    if (!(above > 0)) continue;  // k >= 0: a signal under the floor adds nothing
    const double w = s.Width > 0 ? double(s.Width) : 0.0;
    // The wider of signal and resolution bandwidth sets the line width.
    double den = std::max(w, rbw);
    if (!(den > kTiny)) den = kTiny;
    double k;
    if (s.Freq > 0 && !deviceOff) {
      const double h = std::fabs(s.Freq - f);
      if (w > 0) {
        // A comb of lines every 10 widths under a wide envelope.
        const double q = h / w * 0.05;
        // Beyond this point the term is exactly 0, so leaving early saves the exponentials without
        // changing the sum.
        if (q * q > kExpZero) continue;
        const double env = std::exp(-q * q);
        // Folds the distance onto the nearest comb line, giving -5w to 5w. With w = 30 and h = 590
        // the remainder is 290, which is over 150 and becomes -10: the point lies 10 kHz from the
        // line at 600.
        double r = std::fmod(h, 10 * w);
        if (r > 5 * w) r -= 10 * w;
        const double a = r / den;
        k = env * std::exp(-a * a);
      } else {
        // A comb of width 0 is one line as wide as the resolution bandwidth.
        const double a = h / den;
        if (a * a > kExpZero) continue;
        k = std::exp(-a * a);
      }
    } else {
      // A negative Freq is a line centred at -Freq, so -100000 peaks at 100000 kHz. With deviceOff
      // set, a test signal comes here too; its centre is then below zero, so at 100000 kHz with
      // den 100 it adds nothing.
      const double a = (-s.Freq - f) / den;
      if (a * a > kExpZero) continue;
      k = std::exp(-a * a);
    }
    sum += std::max(0.0, above * k);
  }
  return sum;
}

void TSimulator::SimSweep(const TRPUdata& rec, double fullScale, uint32_t* raw) {
  if (!raw) return;
  // raw must have room for this many values.
  const int32_t n = std::clamp<int32_t>(int32_t(rec.Points), 0, kMaxPoints);
  const int64_t freq = rec.Settings.Freq;
  const int64_t span = rec.Settings.Span;
  const int64_t half = rec.Settings.HalfSpan;
  const double rbwHz = std::max<double>(double(rec.Settings.RBW), 1.0);
  // The floor in dB rises with bandwidth and attenuation: an RBW of 10000 Hz gives 10, so with
  // NoiseLevel 50 and Att 10 it is 70.
  const double g = 10 * std::log10(rbwHz * 0.001) + NoiseLevel + rec.Settings.Att;
  const double rbw = rbwHz * 0.001;
  const int32_t ref = rec.Settings.RefLevel;
  const double scale = fullScale / rec.DynRange;
  const bool off = (PluginModeGet(rec) & 2) != 0;
  const double nw = NoiseSwing;

  double m0 = 0;
  bool envelope = false;
  if (span <= 0) {
    const double t = double(freq) * 0.001;
    // At zero span the frequency is the same for each point, so the signal sum is worked out once.
    m0 = SimSignalSum(t, g, rbw, off);
    if (!ZeroSpan.empty()) {
      for (const SimSignal& s : Signals) {
        // The envelope applies when a signal of either sign lies within 30 of its widths, 900 kHz
        // for a width of 30. The strict comparison means a signal of width 0 never triggers it.
        if (s.Freq != 0 && std::fabs(std::fabs(s.Freq) - t) < 30.0 * s.Width) {
          envelope = true;
          break;
        }
      }
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    double m;
    if (span > 0) {
      // The product is formed in 128 bits so that a large span can't overflow. Points start at
      // freq - half and the last is one step short of the end: a span of 1000000 over 500 points
      // has steps of 2000.
      const int64_t f = freq + int64_t(__int128(i) * span / n) - half;
      m = SimSignalSum(double(f) * 0.001, g, rbw, off);
    } else if (envelope) {
      // Points past the end of the table get 0 and show only noise.
      const double e = size_t(i) < ZeroSpan.size() ? ZeroSpan[size_t(i)] : 0.0;
      m = e * std::max(m0, 0.0);
    } else {
      m = m0;
    }
    const double r = double(rng_.Below(1000));
    // At the peak of a lone signal m is Level - g, so the floor cancels: Level 90 with ref 100
    // gives 70 plus noise. A NoiseSwing of 10 spreads the noise about 5 dB to each side.
    const double v = (r * 0.001 - 0.5) * nw - ref + g + m + 80;
    // Values below the bottom of the scale become 0, and a v equal to DynRange becomes fullScale.
    raw[i] = ClampRaw(std::max(0.0, v) * scale);
  }
}

int32_t SimGetCmd(int32_t code, char* out1, char* out2) {
  return Simulator.SimGetCmd(code, out1, out2);
}

// The work buffer and the reference level are ignored: the accumulator lives in Simulator, so all
// callers share one running trace.
void SimTraceHold(uint32_t count, void*, int32_t mode, int32_t, uint32_t* raw) {
  Simulator.SimTraceHold(count, mode, raw);
}

/*
 * Checks a sub-job's typed texts rule by rule, and a stored job against the value lists, analyzer
 * range and antenna paths of the receiver record. For the sub-job the first broken rule is
 * returned with its number, message and control, so later rules can rely on the earlier ones
 * having passed. For the job, CheckJobCapability goes through all its values and collects report
 * lines and replacement values in one CapabilityCheck, writing nothing. CorrectJobCapability then
 * puts that result into the job file, so the check has to be made from the file as it still
 * stands.
 */
#include "jobvalidate.h"

#include <algorithm>

#include "afu.h"
#include "helpers.h"
#include "jobrules.h"

namespace orv {
namespace {

// A frequency field: the dots removed, a whole number, or -1.
int64_t FieldFreq(const std::string& text) {
  // Dots are only digit grouping here: "1.500.000" is read as 1500000.
  std::string digits;
  for (char c : text)
    if (c != '.') digits += c;
  int64_t v = 0;
  return TryStrToInt64(digits, v) ? v : -1;
}

// A span field as a number; unreadable counts as far too wide.
double FieldSpan(const std::string& text) {
  // 1e100 exceeds the width of a real band, so an unreadable span falls to the same "too wide"
  // rules and needs no test of its own.
  const int64_t v = FieldFreq(text);
  return v < 0 ? 1e100 : double(v);
}

// Used for the messages: a readable value is shown grouped, anything else exactly as it was typed,
// so the operator recognises the entry.
std::string Grouped(const std::string& text) {
  const int64_t v = FieldFreq(text);
  return v < 0 ? text : FormatFreqGrouped(v);
}

bool ReadInt(const std::string& text, int64_t& v) { return TryStrToInt64(text, v); }

SubJobRefusal Refuse(int rule, std::string message, SubJobControl focus) {
  return SubJobRefusal{rule, std::move(message), focus};
}

// A device without a name counts as absent from the antenna path, and its limits are then ignored.
bool IsNamed(const TAfuDevice& d) { return !AfuDeviceName(d.name).empty(); }

bool InList(const TRpuList& list, int32_t v) { return ValueListFind(list, v) >= 0; }

// List settings are stored as indexes. With 4 entries, index 6 becomes 3 and -1 becomes 0; an
// empty list gives 0, so the result is not proof that an entry exists.
int32_t ClampToList(const TRpuList& list, int32_t index) {
  return list.count > 0 ? Clamp(index, 0, list.count - 1) : 0;
}

// Takes the list value at the index the lookup returns; a negative index leaves hz as it was.
int32_t NearestValue(const TRpuList& list, int32_t hz) {
  const int32_t i = FirstIndexNotBelow(list, hz);
  return i >= 0 ? list.values[i] : hz;
}

}  // namespace

// The rules run in the order of their numbers and stop at the first failure, so one message is
// shown at a time. Moving a rule changes which message the operator gets when several fields are
// wrong.
std::optional<SubJobRefusal> ValidateSubJobFields(const SubJobFields& f,
                                                  const std::vector<SubJobBand>& siblings,
                                                  int64_t fLow, int64_t fHigh, int32_t minSweep) {
  // The default -1 sends unreadable text into the same refusal as a value out of range; the
  // negated condition also refuses NaN.
  const double t = StrToFloatDef(f.Threshold, -1);
  if (!(t > 0 && t <= 50))
    return Refuse(1, "Порог = " + f.Threshold + "; Допустимо >0, <50", SubJobControl::edPorog);

  const int64_t fmin = FieldFreq(f.Fmin);
  // An unreadable field arrives as -1 and is refused here as long as fLow is not negative.
  if (fmin < fLow || fmin > fHigh)
    return Refuse(2, "Fmin = " + Grouped(f.Fmin), SubJobControl::edFmin);
  const int64_t fmax = FieldFreq(f.Fmax);
  if (fmax < fLow || fmax > fHigh)
    return Refuse(3, "Fmax = " + Grouped(f.Fmax), SubJobControl::edFmax);
  if (fmin > fmax) return Refuse(4, "Fmin < Fmax", SubJobControl::edFmin);

  // Two bands overlap when the higher start lies below the lower end. For 100-200 and 200-300 that
  // compares 200 < 200, so they may stand side by side. A sibling read as 0-0 never conflicts with
  // a band starting at 0 or above.
  for (const SubJobBand& s : siblings) {
    // Bands may touch, not overlap.
    if (std::max(fmin, s.Fmin) < std::min(fmax, s.Fmax))
      return Refuse(5, "Диапазон подзадания пересекается с подзаданием " + s.Name,
                    SubJobControl::edFmin);
  }

  // Not negative, because rule 4 has already refused fmin > fmax.
  const double width = double(fmax) - double(fmin);
  if (FieldSpan(f.SpanScan) > width) {
    return Refuse(6, "Большой SPAN для режима поиска = " + Grouped(f.SpanScan) + ". Уменьшите RBW.",
                  SubJobControl::rpuRBWscan);
  }

  // Stays within the refused range unless ReadInt succeeds. The same pattern is used for the sweep
  // times and the correction values below.
  int64_t n = -1;
  if (!ReadInt(f.SweepCountScan, n) || n < 0 || n > kJobMaxSweepCount) {
    return Refuse(7, "Кол-во накоплений для режима поиска = " + f.SweepCountScan +
                         "; Допустимо >0, <20",
                  SubJobControl::edNumScan);
  }
  int64_t ms = -1;
  if (!ReadInt(f.SweepTimeScan, ms) || ms < 0)
    return Refuse(8, "Sweep time режима поиска = " + f.SweepTimeScan, SubJobControl::Edit6);
  // Kept apart from rule 8 so that a readable but too short time is answered with the limit
  // itself.
  if (ms < minSweep) {
    return Refuse(9, "Sweep time режима поиска < " + IntToStr(minSweep) + "мс",
                  SubJobControl::Edit6);
  }

  // Rules 10 and 11 together demand a correction span from 10000 Hz up to the band width. A band
  // narrower than 10 kHz therefore can't pass: with a width of 8000, a span of 9000 breaks rule 10
  // and 8000 breaks rule 11.
  const double corr = FieldSpan(f.SpanCorr);
  if (corr > width)
    return Refuse(10, "SPAN для режима коррекции = " + Grouped(f.SpanCorr), SubJobControl::rpuRBWscan);
  if (corr < 10000) {
    return Refuse(11, "SPAN для режима коррекции = " + Grouped(f.SpanCorr) + " < 10kHz",
                  SubJobControl::rpuRBWscan);
  }

  n = -1;
  if (!ReadInt(f.SweepCountCorr, n) || n < 0 || n > kJobMaxSweepCount) {
    return Refuse(12, "Кол-во накоплений для режима коррекции = " + f.SweepCountCorr +
                          "; Допустимо >0, <20",
                  SubJobControl::Edit12);
  }
  ms = -1;
  if (!ReadInt(f.SweepTimeCorr, ms) || ms < 0)
    return Refuse(13, "Sweep time режима коррекции = " + f.SweepTimeCorr, SubJobControl::Edit11);
  if (ms < minSweep) {
    return Refuse(14, "Sweep time режима коррекции < " + IntToStr(minSweep) + "мс",
                  SubJobControl::Edit11);
  }
  return std::nullopt;
}

std::vector<SubJobBand> SiblingBands(const TIniFile& ini, const std::vector<std::string>& subJobs,
                                     const std::string& self) {
  std::vector<SubJobBand> out;
  for (const std::string& name : subJobs) {
    // The sub-job being edited must not be compared with its own stored band, or nearly every edit
    // would count as an overlap.
    if (name == self) continue;
    SubJobBand b;
    b.Name = name;
    // Lifts the -1 of an unreadable value to 0.
    b.Fmin = std::max<int64_t>(0, FieldFreq(ini.ReadString(name, "Fmin", "0")));
    b.Fmax = std::max<int64_t>(0, FieldFreq(ini.ReadString(name, "Fmax", "0")));
    out.push_back(b);
  }
  return out;
}

// The highest of the lower limits wins, since a signal has to pass every device in the path. An
// antenna from 30 MHz with an amplifier from 100 MHz gives 100 MHz. Without a named antenna there
// is no limit at all, whatever the other two say.
int64_t LowestUsable(const TAfuSet& set) {
  if (!IsNamed(set.antenna)) return 0;
  int64_t low = set.antenna.fLow;
  if (IsNamed(set.amplifier)) low = std::max(low, set.amplifier.fLow);
  if (IsNamed(set.feeder)) low = std::max(low, set.feeder.fLow);
  return low;
}

// The counterpart for the top end: the lowest upper limit counts, and kNoUpperLimit stands for an
// unnamed antenna.
int64_t HighestUsable(const TAfuSet& set) {
  if (!IsNamed(set.antenna)) return kNoUpperLimit;
  int64_t high = set.antenna.fHigh;
  if (IsNamed(set.amplifier)) high = std::min(high, set.amplifier.fHigh);
  if (IsNamed(set.feeder)) high = std::min(high, set.feeder.fHigh);
  return high;
}

void UsableBand(const TRPUdata& rec, bool eComp, bool hComp, int64_t& low, int64_t& high) {
  low = 0;
  high = kNoUpperLimit;
  const TAfuSet e = rec.AfuE, h = rec.AfuH;
  if (eComp) {
    low = std::max(LowestUsable(e), int64_t(rec.AnalyzerLow));
    high = std::min(HighestUsable(e), int64_t(rec.AnalyzerHigh));
  }
  // Narrows what the E path left, so with both components ticked the result is the part common to
  // both. Paths with no common part give low above high.
  if (hComp) {
    low = std::max(low, LowestUsable(h));
    high = std::min(high, HighestUsable(h));
  }
}

CapabilityCheck CheckJobCapability(const TIniFile& ini, const JobMain& job,
                                   const std::vector<std::string>& subJobs, const TRPUdata& rec) {
  CapabilityCheck c;
  const TRpuList att = rec.AttList, ref = rec.RefList, rbw = rec.RbwList, vbw = rec.VbwList;

  c.AttIzm = ClampToList(att, job.AttIzm);
  // The report names the stored value, not the replacement. The attenuator index counts tens of
  // dB, so index 3 is printed as "30 дБ".
  if (c.AttIzm != job.AttIzm) c.Lines += "- аттенюатор режима измерения " + IntToStr(job.AttIzm) + "0 дБ\n";
  c.RefIzm = ClampToList(ref, job.RefIzm);
  if (c.RefIzm != job.RefIzm)
    c.Lines += "- REF Level режима измерения " + IntToStr(LevelFromIndex(job.RefIzm)) + " дБ\n";
  // The replacement is filled in whether or not the value fits; membership in the list alone
  // decides about the report line.
  c.RbwIzm = NearestValue(rbw, job.RbwIzm);
  if (!InList(rbw, job.RbwIzm)) c.Lines += "- RBW режима измерения " + IntToStr(job.RbwIzm) + " Гц\n";
  c.VbwIzm = NearestValue(vbw, job.VbwIzm);
  if (!InList(vbw, job.VbwIzm)) c.Lines += "- VBW режима измерения " + IntToStr(job.VbwIzm) + " Гц\n";

  // Needed before the loop, which measures each sub-job's Fmin and Fmax against this band.
  UsableBand(rec, job.EComp, job.HComp, c.Low, c.High);

  for (const std::string& n : subJobs) {
    const SubJob s = ReadSubJob(ini, n, JobReader::Check);
    CapabilityCheck::Sub r;
    r.Name = n;
    r.AttScan = ClampToList(att, s.AttScan);
    r.AttBad = r.AttScan != s.AttScan;
    if (r.AttBad) c.Lines += "- аттенюатор режима поиска в '" + n + "' " + IntToStr(s.AttScan) + "0 дБ\n";
    r.RefLevelScan = ClampToList(ref, s.RefLevelScan);
    r.RefBad = r.RefLevelScan != s.RefLevelScan;
    if (r.RefBad) {
      c.Lines += "- REF Level режима поиска в '" + n + "' " +
                 IntToStr(LevelFromIndex(s.RefLevelScan)) + " дБ\n";
    }
    // The references tie each row to its fields in r, so the loop below fills r directly. r must
    // therefore be pushed to Subs only after that loop.
    struct Bw {
      const char* what;
      const TRpuList& list;
      int32_t stored;
      int32_t& out;
      bool& bad;
    } bws[] = {
        {"- RBW режима поиска в '", rbw, s.RbwScan, r.RbwScan, r.RbwScanBad},
        {"- VBW режима поиска в '", vbw, s.VbwScan, r.VbwScan, r.VbwScanBad},
        {"- RBW режима коррекции в '", rbw, s.RbwMode, r.RbwMode, r.RbwModeBad},
        {"- VBW режима коррекции в '", vbw, s.VbwMode, r.VbwMode, r.VbwModeBad},
    };
    for (Bw& b : bws) {
      b.out = NearestValue(b.list, b.stored);
      b.bad = !InList(b.list, b.stored);
      if (b.bad) c.Lines += b.what + n + "' " + IntToStr(b.stored) + " Гц\n";
    }
    // Each end is tested against both limits and reported on its own line, so a band wholly
    // outside gives two lines.
    if (s.Fmin < c.Low || s.Fmin > c.High)
      c.Lines += "- Fmin в '" + n + "' " + FormatFreqGrouped(s.Fmin) + " Гц\n";
    if (s.Fmax < c.Low || s.Fmax > c.High)
      c.Lines += "- Fmax в '" + n + "' " + FormatFreqGrouped(s.Fmax) + " Гц\n";
    c.Subs.push_back(r);
  }
  return c;
}

std::string CapabilityQuestion(const std::string& jobName, const CapabilityCheck& check) {
  return "Параметры задания '" + jobName + "' не соответвуют возможностям анализатора:\n" +
         check.Lines + "Скорректировать параметры задания?";
}

bool CorrectJobCapability(TIniFile& ini, const CapabilityCheck& c) {
  // One save of the whole correction (with the caller's, when the caller holds the file).
  const bool own = ini.Hold();
  // The four measurement values are written even when unchanged, while sub-job keys are written
  // only where flagged. Each write stands before "&& ok", so a failure is remembered but doesn't
  // skip the writes after it.
  bool ok = ini.WriteInteger(kJobMainSection, "REF_izm", c.RefIzm);
  ok = ini.WriteInteger(kJobMainSection, "ATT_izm", c.AttIzm) && ok;
  ok = ini.WriteInteger(kJobMainSection, "VBW_izm", c.VbwIzm) && ok;
  ok = ini.WriteInteger(kJobMainSection, "RBW_izm", c.RbwIzm) && ok;
  for (const CapabilityCheck::Sub& s : c.Subs) {
    if (s.AttBad) ok = ini.WriteInteger(s.Name, "AttScan", s.AttScan) && ok;
    if (s.RefBad) ok = ini.WriteInteger(s.Name, "REF_LevelScan", s.RefLevelScan) && ok;
    if (s.RbwScanBad) ok = ini.WriteInteger(s.Name, "RBWScan", s.RbwScan) && ok;
    if (s.VbwScanBad) ok = ini.WriteInteger(s.Name, "VBWScan", s.VbwScan) && ok;
    if (s.RbwModeBad) ok = ini.WriteInteger(s.Name, "RBWMode", s.RbwMode) && ok;
    if (s.VbwModeBad) ok = ini.WriteInteger(s.Name, "VBWMode", s.VbwMode) && ok;
    // The check result carries no sub-job band, so it is read again from the file.
    const SubJob band = ReadSubJob(ini, s.Name, JobReader::Editor);
    int64_t lo = band.Fmin, hi = band.Fmax;
    if (lo < c.Low || hi > c.High) {
      // Both ends are written back even if only one was outside, because moving the band changes
      // both.
      ClipInterval64(lo, hi, c.Low, c.High);
      ok = ini.WriteString(s.Name, "Fmin", FormatFreqGrouped(lo)) && ok;
      ok = ini.WriteString(s.Name, "Fmax", FormatFreqGrouped(hi)) && ok;
    }
  }
  // Commit stands before ok, so it is called even after a refused write. When the caller already
  // holds the file, only the write result is returned and the commit is left to that caller.
  return own ? ini.Commit() && ok : ok;
}

}  // namespace orv

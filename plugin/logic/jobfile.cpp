/*
 * Carries job settings between an ini file and the JobMain and SubJob structs, and from those into
 * receiver settings blocks. Reading starts from defaults chosen by JobReader, and a numeric key
 * replaces its default only when it parses and lies in range. Writing goes through Writer, which
 * gathers failures into one result. The Fill functions turn stored bandwidths into positions in
 * the helper record's lists and end with RecalcReceiverValues.
 */
#include "jobfile.h"

#include <algorithm>
#include <cmath>

#include "helpers.h"
#include "text.h"

namespace orv {
namespace {

// A frequency text: the dots removed, a whole number of hertz in 0..kJobMaxFreq.
bool ParseFreqText(const std::string& text, int64_t& hz) {
  // The dots are digit grouping: "100.000.000" gives 100000000. On refusal hz keeps its old value,
  // which Reader::Freq relies on.
  std::string digits;
  digits.reserve(text.size());
  for (char c : text)
    if (c != '.') digits += c;
  int64_t v = 0;
  if (!TryStrToInt64(digits, v) || v < 0 || v > kJobMaxFreq) return false;
  hz = v;
  return true;
}

// Reads one section. The v argument of its methods is both default and result, so it must hold the
// default before the call. The ini file is held by reference and must outlive the reader.
class Reader {
 public:
  Reader(const TIniFile& ini, std::string section) : ini_(ini), section_(std::move(section)) {}

  bool Has(const char* key) const { return ini_.ValueExists(section_, key); }

  void Bool(const char* key, bool& v) const { v = ini_.ReadBool(section_, key, v); }

  void Int(const char* key, int32_t& v, int32_t lo, int32_t hi) const {
    int64_t r = 0;
    // Parsed as 64 bits and checked before narrowing, so 5000000000 is refused, not wrapped. A
    // value out of range isn't moved to the nearest limit: "Ncom=9" leaves the default 1.
    if (TryStrToInt64(ini_.ReadString(section_, key, ""), r) && r >= lo && r <= hi)
      v = int32_t(r);
  }

  // A list index: any whole number; it is fitted to its list where the list is known.
  void Index(const char* key, int32_t& v) const { Int(key, v, INT32_MIN, INT32_MAX); }

  void Spectrum(const char* key, int32_t& v) const { Int(key, v, 0, 2); }

  void Freq(const char* key, int64_t& v) const {
    int64_t hz = 0;
    if (ParseFreqText(ini_.ReadString(section_, key, ""), hz)) v = hz;
  }

  void Bandwidth(const char* key, int32_t& v, BandwidthKind kind) const {
    // -1 lies outside the accepted range, so it remains only when the key is missing or refused,
    // and v then keeps its default.
    int32_t stored = -1;
    Int(key, stored, 0, INT32_MAX);
    if (stored >= 0) v = BandwidthFromStored(stored, kind);
  }

  void Text(const char* key, std::string& v) const {
    if (Has(key)) v = ini_.ReadString(section_, key, v);
  }

  // A decimal number kept as its text; accepted only when lo < value <= hi.
  void DecimalText(const char* key, std::string& v, double lo, double hi) const {
    if (!Has(key)) return;
    std::string t = ini_.ReadString(section_, key, "");
    // NaN as the default makes text that isn't a number fail the isfinite test. With limits 0 and
    // 50, "0" is refused and "50" accepted.
    double d = StrToFloatDef(t, std::nan(""));
    if (std::isfinite(d) && d > lo && d <= hi) v = t;
  }

 private:
  const TIniFile& ini_;
  std::string section_;
};

// Text values stay on their line: a line break becomes the list separator "|".
std::string OneLine(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' || s[i] == '\n') {
      // A CR LF pair counts as one break: "1000\r\n2000" becomes "1000|2000", which ToneListText
      // and SplitToneLines take apart again.
      if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
      out += '|';
    } else {
      out += s[i];
    }
  }
  return out;
}

// Writes one section and remembers whether a write failed. WriteString stands before ok_ in the
// test, so the later keys are still written after a failure.
class Writer {
 public:
  Writer(TIniFile& ini, std::string section) : ini_(ini), section_(std::move(section)) {}
  void Text(const char* key, const std::string& v) { ok_ = ini_.WriteString(section_, key, OneLine(v)) && ok_; }
  void Int(const char* key, int64_t v) { Text(key, IntToStr(v)); }
  void Bool(const char* key, bool v) { Text(key, v ? "1" : "0"); }
  void Freq(const char* key, int64_t v) { Text(key, FormatFreqGrouped(v)); }
  bool ok() const { return ok_; }

 private:
  TIniFile& ini_;
  std::string section_;
  bool ok_ = true;
};

}  // namespace

// WriteSubJob applies this test as well, which keeps a sub-job from being written over the main or
// the sweep section.
bool IsSubJobSection(const std::string& name) {
  if (name.empty() || name[0] == '_') return false;
  return !SameText1251(name, kJobMainSection) && !SameText1251(name, kJobSweepSection);
}

std::vector<std::string> ListSubJobSections(const TIniFile& ini) {
  std::vector<std::string> out;
  for (const std::string& s : ini.ReadSections())
    if (IsSubJobSection(s)) out.push_back(s);
  return out;
}

bool JobHasRun(const TIniFile& ini) { return ini.SectionExists(kJobSweepSection); }

int32_t BandwidthFromStored(int32_t stored, BandwidthKind kind) {
  // Values below 10 are positions in a 10, 30, 100, 300 series; from 10 up they are the bandwidth
  // itself and pass unchanged, as do negative ones.
  if (stored >= 10 || stored < 0) return stored;
  // The RBW series starts three places higher. Stored 0 gives 10 for VBW but 300 for RBW, where k
  // = 3 is odd and 30 is multiplied by 10 once. The largest result, 10000000 for RBW 9, fits 32
  // bits.
  const int k = kind == BandwidthKind::Rbw ? stored + 3 : stored;
  int32_t v = k % 2 != 0 ? 30 : 10;
  for (int i = 0; i < k / 2; ++i) v *= 10;
  return v;
}

std::string ToneListText(const std::string& stored) {
  std::string out = stored;
  std::replace(out.begin(), out.end(), '|', '\n');
  return out;
}

std::vector<std::string> SplitToneLines(const std::string& stored) {
  std::vector<std::string> out;
  std::string cur;
  auto flush = [&] {
    size_t a = 0, b = cur.size();
    while (a < b && (cur[a] == ' ' || cur[a] == '\t')) ++a;
    while (b > a && (cur[b - 1] == ' ' || cur[b - 1] == '\t')) --b;
    // Blank pieces are dropped, so a CR LF pair, which flushes twice, adds no empty line: " 400
    // ||1000" gives "400" and "1000".
    if (b > a) out.push_back(cur.substr(a, b - a));
    cur.clear();
  };
  for (char c : stored) {
    if (c == '|' || c == '\r' || c == '\n') flush();
    else cur += c;
  }
  // The last piece has no separator behind it and would be lost without this call.
  flush();
  return out;
}

std::vector<int32_t> ToneFrequencies(const std::string& stored) {
  std::vector<int32_t> out;
  for (const std::string& l : SplitToneLines(stored)) {
    int64_t v = 0;
    // Unusable lines are skipped without notice, so positions here needn't match those of
    // SplitToneLines: "abc|0|1000" gives the single entry 1000. The result may be empty.
    if (TryStrToInt64(l, v) && v >= 1 && v <= 100000) out.push_back(int32_t(v));
  }
  return out;
}

JobMain JobMainDefaults(JobReader reader) {
  JobMain j;
  // Keys only the run reads: the same for every reader.
  j.SpanIzm = 1000000;
  j.SweepTimeIzm = 400;
  j.MaxCountIzm = 3;
  j.IndexIzm = 2;
  j.FiltrIzm = false;

  j.Pause = false;
  j.AttIzm = 0;
  j.RbwIzm = 30000;
  j.VbwIzm = 30000;
  j.DataBase = 0;
  j.Calibration = false;
  j.FList = "1000";
  j.CorrIzm = true;
  j.IzmSnd = true;
  j.ManComm = false;
  j.AutoDel = false;
  j.IzmTime = 500;
  j.ComOrder = 1;
  j.TimeOn = 400;
  j.TimeOff = 400;
  j.Ncom = 1;
  // A missing key means different things to different readers: without "E-comp" the run gets false
  // and the others true. Changing a default in one branch therefore widens or narrows that gap.
  if (reader == JobReader::Run) {
    j.RefIzm = 7;
    j.EComp = false;
    j.HComp = false;
    j.ComChan = 0;
  } else {
    j.RefIzm = 5;
    j.EComp = true;
    j.HComp = true;
    j.ComChan = -1;
  }
  return j;
}

SubJob SubJobDefaults(JobReader reader) {
  SubJob s;
  s.Fmax = 1000000000;
  s.AttScan = 0;
  s.VbwScan = 10000;
  s.RbwScan = 10000;
  s.VbwMode = 300;
  s.RbwMode = 300;
  s.FiltrMode = false;
  s.SweepTimeMode = 400;
  switch (reader) {
    case JobReader::Editor:
    case JobReader::Check:
      // Check differs from Editor in Fmin and RefLevelScan alone.
      s.Fmin = reader == JobReader::Check ? 1000000 : 10000;
      s.RefLevelScan = reader == JobReader::Check ? 5 : 7;
      s.Squelch = "5";
      s.SpanScan = 0;  // derived from the search RBW
      s.MaxCountScan = 5;
      s.SweepTimeScan = 50;
      s.IndexScan = 0;
      s.FiltrScan = true;
      s.MaxCountMode = 5;
      s.SpanMode = 50000;
      s.IndexMode = 0;
      break;
    case JobReader::Run:
      s.Fmin = 100000;
      s.RefLevelScan = 7;
      s.Squelch = "7";
      s.SpanScan = 1000000;
      s.MaxCountScan = 5;
      s.SweepTimeScan = 400;
      s.IndexScan = 1;  // mean: spectrum mode 3, averaging
      s.FiltrScan = false;
      s.MaxCountMode = 3;
      s.SpanMode = 1000000;
      s.IndexMode = 2;
      break;
  }
  return s;
}

JobMain ReadJobMain(const TIniFile& ini, JobReader reader) {
  JobMain j = JobMainDefaults(reader);
  Reader r(ini, kJobMainSection);
  r.Bool("Pause", j.Pause);
  r.Index("REF_izm", j.RefIzm);
  r.Index("ATT_izm", j.AttIzm);
  r.Bandwidth("RBW_izm", j.RbwIzm, BandwidthKind::Rbw);
  r.Bandwidth("VBW_izm", j.VbwIzm, BandwidthKind::Vbw);
  {
    // Read as a number and reduced to 0 or 1, so "DataBase=5" counts as 1; a missing or bad key
    // leaves the default.
    int32_t db = j.DataBase;
    r.Index("DataBase", db);
    j.DataBase = db != 0 ? 1 : 0;
  }
  r.Text("EDataBaseFile", j.EDataBaseFile);
  r.Text("HDataBaseFile", j.HDataBaseFile);
  r.Bool("E-comp", j.EComp);
  r.Bool("H-comp", j.HComp);
  r.Bool("Calibration", j.Calibration);
  r.Text("FList", j.FList);
  r.Bool("CorrIzm", j.CorrIzm);
  r.Bool("IzmSnd", j.IzmSnd);
  r.Bool("ManComm", j.ManComm);
  r.Bool("AutoDel", j.AutoDel);
  r.Int("IzmTime", j.IzmTime, 0, kJobMaxMs);
  r.Int("ComOrder", j.ComOrder, 0, 1);
  r.Int("ComChan", j.ComChan, -1, 6);
  r.Int("Time_ON", j.TimeOn, 0, kJobMaxMs);
  r.Int("Time_OFF", j.TimeOff, 0, kJobMaxMs);
  r.Int("Ncom", j.Ncom, 1, 5);
  // The other readers keep the defaults for these keys, and WriteJobMain doesn't write them.
  if (reader == JobReader::Run) {
    r.Freq("Span_izm", j.SpanIzm);
    r.Int("SweepTime_izm", j.SweepTimeIzm, 0, kJobMaxMs);
    r.Int("MaxCount_izm", j.MaxCountIzm, 0, kJobMaxSweepCount);
    r.Spectrum("Index_izm", j.IndexIzm);
    r.Bool("Filtr_izm", j.FiltrIzm);
  }
  return j;
}

SubJob ReadSubJob(const TIniFile& ini, const std::string& section, JobReader reader) {
  SubJob s = SubJobDefaults(reader);
  Reader r(ini, section);
  r.Freq("Fmin", s.Fmin);
  r.Freq("Fmax", s.Fmax);
  r.Index("REF_LevelScan", s.RefLevelScan);
  r.Index("AttScan", s.AttScan);
  r.Bandwidth("VBWScan", s.VbwScan, BandwidthKind::Vbw);
  r.Bandwidth("RBWScan", s.RbwScan, BandwidthKind::Rbw);
  r.Bandwidth("VBWMode", s.VbwMode, BandwidthKind::Vbw);
  r.Bandwidth("RBWMode", s.RbwMode, BandwidthKind::Rbw);
  // The check needs no more than the keys above. The remaining fields still hold defaults, so
  // writing this result back with WriteSubJob would replace the stored values with them.
  if (reader == JobReader::Check) return s;

  // The run accepts a squelch above 0 and up to 50 and otherwise keeps "7". It alone reads
  // SpanScan; for the editor that stays 0.
  if (reader == JobReader::Run) {
    r.DecimalText("Squelch", s.Squelch, 0, 50);
    r.Freq("SpanScan", s.SpanScan);
  } else {
    // The editor shows any number, so the operator sees (and must mend) a bad one.
    r.DecimalText("Squelch", s.Squelch, -HUGE_VAL, HUGE_VAL);
  }
  r.Int("MaxCountScan", s.MaxCountScan, 0, kJobMaxSweepCount);
  r.Int("SweepTimeScan", s.SweepTimeScan, 0, kJobMaxMs);
  r.Spectrum("IndexScan", s.IndexScan);
  r.Bool("FiltrScan", s.FiltrScan);
  r.Int("SweepTimeMode", s.SweepTimeMode, 0, kJobMaxMs);
  r.Int("MaxCountMode", s.MaxCountMode, 0, kJobMaxSweepCount);
  r.Freq("SpanMode", s.SpanMode);
  r.Spectrum("IndexMode", s.IndexMode);
  r.Bool("FiltrMode", s.FiltrMode);
  return s;
}

// The editor's reader lets through numbers outside the run's limits, and no range is checked here;
// def stands in just for text that isn't a number.
double SquelchDb(const SubJob& s, double def) { return StrToFloatDef(s.Squelch, def); }

// Picks out the record values that WriteJobMain stores as SIZ, MIN, MAX, tSfrq and tSver.
// ReadJobMain doesn't read them back.
JobRecordInfo JobRecordInfoOf(const TRPUdata& rec) {
  JobRecordInfo i;
  i.Points = rec.Points;
  i.FLow = rec.FLow;
  i.FHigh = rec.FHigh;
  i.MinSweepFreq = rec.MinSweepFreq;
  i.MinSweepZero = rec.MinSweepZero;
  return i;
}

bool IsWritableSectionName(const std::string& name) {
  // A settings file reads section names without the blanks around them.
  if (name.empty() || name.front() == ' ' || name.back() == ' ' || name.front() == '\t' ||
      name.back() == '\t')
    return false;
  for (char c : name)
    if (c == '[' || c == ']' || c == '\r' || c == '\n' || c == '\0') return false;
  return true;
}

bool WriteJobMain(TIniFile& ini, const JobMain& j, const JobRecordInfo& info) {
  Writer w(ini, kJobMainSection);
  w.Text("SubSys", "Brena");
  w.Bool("Pause", j.Pause);
  w.Int("REF_izm", j.RefIzm);
  w.Int("ATT_izm", j.AttIzm);
  // Bandwidths are written in full, so a job that held a series position such as 3 holds the value
  // itself after saving. BandwidthFromStored passes values from 10 up unchanged.
  w.Int("RBW_izm", j.RbwIzm);
  w.Int("VBW_izm", j.VbwIzm);
  w.Int("DataBase", j.DataBase != 0 ? 1 : 0);
  w.Text("EDataBaseFile", j.EDataBaseFile);
  w.Text("HDataBaseFile", j.HDataBaseFile);
  w.Bool("E-comp", j.EComp);
  w.Bool("H-comp", j.HComp);
  w.Bool("Calibration", j.Calibration);
  w.Int("SIZ", info.Points);
  w.Int("MIN", info.FLow);
  w.Int("MAX", info.FHigh);
  w.Int("tSfrq", info.MinSweepFreq);
  w.Int("tSver", info.MinSweepZero);
  w.Text("FList", j.FList);
  w.Bool("CorrIzm", j.CorrIzm);
  w.Bool("IzmSnd", j.IzmSnd);
  w.Bool("ManComm", j.ManComm);
  w.Bool("AutoDel", j.AutoDel);
  w.Int("IzmTime", j.IzmTime);
  w.Int("ComOrder", j.ComOrder);
  w.Int("ComChan", j.ComChan);
  w.Int("Time_ON", j.TimeOn);
  w.Int("Time_OFF", j.TimeOff);
  w.Int("Ncom", j.Ncom);
  return w.ok();
}

bool WriteSubJob(TIniFile& ini, const std::string& section, const SubJob& s) {
  // Both tests come before the first write, so a refused name leaves the file untouched.
  if (!IsWritableSectionName(section) || !IsSubJobSection(section)) return false;
  Writer w(ini, section);
  w.Freq("Fmin", s.Fmin);
  w.Freq("Fmax", s.Fmax);
  w.Text("Squelch", s.Squelch);
  w.Freq("SpanScan", s.SpanScan);
  w.Int("REF_LevelScan", s.RefLevelScan);
  w.Int("LevelScan", 0);
  w.Int("AttScan", s.AttScan);
  w.Int("VBWScan", s.VbwScan);
  w.Int("RBWScan", s.RbwScan);
  w.Int("MaxCountScan", s.MaxCountScan);
  w.Int("SweepTimeScan", s.SweepTimeScan);
  w.Int("IndexScan", s.IndexScan);
  w.Bool("FiltrScan", s.FiltrScan);
  w.Int("VBWMode", s.VbwMode);
  w.Int("RBWMode", s.RbwMode);
  w.Int("SweepTimeMode", s.SweepTimeMode);
  w.Int("MaxCountMode", s.MaxCountMode);
  w.Freq("SpanMode", s.SpanMode);
  w.Int("IndexMode", s.IndexMode);
  w.Bool("FiltrMode", s.FiltrMode);
  return w.ok();
}

bool WriteSweepEnd(TIniFile& ini, const std::string& text) {
  return ini.WriteString(kJobSweepSection, kJobSweepEndKey, OneLine(text));
}

bool WriteJobDatabase(TIniFile& ini, int component, const std::string& path) {
  // The path and the flag reach the file in one write, whole (with the caller's, when
  // the caller holds the file).
  const bool own = ini.Hold();
  Writer w(ini, kJobMainSection);
  w.Text(component == 0 ? "EDataBaseFile" : "HDataBaseFile", path);
  w.Int("DataBase", 1);
  // Commit comes first in the test, so it runs even when a key failed. Under the caller's hold,
  // true means that the keys were accepted, not that they have reached the disk.
  return own ? ini.Commit() && w.ok() : w.ok();
}

namespace {

// Finds a bandwidth in the list that the member pointer selects. It gives 0 both without a helper
// record and for a value not in the list, so 0 doesn't prove a match: an unknown bandwidth ends up
// as the first entry.
int32_t ListIndex(const TRpuList TRPUdata::*list, int32_t hz) {
  TRPUdata* rec = HelperRecord();
  if (!rec) return 0;
  int32_t i = ValueListIndexOf(rec->*list, hz);
  return i < 0 ? 0 : i;
}

void FillCommon(TRpuSettings& b, int32_t sweepTime, int32_t count, int32_t spectrum, bool filter) {
  b.SweepTime = sweepTime;
  b.SweepCount = count;
  // The stored choice 0..2 becomes mode 2..4. The clamp covers structs that weren't filled through
  // Reader::Spectrum, which already refuses other values.
  b.SpecMode = Clamp(spectrum, 0, 2) + 2;
  // FrameOverlap multiplies by this order, so switching the filter on makes neighbouring search
  // frames overlap.
  b.FilterOrder = filter ? 1 : 0;
  b.SweepMode = 0;
  // Must stay last: it works on the finished block, so the callers set span, levels and bandwidth
  // indexes before they call FillCommon.
  RecalcReceiverValues(b);
}

}  // namespace

// Sets no frequency; b.Freq is left to the caller, as in the two functions below.
void FillMeasureBlock(const JobMain& j, TRpuSettings& b) {
  b.Span = j.SpanIzm;
  b.RefIdx = j.RefIzm;
  b.AttIdx = j.AttIzm;
  b.RBWIdx = ListIndex(&TRPUdata::RbwList, j.RbwIzm);
  b.VBWIdx = ListIndex(&TRPUdata::VbwList, j.VbwIzm);
  FillCommon(b, j.SweepTimeIzm, j.MaxCountIzm, j.IndexIzm, j.FiltrIzm);
}

// Expects a sub-job read for the run: one read for the editor carries SpanScan 0, a span that
// FrameStepOk refuses.
void FillSearchBlock(const SubJob& s, TRpuSettings& b) {
  b.Span = s.SpanScan;
  b.RefIdx = s.RefLevelScan;
  b.AttIdx = s.AttScan;
  b.RBWIdx = ListIndex(&TRPUdata::RbwList, s.RbwScan);
  b.VBWIdx = ListIndex(&TRPUdata::VbwList, s.VbwScan);
  FillCommon(b, s.SweepTimeScan, s.MaxCountScan, s.IndexScan, s.FiltrScan);
}

void FillModeBlock(const SubJob& s, const TRpuSettings& search, TRpuSettings& b) {
  b.Span = s.SpanMode;
  // A sub-job has no reference level or attenuator of its own for this block, so both come from
  // the search block, which must be filled first.
  b.RefIdx = search.RefIdx;
  b.AttIdx = search.AttIdx;
  b.RBWIdx = ListIndex(&TRPUdata::RbwList, s.RbwMode);
  b.VBWIdx = ListIndex(&TRPUdata::VbwList, s.VbwMode);
  FillCommon(b, s.SweepTimeMode, s.MaxCountMode, s.IndexMode, s.FiltrMode);
}

}  // namespace orv

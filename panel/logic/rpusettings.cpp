/*
 * Saves the receiver settings block to the RPU section and loads it back, converting between the
 * stored and the working forms. Bandwidths are stored in Hz and turned into list indexes on
 * loading, so the record's bandwidth lists must be filled first. Loading fills a copy, corrects
 * it, puts it into the record and only then has the derived values computed.
 */
#include "rpusettings.h"

#include "helpers.h"
#include "rpuvalue.h"

namespace orv {
namespace {
const char kRpu[] = "RPU";

// A grouped frequency text ("00.037.000.000") as a number; def when it is none.
int64_t ReadGrouped(const IniStore& ini, const char* key, const char* def) {
  std::string digits;
  for (char ch : ini.ReadString(kRpu, key, def))
    if (ch != '.') digits += ch;
  int64_t v = 0;
  if (TryStrToInt64(digits, v) && v >= 0) return v;
  return StrToInt64NoDots(def);
}
}  // namespace

bool SaveRpuSettings(IniStore& ini, const TRpuSettings& block, int32_t progDelay,
                     const std::string& driverKey) {
  // The results are joined with &=, which does not short-circuit: the remaining keys are still
  // written after one has failed.
  bool ok = true;
  if (!driverKey.empty()) ok &= ini.WriteInteger(kRpu, driverKey, progDelay);
  ok &= ini.WriteInteger(kRpu, "SweepTime", block.SweepTime);
  // A Span of 0 would lose the width to return to; the zero-span state itself is kept by the
  // "razv" key.
  const int64_t span = block.Span != 0 ? block.Span : block.SavedSpan;
  ok &= ini.WriteString(kRpu, "Span", FormatFreqGrouped(span));
  ok &= ini.WriteString(kRpu, "Frequency", FormatFreqGrouped(block.Freq));
  ok &= ini.WriteInteger(kRpu, "Att", block.AttIdx);
  ok &= ini.WriteInteger(kRpu, "REF_Level", block.RefIdx);
  ok &= ini.WriteInteger(kRpu, "RBW", block.RBW);
  ok &= ini.WriteInteger(kRpu, "VBW", block.VBW);
  ok &= ini.WriteInteger(kRpu, "typSpec", block.SpecMode);
  ok &= ini.WriteInteger(kRpu, "razv", block.SweepMode);
  ok &= ini.WriteBool(kRpu, "Filtr", block.FilterOrder != 0);
  return ok;
}

void LoadRpuSettings(const IniStore& ini, TRPUdata& rec, const std::string& driverKey,
                     bool attEnabled) {
  int32_t delay = driverKey.empty() ? 0 : ini.ReadInteger(kRpu, driverKey, 0);
  // A delay out of range is dropped, not clamped: 10001 becomes 0, not 10000.
  if (delay < 0 || delay > kMaxProgDelay) delay = 0;
  rec.ProgDelay = delay;

  // Starting from the current block keeps the fields that have no key here, such as SavedSpan.
  TRpuSettings b = rec.Settings;
  b.SweepTime = ini.ReadInteger(kRpu, "SweepTime", 50);
  b.Span = ReadGrouped(ini, "Span", "00.005.000.000");
  b.Freq = ReadGrouped(ini, "Frequency", "00.037.000.000");
  b.AttIdx = attEnabled ? ini.ReadInteger(kRpu, "Att", 0) : 0;
  // The index is taken as stored; RecalcPanelBlock limits it once the attenuator index is known.
  b.RefIdx = ini.ReadInteger(kRpu, "REF_Level", 5);
  b.RBWIdx = ValueListIndexOf(rec.RbwList, ini.ReadInteger(kRpu, "RBW", 10000));
  b.VBWIdx = ValueListIndexOf(rec.VbwList, ini.ReadInteger(kRpu, "VBW", 3000));
  b.SpecMode = ini.ReadInteger(kRpu, "typSpec", 0);
  b.SweepMode = ini.ReadInteger(kRpu, "razv", 0);
  b.FilterOrder = ini.ReadBool(kRpu, "Filtr", false) ? 9 : 0;
  if (b.SweepTime <= 0) b.SweepTime = 50;
  if (b.SpecMode < 0 || b.SpecMode > 4) b.SpecMode = 0;
  if (b.SweepMode < 0 || b.SweepMode > 2) b.SweepMode = 0;
  if (b.SweepMode == 1) {
    // Zero span: the stored span is the one to come back to.
    if (b.Span != 0) b.SavedSpan = b.Span;
    b.Span = 0;
  }
  rec.Settings = b;
  // The record's own block is passed, not the copy, so that RefList.cur follows the limited index.
  // TopLevel is set afterwards because RefLevel is derived here.
  RecalcPanelBlock(rec.Settings, rec);
  rec.Settings.SweepCount = 0;
  rec.TopLevel = rec.Settings.RefLevel;
}

bool ParseProgDelay(const std::string& text, int32_t& ms) {
  int64_t v = 0;
  if (!TryStrToInt64(text, v) || v < 0 || v > kMaxProgDelay) return false;
  ms = int32_t(v);
  return true;
}

}  // namespace orv

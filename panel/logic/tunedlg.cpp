/*
 * Turns the text and the result of the tuning dialogs into numbers, messages and a settings block,
 * keeping no state of its own. The field checks deliver the numbers that CentreDialogRequest later
 * turns into a centre and span. The [Mode] part loads or saves a TModeIni, from which ModeBlock
 * builds the block.
 */
#include "tunedlg.h"

#include "dialogs.h"
#include "helpers.h"

namespace orv {

int64_t DialogFieldValue(const std::string& valueText) {
  int64_t v = -1;
  return TryStrToInt64(valueText, v) ? v : -1;
}

std::string CheckCentreField(const std::string& fcText, int64_t& centre) {
  centre = DialogFieldValue(fcText);
  return centre < 0 ? "Неправильный ввод!" : "";
}

std::string CheckRangeFields(const std::string& minText, const std::string& maxText, int64_t& a,
                             int64_t& b) {
  a = DialogFieldValue(minText);
  // Set before the first return, so the caller gets -1 and no stale value when the minimum is
  // already wrong.
  b = -1;
  if (a < 0) return "Неправильный ввод Fмин!";
  b = DialogFieldValue(maxText);
  if (b < 0) return "Неправильный ввод Fмакс!";
  if (a < b) return "";
  return "Fмакс меньше или равно Fмин!";
}

bool CentreDialogRequest(int result, int64_t centre, int64_t a, int64_t b, int64_t span,
                         int64_t& outCentre, int64_t& outSpan) {
  if (result == dlg::mrOk) {
    outCentre = centre;
    outSpan = span;
    return true;
  }
  if (result == dlg::mrYes) {
    // Halving the width avoids the sum a + b; a range of 100 to 201 gives centre 150 and span 101.
    outCentre = a + (b - a) / 2;
    outSpan = b - a;
    return true;
  }
  return false;
}

TModeIni LoadModeIni(const IniStore& ini) {
  TModeIni m;
  // The struct's own defaults serve as fallbacks, so a missing key keeps its default.
  m.RefIdx = ini.ReadInteger("Mode", "REF_Level", m.RefIdx);
  m.AttIdx = ini.ReadInteger("Mode", "Att", m.AttIdx);
  m.Span = ini.ReadString("Mode", "Span", m.Span);
  m.RBW = ini.ReadInteger("Mode", "RBW", m.RBW);
  m.VBW = ini.ReadInteger("Mode", "VBW", m.VBW);
  m.SweepTime = ini.ReadInteger("Mode", "tSpan", m.SweepTime);
  return m;
}

bool SaveModeIni(IniStore& ini, const TModeIni& m) {
  bool ok = ini.WriteInteger("Mode", "REF_Level", m.RefIdx);
  // The write stands left of &&, so it still runs after an earlier one has failed.
  ok = ini.WriteInteger("Mode", "Att", m.AttIdx) && ok;
  ok = ini.WriteString("Mode", "Span", m.Span) && ok;
  ok = ini.WriteInteger("Mode", "RBW", m.RBW) && ok;
  ok = ini.WriteInteger("Mode", "VBW", m.VBW) && ok;
  ok = ini.WriteInteger("Mode", "tSpan", m.SweepTime) && ok;
  return ok;
}

TRpuSettings ModeBlock(const TModeIni& m, const TRPUdata& rec) {
  TRpuSettings b{};
  b.RefIdx = m.RefIdx;
  b.AttIdx = m.AttIdx;
  b.Span = StrToInt64NoDots(m.Span);
  b.HalfSpan = b.Span / 2;
  b.RBWIdx = ValueListIndexOf(rec.RbwList, m.RBW);
  b.VBWIdx = ValueListIndexOf(rec.VbwList, m.VBW);
  b.SweepTime = m.SweepTime;
  b.SweepMode = 0;
  return b;
}

std::string ModeSweepTimeText(const std::string& text) {
  int64_t v = 0;
  // The 32-bit check matters because the sweep time is stored as int32_t: "3000000000" is a
  // number, yet is replaced.
  if (TryStrToInt64(text, v) && v >= INT32_MIN && v <= INT32_MAX) return text;
  return "2000";
}

int32_t ModeSweepTimeOf(const std::string& text) { return StrToIntDef(text, 100); }

}  // namespace orv

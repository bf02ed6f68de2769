/*
 * Turns receiver data, a stored signal or a modulation record into editable texts, checks the
 * edited texts and stores them in the results tables. The Check functions return an empty string
 * on success and fill their out argument only then, so test the text before calling a Store
 * function. The Store functions work on the model's current component and selected row, change the
 * tables inside GuardTables and set the selection afterwards.
 */
#include "manual_entry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "helpers.h"

namespace orv {

namespace {

// Removes blanks inside the text too, so "1 000" is read as 1000.
std::string WithoutBlanks(const std::string& s) {
  std::string r;
  for (char c : s)
    if (c != ' ' && c != '\t') r += c;
  return r;
}

bool Blank(const std::string& s) { return WithoutBlanks(s).empty(); }

// A number with "." or "," as decimal point; NaN when it is none.
double Number(const std::string& s) {
  // NaN fails every comparison, which is why the callers test !(x >= 0): that one condition
  // refuses both negative numbers and unreadable text.
  return StrToFloatDef(WithoutBlanks(s), std::numeric_limits<double>::quiet_NaN());
}

}  // namespace

// Editing needs a selected row; without one the choice falls back to adding.
int EffectiveHandChoice(int choice, bool hasSelection) {
  return choice == hcEdit && !hasSelection ? int(hcAdd) : choice;
}

bool HandChoiceEdits(int choice) { return choice == hcEdit || choice == hcAdd; }

// Uses the largest unit that divides evenly, so no digits are lost: 3000000 gives "3 МГц", 1500000
// gives "1500 кГц" and 1500 gives "1500 Гц".
std::string BandwidthText(int32_t hz) {
  if (hz >= 1000000 && hz % 1000000 == 0) return IntToStr(hz / 1000000) + " МГц";
  if (hz >= 1000 && hz % 1000 == 0) return IntToStr(hz / 1000) + " кГц";
  return IntToStr(hz) + " Гц";
}

std::vector<std::string> RbwItems(const TRpuList& rbw) {
  std::vector<std::string> v;
  // Bounds the loop whatever count the list holds; a negative count gives no items.
  const int32_t n = std::clamp<int32_t>(rbw.count, 0, 1024);
  if (!rbw.values) return v;
  for (int32_t i = 0; i < n; ++i) v.push_back(BandwidthText(rbw.values[i]));
  return v;
}

// Takes the first entry not below hz, which relies on ascending values. With 1000, 3000, 10000, a
// width of 2000 gives index 1 and 20000 gives the last, 2. An empty list gives -1.
int RbwIndexFor(const TRpuList& rbw, int64_t hz) {
  const int32_t n = rbw.values ? std::clamp<int32_t>(rbw.count, 0, 1024) : 0;
  if (n == 0) return -1;
  for (int32_t i = 0; i < n; ++i)
    if (int64_t(rbw.values[i]) >= hz) return i;
  return n - 1;
}

THandFields HandFieldsForAdd(const TRPUdata& rec) {
  THandFields f;
  const TRpuSettings s = rec.Settings;
  f.F = FormatFreqGrouped(s.Freq);
  const int32_t n = std::clamp<int32_t>(int32_t{rec.Points}, 0, kMaxPoints);
  // The suggested level is the middle point of the last trace, matching the centre frequency
  // offered above; 0 without a trace.
  f.Level = FixedText(n > 0 ? double(rec.Levels[n / 2]) : 0.0, 2);
  const TRpuList rbw = rec.RbwList;
  const int32_t count = rbw.values ? std::clamp<int32_t>(rbw.count, 0, 1024) : 0;
  f.RbwIndex = count > 0 ? std::clamp<int32_t>(rbw.cur, 0, count - 1) : -1;
  return f;
}

THandFields HandFieldsForEdit(const TSignal& s, const TRpuList& rbw) {
  THandFields f;
  f.F = FormatFreqGrouped(s.F);
  f.Level = FixedText(s.U, 2);
  // The "not measured" marker is shown as an empty field, and CheckHandFields turns an empty field
  // back into the marker, so an unedited signal keeps it.
  f.Noise = s.N == kNoiseNotMeasured ? std::string() : FixedText(s.N, 2);
  f.RbwIndex = RbwIndexFor(rbw, s.rbw);
  return f;
}

std::string CheckHandFields(const THandFields& f, const TRpuList& rbw, THandEntry& out) {
  THandEntry e;
  int64_t freq = 0;
  const std::string digits = ReplaceAll(WithoutBlanks(f.F), ".", "");
  if (!TryStrToInt64(digits, freq) || freq <= 0) return "Частота введена неправильно!";
  e.F = freq;
  const double u = Number(f.Level);
  if (!(u >= 0)) return "Уровень сигнала введен неправильно!";
  e.U = u;
  if (Blank(f.Noise)) {
    e.N = kNoiseNotMeasured;
  } else {
    const double n = Number(f.Noise);
    if (!(n >= 0)) return "Уровень шума введен неправильно!";
    e.N = n;
  }
  const int32_t count = rbw.values ? std::clamp<int32_t>(rbw.count, 0, 1024) : 0;
  // An index of -1, meaning no choice, is clamped to the first entry; 0 is stored when there is no
  // list.
  e.rbw = count > 0 ? rbw.values[std::clamp(f.RbwIndex, 0, count - 1)] : 0;
  out = e;
  return std::string();
}

bool StoreHandEntry(TResultsModel& m, bool add, const THandEntry& e) {
  const int comp = m.Component;
  int row = m.Selected;
  if (!add && row < 0) return false;
  bool done = false;
  const bool ok = GuardTables([&] {
    TSignal s;
    // Adding creates an empty row first and then shares the fill-in below with editing. Editing
    // starts from the stored signal, so fields not set here survive.
    if (add) {
      row = m.Tables.AddSignal(comp, s);
    } else if (!m.Tables.GetSignal(comp, row, s)) {
      return;
    }
    s.F = e.F;
    s.U = e.U;
    s.N = e.N;
    s.dF = 0;
    s.rbw = e.rbw;
    done = m.Tables.SetSignal(comp, row, s);
  });
  // Runs even after a failure, so the view follows the tables, and before Select, which needs the
  // new row to be there.
  m.Refill();
  if (ok && done) m.Select(row);
  return ok && done;
}

TModFields ModFieldsOf(const TModRec& r) {
  TModFields f;
  f.F = IntToStr(r.F);
  f.Usnd = FixedText(r.Usnd, 1);
  f.AM = ModValueText(r.am, 3);
  f.AMN = ModValueText(r.amn, 3);
  f.FM = ModValueText(r.fm, 5);
  f.FMN = ModValueText(r.fmn, 5);
  return f;
}

std::string CheckModFields(const TModFields& f, TModRec& out) {
  TModRec r;
  int64_t tone = 0;
  // The tone is kept in 16 bits, so anything above 32767 is refused before the cast.
  if (!TryStrToInt64(WithoutBlanks(f.F), tone) || tone <= 0 || tone > INT16_MAX)
    return "Частота звука введена неправильно!";
  r.F = int16_t(tone);
  r.Usnd = Number(f.Usnd);
  // Unlike the modulation values below, the sound level may be negative; it only has to be finite.
  if (!std::isfinite(r.Usnd)) return "Уровень звука введен неправильно!";
  struct Field {
    const std::string& text;
    double& value;
    const char* error;
  } fields[] = {
      {f.AM, r.am, "Амплитудная модуляция введена неправильно!"},
      {f.AMN, r.amn, "Шум амплитудной модуляции введен неправильно!"},
      {f.FM, r.fm, "Девиация фазы введена неправильно!"},
      {f.FMN, r.fmn, "Фазовый шум введен неправильно!"},
  };
  for (Field& x : fields) {
    x.value = Number(x.text);
    if (!(x.value >= 0)) return x.error;
  }
  out = r;
  return std::string();
}

bool StoreModEntry(TResultsModel& m, bool add, const TModRec& r) {
  const int comp = m.Component, row = m.Selected;
  if (row < 0) return false;
  const int k = m.ModSelected;
  bool done = false;
  int at = -1;
  const bool ok = GuardTables([&] {
    std::vector<TModRec> mods = m.Tables.Mods(comp, row);
    // Without a valid selected record the entry is appended, even when add is false.
    if (add || k < 0 || k >= int(mods.size())) {
      mods.push_back(r);
      at = int(mods.size()) - 1;
    } else {
      mods[size_t(k)] = r;
      at = k;
    }
    // Sorted by tone; rows of one tone keep their order.
    std::vector<int> order(mods.size());
    // Sorts indexes instead of the records so the stored one can be found again. Adding 700 to
    // tones 400 and 1000 gives at = 2 and order 0, 2, 1, so it ends up in row 1.
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return mods[size_t(a)].F < mods[size_t(b)].F; });
    m.Tables.ClearMods(comp, row);
    done = true;
    int sortedAt = -1;
    for (size_t i = 0; i < order.size(); ++i) {
      // AddMod stands before "&& done", so one refused record doesn't drop the rest after the list
      // was cleared.
      done = m.Tables.AddMod(comp, row, mods[size_t(order[i])]) && done;
      if (order[i] == at) sortedAt = int(i);
    }
    at = sortedAt;
  });
  m.Select(row);
  // Set after Select, so that the stored record is the one left selected whatever Select does.
  if (ok && done) m.ModSelected = at;
  return ok && done;
}

}  // namespace orv

/*
 * Turns the result tables into rows of text for the results window and carries out the operator's
 * actions on them. The formatting functions build captions from signal and tone records, and
 * TResultsModel keeps the shown component, the selection and the button flags. An action changes
 * Tables inside Guard and then calls RefillRows or RefillMods, so the rows follow the records and
 * a thrown table error becomes a message box and a false result. Row i and record i of the
 * component's table are the same signal, which is why indexes pass between them unconverted.
 * Saving first compares antenna paths, may shift stored levels, and then writes the whole file.
 */
#include "results.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "afu.h"
#include "dialogs.h"
#include "helpers.h"
#include "inifile.h"
#include "orvantdata.h"

namespace orv {

namespace {

// Shared by the readers and the writer below, so a changed name would leave the saved window keys
// unread.
const char* const kSection = "Brena";

std::string DeviceText(const TAfuDevice& d) { return AfuDeviceName(d.name); }

}  // namespace

// Non-finite values get fixed words here, so the digit conversion below sees finite numbers alone.
std::string FixedText(double v, int decimals) {
  if (!std::isfinite(v)) return std::isnan(v) ? "nan" : (v < 0 ? "-inf" : "inf");
  // The largest double has 309 digits before the point; with sign and point that leaves room for
  // 89 decimals. A longer result fails in to_chars and gives an empty string.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return std::string();
  std::string s(buf, r.ptr);
  // "-0.00" reads as 0.
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

// Noise stays empty below -50.0; exactly -50.0 is still shown, and so is a NaN, because the
// comparison is negated.
TSignalRow SignalRow(const TSignal& s) {
  TSignalRow r;
  r.Caption = FormatFreqGrouped(s.F);
  r.Level = FixedText(s.U, 2);
  if (!(s.N < -50.0)) r.Noise = FixedText(s.N, 2);
  r.State = s.stat;
  return r;
}

std::string ModValueText(double v, int decimals) {
  return v < 0 ? std::string() : FixedText(v, decimals);
}

// Fdev is the tone frequency times fm: a tone of 1000 Hz with fm 0.005 shows "5.0". A negative fm
// means no measurement, so the product is left empty too.
TModRow ModRow(const TModRec& m) {
  TModRow r;
  r.Caption = IntToStr(m.F);
  r.Usnd = FixedText(m.Usnd, 1);
  r.Am = ModValueText(m.am, 3);
  r.Amn = ModValueText(m.amn, 3);
  r.Fm = ModValueText(m.fm, 5);
  r.Fmn = ModValueText(m.fmn, 5);
  r.Fdev = m.fm < 0 ? std::string() : FixedText(double(m.F) * m.fm, 1);
  return r;
}

std::string LevelUnits(bool withAntenna) { return withAntenna ? "дБмкВ/м" : "дБмкВ"; }

std::string SignalCountText(int n) { return "Обнаружено сигналов: " + IntToStr(n); }

// Times are in days, so 0.001 day is 86.4 s and shows as 86. A non-finite difference counts as 0,
// and the clamp keeps the conversion to int64_t within range.
std::string ElapsedText(double start, double now) {
  double sec = std::trunc((now - start) * 86400.0);
  if (!std::isfinite(sec)) sec = 0;
  return IntToStr(int64_t(std::clamp(sec, -9e15, 9e15))) + " сек";
}

// The return value tells a known code from an unknown one: code 1, for example, has no case here,
// so it clears the text and gives false.
bool EndReasonText(int32_t reason, std::string& text) {
  switch (reason) {
    case erDone: text = "Задание завершено!"; break;
    case erOperatorStop: text = "Задание остановлено оператором!"; break;
    case erBackgroundRead: text = "Задание снято из-за ошибки чтения БД радиозагрузки!"; break;
    case erBackgroundFrame: text = "Задание снято из-за несоответствия БД радиозагрузки!"; break;
    case erJobLoad: text = "Задание снято из-за ошибки загрузки файла задания!"; break;
    case erReceiver: text = "Задание снято из-за ошибки анализатора спектра!"; break;
    case erDevice: text = "Задание снято из-за ошибки модуля ЦОС или измерителя шума!"; break;
    case erTables: text = "Задание снято из-за ошибки таблицы результатов!"; break;
    case erCalcStart: text = "Задание выполнено, расчет зон не запущен!"; break;
    case erDataFile: text = "Задание снято из-за ошибки файла данных!"; break;
    default: text.clear(); return false;
  }
  return true;
}

TResultsPlace ReadResultsPlace(const TIniFile& ini, TResultsPlace form, int formW, int formH,
                               int screenW, int screenH) {
  TResultsPlace p;
  p.Left = ini.ReadInteger(kSection, "LeftRes", form.Left);
  p.Top = ini.ReadInteger(kSection, "TopRes", form.Top);
  // With a screen 1920 wide and a form 400 wide, a stored Left of 2000 becomes 1520, so a window
  // saved on a wider screen comes back into view.
  if (p.Left >= screenW) p.Left = screenW - formW;
  if (p.Top >= screenH) p.Top = screenH - formH;
  return p;
}

std::string ReadCurrentJob(const TIniFile& ini) { return ini.ReadString(kSection, "Select", ""); }

bool ReadShowJobs(const TIniFile& ini) { return ini.ReadBool(kSection, "ShowJobs", false); }

bool WriteResultsPlace(TIniFile& ini, TResultsPlace place, bool shown, bool hasEditor,
                       bool editorShown) {
  // The keys reach the file in one write, whole (with the caller's, when the caller
  // holds the file).
  const bool own = ini.Hold();
  // The write stands before "&& ok" in the lines that follow, so one failed key does not keep the
  // others from being written.
  bool ok = ini.WriteInteger(kSection, "LeftRes", place.Left);
  ok = ini.WriteInteger(kSection, "TopRes", place.Top) && ok;
  ok = ini.WriteBool(kSection, "ShowRes", shown) && ok;
  if (hasEditor) ok = ini.WriteBool(kSection, "ShowJobs", editorShown) && ok;
  // Commits only a hold taken here; otherwise the outer holder commits. Commit comes before "&&
  // ok", so the keys that were accepted reach the file even if one failed.
  return own ? ini.Commit() && ok : ok;
}

// ---------------------------------------------------------------- the model

bool TResultsModel::Guard(const std::function<void()>& f) {
  // The public operations run their table work through here. It must wrap the refill as well,
  // since rebuilding rows reads the tables and can throw.
  std::string err;
  if (GuardTables(f, &err)) return true;
  dlg::MessageBox("Ошибка таблицы результатов:\n" + err, "ОШИБКА", dlg::MB_ICONERROR);
  return false;
}

bool TResultsModel::GuardStep(const std::function<bool()>& f) {
  bool done = false;
  return Guard([&] { done = f(); }) && done;
}

// Must run inside Guard. The signals are read first, then the selection is clamped, and only then
// are the tones read, because RefillMods uses Selected as a record index.
void TResultsModel::RefillRows() {
  Rows.clear();
  DeleteEnabled = false;
  for (const TSignal& s : Tables.Signals(Component)) {
    Rows.push_back(SignalRow(s));
    if (s.stat == kStatRejected) DeleteEnabled = true;
  }
  // With 4 rows left a selection of 4 becomes 3; with no rows it becomes -1, which is the "none"
  // value.
  if (Selected >= int(Rows.size())) Selected = int(Rows.size()) - 1;
  CountText = SignalCountText(int(Rows.size()));
  // While a job runs its levels come in the units of the antenna path it runs with,
  // set when its component starts; the stored path names them once it is saved.
  if (!Running) Units = LevelUnits(!Tables.AfuText("A" + CompLetter(Component)).empty());
  RefillMods();
  if (OnRows) OnRows();
}

void TResultsModel::RefillMods() {
  ModRows.clear();
  if (Selected >= 0)
    for (const TModRec& m : Tables.Mods(Component, Selected)) ModRows.push_back(ModRow(m));
  if (ModSelected >= int(ModRows.size())) ModSelected = int(ModRows.size()) - 1;
}

bool TResultsModel::Refill() {
  return Guard([&] { RefillRows(); });
}

// A failed save does not stop the switch: the new component is shown all the same and only the
// result is false. A thrown table error before Component is assigned leaves the old one shown.
bool TResultsModel::SwitchComponent(int comp, bool save) {
  bool saved = true;
  bool ok = Guard([&] {
    DeleteEnabled = false;
    // Creates the table before the save, so the file written next already contains it.
    Tables.Comp(comp);
    if (save) saved = SaveResultsBody();
    Component = comp == kCompH ? kCompH : kCompE;
    Selected = -1;
    ModSelected = -1;
    RefillRows();
  });
  return ok && saved;
}

bool TResultsModel::ClearSignals() {
  return Guard([&] {
    Tables.ClearSignals(Component);
    Selected = -1;
    ModSelected = -1;
    RefillRows();
    DeleteEnabled = false;
  });
}

bool TResultsModel::Select(int i) {
  return Guard([&] {
    Selected = (i >= 0 && i < int(Rows.size())) ? i : -1;
    ModSelected = -1;
    RefillMods();
  });
}

// Takes the frequency from the record, as the row holds it only as grouped text. Without an OnTune
// handler a valid selection still gives true.
bool TResultsModel::TuneSelected() {
  if (Selected < 0 || Selected >= int(Rows.size())) return false;
  TSignal s;
  bool got = false;
  if (!Guard([&] { got = Tables.GetSignal(Component, Selected, s); }) || !got) return false;
  if (OnTune) OnTune(s.F);
  return true;
}

// Reads tones without a Guard of its own, so callers run it inside theirs. TuneSelected guards
// itself and reports its own error. Index -1 clears the selection and tunes nothing, and nothing
// is tuned during a run.
void TResultsModel::SelectAndTune(int i) {
  Selected = (i >= 0 && i < int(Rows.size())) ? i : -1;
  ModSelected = -1;
  RefillMods();
  if (Selected >= 0 && !Running) TuneSelected();
}

bool TResultsModel::Mark(int i, int16_t stat) {
  return GuardStep([&] {
    bool done = Tables.SetStat(Component, i, stat);
    RefillRows();
    return done;
  });
}

// The button is off while the question is open and comes back on No. Outside a run the row that
// moved into the deleted place is selected and tuned; during a run the selection stays cleared and
// the receiver is left alone.
bool TResultsModel::DeleteSelected() {
  if (Selected < 0 || Selected >= int(Rows.size())) return false;
  DelRecEnabled = false;
  if (dlg::MessageBox("Удалить запись?", "ВНИМАНИЕ !", dlg::MB_YESNO | dlg::MB_ICONQUESTION) !=
      dlg::mrYes) {
    DelRecEnabled = true;
    return false;
  }
  bool done = false;
  bool ok = Guard([&] {
    int i = Selected;
    done = Tables.DeleteSignal(Component, i);
    Selected = -1;
    RefillRows();
    if (!Running) {
      // After deleting row 3 of 4, three rows remain and min(3, 2) selects row 2. Deleting the
      // only row gives -1.
      SelectAndTune(std::min(i, int(Rows.size()) - 1));
      DelRecEnabled = !Rows.empty();
    }
  });
  if (Running) DelRecEnabled = true;
  return ok && done;
}

bool TResultsModel::DeleteRejected() {
  return Guard([&] {
    // Goes from the end, because a deletion shifts the later records down and a forward pass would
    // skip the one that moves into the gap.
    for (int i = Tables.Count(Component) - 1; i >= 0; --i) {
      TSignal s;
      if (Tables.GetSignal(Component, i, s) && s.stat == kStatRejected)
        Tables.DeleteSignal(Component, i);
    }
    Selected = -1;
    RefillRows();
    if (!Rows.empty()) {
      DelRecEnabled = true;
      SelectAndTune(0);
    }
  });
}

bool TResultsModel::DeleteAll() {
  if (dlg::MessageBox("Удалить все записи?", "ВНИМАНИЕ !", dlg::MB_YESNO | dlg::MB_ICONQUESTION) !=
      dlg::mrYes)
    return false;
  return ClearSignals();
}

// The tone goes to the record numbered Selected, so a signal has to be selected first.
bool TResultsModel::AddMod(const TModRec& m) {
  if (Selected < 0) return false;
  return GuardStep([&] {
    bool done = Tables.AddMod(Component, Selected, m);
    RefillMods();
    return done;
  });
}

bool TResultsModel::DeleteSelectedMod() {
  if (Selected < 0 || ModSelected < 0) return false;
  return GuardStep([&] {
    bool done = Tables.DeleteMod(Component, Selected, ModSelected);
    RefillMods();
    return done;
  });
}

bool TResultsModel::DeleteAllMods() {
  if (Selected < 0) return false;
  return Guard([&] {
    Tables.ClearMods(Component, Selected);
    ModSelected = -1;
    RefillMods();
  });
}

// Sorting once is enough: a mean lies between its two frequencies, so the order holds through the
// merges. A table with fewer than two signals is left alone and counts as success.
bool TResultsModel::RemoveDuplicates(bool withMessages) {
  return Guard([&] {
    const int comp = Component;
    if (Tables.Count(comp) <= 1) return;
    Tables.SortByFreq(comp);
    int i = 1;
    while (i < Tables.Count(comp)) {
      TSignal s0, s1;
      Tables.GetSignal(comp, i - 1, s0);
      Tables.GetSignal(comp, i, s1);
      // Half the bandwidth of the later signal is the limit, and the comparison is strict. At
      // 1000000 and 1000400 Hz with rbw 1000 the gap of 400 is below 500, so they merge at
      // 1000200; a gap of exactly 500 keeps both.
      const int64_t r = s1.rbw / 2;
      if (s1.F - s0.F < r) {
        if (withMessages)
          dlg::MessageBox("Удален дубликатный сигнал на частоте " + FormatFreqGrouped(s1.F),
                          "ВНИМАНИЕ!", dlg::MB_ICONERROR);
        // The weaker one goes (on equal levels the earlier one); the survivor takes the
        // mean frequency and is compared again with the next one.
        const bool laterStays = s1.U >= s0.U;
        TSignal keep = laterStays ? s1 : s0;
        Tables.DeleteSignal(comp, laterStays ? i - 1 : i);
        keep.F = (s0.F + s1.F) / 2;
        // Whichever record was deleted, the survivor now stands at i - 1. It is read back so that
        // only its frequency changes, and i stays put to compare it with the next signal.
        TSignal cur;
        Tables.GetSignal(comp, i - 1, cur);
        cur.F = keep.F;
        Tables.SetSignal(comp, i - 1, cur);
      } else {
        ++i;
      }
    }
    RefillRows();
  });
}

// Counts the displayed rows, not the tables, so the number is as of the last refill.
int TResultsModel::CountSignals(bool excludeRejected) const {
  int n = 0;
  for (const TSignalRow& r : Rows)
    if (!excludeRejected || r.State != kStatRejected) ++n;
  return n;
}

bool TResultsModel::SaveResults() {
  return GuardStep([&] { return SaveResultsBody(); });
}

// No path or no file is a normal start and gives true with the tables untouched. Load reports bad
// content through its result and err, while a thrown error is already reported by Guard.
bool TResultsModel::LoadResults() {
  struct stat st;
  if (ResultsPath.empty() || ::stat(ResultsPath.c_str(), &st) != 0) return true;
  std::string err;
  bool loaded = false;
  if (!Guard([&] { loaded = Tables.Load(ResultsPath, &err); })) return false;
  if (!loaded) {
    // The next save would write over it: what can't be read here is kept aside, whole.
    if (::stat(ResultsPath.c_str(), &st) == 0) dobj::MoveIntoMusor(ResultsPath);
    dlg::MessageBox("Файл результатов '" + ResultsPath + "' не прочитан:\n" + err, "ОШИБКА",
                    dlg::MB_ICONERROR);
    return false;
  }
  return SwitchComponent(Component, false);
}

// Works through both components whichever is shown, and writes one file for both. It can throw
// from the table calls, so callers run it inside Guard.
bool TResultsModel::SaveResultsBody() {
  if (SignalData == nullptr || Rec == nullptr || ResultsPath.empty()) {
    dlg::MessageBox("Результаты не сохранены: задание не загружено.", "ОШИБКА", dlg::MB_ICONERROR);
    return false;
  }
  TOrvantData& data = *SignalData;
  SaveState = 1;
  // Read before the loop, since the loop overwrites the stored "R" text with the current
  // analyzer's section.
  data.AnalyzerText = Tables.AfuText("R");
  const std::string ini = ReadAfuIni(data.AfuIniPath());
  for (int comp : {kCompE, kCompH}) {
    const std::string L = CompLetter(comp);
    TAfuSet& set = comp == kCompH ? Rec->AfuH : Rec->AfuE;
    data.AfuSet = &set;
    // A component without signals has no levels to check or shift, so its stored path texts stay
    // as they are.
    if (Tables.Count(comp) == 0) continue;
    data.StoredAnt.Text = Tables.AfuText("A" + L);
    data.StoredAmp.Text = Tables.AfuText("U" + L);
    data.StoredFdr.Text = Tables.AfuText("F" + L);
    // A recalculation is offered only for levels stored with a named antenna path; a
    // table stored without one (or never stored) takes the current path as it is.
    data.RecalcMark = 0;
    if (!SectionDeviceName(data.StoredAnt.Text).empty()) {
      SaveState = data.CheckAfu("сигналов");
      if (SaveState != 1 && SaveState != 6) continue;  // kept as measured, with its old path
    }
    if (data.RecalcMark == 2) {
      for (int i = 0; i < Tables.Count(comp); ++i) {
        TSignal s;
        if (!Tables.GetSignal(comp, i, s)) continue;
        // Levels move by the difference of the two corrections: stored 10 dB and current 12.5 dB
        // turn a level of 40 into 42.5. Noise moves equally, but the not-measured value is left
        // alone so that it is still recognised.
        const double d = data.CurrentCorrection(s.F) - data.StoredCorrection(s.F);
        s.U += d;
        if (s.N > kNoiseNotMeasured) s.N += d;
        Tables.SetSignal(comp, i, s);
      }
    }
    const char* an = Rec->AnalyzerName;
    // The path texts are replaced only after the levels have been shifted, so levels and the path
    // they belong to stay matched in the file.
    Tables.SetAfuText("R", GetIniSection(ini, std::string("Analyzer:") + (an ? an : ""), false));
    Tables.SetAfuText("A" + L, GetIniSection(ini, "Antenna:" + DeviceText(set.antenna), false));
    Tables.SetAfuText("U" + L, GetIniSection(ini, "Amplifier:" + DeviceText(set.amplifier), false));
    Tables.SetAfuText("F" + L, GetIniSection(ini, "Feeder:" + DeviceText(set.feeder), false));
  }
  data.StoredAnt = data.CurAnt;
  data.StoredAmp = data.CurAmp;
  data.StoredFdr = data.CurFdr;
  // The antenna-path table exists from the first save on, even while empty.
  Tables.SetAfuText("R", Tables.AfuText("R"));
  std::string err;
  // Guarded separately from the caller's Guard so that the message can name the file that was not
  // written.
  if (!GuardTables([&] { Tables.Save(ResultsPath); }, &err)) {
    dlg::MessageBox("Ошибка записи файла результатов " + ResultsPath + "\n" + err, "ОШИБКА",
                    dlg::MB_ICONERROR);
    return false;
  }
  Units = LevelUnits(!Tables.AfuText("A" + CompLetter(Component)).empty());
  return true;
}

}  // namespace orv

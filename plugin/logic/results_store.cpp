/*
 * Keeps a job's results in one root table with a single record, whose object fields E, H and AFU
 * hold the signals of the two components and the antenna-path texts; each signal record holds its
 * own tone table. Access goes by current record: the root is positioned first, then the signal,
 * then the tone, and a nested table is taken from the record positioned last. Readers use the
 * finding functions, which create nothing, while writers create missing tables. Load builds and
 * checks a separate root before it replaces the present one.
 */
#include "results_store.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <numeric>
#include <sys/stat.h>

namespace orv {

const char* const kJobTableDefs = "E obj,H obj,AFU obj";
// The field names are repeated as text in the read, write and load checks below, so a renamed
// field has to be changed there too.
const char* const kCompTableDefs = "F int64,stat int16,U float,N float,rbw int32,dF int32,mod obj";
const char* const kModTableDefs = "F int16,Usnd float,am float,fm float,amn float,fmn float";
const char* const kAfuTableDefs = "Kind char(8),str vStr";

namespace {

const char* const kCompField[2] = {"E", "H"};

// Null when the field is absent; the type checks below take that null and answer false.
const dobj::TFldDef* Def(dobj::TDataObj& t, const std::string& name) {
  int i = t.FldIdx(name);
  return i < 0 ? nullptr : &t.FldDefs()[size_t(i)];
}

// Integer fields are read at whatever width they were stored with.
int64_t ReadInt(dobj::TDataObj& t, const char* name) {
  // A missing field or one of another type reads as 0 instead of reaching a getter that does not
  // match it.
  const dobj::TFldDef* d = Def(t, name);
  if (d == nullptr) return 0;
  if (d->FldType == dobj::ftInt64) return t.GetInt64(name);
  if (d->FldType == dobj::ftInt16 || d->FldType == dobj::ftInt32) return t.GetInteger(name);
  return 0;
}

// Gives 0 for a missing field or one that is not a float, like ReadInt.
double ReadFloat(dobj::TDataObj& t, const char* name) {
  const dobj::TFldDef* d = Def(t, name);
  if (d == nullptr || d->FldType != dobj::ftFloat) return 0;
  return t.GetFloat(name);
}

bool IsInt(const dobj::TFldDef* d) {
  return d && (d->FldType == dobj::ftInt16 || d->FldType == dobj::ftInt32 ||
               d->FldType == dobj::ftInt64);
}

// A loaded signal table must carry the fields the code reads, with types it can read.
bool CompTableFits(dobj::TDataObj& t, std::string& why) {
  // Stops at the first field that does not fit and names it in why, which ends up in the load
  // message.
  for (const char* n : {"F", "stat", "rbw", "dF"})
    if (!IsInt(Def(t, n))) return why = std::string("поле ") + n, false;
  for (const char* n : {"U", "N"}) {
    const dobj::TFldDef* d = Def(t, n);
    if (!d || d->FldType != dobj::ftFloat) return why = std::string("поле ") + n, false;
  }
  const dobj::TFldDef* m = Def(t, "mod");
  if (!m || m->FldType != dobj::ftObj) return why = "поле mod", false;
  return true;
}

bool IsText(const dobj::TFldDef* d) {
  return d && (d->FldType == dobj::ftChar || d->FldType == dobj::ftVStr);
}

// The antenna-path table holds texts under a text key.
bool AfuTableFits(dobj::TDataObj& t) { return IsText(Def(t, "Kind")) && IsText(Def(t, "str")); }

}  // namespace

// Any value other than kCompH counts as E, here and where kCompField is indexed, so the letter and
// the table always agree.
std::string CompLetter(int comp) { return comp == kCompH ? "H" : "E"; }

// Turns exceptions into a false result plus text; err may be null. EIUS is caught first to take
// its own message, and the last handler keeps anything else from leaving the function.
bool GuardTables(const std::function<void()>& f, std::string* err) {
  try {
    f();
    return true;
  } catch (const dobj::EIUS& e) {
    if (err) *err = e.Message();
  } catch (const std::exception& e) {
    if (err) *err = e.what();
  } catch (...) {
    if (err) *err = "?";
  }
  return false;
}

TResultTables::TResultTables() : job_("JOB") {}

// Drops the present contents and leaves exactly one root record, the one that holds the nested
// tables.
void TResultTables::Define() {
  job_.ClearAll();
  job_.TblName = "JOB";
  job_.CreateFlds(kJobTableDefs);
  job_.AddNewRec();
  job_.CurRec = 0;
}

bool TResultTables::Defined() const {
  return job_.nRecs() > 0 && job_.FldIdx("E") >= 0 && job_.FldIdx("H") >= 0;
}

// Has to come before nested tables are fetched for writing, since they belong to the root's
// current record. It defines the root on first use.
void TResultTables::RootRecord() {
  if (!Defined()) Define();
  job_.CurRec = 0;
}

// Creates the table if needed and throws when it can't, so callers get a usable reference without
// a null check.
dobj::TDataObj& TResultTables::Comp(int comp) {
  RootRecord();
  const char* name = kCompField[comp == kCompH ? 1 : 0];
  dobj::TDataObj* t = job_.AddObj(name, kCompTableDefs);
  if (t == nullptr) throw dobj::EIUS(std::string("Нет таблицы ") + name);
  t->TblName = name;
  t->FloatDigits = 2;
  return *t;
}

// The read-only counterpart of Comp: a missing table gives null, and asking for it does not define
// the root.
dobj::TDataObj* TResultTables::FindComp(int comp) {
  if (!Defined()) return nullptr;
  job_.CurRec = 0;
  dobj::TDataObj* t = job_.GetObj(kCompField[comp == kCompH ? 1 : 0]);
  if (t) t->FloatDigits = 2;
  return t;
}

// Makes record i current, after which field reads and writes apply to it. The range check refuses
// -1 and the index just past the end; Cur() then confirms the move.
bool TResultTables::Position(dobj::TDataObj& t, int i) {
  if (i < 0 || i >= t.nRecs()) return false;
  t.CurRec = i;
  return t.Cur() == i;
}

int TResultTables::Count(int comp) {
  dobj::TDataObj* t = FindComp(comp);
  return t ? t->nRecs() : 0;
}

// On false s is left unchanged.
bool TResultTables::GetSignal(int comp, int i, TSignal& s) {
  dobj::TDataObj* t = FindComp(comp);
  if (!t || !Position(*t, i)) return false;
  s.F = ReadInt(*t, "F");
  s.stat = int16_t(ReadInt(*t, "stat"));
  s.U = ReadFloat(*t, "U");
  s.N = ReadFloat(*t, "N");
  s.rbw = int32_t(ReadInt(*t, "rbw"));
  s.dF = int32_t(ReadInt(*t, "dF"));
  return true;
}

// The vector is sized from Count first, so element i matches record i.
std::vector<TSignal> TResultTables::Signals(int comp) {
  std::vector<TSignal> v(size_t(Count(comp)));
  for (size_t i = 0; i < v.size(); ++i) GetSignal(comp, int(i), v[i]);
  return v;
}

// Overwrites an existing record and leaves its tones alone. An index out of range gives false,
// though the component's table may have been created by then.
bool TResultTables::SetSignal(int comp, int i, const TSignal& s) {
  dobj::TDataObj& t = Comp(comp);
  if (!Position(t, i)) return false;
  t.PutInt64("F", s.F);
  t.PutInteger("stat", s.stat);
  t.PutFloat("U", s.U);
  t.PutFloat("N", s.N);
  t.PutInteger("rbw", s.rbw);
  t.PutInteger("dF", s.dF);
  return true;
}

bool TResultTables::SetStat(int comp, int i, int16_t stat) {
  dobj::TDataObj& t = Comp(comp);
  if (!Position(t, i)) return false;
  t.PutInteger("stat", stat);
  return true;
}

// Appends an empty record and fills it through SetSignal; the returned index is the record's
// position until a sort or a deletion moves it.
int TResultTables::AddSignal(int comp, const TSignal& s) {
  dobj::TDataObj& t = Comp(comp);
  t.AddNewRec();
  int i = t.nRecs() - 1;
  SetSignal(comp, i, s);
  return i;
}

bool TResultTables::DeleteSignal(int comp, int i) {
  dobj::TDataObj* t = FindComp(comp);
  if (!t || !Position(*t, i)) return false;
  t->DelCurRec();
  // Stays at the same position, or steps to the new last record; an emptied table gets -1.
  t->CurRec = std::min(i, t->nRecs() - 1);
  return true;
}

void TResultTables::ClearSignals(int comp) {
  if (dobj::TDataObj* t = FindComp(comp)) t->SetNRecs(0);
}

// Moves whole records instead of rewriting fields, so a signal's tones travel with it. Equal
// frequencies keep their order because the sort is stable.
void TResultTables::SortByFreq(int comp) {
  dobj::TDataObj* t = FindComp(comp);
  if (!t || t->nRecs() < 2) return;
  std::vector<TSignal> s = Signals(comp);
  std::vector<int> want(s.size());
  std::iota(want.begin(), want.end(), 0);
  std::stable_sort(want.begin(), want.end(), [&](int a, int b) { return s[size_t(a)].F < s[size_t(b)].F; });
  // where[k]: the record that stands at position k now (by its first index).
  std::vector<int> where(s.size());
  // Mirrors the moves made in the table. Frequencies 30, 10, 20 give want = 1, 2, 0: record 1
  // moves to position 0, leaving 1, 0, 2; record 2 then moves from 2 to 1, leaving 1, 2, 0, and
  // the last is already in place. Without the mirror, the original indexes would point at the
  // wrong records after the first move.
  std::iota(where.begin(), where.end(), 0);
  for (int pos = 0; pos < int(want.size()); ++pos) {
    int from = int(std::find(where.begin(), where.end(), want[size_t(pos)]) - where.begin());
    if (from != pos) {
      t->MoveRecTo(from, pos);
      int id = where[size_t(from)];
      where.erase(where.begin() + from);
      where.insert(where.begin() + pos, id);
    }
  }
  t->CurRec = 0;
}

// The signal must be positioned before its "mod" field is taken, or another signal's tones would
// be returned. Null means no such signal or, without create, no tone table.
dobj::TDataObj* TResultTables::ModTable(int comp, int i, bool create) {
  dobj::TDataObj* t = create ? &Comp(comp) : FindComp(comp);
  if (!t || !Position(*t, i)) return nullptr;
  dobj::TDataObj* m = create ? t->AddObj("mod", kModTableDefs) : t->GetObj("mod");
  if (m) m->TblName = "mod";
  return m;
}

std::vector<TModRec> TResultTables::Mods(int comp, int i) {
  std::vector<TModRec> v;
  dobj::TDataObj* m = ModTable(comp, i, false);
  if (!m) return v;
  for (int k = 0; k < m->nRecs(); ++k) {
    if (!Position(*m, k)) break;
    TModRec r;
    r.F = int16_t(ReadInt(*m, "F"));
    r.Usnd = ReadFloat(*m, "Usnd");
    r.am = ReadFloat(*m, "AM");
    r.fm = ReadFloat(*m, "FM");
    r.amn = ReadFloat(*m, "AMN");
    r.fmn = ReadFloat(*m, "FMN");
    v.push_back(r);
  }
  return v;
}

// Tone k must already exist; AddMod appends the record before calling this.
bool TResultTables::SetMod(int comp, int i, int k, const TModRec& r) {
  dobj::TDataObj* m = ModTable(comp, i, true);
  if (!m || !Position(*m, k)) return false;
  m->PutInteger("F", r.F);
  m->PutFloat("Usnd", r.Usnd);
  m->PutFloat("AM", r.am);
  m->PutFloat("FM", r.fm);
  m->PutFloat("AMN", r.amn);
  m->PutFloat("FMN", r.fmn);
  return true;
}

bool TResultTables::AddMod(int comp, int i, const TModRec& r) {
  dobj::TDataObj* m = ModTable(comp, i, true);
  if (!m) return false;
  m->AddNewRec();
  return SetMod(comp, i, m->nRecs() - 1, r);
}

bool TResultTables::DeleteMod(int comp, int i, int k) {
  dobj::TDataObj* m = ModTable(comp, i, false);
  if (!m || !Position(*m, k)) return false;
  m->DelCurRec();
  m->CurRec = std::min(k, m->nRecs() - 1);
  return true;
}

// False only says there was no tone table to empty.
bool TResultTables::ClearMods(int comp, int i) {
  dobj::TDataObj* m = ModTable(comp, i, false);
  if (m) m->SetNRecs(0);
  return m != nullptr;
}

dobj::TDataObj* TResultTables::AfuTable(bool create) {
  // A read must not define the root, so an undefined one ends here; RootRecord below would create
  // it.
  if (!create && !Defined()) return nullptr;
  RootRecord();
  dobj::TDataObj* a = create ? job_.AddObj("AFU", kAfuTableDefs) : job_.GetObj("AFU");
  if (a) {
    a->TblName = "AFU";
    // A table that exists without fields gets them here, since the keyed write needs both Kind and
    // str.
    if (create && a->nFields() == 0) a->AddFlds(kAfuTableDefs);
  }
  return a;
}

// An empty result stands for no table, or one whose fields are not text; callers treat it as no
// stored path.
std::string TResultTables::AfuText(const std::string& kind) {
  dobj::TDataObj* a = AfuTable(false);
  if (!a || !AfuTableFits(*a)) return std::string();
  return a->GetStrByKey("str", "Kind", kind);
}

// Stores the text under its kind, such as "R" or "AE", creating the table if needed. Throws when
// there is none, so it belongs inside a guard.
void TResultTables::SetAfuText(const std::string& kind, const std::string& text) {
  dobj::TDataObj* a = AfuTable(true);
  if (!a) throw dobj::EIUS("Нет таблицы AFU");
  a->PutStrByKey("str", text, "Kind", kind);
}

void TResultTables::Save(const std::string& path) {
  // An undefined root is defined first, so a save without results still writes a valid empty
  // structure.
  RootRecord();
  job_.AllToNewFile(path);
}

bool TResultTables::Load(const std::string& path, std::string* err) {
  auto fail = [&](const std::string& why) {
    if (err) *err = why;
    return false;
  };
  struct stat st;
  if (::stat(dobj::NativePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return fail("Файл не найден: " + path);
  // Read into a separate root, so a failure in any of the checks below leaves job_ as it was.
  auto t = std::make_unique<dobj::TDataObj>("JOB");
  std::string msg;
  bool ok = false;
  if (!GuardTables([&] { ok = t->AllFromNewFile(path); }, &msg)) return fail(msg);
  if (!ok) return fail("Нельзя прочитать файл " + path);
  const dobj::TFldDef* e = Def(*t, "E");
  const dobj::TFldDef* h = Def(*t, "H");
  if (t->nRecs() < 1 || !e || !h || e->FldType != dobj::ftObj || h->FldType != dobj::ftObj)
    return fail("В файле " + path + " нет таблиц результатов");
  t->CurRec = 0;
  // Tables without fields are passed over, as a component never used has nothing to check.
  for (const char* n : kCompField)
    if (dobj::TDataObj* c = t->GetObj(n); c && c->nFields() > 0) {
      std::string why;
      if (!CompTableFits(*c, why))
        return fail("Таблица " + std::string(n) + " файла " + path + ": " + why);
    }
  const dobj::TFldDef* a = Def(*t, "AFU");
  // The AFU field may be absent altogether, but if present it must hold a table.
  if (a && a->FldType != dobj::ftObj) return fail("В файле " + path + " нет таблиц результатов");
  if (a)
    if (dobj::TDataObj* afu = t->GetObj("AFU"); afu && afu->nFields() > 0 && !AfuTableFits(*afu))
      return fail("Таблица AFU файла " + path + ": поля Kind, str");
  // From here the old contents are dropped. release() gives up the pointer's ownership as the
  // loaded root is handed to MoveAll.
  if (!GuardTables([&] {
        job_.ClearAll();
        job_.MoveAll(t.release());
      }, &msg))
    return fail(msg);
  job_.TblName = "JOB";
  job_.CurRec = 0;
  return true;
}

}  // namespace orv

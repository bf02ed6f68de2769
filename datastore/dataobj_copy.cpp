// Nested tables, extents, copying and merging of tables.
#include <algorithm>
#include <cstdio>

#include "dataobj.h"
#include "dataobj_internal.h"
#include "kvutils.h"

namespace dobj {

using namespace detail;

namespace {
// Limits how deep SetExtent and UpdateAll may follow extents from one table to the next, so
// definitions that name each other in a circle come to an end. Calls start while the counter is at
// most 16.
constexpr int kMaxExtentChain = 16;
// One counter per thread, shared by SetExtent and UpdateAll, so a chain in one thread does not use
// up the limit of another.
thread_local int extentDepth = 0;

// Counts one level for as long as it lives; the destructor takes it back on early returns and
// exceptions as well.
struct DepthGuard {
  explicit DepthGuard(int& d) : d_(d) { ++d_; }
  ~DepthGuard() { --d_; }
  int& d_;
};

// Handle of the slot in t's tree whose table is x, or 0.
uint32_t SlotHolding(const TDataObj& t, const TDataObj* x, int depth) {
  // The search goes depth first through all records and stops below 256 levels, where it reports
  // the table as not found.
  if (depth > 256) return 0;
  for (int32_t r = 0; r < t.nRecs(); ++r)
    for (const TFldDef& d : t.FldDefs()) {
      if (d.FldType != ftObj || d.Offset + 4 > t.RecSize()) continue;
      uint32_t h = LoadU32(t.RecPtr(r) + d.Offset);
      TDataObj* o = slots::GetObj(h);
      if (!o) continue;
      // Tables are compared by address, so a different table with equal contents does not match.
      if (o == x) return h;
      if (uint32_t k = SlotHolding(*o, x, depth + 1)) return k;
    }
  return 0;
}

// While CopyMode is on, CopyRec with the list "*" copies REC_ID as well. The old value is
// restored, so guards may be nested.
struct CopyModeGuard {
  explicit CopyModeGuard(TDataObj& t) : t_(t), keep_(t.CopyMode) { t.CopyMode = true; }
  ~CopyModeGuard() { t_.CopyMode = keep_; }
  TDataObj& t_;
  bool keep_;
};
}  // namespace

namespace detail {
bool HoldsTable(const TDataObj& t, const TDataObj* x) {
  // A table that sits in no slot cannot be in any tree, so OwnerOf spares the full search in that
  // case.
  return x && slots::OwnerOf(x) && SlotHolding(t, x, 0) != 0;
}

// Frees x from the tree without deleting it and hands it to the caller, who must then delete it.
// Null means there is nothing to hold: x is not in this tree, or t is a borrower and may not give
// tables away.
TDataObj* TakeOutOfTree(TDataObj& t, TDataObj* x) {
  if (!x || t.ShareMode() == 2 || !slots::OwnerOf(x)) return nullptr;
  uint32_t h = SlotHolding(t, x, 0);
  return h ? slots::Detach(h) : nullptr;
}
}  // namespace detail

// Returns a separate table that the caller owns. Until the release at the end a unique_ptr holds
// it, so an exception on the way leaks nothing. Parent is not carried over.
TDataObj* TDataObj::CloneTree() const {
  auto c = std::make_unique<TDataObj>(TblName);
  c->defs_ = defs_;
  c->recSize_ = recSize_;
  c->Flags = Flags;
  c->FloatDigits = FloatDigits;
  c->ReportErrors = ReportErrors;
  c->OrderFlds = OrderFlds;
  c->CryptKey = CryptKey;
  c->FileName = FileName;
  if (nRecs_ > 0) {
    c->SetNRecs(nRecs_);
    // The raw copy also copies slot handles, so for a moment both tables name the same slots.
    // CopySlotsDeep must run for each record before the clone is used or destroyed.
    if (recSize_ > 0) std::memcpy(c->RecPtr(0), RecPtr(0), size_t(nRecs_) * size_t(recSize_));
    for (int32_t r = 0; r < nRecs_; ++r) c->CopySlotsDeep(r);
  }
  c->CurRec = CurRec;
  return c.release();
}

// ------------------------------------------------------------------ nested tables

void TDataObj::ClrRecNested() { RecFreeObj(); }

// Deletes the nested tables of the current record.
void TDataObj::RecFreeObj() { ClearRecObjFields(true); }

// Empties the same fields but leaves the tables alive, for a caller that has taken them over by
// pointer.
void TDataObj::RecObjOff() { ClearRecObjFields(false); }

void TDataObj::ClearRecObjFields(bool freeTables) {
  int32_t c = Cur();
  // A borrower's records are the lender's: their tables are not the borrower's to give.
  if (c < 0 || shareMode_ == 2) return;
  for (const TFldDef& d : defs_)
    if (d.FldType == ftObj) {
      uint8_t* p = RecPtr(c) + d.Offset;
      uint32_t h = LoadU32(p);
      // The handle is cleared before the slot is released, so the record at no moment names a slot
      // that is gone.
      StoreU32(p, 0);
      if (freeTables)
        slots::Free(h);
      else
        slots::Detach(h);
    }
}

// Returns the names of the nested tables that still have records, each followed by a comma. Fields
// are visited from last to first, so LINES before NOTES in the table gives "NOTES,LINES,".
std::string TDataObj::FreeEmptyObj(bool dropFields) {
  std::string r;
  int32_t c = Cur();
  if (c < 0) return r;
  // Going backwards keeps the remaining indexes valid when DelFld removes a field.
  for (int i = int(defs_.size()) - 1; i >= 0; --i) {
    if (Cur() < 0) break;
    if (defs_[size_t(i)].FldType != ftObj) continue;
    // The record address is taken anew for each field, because DelFld changes the record layout.
    uint8_t* p = RecPtr(CurRec) + defs_[size_t(i)].Offset;
    TDataObj* o = slots::GetObj(LoadU32(p));
    if (o && o->nRecs() > 0) {
      r += defs_[size_t(i)].GetName() + ",";
      continue;
    }
    if (shareMode_ != 2) {
      uint32_t h = LoadU32(p);
      StoreU32(p, 0);
      slots::Free(h);
    }
    if (dropFields) DelFld(i);
  }
  return r;
}

void TDataObj::ClearRec() {
  int32_t c = Cur();
  if (c < 0) return;
  // Clearing starts behind the index fields, so the record keeps its key. REC_ID and EXTENT also
  // stay, wherever they are.
  int n = GetnIndex();
  for (int i = n; i < int(defs_.size()); ++i) {
    const TFldDef d = defs_[size_t(i)];
    std::string nm = d.GetName();
    if (nm == "REC_ID" || nm == "EXTENT") continue;
    if (d.Size <= 0 || d.Offset + d.Size > recSize_) continue;
    uint8_t* p = RecPtr(c) + d.Offset;
    if (IsSlot(d.FldType)) {
      // A borrower's slots belong to the lender, so they are left as they are.
      if (shareMode_ == 2) continue;
      uint32_t h = LoadU32(p);
      StoreU32(p, 0);
      slots::Free(h);
    } else {
      // In a table with any share mode, only integer and date fields may be cleared; another plain
      // field ends in the read-only error.
      if (shareMode_ != 0 && d.FldType != ftInt32 && d.FldType != ftDate)
        WrErrLog("Запись в " + TblName + " только для чтения.");
      std::memset(p, 0, size_t(d.Size));
    }
  }
}

void TDataObj::MakeRegular(const std::string& name) {
  if (!GetObj(name)) WrErrLog("Нельзя сделать регулярным пустой блок " + TblName + ":" + name);
}

// ------------------------------------------------------------------ extents

TDataObj* TDataObj::GetExtent() {
  int e = FldIdx("EXTENT");
  if (e < 0 || !Parent || Cur() < 0 || defs_[size_t(e)].FldType != ftChar) return nullptr;
  std::string name = CharText(RecPtr(CurRec) + defs_[size_t(e)].Offset, defs_[size_t(e)].Size);
  if (name.empty()) return nullptr;
  int pf = Parent->FldIdx(name);
  if (pf < 0 || Parent->defs_[size_t(pf)].FldType != ftObj || Parent->Cur() < 0) return nullptr;
  TDataObj* ext =
      slots::GetObj(LoadU32(Parent->RecPtr(Parent->CurRec) + Parent->defs_[size_t(pf)].Offset));
  if (!ext || ext == this) return nullptr;
  // The extent gets the same Parent, so its own EXTENT field can be followed in the same way.
  ext->Parent = Parent;
  if (!LookUpByIdx(*ext)) return nullptr;
  return ext;
}

// Moves other to the record whose key equals that of this table's current record. Key fields are
// paired by position and must have equal types. CurRec of other changes only on success, while its
// index count is set even when nothing is found.
bool TDataObj::LookUpByIdx(TDataObj& other) {
  int n = GetnIndex();
  if (Cur() < 0 || int(defs_.size()) < n || int(other.defs_.size()) < n) return false;
  other.SetnIndex(n);
  // Both vectors get their full size first: vals keeps pointers into texts, and growing texts
  // could move the strings.
  std::vector<std::string> texts(static_cast<size_t>(n));
  std::vector<const void*> vals(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const TFldDef& d = defs_[size_t(i)];
    if (d.FldType != other.defs_[size_t(i)].FldType) return false;
    const uint8_t* p = RecPtr(CurRec) + d.Offset;
    if (d.FldType == ftChar) {
      texts[size_t(i)] = CharText(p, d.Size);
      vals[size_t(i)] = texts[size_t(i)].c_str();
    } else {
      vals[size_t(i)] = p;
    }
  }
  int r = other.FindbyKey(vals);
  if (r < 0) return false;
  other.CurRec = r;
  return true;
}

// Returns the nested table of that name in the Parent's current record and creates it if needed.
// It does not add a record to the extent; callers do that after LookUpByIdx fails.
TDataObj* TDataObj::MakeExtent(const std::string& name) {
  if (!Parent || name.empty()) return nullptr;
  // A nested table lives in a record, so an empty Parent gets one first.
  if (Parent->nRecs() == 0) Parent->AddNewRec();
  if (Parent->Cur() < 0) return nullptr;
  Parent->InsertFld("*", name, 4, ftObj);
  TDataObj* ext = Parent->GetObj(name);
  if (!ext) {
    ext = Parent->AddObj(name, "");
    if (!ext) return nullptr;
    ext->TblName = UpperName(name).substr(0, kMaxTableName);
  }
  // The extent uses the same number of key fields, which LookUpByIdx relies on.
  ext->SetnIndex(GetnIndex());
  ext->Parent = Parent;
  return ext;
}

// Ties the current record to an extent: finds the definition, creates the extent table and its
// record, stores the name, then does the same from the extent for the table given in PARTBL.
void TDataObj::SetExtent(const std::string& name) {
  if (!Parent || !Parent->ExtentDefs() || extentDepth > kMaxExtentChain) return;
  DepthGuard g(extentDepth);
  TDataObj* ed = Parent->ExtentDefs();
  std::string nm = UpperName(name);
  if (!nm.empty()) {
    int r = -1;
    for (int32_t i = 0; i < ed->nRecs() && r < 0; ++i)
      if (kv::RusUpperCase(ed->GetStrByIdx("TBLNAME", i)) == nm) r = i;
    // A name without a definition returns here, before this table or its Parent has changed.
    if (r < 0) return;
    ed->CurRec = r;
    Parent->InsertFld("*", nm, 4, ftObj);
  }
  if (FldIdx("EXTENT") < 0) InsertFld("*", "EXTENT", 12, ftChar);
  if (nRecs_ == 0) AddNewRec();
  if (Cur() < 0) return;
  std::string old = GetString("EXTENT");
  if (!old.empty() && old != nm && ("," + old + ",").find("," + nm) == std::string::npos) {
    // The chain of the old extents goes: deleting the extent record deletes its own
    // extent first, and so on down the chain. (Going on from the extent table here
    // would reach the record after the deleted one, which belongs to another key.)
    if (TDataObj* ext = GetExtent()) {
      std::string none;
      PutString("EXTENT", none);
      ext->DelCurRec();
    }
  }
  if (nm.empty()) {
    std::string none;
    PutString("EXTENT", none);
    return;
  }
  TDataObj* ext = MakeExtent(nm);
  if (!ext) return;
  // A new extent table starts with the key fields of this table, followed by the fields listed in
  // its definition.
  if (ext->nFields() == 0) {
    ext->AddDefs(*this, KeyFlds());
    ext->AddFlds(ed->GetString("ADDFLDS"));
  }
  // A record that already has this key is used again. A new one gets the key fields at once, since
  // later lookups find it by them.
  if (!LookUpByIdx(*ext)) {
    ext->AddNewRec();
    for (int i = 0; i < GetnIndex() && i < nFields(); ++i) ext->CopyFld(*this, i, i, false);
  }
  PutString("EXTENT", nm);
  std::string partbl = UpperName(ed->GetString("PARTBL"));
  // MakeExtent has set the Parent, so the call on the extent reads the same definitions. With
  // PARTBL of A naming B, the record of A gets an extent record in B; a PARTBL equal to this
  // table's own name ends the chain.
  if (!partbl.empty() && partbl != kv::RusUpperCase(TblName)) ext->SetExtent(partbl);
}

// ------------------------------------------------------------------ copying

void TDataObj::CopyFld(TDataObj& src, int srcIndex, int dstIndex, bool add) {
  if (srcIndex < 0 || srcIndex >= src.nFields()) return;
  const TFldDef sd = src.defs_[size_t(srcIndex)];
  if (dstIndex < 0 || dstIndex >= nFields()) {
    if (!add) return;
    std::string nm = sd.GetName();
    dstIndex = FldIdx(nm);
    if (dstIndex < 0) {
      InsertFld("*", nm, sd.Size, sd.FldType);
      dstIndex = FldIdx(nm);
    }
    if (dstIndex < 0) return;
  }
  int32_t sc = src.Cur();
  if (sc < 0) return;
  if (nRecs_ == 0) AddNewRec();
  int32_t c = Cur();
  if (c < 0) return;
  const TFldDef dd = defs_[size_t(dstIndex)];
  const uint8_t* sp = src.RecPtr(sc) + sd.Offset;
  if (sd.FldType == dd.FldType) {
    switch (sd.FldType) {
      case ftVStr: {
        std::string s;
        // The text is read out and stored as text, not as a handle, since a handle copied to a
        // second record would name the same slot twice.
        slots::GetStr(LoadU32(sp), s);
        StoreField(c, dstIndex, &s);
        return;
      }
      case ftObj: {
        // A nested table is never shared: the copy starts empty. (Unless the table
        // there is the source itself or holds it: that one is still being read.)
        TDataObj* old = slots::GetObj(LoadU32(RecPtr(c) + dd.Offset));
        if (old && (old == &src || SlotHolding(*old, &src, 0))) return;
        TDataObj* none = nullptr;
        StoreField(c, dstIndex, &none);
        return;
      }
      case ftChar: {
        // Passing a text rather than raw bytes allows the two fields to have different sizes.
        std::string s = CharText(sp, sd.Size);
        StoreField(c, dstIndex, s.c_str());
        return;
      }
      default:
        if (sd.Size == dd.Size) {
          // The bytes go through a separate buffer, so StoreField does not read from record memory
          // while it writes, even when src is this table.
          std::vector<uint8_t> tmp(sp, sp + sd.Size);
          StoreField(c, dstIndex, tmp.data());
          return;
        }
        // Equal types of different sizes cannot be copied byte for byte and fall through to the
        // text conversion below.
        break;
    }
  }
  // A nested table has no text form to convert.
  if (sd.FldType == ftObj || dd.FldType == ftObj) return;
  std::string s = src.FieldText(sc, sd);
  PutString(dd.GetName(), s);
}

void TDataObj::CopyFld(TDataObj& src, const std::string& name, bool add) {
  CopyFld(src, src.FldIdx(name), FldIdx(name), add);
}

// Returns -1 if either table has no current record and 0 otherwise; fields that could not be
// matched do not count as failures. An empty target gets its first record here.
int TDataObj::CopyRec(TDataObj& src, const std::string& list, bool add) {
  if (src.Cur() < 0) return -1;
  if (nRecs_ == 0) AddNewRec();
  if (Cur() < 0) return -1;
  if (list == "*") {
    for (int i = 0; i < src.nFields(); ++i) {
      std::string nm = src.defs_[size_t(i)].GetName();
      // With "*" the target keeps its own REC_ID unless CopyMode is on. A list that names REC_ID
      // copies it in either case.
      if (!CopyMode && kv::RusUpperCase(nm) == "REC_ID") continue;
      CopyFld(src, i, FldIdx(nm), add);
    }
  } else {
    std::vector<std::string> names;
    SplitList(list, names);
    for (const auto& n : names) CopyFld(src, src.FldIdx(n), FldIdx(n), add);
  }
  return 0;
}

void TDataObj::CopyDefs(TDataObj& src, const std::string& list) {
  if (&src == this) return;
  // Only a table without fields takes over the whole layout, with the same order and offsets.
  // Otherwise the missing fields are added one by one.
  if (list == "*" && defs_.empty()) {
    ClearAll();
    defs_ = src.defs_;
    recSize_ = src.recSize_;
    return;
  }
  AddDefs(src, list);
}

void TDataObj::AddDefs(TDataObj& src, const std::string& list) {
  if (&src == this) return;
  std::vector<int> idx;
  if (list == "*") {
    for (int i = 0; i < src.nFields(); ++i) idx.push_back(i);
  } else {
    std::vector<std::string> names;
    SplitList(list, names);
    for (const auto& n : names)
      if (int i = src.FldIdx(n); i >= 0) idx.push_back(i);
  }
  for (int i : idx) {
    const TFldDef d = src.defs_[size_t(i)];
    std::string nm = d.GetName();
    // A field that exists already keeps its own type and size; CopyFld converts the values later.
    if (FldIdx(nm) >= 0) continue;
    InsertFld("*", nm, d.Size, d.FldType);
    // InsertFld is not given the attributes, so they are set afterwards, at the index the field
    // has really received.
    if (int k = FldIdx(nm); k >= 0) defs_[size_t(k)].Attr = d.Attr;
  }
}

void TDataObj::CopyDefsNested(TDataObj& src, const std::string& list) {
  CopyDefs(src, list);
  Flags = src.Flags;
}

// Appends the source's records that pass its filter, without comparing keys, so a second call adds
// them again. With onlyChanged, a source without MODIF adds nothing.
void TDataObj::AddData(TDataObj& src, const std::string& list, bool onlyChanged) {
  if (&src == this) return;
  int mf = src.FldIdx("MODIF");
  if (onlyChanged && mf < 0) return;
  if (defs_.empty()) CopyDefs(src, "*");
  // Filtered, GetInteger and CopyRec all work on the current record, so src.CurRec serves as the
  // loop position. It is restored on success and on error.
  int32_t keep = src.CurRec;
  try {
    for (int32_t r = 0; r < src.nRecs(); ++r) {
      src.CurRec = r;
      if (!src.Filtered()) continue;
      if (onlyChanged && src.GetInteger("MODIF") == 0) continue;
      AddNewRec();
      CopyRec(src, list);
    }
  } catch (...) {
    src.CurRec = keep;
    throw;
  }
  src.CurRec = keep;
}

void TDataObj::CopyAll(TDataObj& src, const std::string& list) {
  if (&src == this) return;
  // A table of this tree that is copied over it lives until the copy is done.
  std::unique_ptr<TDataObj> held(TakeOutOfTree(*this, &src));
  ClearAll();
  CopyDefs(src, list);
  AddData(src, list, false);
}

// Replaces this table with a deep copy of the source. If onlyChanged is set but the source has no
// MODIF field, all filtered records are copied, unlike in AddData.
void TDataObj::CopyAllNested(TDataObj& src, const std::string& list, bool onlyChanged) {
  if (&src == this) return;
  // ClearAll would delete a source nested in this very table, so it is taken out first and deleted
  // when the function ends.
  std::unique_ptr<TDataObj> held(TakeOutOfTree(*this, &src));
  ClearAll();
  CopyDefs(src, list);
  Flags = src.Flags;
  // The copy keeps the REC_ID values of the source.
  CopyModeGuard cm(*this);
  bool hasModif = src.FldIdx("MODIF") >= 0;
  int32_t keep = src.CurRec;
  try {
    for (int32_t r = 0; r < src.nRecs(); ++r) {
      src.CurRec = r;
      if (!src.Filtered()) continue;
      if (onlyChanged && hasModif && src.GetInteger("MODIF") <= 0) continue;
      AddNewRec();
      CopyRecNested(src, list, false);
    }
  } catch (...) {
    src.CurRec = keep;
    throw;
  }
  src.CurRec = keep;
}

void TDataObj::CopyRecNested(TDataObj& src, const std::string& list, bool mode) {
  // This copies the plain fields and empties the nested ones; the loop below then fills each
  // nested field with a table of its own.
  if (CopyRec(src, list, false) != 0) return;
  int32_t sc = src.CurRec;
  for (int i = 0; i < src.nFields(); ++i) {
    const TFldDef sd = src.defs_[size_t(i)];
    if (sd.FldType != ftObj) continue;
    TDataObj* sn = slots::GetObj(LoadU32(src.RecPtr(sc) + sd.Offset));
    int k = FldIdx(sd.GetName());
    if (!sn || k < 0 || defs_[size_t(k)].FldType != ftObj) continue;
    // The table there may be the source itself or hold it: it is still being read.
    TDataObj* old = slots::GetObj(LoadU32(RecPtr(CurRec) + defs_[size_t(k)].Offset));
    if (old && (old == &src || HoldsTable(*old, &src))) continue;
    auto nt = std::make_unique<TDataObj>(sn->TblName);
    nt->Parent = this;
    nt->FloatDigits = sn->FloatDigits;
    // The new table is filled before it is attached, so an error while copying leaves no partial
    // table in the record. The call leads back here for every record, which carries the copy down
    // the tree.
    nt->CopyAllNested(*sn, "*", false);
    TDataObj* raw = nt.release();
    try {
      StoreField(CurRec, k, &raw);
    } catch (...) {
      // After a failed store the table is deleted only if the slot holds nothing; otherwise the
      // record already owns it and deleting it would free it twice.
      if (!slots::GetObj(LoadU32(RecPtr(CurRec) + defs_[size_t(k)].Offset))) delete raw;
      throw;
    }
  }
  // With mode set, a record whose MODIF is 3 does not bring its extent along.
  if (src.FldIdx("EXTENT") >= 0 && !(mode && src.GetInteger("MODIF") == 3)) {
    TDataObj* se = src.GetExtent();
    if (se && Parent) {
      TDataObj* de = MakeExtent(se->TblName);
      if (de) {
        if (de->nFields() == 0) de->CopyDefs(*se, "*");
        // The key was copied by CopyRec above, so the extent record can be looked up by it, and an
        // existing one is overwritten instead of added again.
        if (!LookUpByIdx(*de)) de->AddNewRec();
        de->CopyRec(*se, "*");
      }
    }
  }
}

// Merges the source into this table by key. MODIF decides per record: 1 and 2 overwrite the
// matching records or add a new one, 3 deletes the matches, and other values change nothing.
// Nested tables are moved, not copied, so the source loses them even without cpMove.
void TDataObj::UpdateAll(TDataObj& src, const std::string& blobDir, TCopyPars pars) {
  if (&src == this || src.nRecs() == 0) return;
  // Deleting or overwriting records here could free the table being read.
  if (shareMode_ != 2 && HoldsTable(*this, &src))
    WrErrLog("TDataObj.Нельзя слить таблицу " + TblName + " с ее вложенной таблицей " +
             src.TblName);
  if (defs_.empty()) CopyDefs(src, "*");
  int n = src.GetnIndex();
  if (n > src.nFields()) return;
  // Keys are compared as raw bytes from the record start to the end of the last key field. A
  // 4-byte integer at 0 and a text of 10 at 4 give 14. Both tables therefore need the same layout
  // in these bytes.
  int keyLen = 0;
  for (int i = 0; i < n; ++i)
    keyLen = std::max(keyLen, src.defs_[size_t(i)].Offset + src.defs_[size_t(i)].Size);
  // If either record is shorter than the key, the comparison would read past it, so nothing is
  // merged.
  if (keyLen > recSize_ || keyLen > src.recSize_) return;
  // Without MODIF, or with cpNoModif, every source record counts as state 2, so the merge updates
  // and adds but deletes nothing.
  bool useModif = src.FldIdx("MODIF") >= 0 && !HasPar(pars, cpNoModif);
  // If both directories are the same, the files stay where they are and only their names are taken
  // over.
  bool renameBlobs = NativePath(blobDir) != NativePath(WorkDir);
  int32_t keepSrc = src.CurRec;

  // Overwrites record r with the source's current record. It serves matches and newly added
  // records alike.
  auto copyOver = [&](int32_t r) {
    CurRec = r;
    // BLOB files that the source fills are replaced.
    for (const TFldDef& sd : src.defs_) {
      if (!IsBlob(sd.FldType)) continue;
      // An empty BLOB field in the source does not delete the target's file.
      std::string sname = BlobText(src.RecPtr(src.CurRec) + sd.Offset);
      int k = FldIdx(sd.GetName());
      if (sname.empty() || k < 0 || !IsBlob(defs_[size_t(k)].FldType)) continue;
      std::string dname = BlobText(RecPtr(r) + defs_[size_t(k)].Offset);
      if (!dname.empty() && SafeBlobName(dname)) FileDelete(dname);
    }
    {
      // REC_ID is taken from the source too.
      CopyModeGuard cm(*this);
      CopyRec(src, "*");
    }
    // Nested tables move here.
    for (const TFldDef& sd : src.defs_) {
      if (sd.FldType != ftObj) continue;
      uint8_t* sp = src.RecPtr(src.CurRec) + sd.Offset;
      TDataObj* o = slots::GetObj(LoadU32(sp));
      int k = FldIdx(sd.GetName());
      if (!o || k < 0 || defs_[size_t(k)].FldType != ftObj) continue;
      StoreField(r, k, &o);
      // The target owns the table now. Clearing the handle in the source keeps the table from
      // being freed a second time when the source goes.
      StoreU32(src.RecPtr(src.CurRec) + sd.Offset, 0);
    }
    if (renameBlobs)
      for (const TFldDef& d : defs_) {
        if (!IsBlob(d.FldType)) continue;
        std::string old = BlobText(RecPtr(r) + d.Offset);
        if (old.empty() || !SafeBlobName(old)) continue;
        std::string nn = newBlobFile(TblName);
        std::string from = NativePath(blobDir) + old;
        std::string to = NativePath(WorkDir) + nn;
        if (HasPar(pars, cpMove)) {
          // When the rename fails, for example between two file systems, the contents are copied
          // instead.
          if (std::rename(from.c_str(), to.c_str()) != 0) FileCopy(from, to);
        } else {
          FileCopy(from, to);
        }
        PutString(d.GetName(), nn);
      }
  };

  // Extents named by the merged records follow them (when both tables have parents).
  std::vector<std::string> extents;
  // With a common Parent both tables would use the same extent tables, so there would be nothing
  // to merge.
  bool withExtents = Parent && src.Parent && Parent != src.Parent && FldIdx("EXTENT") >= 0 &&
                     src.FldIdx("EXTENT") >= 0 && extentDepth <= kMaxExtentChain;
  try {
    // Every BLOB name the merge would delete, rename or take over is checked before the
    // first record changes: a bad one refuses the whole merge.
    for (int32_t s = 0; s < src.nRecs(); ++s) {
      src.CurRec = s;
      int32_t state = useModif ? src.GetInteger("MODIF") : 2;
      if (state != 1 && state != 2 && state != 3) continue;
      if (state != 3 && renameBlobs) src.CheckRecBlobNames(s);
      // Every record with this key is checked, because the merge below overwrites or deletes all
      // matches, not just the first.
      for (int32_t r = 0; r < nRecs_; ++r)
        if (std::memcmp(RecPtr(r), src.RecPtr(s), size_t(keyLen)) == 0) CheckRecBlobNames(r);
    }
    for (int32_t s = 0; s < src.nRecs(); ++s) {
      src.CurRec = s;
      int32_t state = useModif ? src.GetInteger("MODIF") : 2;
      if (withExtents) {
        std::string en = src.GetString("EXTENT");
        if (!en.empty() && std::find(extents.begin(), extents.end(), en) == extents.end())
          extents.push_back(en);
      }
      bool found = false;
      for (int32_t r = 0; r < nRecs_; ++r) {
        if (std::memcmp(RecPtr(r), src.RecPtr(s), size_t(keyLen)) != 0) continue;
        found = true;
        if (state == 1 || state == 2) {
          copyOver(r);
        } else if (state == 3) {
          CurRec = r;
          int32_t before = nRecs_;
          DelRecBlobs();
          // After a deletion the next record has moved into place r: when record 2 goes, the
          // former 3 becomes 2. Stepping back keeps the loop from skipping it.
          if (nRecs_ < before) --r;
        }
      }
      // A record marked as deleted that has no match here adds nothing.
      if (!found && (state == 1 || state == 2)) {
        AddNewRec();
        copyOver(CurRec);
      }
    }
  } catch (...) {
    src.CurRec = keepSrc;
    throw;
  }
  src.CurRec = keepSrc;
  // Extents follow after all records, each name once. They are taken from the current record of
  // the source's Parent and merged into the current record of this table's Parent.
  for (const std::string& en : extents) {
    if (src.Parent->Cur() < 0) break;
    TDataObj* se = src.Parent->GetObj(en);
    if (!se || se == this) continue;
    DepthGuard g(extentDepth);
    TDataObj* de = MakeExtent(en);
    if (!de || de == se) continue;
    // The extent table is merged by the same rules and may name further extents; the guard above
    // counts the levels.
    de->UpdateAll(*se, blobDir, pars);
    TDataObj* none = nullptr;  // merged: the source's extent table goes
    src.Parent->PutObj(en, none);
  }
  // With cpMove the source ends up without records, which happens only after records and extents
  // have been merged.
  if (HasPar(pars, cpMove)) src.SetNRecs(0);
}

}  // namespace dobj

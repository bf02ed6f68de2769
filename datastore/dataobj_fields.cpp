// The table object: construction, buffers, field definitions and the definition language.
#include <algorithm>
#include <array>

#include "dataobj.h"
#include "dataobj_internal.h"
#include "kvutils.h"

namespace dobj {

namespace detail {

// Folds one byte to upper case through a 256-entry table. The table is filled once, on the first
// call, by passing each byte value through kv::RusUpperCase as a one-character string, so name
// comparison does not build strings. The unsigned argument keeps the index within 0..255.
unsigned char UpName(unsigned char c) {
  static const std::array<unsigned char, 256> table = [] {
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i) {
      std::string one(1, char(i));
      t[size_t(i)] = static_cast<unsigned char>(kv::RusUpperCase(one)[0]);
    }
    return t;
  }();
  return table[c];
}

// The second name is a length byte followed by its characters. A length above 15 cannot fit the
// 16-byte name field, so it is refused before any character is read.
bool SameName(const std::string& a, const uint8_t* pascal) {
  size_t n = pascal[0];
  if (n > 15 || a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (UpName(static_cast<unsigned char>(a[i])) != UpName(pascal[1 + i])) return false;
  return true;
}

// Cuts control characters as well as spaces. The unsigned cast matters: Cyrillic bytes from 0x80
// up would be negative as a signed char and would be cut too.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

std::string UpperName(const std::string& s) { return kv::RusUpperCase(Trim(s)); }

std::string IntText(int64_t v) { return std::to_string(v); }

// Gives the bytes a field takes in the record. Char sizes already include the terminating zero and
// stop at 255; BLOB names take 13, a length byte and 12 characters. An unknown type gives -1,
// which InsertFld reports as an error but LoadBlock accepts with the size found in the file.
int SizeOfType(int16_t type, int size) {
  switch (type) {
    case ftChar: return size >= 256 ? 255 : size;
    case ftBlob: case ftExt: return 13;
    case ftInt16: return 2;
    case ftInt32: case ftVStr: case ftObj: return 4;
    case ftFloat: case ftDate: case ftInt64: return 8;
    case ftNone: return 0;
    default: return -1;
  }
}

bool IsSlot(int16_t type) { return type == ftVStr || type == ftObj; }
bool IsBlob(int16_t type) { return type == ftBlob || type == ftExt; }

// Text ends at the first zero byte, or at the field size when the field is full and has no
// terminator.
std::string CharText(const uint8_t* p, int size) {
  if (size <= 0) return std::string();
  const void* z = std::memchr(p, 0, size_t(size));
  size_t n = z ? size_t(static_cast<const uint8_t*>(z) - p) : size_t(size);
  return std::string(reinterpret_cast<const char*>(p), n);
}

// The length byte comes from the record, so it is cut to 12 to stay inside the 13-byte field.
std::string BlobText(const uint8_t* p) {
  size_t n = std::min<size_t>(p[0], 12);
  return std::string(reinterpret_cast<const char*>(p + 1), n);
}

// Changes the parent of tables that really exist in the record's OBJ slots; empty slots and a
// record number out of range are passed over.
void SetNestedParent(TDataObj& t, int32_t rec, TDataObj* to) {
  if (rec < 0 || rec >= t.nRecs()) return;
  for (const TFldDef& d : t.FldDefs())
    if (d.FldType == ftObj && d.Offset + 4 <= t.RecSize())
      if (TDataObj* o = slots::GetObj(LoadU32(t.RecPtr(rec) + d.Offset))) o->Parent = to;
}

// Every comma separates, even inside brackets, and blank pieces are dropped: "A, ,B," gives A and
// B. After the last piece start becomes size + 1, which ends the loop.
void SplitList(const std::string& list, std::vector<std::string>& out) {
  size_t start = 0;
  while (start <= list.size()) {
    size_t c = list.find(',', start);
    if (c == std::string::npos) c = list.size();
    std::string e = Trim(list.substr(start, c - start));
    if (!e.empty()) out.push_back(e);
    start = c + 1;
  }
}

}  // namespace detail

using namespace detail;

std::string TFldDef::GetName() const {
  return std::string(reinterpret_cast<const char*>(Name + 1), std::min<size_t>(Name[0], 15));
}

// The whole field is zeroed first because DefToBytes writes all 16 bytes: without it the tail of a
// longer old name would reach the file.
void TFldDef::SetName(const std::string& s) {
  size_t n = std::min<size_t>(s.size(), 15);
  std::memset(Name, 0, sizeof Name);
  Name[0] = uint8_t(n);
  std::memcpy(Name + 1, s.data(), n);
}

TDataObj::TDataObj(const std::string& tblName) {
  TblName = tblName.size() > size_t(kMaxTableName) ? tblName.substr(0, kMaxTableName) : tblName;
}

// Nothing may be thrown out of a destructor, so errors from closing and clearing are swallowed
// here.
TDataObj::~TDataObj() {
  try {
    if (KeptHandle > 0) FlClose(KeptHandle);
    KeptHandle = 0;
    ClearAll();
  } catch (...) {
  }
  if (ownerHandle_) slots::Detach(ownerHandle_);
}

// Built on first use and owned by this table; the caller must not delete the pointer.
TDataObj* TDataObj::MakeExtentDefs() {
  if (!extentDefs_) {
    extentDefs_ = std::make_unique<TDataObj>("EXTDEFS");
    extentDefs_->CreateFlds("TBLNAME char(13),ADDFLDS vStr,PARTBL char(13)");
  }
  return extentDefs_.get();
}

void TDataObj::ClearAll() {
  // A borrower frees nothing, but the lender's nested tables that it reached (in its
  // records now or in records it has dropped since) must not keep it as their parent.
  if (shareMode_ == 2) slots::ForgetParent(this);
  // The records go first, while defs_, recSize_ and shareMode_ still tell where the slots are and
  // whether this table owns them. With the definitions already gone, the handles in the records
  // could not be found.
  SetNRecs(0);
  defs_.clear();
  recSize_ = 0;
  shareMode_ = 0;
  buf_.reset();
  capRecs_ = 0;
}

// Starts from an empty table, so existing records are lost. AddFlds alone keeps them and widens
// each one.
void TDataObj::CreateFlds(const std::string& text) {
  ClearAll();
  AddFlds(text);
}

// Reads entries of the form "NAME type(size)" separated by commas, in either case. An entry with
// no type word becomes an ftNone field, which takes no bytes.
void TDataObj::AddFlds(const std::string& text) {
  static const struct { const char* word; int16_t code; } kWords[] = {
      {"INT", ftInt16},   {"LONG", ftInt32}, {"STR", ftChar},   {"VSTR", ftVStr},
      {"DATE", ftDate},   {"FLOAT", ftFloat}, {"BLOB", ftBlob}, {"OBJ", ftObj},
      {"CHAR", ftChar},   {"INT16", ftInt16}, {"INT32", ftInt32}, {"INT64", ftInt64},
      {"EXT", ftExt}};
  std::vector<std::string> entries;
  SplitList(text, entries);
  for (const std::string& raw : entries) {
    std::string e = kv::RusUpperCase(raw);
    std::string name = kv::GetWord(e);
    name = Trim(name);
    if (name.empty()) continue;
    if (name.size() > size_t(kMaxFieldName)) name.resize(kMaxFieldName);
    std::string rest = e;
    std::string word = Trim(rest.substr(0, rest.find('(')));
    int16_t code = ftNone;
    if (!word.empty()) {
      bool known = false;
      for (const auto& w : kWords)
        if (word == w.word) {
          code = w.code;
          known = true;
          break;
        }
      if (!known) WrErrLog("неизвестный тип поля \"" + word + "\" в " + TblName + ":" + name);
    }
    int size = 0;
    // The first run of digits after the type word is the text length, capped so that a long run
    // cannot overflow. One byte is added for the terminator: char(13) takes 14 bytes, and a
    // missing or zero length counts as 7 and takes 8.
    if (code == ftChar) {
      size_t d = rest.find_first_of("0123456789");
      long n = 0;
      while (d != std::string::npos && d < rest.size() && rest[d] >= '0' && rest[d] <= '9') {
        n = n * 10 + (rest[d] - '0');
        if (n > 100000) n = 100000;
        ++d;
      }
      if (n == 0) n = 7;
      size = int(n) + 1;
    }
    // A name already in the table is skipped whatever its type, so the same definition text can be
    // applied twice without the conflict error of InsertFld.
    if (FldIdx(name) >= 0) continue;
    InsertFld("*", name, size, code);
  }
}

// For ftChar the size is in bytes with the terminator included, unlike the number in char(n).
void TDataObj::AddFld(const std::string& name, int16_t type, int size) {
  InsertFld("*", name, size, type);
}

// An empty "after" puts the field first, "*" puts it last, and a name puts it behind that field.
// Existing records are rebuilt with the new bytes zero. Example: with A int32 at 0 and B int16 at
// 4, an int64 inserted after A gets offset 4, B moves to 12 and the record grows from 6 to 14
// bytes.
void TDataObj::InsertFld(const std::string& after, const std::string& name, int size,
                         int16_t type) {
  std::string aft = UpperName(after);
  std::string nm = UpperName(name);
  if (nm.size() > size_t(kMaxFieldName)) nm.resize(kMaxFieldName);
  size_t pos;
  if (aft.empty()) {
    pos = 0;
  } else if (aft == "*") {
    pos = defs_.size();
  } else {
    int i = FldIdx(aft);
    // With ReportErrors set FindFld raises the error; otherwise the call changes nothing.
    if (i < 0) {
      if (ReportErrors) FindFld(aft);
      return;
    }
    pos = size_t(i) + 1;
  }
  // Adding a field that exists is no error if the type agrees or the old field is ftNone. The old
  // definition stays, even when the sizes differ.
  if (int ex = FldIdx(nm); ex >= 0) {
    int16_t et = defs_[size_t(ex)].FldType;
    if (et != type && et != ftNone)
      WrErrLog("Дубликатное поле " + nm + " в блоке " + TblName);
    return;
  }
  int fsize = SizeOfType(type, size);
  // These checks come before any change, so an error leaves the layout as it was. They count on
  // WrErrLog not returning, as the [[noreturn]] Damaged in the file code also does.
  if (fsize < 0) WrErrLog("Неизвестный тип поля " + nm + " в блоке " + TblName);
  if (type == ftChar && fsize < 1) fsize = 1;
  if (int(recSize_) + fsize > kMaxRecSize)
    WrErrLog("TDataObj.Размер записи больше " + IntText(kMaxRecSize) + " в блоке " + TblName);
  TFldDef d{};
  d.SetName(nm);
  d.FldType = type;  // a zeroed definition: no attribute bits
  d.Offset = uint16_t(pos < defs_.size() ? defs_[pos].Offset : uint16_t(recSize_));
  d.Size = int16_t(fsize);
  uint16_t off = d.Offset;
  // A field without bytes needs no new record layout, just its definition.
  if (fsize == 0) {
    defs_.insert(defs_.begin() + std::ptrdiff_t(pos), d);
    return;
  }
  // Records are laid out again: bytes after the insertion offset move up, new bytes zero.
  int16_t oldRS = recSize_;
  int16_t newRS = int16_t(oldRS + fsize);
  if (nRecs_ > 0) {
    // A new block is filled instead of shifting bytes in place, because buf_ may be shared with a
    // borrower whose definitions still describe the old layout. The zero fill makes a new text or
    // table slot read as empty.
    std::shared_ptr<uint8_t[]> nb(new uint8_t[size_t(nRecs_) * size_t(newRS)]());
    for (int32_t r = 0; r < nRecs_; ++r) {
      const uint8_t* s = RecPtr(r);
      uint8_t* t = nb.get() + size_t(r) * size_t(newRS);
      std::memcpy(t, s, off);
      std::memcpy(t + off + fsize, s + off, size_t(oldRS - off));
    }
    buf_ = std::move(nb);
    capRecs_ = nRecs_;
  } else {
    // Spare capacity was measured in records of the old length, so it cannot be kept.
    buf_.reset();
    capRecs_ = 0;
  }
  // Fields from the insertion offset on move up. A zero-size field exactly at that offset stays,
  // and the new definition is inserted after this loop so that its own offset is not moved.
  for (auto& f : defs_)
    if (f.Offset >= off && (f.Size > 0 || f.Offset > off)) f.Offset = uint16_t(f.Offset + fsize);
  defs_.insert(defs_.begin() + std::ptrdiff_t(pos), d);
  recSize_ = newRS;
}

// Returns the nested table of the current record, creating it when the slot is empty. If a table
// is already there, defs is ignored. Null comes back when the field is not an OBJ field or there
// is no current record. The returned table belongs to the slot.
TDataObj* TDataObj::AddObj(const std::string& name, const std::string& defs) {
  InsertFld("*", name, 4, ftObj);
  int i = FldIdx(UpperName(name));
  if (i < 0 || defs_[size_t(i)].FldType != ftObj) return nullptr;
  if (nRecs_ == 0) AddNewRec();  // as every store: an empty table gets its first record
  int32_t c = Cur();
  if (c < 0) return nullptr;
  uint8_t* p = RecPtr(c) + defs_[size_t(i)].Offset;
  if (TDataObj* t = slots::GetObj(LoadU32(p))) {
    t->Parent = this;
    return t;
  }
  auto t = std::make_unique<TDataObj>(defs_[size_t(i)].GetName());
  t->AddFlds(defs);
  t->Parent = this;
  TDataObj* raw = t.get();
  // Ownership is released after the store has succeeded; if StoreField throws, t still frees the
  // new table.
  StoreField(c, i, &raw);
  t.release();
  return raw;
}

// InsertFld leaves an existing vStr field alone, so this also serves to set the value again.
void TDataObj::AddVarStr(const std::string& name, const std::string& value) {
  InsertFld("*", name, 4, ftVStr);
  PutVarStr(name, value);
}

void TDataObj::DelFld(const std::string& name) {
  int i = FldIdx(UpperName(name));
  if (i < 0) {
    if (ReportErrors) FindFld(name);
    return;
  }
  DelFld(i);
}

// Removes the field's bytes from every record, closing the gap. Example: with A at 0 (4 bytes), B
// at 4 (2) and C at 6 (8), deleting B moves C to 4 and the record shrinks from 14 to 12 bytes. An
// index out of range is ignored. The definition is copied because defs_ changes below.
void TDataObj::DelFld(int index) {
  if (index < 0 || index >= int(defs_.size())) return;
  TFldDef d = defs_[size_t(index)];
  // Cutting out bytes that another field also covers would damage that field, so overlap is an
  // error raised before anything is freed.
  for (size_t k = 0; k < defs_.size(); ++k)
    if (k != size_t(index) && defs_[k].Size > 0 && d.Size > 0 &&
        defs_[k].Offset < d.Offset + d.Size && d.Offset < defs_[k].Offset + defs_[k].Size)
      WrErrLog("TDataObj.Поля перекрываются в блоке " + TblName);
  // A borrower must not free the handles, which belong to the lender. For an owner the slot is
  // zeroed before the free, so the record does not hold a handle that is already gone.
  if (IsSlot(d.FldType) && shareMode_ != 2)
    for (int32_t r = 0; r < nRecs_; ++r) {
      uint8_t* p = RecPtr(r) + d.Offset;
      uint32_t h = LoadU32(p);
      StoreU32(p, 0);
      slots::Free(h);
    }
  // Removing the last field empties the table: its records go as well.
  if (defs_.size() == 1) {
    ClearAll();
    return;
  }
  int fsize = d.Size;
  uint16_t off = d.Offset;
  if (fsize > 0) {
    int16_t oldRS = recSize_;
    int16_t newRS = int16_t(oldRS - fsize);
    if (nRecs_ > 0 && newRS > 0) {
      std::shared_ptr<uint8_t[]> nb(new uint8_t[size_t(nRecs_) * size_t(newRS)]());
      for (int32_t r = 0; r < nRecs_; ++r) {
        const uint8_t* s = RecPtr(r);
        uint8_t* t = nb.get() + size_t(r) * size_t(newRS);
        std::memcpy(t, s, off);
        std::memcpy(t + off, s + off + fsize, size_t(oldRS - off - fsize));
      }
      buf_ = std::move(nb);
      capRecs_ = nRecs_;
    } else {
      buf_.reset();
      capRecs_ = 0;
    }
    for (size_t k = 0; k < defs_.size(); ++k)
      if (k != size_t(index) && defs_[k].Offset >= off + fsize)
        defs_[k].Offset = uint16_t(defs_[k].Offset - fsize);
    recSize_ = newRS;
  }
  defs_.erase(defs_.begin() + index);
}

void TDataObj::DelFlds(const std::string& list) {
  std::vector<std::string> names;
  SplitList(list, names);
  for (const auto& n : names) DelFld(n);
}

// Deletes the fields that are not in the list. The remaining ones keep the table's order, not the
// list's, and unknown names in the list are ignored. The names are cut to the stored length so
// that long ones still match.
void TDataObj::SelFlds(const std::string& list) {
  std::vector<std::string> names;
  SplitList(list, names);
  for (auto& n : names) {
    n = UpperName(n);
    if (n.size() > size_t(kMaxFieldName)) n.resize(kMaxFieldName);
  }
  // Runs from the end, so a deletion does not shift the indexes still to be visited.
  for (int i = int(defs_.size()) - 1; i >= 0; --i) {
    std::string fn = kv::RusUpperCase(defs_[size_t(i)].GetName());
    if (std::find(names.begin(), names.end(), fn) == names.end()) DelFld(i);
  }
}

// Changes the name alone; offset, type and record data stay as they are.
void TDataObj::RenameFld(const std::string& oldName, const std::string& newName) {
  TFldDef* d = FindFld(oldName);
  if (!d) return;
  std::string nn = UpperName(newName);
  if (nn.size() > size_t(kMaxFieldName)) nn.resize(kMaxFieldName);
  d->SetName(nn);
}

// Like FldPtr, but reports a missing field when ReportErrors is set. The pointer leads into defs_
// and is no longer valid once fields are added or removed.
TFldDef* TDataObj::FindFld(const std::string& name) {
  TFldDef* d = FldPtr(name);
  if (!d && ReportErrors) WrErrLog("TDataObj.Не найдено поле " + name + " в блоке " + TblName);
  return d;
}

TFldDef* TDataObj::FldPtr(const std::string& name) {
  int i = FldIdx(name);
  return i < 0 ? nullptr : &defs_[size_t(i)];
}

// Looks the name up without copying it: spaces are skipped by index, lengths are compared first,
// then the folded bytes. The first match wins; -1 means no such field or a blank name.
int TDataObj::FldIdx(const std::string& name) const {
  size_t b = 0, e = name.size();
  while (b < e && name[b] == ' ') ++b;
  while (e > b && name[e - 1] == ' ') --e;
  size_t n = e - b;
  if (n == 0) return -1;
  if (n > size_t(kMaxFieldName)) n = kMaxFieldName;  // as the name was cut when defined
  const unsigned char* p = reinterpret_cast<const unsigned char*>(name.data()) + b;
  for (size_t i = 0; i < defs_.size(); ++i) {
    const uint8_t* dn = defs_[i].Name;
    if (dn[0] != n) continue;
    size_t k = 0;
    while (k < n && UpName(p[k]) == UpName(dn[1 + k])) ++k;
    if (k == n) return int(i);
  }
  return -1;
}

// Type 0 accepts any field. A request for text also accepts BLOB names and vStr fields, but not
// the other way round.
bool TDataObj::CheckFld(const TFldDef* def, const std::string& name, int16_t type) {
  if (!def) {
    if (ReportErrors) WrErrLog("Не найдено поле " + name);
    return false;
  }
  int16_t ft = def->FldType;
  if (ft == type || type == 0 || (type == ftChar && (ft == ftBlob || ft == ftVStr))) return true;
  if (ReportErrors)
    WrErrLog("Неправильный тип поля " + name + "(" + IntText(ft) + "<>" + IntText(type) + ")");
  return false;
}

// An empty mode gives plain names, "*" gives a definition text that AddFlds can read back, and any
// other mode is put before each name with a dot. The char length is written without the
// terminator: 14 stored bytes give char(13).
std::string TDataObj::FieldsList(const std::string& mode) const {
  if (defs_.empty()) return "*";
  std::string r;
  for (size_t i = 0; i < defs_.size(); ++i) {
    if (i) r += ',';
    const TFldDef& d = defs_[i];
    if (mode.empty()) {
      r += d.GetName();
    } else if (mode == "*") {
      r += d.GetName();
      switch (d.FldType) {
        case ftChar: r += " char(" + IntText(d.Size - 1) + ")"; break;
        case ftBlob: r += " blob"; break;
        case ftInt16: r += " int16"; break;
        case ftInt32: r += " int32"; break;
        case ftFloat: r += " float"; break;
        case ftDate: r += " date"; break;
        case ftInt64: r += " int64"; break;
        case ftVStr: r += " vStr"; break;
        case ftObj: r += " obj"; break;
        default: break;
      }
    } else {
      r += mode + "." + d.GetName();
    }
  }
  return r;
}

// The key is the first GetnIndex() fields. The result ends in a comma, which SplitList tolerates.
std::string TDataObj::KeyFlds() const {
  std::string r;
  int n = std::min<int>(GetnIndex(), int(defs_.size()));
  for (int i = 0; i < n; ++i) r += defs_[size_t(i)].GetName() + ",";
  return r;
}

// Keeps n - 1 in the bits starting at bit 4, so 1..4 become 0..3; three key fields are stored as
// 0x20.
void TDataObj::SetnIndex(int n) {
  if (n < 1 || n > 4)
    WrErrLog("Число индексных полей не может быть " + IntText(n) + " в " + TblName);
  Flags = uint16_t((Flags & ~flIndexMask) | ((n - 1) << 4));
}

void TDataObj::SetFldAttr(const std::string& name, uint16_t bits, bool on) {
  TFldDef* d = FindFld(name);
  if (!d) return;
  d->Attr = on ? uint16_t(d->Attr | bits) : uint16_t(d->Attr & ~bits);
}

// A missing field counts as read-only, and so does one fresh from InsertFld, whose attribute bits
// are all zero.
bool TDataObj::ReadOnly(const std::string& name) {
  TFldDef* d = FldPtr(name);
  return !d || (d->Attr & faWritable) == 0;
}

// Works on the current value of an int16 or int32 field; any other type or an unknown name is
// ignored.
void TDataObj::SetBit(const std::string& name, int32_t mask, bool on) {
  TFldDef* d = FldPtr(name);
  if (!d || (d->FldType != ftInt16 && d->FldType != ftInt32)) return;
  int32_t v = GetInteger(name);
  v = on ? (v | mask) : (v & ~mask);
  PutInteger(name, v);
}

bool TDataObj::TestBit(const std::string& name, int32_t mask) {
  TFldDef* d = FldPtr(name);
  if (!d || (d->FldType != ftInt16 && d->FldType != ftInt32) || Cur() < 0) return false;
  return (GetInteger(name) & mask) != 0;
}

// Makes this table a second view of src's records: the buffer is shared, while definitions and
// counts are copied as they are now. Mode 2 marks the borrower, which frees no slots; mode 1 marks
// a lender. A source that is itself a borrower keeps mode 2.
void TDataObj::BorrowAll(TDataObj& src) {
  if (&src == this) return;
  // Clearing this table would free a lender that lives in its own tree.
  if (shareMode_ != 2 && HoldsTable(*this, &src))
    WrErrLog("TDataObj.Таблица " + TblName + " не может заимствовать свою вложенную таблицу " +
             src.TblName);
  ClearAll();
  recSize_ = src.recSize_;
  CurRec = src.CurRec;
  buf_ = src.buf_;
  capRecs_ = src.capRecs_;
  defs_ = src.defs_;
  nRecs_ = src.nRecs_;
  TblName = src.TblName;
  FileName = src.FileName;
  ReportErrors = src.ReportErrors;
  OrderFlds = src.OrderFlds;
  shareMode_ = 2;
  if (src.shareMode_ == 0) src.shareMode_ = 1;
}

// Takes over the contents of src and deletes it, so src must come from new and must not be used
// afterwards. Null and the table itself are ignored.
void TDataObj::MoveAll(TDataObj* src) {
  if (!src || src == this) return;
  TakeOutOfTree(*this, src);  // a table of this tree must outlive the clearing below
  ClearAll();
  recSize_ = src->recSize_;
  CurRec = src->CurRec;
  buf_ = std::move(src->buf_);
  capRecs_ = src->capRecs_;
  defs_ = std::move(src->defs_);
  nRecs_ = src->nRecs_;
  TblName = src->TblName;
  ReportErrors = src->ReportErrors;
  shareMode_ = src->shareMode_;
  // The source is emptied before the delete; otherwise its destructor would free texts and nested
  // tables that now belong here.
  src->buf_.reset();
  src->capRecs_ = 0;
  src->defs_.clear();
  src->nRecs_ = 0;
  src->recSize_ = 0;
  src->CurRec = -1;
  // A borrower that goes may still be the parent of the lender's tables it reached.
  if (src->shareMode_ == 2) slots::ForgetParent(src);
  src->shareMode_ = 0;
  delete src;
  // The nested tables still name the deleted source as their parent.
  for (int32_t r = 0; r < nRecs_; ++r) SetNestedParent(*this, r, this);
}

void TDataObj::ShowBl() {
  if (onShowBlock) onShowBlock(*this);
}

}  // namespace dobj

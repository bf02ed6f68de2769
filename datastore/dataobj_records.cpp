// Records of a table: adding, duplicating, inserting, deleting, fast deletion, moves,
// change states; values through field paths with text conversion and keyed texts.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "dataobj.h"
#include "dataobj_internal.h"
#include "kvutils.h"
#include "random.h"

namespace dobj {

using namespace detail;

namespace {

// Keeps a table's records as fixed-size byte rows in one buffer, in which long texts and nested
// tables are 32-bit slot handles, with 0 for empty. Methods that add, move or delete rows must
// therefore keep each handle in exactly one owned row: they copy, clear or free handles along with
// the bytes. Reads and writes by name go through Resolve, which finds the table and field for a
// path, then through GetData or PutData, and writes end in StoreField. CurRec is the shared cursor
// these calls work on, so methods that visit other records save and restore it. Before rows are
// changed in place, a shared buffer is replaced by an own copy.
constexpr int kMaxPathDepth = 256;

// Tables whose current record is being deleted further up the stack: an extent chain
// that leads back to one of them is a loop, and its record is already on its way out.
thread_local std::vector<const TDataObj*> deletingFrom;

int32_t Number(const std::string& s) {
  std::string t = Trim(s);
  return kv::GetNumber(t);
}

// A date value below 10000 as the text rendering writes it: "hh:mm", "d - hh:mm" or
// "d - " (whole days, the day count may be negative).
bool ParseDuration(const std::string& s, double& v) {
  auto digits = [&](size_t& i, int64_t& out, size_t maxLen) {
    size_t b = i;
    out = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - b < maxLen) out = out * 10 + (s[i++] - '0');
    return i > b;
  };
  size_t i = 0;
  int64_t days = 0, h = 0, m = 0;
  bool neg = false;
  // The search is for " -" without the blank that follows, since PutData trims its text and "5 - "
  // arrives as "5 -".
  const size_t dash = s.find(" -");
  if (dash != std::string::npos) {
    if (i < s.size() && s[i] == '-') neg = true, ++i;
    if (!digits(i, days, 7) || i != dash) return false;
    i = dash + 2;
    while (i < s.size() && s[i] == ' ') ++i;
    if (i == s.size()) {
      v = double(neg ? -days : days);
      return true;
    }
  }
  if (!digits(i, h, 2) || i >= s.size() || s[i] != ':') return false;
  ++i;
  if (!digits(i, m, 2) || i != s.size() || h > 23 || m > 59) return false;
  const double t = double(h * 60 + m) / 1440.0;
  // The time is subtracted for a negative value, so the sign also holds when the day count is 0:
  // "-0 - 06:00" gives -0.25.
  v = neg ? -double(days) - t : double(days) + t;
  return true;
}

// Empty text is a valid 0. Reading stops at the first character that isn't a digit, so "12abc"
// gives 12; text without a leading number, or one too large for 64 bits, returns false and PutData
// falls back to Number.
bool ParseInt64(const std::string& s, int64_t& v) {
  std::string t = Trim(s);
  v = 0;
  if (t.empty()) return true;
  const char* b = t.data();
  const char* e = b + t.size();
  auto r = std::from_chars(b, e, v);
  return r.ec == std::errc();
}

// The shortest plain decimal that reads back as the same double (never an exponent,
// which the number readers do not take).
std::string ShortFloat(double v) {
  // Without an exponent the largest double has 309 digits, and the tiniest need some 330
  // characters, so 400 are enough.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

// Keyed text: an unkeyed leading part, then entries "^KEY=value".
std::string KeyedGet(const std::string& s, const std::string& key) {
  // For "abc^A=1^B=2" the empty key gives "abc", key B gives "2" and key C gives "". A missing
  // entry and an empty one can't be told apart.
  if (key.empty()) return s.substr(0, s.find('^'));
  std::string tag = "^" + key + "=";
  size_t p = s.find(tag);
  if (p == std::string::npos) return std::string();
  p += tag.size();
  size_t e = s.find('^', p);
  return s.substr(p, e == std::string::npos ? std::string::npos : e - p);
}

// An entry that is set moves to the end: putting A=9 into "abc^A=1^B=2" gives "abc^B=2^A=9". An
// empty value just removes the entry, and an empty key replaces the part before the first '^'.
std::string KeyedSet(const std::string& s, const std::string& key, const std::string& value) {
  std::string r = s;
  if (key.empty()) {
    size_t c = r.find('^');
    r.erase(0, c == std::string::npos ? r.size() : c);
    return value + r;
  }
  std::string tag = "^" + key + "=";
  size_t p = r.find(tag);
  if (p != std::string::npos) {
    size_t e = r.find('^', p + 1);
    r.erase(p, e == std::string::npos ? std::string::npos : e - p);
  }
  if (!value.empty()) r += tag + value;
  return r;
}

}  // namespace

// ------------------------------------------------------------------ buffer

void TDataObj::EnsureOwnBuffer() {
  // Copy on write: the buffer may be held by other tables too, and changing rows in it would
  // change theirs. The handles are copied as plain numbers, so the texts and tables behind them
  // aren't duplicated. Pointers taken from RecPtr before the call may be stale after it.
  if (!buf_ || buf_.use_count() <= 1) return;
  size_t bytes = size_t(std::max<int64_t>(capRecs_, nRecs_)) * size_t(recSize_);
  std::shared_ptr<uint8_t[]> nb(new uint8_t[bytes ? bytes : 1]());
  std::memcpy(nb.get(), buf_.get(), size_t(nRecs_) * size_t(recSize_));
  buf_ = std::move(nb);
  capRecs_ = std::max<int64_t>(capRecs_, nRecs_);
}

// Makes room for n records and leaves nRecs_ alone, since that count tells how many rows to copy.
// The new rows are not cleared here; SetNRecs does that.
void TDataObj::GrowTo(int32_t n) {
  bool shared = buf_ && buf_.use_count() > 1;
  if (n <= capRecs_ && !shared && (buf_ || recSize_ == 0)) return;
  // Growing by half plus 8 keeps repeated adding from copying the rows each time: with room for
  // 10, asking for 11 gives 10 + 5 + 8 = 23.
  int64_t cap = std::max<int64_t>(n, capRecs_ + capRecs_ / 2 + 8);
  // The rows fit and only the sharing forces a copy, so the capacity stays as it is.
  if (shared && n <= capRecs_) cap = capRecs_;
  size_t bytes = size_t(cap) * size_t(recSize_);
  if (bytes > (size_t(1) << 40)) WrErrLog("TDataObj.Нет памяти для " + TblName);
  std::shared_ptr<uint8_t[]> nb(new uint8_t[bytes ? bytes : 1]);
  if (buf_) std::memcpy(nb.get(), buf_.get(), size_t(nRecs_) * size_t(recSize_));
  buf_ = std::move(nb);
  capRecs_ = cap;
}

void TDataObj::FreeRecSlots(int32_t rec) {
  if (shareMode_ == 2 || rec < 0 || rec >= nRecs_) return;
  uint8_t* r = RecPtr(rec);
  for (const TFldDef& d : defs_)
    if (IsSlot(d.FldType) && d.Offset + 4 <= recSize_) {
      uint32_t h = LoadU32(r + d.Offset);
      // The handle is cleared before its value is freed, so code that runs during the freeing
      // finds an empty field and not a dying value.
      StoreU32(r + d.Offset, 0);
      slots::Free(h);
    }
}

// To be called right after a row's bytes were copied from another row: both then hold the same
// handles, and deleting one would free the values of the other. Each handle is replaced by one for
// a fresh copy.
void TDataObj::CopySlotsDeep(int32_t rec) {
  // A borrower frees nothing, so it makes nothing either: its copy borrows the values.
  if (shareMode_ == 2) return;
  uint8_t* r = RecPtr(rec);
  for (const TFldDef& d : defs_) {
    if (!IsSlot(d.FldType) || d.Offset + 4 > recSize_) continue;
    uint32_t h = LoadU32(r + d.Offset);
    // Cleared first, so that an exception during copying leaves an empty field and not a second
    // owner of the same value.
    StoreU32(r + d.Offset, 0);
    if (!h) continue;
    if (d.FldType == ftVStr) {
      std::string s;
      if (slots::GetStr(h, s)) StoreU32(RecPtr(rec) + d.Offset, slots::NewStr(std::move(s)));
    } else if (TDataObj* o = slots::GetObj(h)) {
      TDataObj* c = o->CloneTree();
      c->Parent = this;
      StoreU32(RecPtr(rec) + d.Offset, slots::NewObj(c));
    }
    // The row's address is taken again, so the next field isn't reached through an address that
    // was valid only before the copying.
    r = RecPtr(rec);
  }
}

// ------------------------------------------------------------------ records

void TDataObj::SetNRecs(int32_t n) {
  if (n < 0) n = 0;
  // A table that has a buffer but no records left, as after the last DelCurRec, goes on to the
  // end, where the buffer is released.
  if (n == 0 && nRecs_ == 0 && !buf_) {
    CurRec = -1;
    return;
  }
  if (n < nRecs_) {
    // A borrower frees nothing; an owner frees the texts and tables of the cut records
    // (in a copy first when the records are shared and some of them stay).
    if (shareMode_ != 2) {
      if (n > 0) EnsureOwnBuffer();
      for (int32_t r = n; r < nRecs_; ++r) FreeRecSlots(r);
    }
    nRecs_ = n;
  } else if (n > nRecs_) {
    GrowTo(n);
    // New rows must be all zero: a leftover number in a text or table field would be taken for a
    // live handle and freed later.
    if (recSize_ > 0)
      std::memset(RecPtr(nRecs_), 0, size_t(n - nRecs_) * size_t(recSize_));
    nRecs_ = n;
  }
  if (n == 0) {
    buf_.reset();
    capRecs_ = 0;
    CurRec = -1;
  }
}

// Steps to the next record and makes sure it exists, without REC_ID and without the insert
// trigger. With a step above 0 the table grows in blocks: at record 9 of 10, step 100 gives 110
// records, the further ones empty. With step 0 or less the table ends at the new record, and
// records behind it are dropped.
void TDataObj::AppendData(int32_t step) {
  int32_t c = std::clamp<int32_t>(CurRec, -1, nRecs_);
  CurRec = c + 1;
  if (step > 0) {
    if (CurRec >= nRecs_) {
      int64_t want = nRecs_;
      while (want <= CurRec) want += step;
      SetNRecs(int32_t(std::min<int64_t>(want, INT32_MAX)));
    }
  } else {
    int32_t keep = CurRec;
    SetNRecs(CurRec + 1);
    CurRec = keep;
  }
}

// Common last step of the methods that add or insert a record; CurRec must already be on it and
// its bytes complete. It gives out the REC_ID and then calls the insert trigger, whose result
// isn't used.
void TDataObj::AfterNewRec() {
  int32_t c = Cur();
  int idf = FldIdx("REC_ID");
  // A new record may break the order the table was sorted by; only the sequential case below can
  // state an order again.
  OrderFlds.clear();
  if (!CopyMode && c >= 0 && idf >= 0 && defs_[size_t(idf)].FldType == ftInt32) {
    uint16_t off = defs_[size_t(idf)].Offset;
    auto get = [&](int32_t r) {
      int32_t v;
      std::memcpy(&v, RecPtr(r) + off, 4);
      return v;
    };
    auto put = [&](int32_t r, int32_t v) { std::memcpy(RecPtr(r) + off, &v, 4); };
    if ((Flags & flSequentialId) && c == nRecs_ - 1) {
      // An appended record gets the id of the one before it plus 1, or 1 in a table that was
      // empty, so the rows stay ordered by REC_ID.
      put(c, c > 0 ? get(c - 1) + 1 : 1);
      OrderFlds = "REC_ID";
    } else {
      int32_t v = get(c);
      // The record's own id is taken out before the search, or it would always be found. While the
      // field holds 0, a drawn 0 counts as taken too.
      put(c, 0);
      auto taken = [&](int32_t x) {
        for (int32_t r = 0; r < nRecs_; ++r)
          if (get(r) == x) return true;
        return false;
      };
      // An id already in the row is kept if no other record has it. A duplicated record carries
      // the id of its source and so gets a new random one.
      if (v == 0 || taken(v)) {
        int tries = 0;
        do {
          v = int32_t(orv::Random(0x7FFFFFFE)) + 1;
          if (++tries > 100000) WrErrLog("TDataObj.Нет свободного REC_ID в " + TblName);
        } while (taken(v));
      }
      put(c, v);
      // From here on the last id plus 1 might be in use already, so later records must take the
      // searching branch.
      Flags = uint16_t(Flags & ~flSequentialId);
    }
  }
  if (OnTrigger && c >= 0) OnTrigger(*this, trInsert, -1);
}

// The new row is all zero and becomes the current one before AfterNewRec looks at it.
void TDataObj::AddNewRec() {
  SetNRecs(nRecs_ + 1);
  CurRec = nRecs_ - 1;
  AfterNewRec();
}

void TDataObj::AddDupRec() {
  int32_t c = Cur();
  if (c < 0) {
    if (nRecs_ == 0) WrErrLog("TDataObj.AddDupRec в пустой таблице.");
    // Records exist but none is current: the first one serves as the source.
    c = 0;
  }
  SetNRecs(nRecs_ + 1);
  int32_t n = nRecs_ - 1;
  // Both addresses are taken after SetNRecs, which may have moved the rows to a new buffer.
  std::memcpy(RecPtr(n), RecPtr(c), size_t(recSize_));
  CurRec = n;
  // The values must be separate copies before AfterNewRec calls the trigger, which may write to
  // the new record.
  CopySlotsDeep(n);
  AfterNewRec();
}

void TDataObj::InsNewRec() {
  // No current record inserts at the front; a position just past the end appends. With 5 records
  // and position 2, the count becomes 6 and 6 - 1 - 2 = 3 rows move up by one.
  int32_t c = std::clamp<int32_t>(CurRec, 0, nRecs_);
  SetNRecs(nRecs_ + 1);
  EnsureOwnBuffer();
  if (recSize_ > 0) {
    std::memmove(RecPtr(c + 1), RecPtr(c), size_t(nRecs_ - 1 - c) * size_t(recSize_));
    // The row's old handles now belong to the row above, so the bytes are cleared without freeing
    // anything.
    std::memset(RecPtr(c), 0, size_t(recSize_));
  }
  CurRec = c;
  AfterNewRec();
}

void TDataObj::InsDupRec() {
  int32_t c = Cur();
  if (c < 0) WrErrLog("TDataObj.InsDupRec при невыбранной записи.");
  SetNRecs(nRecs_ + 1);
  EnsureOwnBuffer();
  if (recSize_ > 0) {
    // The copy goes right behind its source: with 5 records and source 1, the count becomes 6 and
    // 6 - 2 - 1 = 3 rows move from position 2 to 3, leaving row 2 free for it.
    std::memmove(RecPtr(c + 2), RecPtr(c + 1), size_t(nRecs_ - 2 - c) * size_t(recSize_));
    std::memcpy(RecPtr(c + 1), RecPtr(c), size_t(recSize_));
  }
  CurRec = c + 1;
  CopySlotsDeep(c + 1);
  AfterNewRec();
}

// Deletes the extent's current record first, then the own one. Afterwards CurRec keeps its number
// and so points at the record that followed, or just past the end; a forward loop must not step on
// after a deletion.
void TDataObj::DelCurRec() {
  int32_t c = Cur();
  if (c < 0) return;
  // A trigger that returns false forbids the deletion, and the extent's record stays as well.
  if (OnTrigger && !OnTrigger(*this, trDelete, -1)) return;
  if (c >= nRecs_) return;  // the trigger may have changed the table
  if (TDataObj* ext = GetExtent(); ext && ext != this && ext->Cur() >= 0 &&
                                   std::find(deletingFrom.begin(), deletingFrom.end(), ext) ==
                                       deletingFrom.end()) {
    // Noted only while the extent is being deleted from, and taken off again on an exception too:
    // a leftover entry would keep later deletions from reaching this table.
    deletingFrom.push_back(this);
    try {
      ext->DelCurRec();
    } catch (...) {
      deletingFrom.pop_back();
      throw;
    }
    deletingFrom.pop_back();
  }
  // Read again, because triggers run during the extent's deletion may have moved the cursor or
  // removed records.
  c = CurRec;
  if (c < 0 || c >= nRecs_) return;
  EnsureOwnBuffer();
  FreeRecSlots(c);
  if (recSize_ > 0)
    std::memmove(RecPtr(c), RecPtr(c + 1), size_t(nRecs_ - 1 - c) * size_t(recSize_));
  --nRecs_;
  // SetNRecs(0) releases the buffer and sets CurRec to -1; putting c back gives the same result as
  // any other deletion, an unchanged position.
  if (nRecs_ == 0) SetNRecs(0), CurRec = c;
}

void TDataObj::DelRecNested() {
  ClrRecNested();
  DelCurRec();
}

// Starts a deletion of many records in one pass: go through the table upwards, call FastDelRec on
// each record to be dropped, then StopFastDel once. FastDelTo is where the next kept row goes,
// FastDelFrom the first row not dealt with yet. The record count and the positions ahead stay as
// they were until the end.
void TDataObj::InitFastDel() {
  FastDelTo = 0;
  FastDelFrom = 0;
}

// Frees the current record and closes the gap before it. Dropping 1 and 3 of 6 records: the first
// call leaves To = 1 and From = 2, the second moves row 2 to place 1 and leaves To = 2 and From =
// 4. Triggers and extents aren't involved.
void TDataObj::FastDelRec() {
  if (FastDelTo < 0 || FastDelFrom < FastDelTo || FastDelFrom > nRecs_)
    throw EIUS(TblName + ".FastDelRec: pointer error.");
  int32_t c = Cur();
  // Records must come in rising order: one before FastDelFrom was already moved or freed.
  if (c < 0 || c < FastDelFrom) throw EIUS(TblName + ".FastDelRec: pointer error.");
  EnsureOwnBuffer();
  FreeRecSlots(c);
  int32_t run = c - FastDelFrom;
  if (run > 0 && FastDelTo != FastDelFrom)
    std::memmove(RecPtr(FastDelTo), RecPtr(FastDelFrom), size_t(run) * size_t(recSize_));
  FastDelTo += run;
  FastDelFrom = c + 1;
}

// Must follow the last FastDelRec: until then the rows between FastDelTo and FastDelFrom hold
// freed records or second copies of moved ones. In the example of 6 records, rows 4 and 5 move to
// 2 and 3 and the count becomes 4.
void TDataObj::StopFastDel() {
  if (FastDelTo < 0 || FastDelFrom < FastDelTo || FastDelFrom > nRecs_)
    throw EIUS(TblName + ".FastDelRec: pointer error.");
  EnsureOwnBuffer();
  int32_t tail = nRecs_ - FastDelFrom;
  if (tail > 0 && FastDelTo != FastDelFrom)
    std::memmove(RecPtr(FastDelTo), RecPtr(FastDelFrom), size_t(tail) * size_t(recSize_));
  int32_t n = FastDelTo + tail;
  // The bytes past the new end are copies of kept records or freed ones: they are
  // cleared, never freed.
  if (n < nRecs_ && recSize_ > 0)
    std::memset(RecPtr(n), 0, size_t(nRecs_ - n) * size_t(recSize_));
  nRecs_ = n;
  FastDelTo = FastDelFrom = 0;
  if (nRecs_ == 0) SetNRecs(0);
  CurRec = 0;
}

// A negative from means the current record, and positions out of range do nothing. CurRec keeps
// its number and doesn't follow the record. Moving 1 to 3 shifts rows 2 and 3 down to 1 and 2.
void TDataObj::MoveRecTo(int32_t from, int32_t to) {
  if (from < 0) from = CurRec;
  if (from < 0 || from >= nRecs_ || to < 0 || to >= nRecs_ || from == to) return;
  EnsureOwnBuffer();
  // The row is set aside because the shift overwrites it. Its handles travel with the bytes, so
  // none is copied or freed.
  std::vector<uint8_t> tmp(RecPtr(from), RecPtr(from) + recSize_);
  if (from < to)
    std::memmove(RecPtr(from), RecPtr(from + 1), size_t(to - from) * size_t(recSize_));
  else
    std::memmove(RecPtr(to + 1), RecPtr(to), size_t(from - to) * size_t(recSize_));
  std::memcpy(RecPtr(to), tmp.data(), size_t(recSize_));
  OrderFlds.clear();
}

void TDataObj::XchgRec(TDataObj& other, int32_t index) {
  if (index < 0) index = other.CurRec;
  int32_t c = Cur();
  if (c < 0 || index < 0 || index >= other.nRecs_) return;
  // Records move as bytes: the text and nested-table slots must lie at the same places.
  auto slotOffsets = [](const TDataObj& t) {
    std::vector<uint16_t> v;
    for (const TFldDef& d : t.defs_)
      if (IsSlot(d.FldType)) v.push_back(d.Offset);
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
  };
  // Equal record sizes aren't enough: a handle landing in a number field would be lost, and a
  // number in a text or table field would be taken for a handle. Within one table the places agree
  // by themselves.
  if (other.recSize_ != recSize_ || (&other != this && slotOffsets(*this) != slotOffsets(other)))
    WrErrLog("Нельзя переставлять записи в " + TblName + "<=>" + other.TblName);
  if (&other == this && index == c) return;
  // Both buffers are made own before the swap, so tables sharing either of them don't see the
  // exchange.
  EnsureOwnBuffer();
  other.EnsureOwnBuffer();
  std::swap_ranges(RecPtr(c), RecPtr(c) + recSize_, other.RecPtr(index));
  // Nested tables that changed tables change parents.
  SetNestedParent(*this, c, this);
  SetNestedParent(other, index, &other);
  OrderFlds.clear();
  other.OrderFlds.clear();
}

// Merges a wanted change state with the one the record has, in the codes RecStatus names. Marking
// a new record (1) as deleted (3) gives cancelled (4); changing a new one leaves it new; changing
// a blank (-1) or cancelled one makes it new; setting 1 on one marked deleted gives changed (2).
// The order of the tests matters, since later ones see the s set by earlier ones.
void TDataObj::SetModify(int16_t s) {
  int i = FldIdx("MODIF");
  if (i < 0 || Cur() < 0 || defs_[size_t(i)].FldType != ftInt16) return;
  int16_t m;
  std::memcpy(&m, RecPtr(CurRec) + defs_[size_t(i)].Offset, 2);
  if (s == 2 && (m == -1 || m == 4)) s = 1;
  if (s == -1 && m == 0) s = 4;
  if (s == 3 && (m == -1 || m == 1)) s = 4;
  if (s == 2 && m == 1) s = 1;
  if (s == 1 && m == 3) s = 2;
  if (s == 1 && m == 4) s = 1;
  // An unchanged state isn't stored, so the update trigger stays quiet.
  if (s != m) StoreField(CurRec, i, &s);
}

std::string TDataObj::RecStatus() {
  int i = FldIdx("MODIF");
  if (i < 0 || Cur() < 0) return std::string();
  switch (GetInteger("MODIF")) {
    case 1: return "Новый";
    case 2: return "Изменен";
    case 3: return "Удалить";
    case 4: return "Отмена";
    case -2: return "Версия";
    case -1: return "Бланк";
    default: return std::string();
  }
}

// Drops the records with nothing to pass on: unchanged (0), cancelled (4) and blank (-1).
void TDataObj::SelChanges() {
  if (FldIdx("MODIF") < 0) return;
  const int32_t keep = CurRec;
  for (int32_t r = 0; r < nRecs_; ++r) {  // a bad BLOB name refuses the whole selection
    CurRec = r;
    int32_t m = GetInteger("MODIF");
    if (m == 0 || m == 4 || m == -1) {
      // The cursor is put back before the check, which may raise.
      CurRec = keep;
      CheckRecBlobNames(r);
    }
  }
  CurRec = keep;
  // Going from the end keeps a removal from shifting the records still to be visited.
  for (int32_t r = nRecs_ - 1; r >= 0; --r) {
    // The table may have lost more than one record in a step, so the position is checked again.
    if (r >= nRecs_) continue;
    CurRec = r;
    int32_t m = GetInteger("MODIF");
    if (m == 0 || m == 4 || m == -1) DelRecBlobs();
  }
}

// Tells whether the next record agrees with the current one in the listed fields, compared as
// text. The last record has no next one and gives false.
bool TDataObj::CheckNextFlds(const std::string& list) {
  int32_t c = Cur();
  if (c < 0 || c + 1 >= nRecs_) return false;
  std::vector<std::string> names;
  SplitList(list, names);
  std::string a, b;
  for (const auto& n : names) {
    a += GetString(n);
    b += GetStrByIdx(n, c + 1);
  }
  return a == b;
}

// ------------------------------------------------------------------ storing

void TDataObj::StoreField(int32_t rec, int fldIdx, const void* raw) {
  if (rec < 0 || rec >= nRecs_ || fldIdx < 0 || fldIdx >= int(defs_.size())) return;
  const TFldDef d = defs_[size_t(fldIdx)];
  // While the table shares its data only 32-bit integers and dates may be written; any other type
  // raises.
  if (shareMode_ != 0 && d.FldType != ftInt32 && d.FldType != ftDate)
    WrErrLog("Запись в " + TblName + " только для чтения.");
  if (d.Size <= 0 || d.Offset + d.Size > recSize_) return;
  uint8_t* p = RecPtr(rec) + d.Offset;
  switch (d.FldType) {
    case ftChar: {
      const char* t = static_cast<const char*>(raw);
      // One byte is kept for the NUL: a field of Size 20 takes 19 characters. The rest is filled
      // with zeros, so no bytes of a longer old text remain.
      size_t n = t ? strnlen(t, size_t(d.Size - 1)) : 0;
      std::memset(p, 0, size_t(d.Size));
      std::memcpy(p, t, n);
      break;
    }
    case ftVStr: {
      const std::string* t = static_cast<const std::string*>(raw);
      uint32_t old = LoadU32(p);
      // The new text is made before the old one is freed: if that fails, the field still holds its
      // old value. An empty text is stored as handle 0.
      uint32_t h = (t && !t->empty()) ? slots::NewStr(*t) : 0;
      StoreU32(RecPtr(rec) + d.Offset, h);
      slots::Free(old);
      break;
    }
    case ftObj: {
      TDataObj* o = raw ? *static_cast<TDataObj* const*>(raw) : nullptr;
      uint32_t old = LoadU32(p);
      // Storing the same table again must stop here, or freeing the old handle would destroy the
      // table just stored.
      if (o && slots::GetObj(old) == o) break;  // already there
      // Not itself, nor a table whose tree holds this one (whatever Parent says).
      if (o == this || (o && HoldsTable(*o, this)))
        WrErrLog("TDataObj.Таблица " + TblName + " не может содержать себя");
      uint32_t h = o ? slots::NewObj(o) : 0;
      // The field now owns the table, which is freed with the record or when it is replaced.
      // Parent leads back here for paths that start at the root.
      if (o) o->Parent = this;
      StoreU32(RecPtr(rec) + d.Offset, h);
      slots::Free(old);
      break;
    }
    default:
      if (!raw) return;
      std::memcpy(p, raw, size_t(d.Size));
      break;
  }
  // Runs after the store, so the trigger sees the new value.
  if (OnTrigger) OnTrigger(*this, trUpdate, fldIdx);
}

// ------------------------------------------------------------------ paths

bool TDataObj::Resolve(const std::string& path, TTarget& tg, int depth) {
  if (path.empty() || depth > kMaxPathDepth) return false;
  if (path[0] == '.') {
    TDataObj* root = this;
    for (int i = 0; root->Parent && i < kMaxPathDepth; ++i) root = root->Parent;
    return root->Resolve(path.substr(1), tg, depth + 1);
  }
  size_t dot = path.find('.');
  if (dot == std::string::npos) {
    int i = FldIdx(path);
    if (i >= 0) {
      tg.t = this;
      tg.fld = i;
      tg.keyed = false;
      return true;
    }
    // A name starting with '_' is looked for in this table only. The extent is asked only by a
    // nested table whose current record has a non-empty EXTENT text.
    if (path[0] != '_' && Parent) {
      int e = FldIdx("EXTENT");
      if (e >= 0 && Cur() >= 0 && defs_[size_t(e)].FldType == ftChar &&
          !CharText(RecPtr(CurRec) + defs_[size_t(e)].Offset, defs_[size_t(e)].Size).empty()) {
        TDataObj* ext = GetExtent();
        if (ext && ext != this) return ext->Resolve(path, tg, depth + 1);
      }
    }
    return false;
  }
  std::string head = path.substr(0, dot);
  std::string rest = path.substr(dot + 1);
  int i = FldIdx(head);
  if (i < 0) return false;
  const TFldDef& d = defs_[size_t(i)];
  if (d.FldType == ftObj) {
    int32_t c = Cur();
    if (c < 0) return false;
    TDataObj* n = slots::GetObj(LoadU32(RecPtr(c) + d.Offset));
    if (!n) return false;
    // Set anew on the way down, so that a later climb to the root takes the path just walked.
    n->Parent = this;
    return n->Resolve(rest, tg, depth + 1);
  }
  if (d.FldType == ftVStr) {
    tg.t = this;
    tg.fld = i;
    tg.keyed = true;
    // Everything after the first dot is the key, further dots included: "NOTE.a.b" has the key
    // "A.B".
    tg.key = kv::RusUpperCase(rest);
    return true;
  }
  return false;
}

// Returns 0 when stored, -1 when the target table has records but none is current, and -3 when the
// path or type doesn't fit. For ftChar and ftVStr value points to a std::string, for ftObj it is
// the table itself, and otherwise it points to the raw value. Null is accepted only for ftObj,
// where it empties the field.
int TDataObj::PutData(const std::string& path, int16_t typeCode, const void* value) {
  if (!value && typeCode != ftObj) return -3;
  // A record has to exist before the path is resolved, since going into a nested table needs a
  // current one.
  if (nRecs_ == 0) AddNewRec();
  TTarget tg;
  if (!Resolve(path, tg)) {
    if (ReportErrors && path.find('.') == std::string::npos) FindFld(path);
    return -3;
  }
  TDataObj* t = tg.t;
  if (t->Cur() < 0) {
    if (t->nRecs_ != 0) return -1;
    t->AddNewRec();
  }
  const TFldDef d = t->defs_[size_t(tg.fld)];
  int32_t c = t->CurRec;
  auto text = [&]() -> const std::string& { return *static_cast<const std::string*>(value); };
  auto keyedStore = [&](const std::string& v) {
    // '^' starts the next entry and '=' ends the key, so either in the wrong place would split the
    // text differently when read back.
    if (v.find('^') != std::string::npos || tg.key.find_first_of("^=") != std::string::npos)
      WrErrLog("TDataObj.Знак ^ недопустим в значении поля " + path + " в таблице " + t->TblName);
    std::string cur;
    slots::GetStr(LoadU32(t->RecPtr(c) + d.Offset), cur);
    std::string nv = KeyedSet(cur, tg.key, v);
    t->StoreField(c, tg.fld, &nv);
  };
  if (typeCode == ftChar || typeCode == ftVStr) {
    const std::string& s = text();
    switch (d.FldType) {
      case ftVStr:
        if (tg.keyed) keyedStore(s);
        else t->StoreField(c, tg.fld, &s);
        return 0;
      case ftChar: {
        std::string z = s.substr(0, size_t(std::max<int>(d.Size - 1, 0)));
        z.erase(std::find(z.begin(), z.end(), '\0'), z.end());
        t->StoreField(c, tg.fld, z.c_str());
        return 0;
      }
      case ftBlob:
      case ftExt: {
        uint8_t b[13] = {};
        // Stored form of a BLOB name: the length, then at most 12 characters, which is room for an
        // 8.3 name.
        size_t n = std::min<size_t>(s.size(), 12);
        b[0] = uint8_t(n);
        std::memcpy(b + 1, s.data(), n);
        t->StoreField(c, tg.fld, b);
        return 0;
      }
      default:
        break;
    }
    // Here the two text codes part: ftChar writes only to text and BLOB name fields, while ftVStr
    // is also converted to numbers and dates.
    if (typeCode == ftChar) {
      t->CheckFld(&d, path, typeCode);
      return -3;
    }
    switch (d.FldType) {
      case ftInt16: {
        int16_t v = int16_t(Number(s));
        t->StoreField(c, tg.fld, &v);
        return 0;
      }
      case ftInt32: {
        int32_t v = Number(s);
        t->StoreField(c, tg.fld, &v);
        return 0;
      }
      case ftInt64: {
        int64_t v = 0;
        if (!ParseInt64(s, v)) v = Number(s);
        t->StoreField(c, tg.fld, &v);
        return 0;
      }
      case ftFloat: {
        double v = kv::StrToFlt(s);
        t->StoreField(c, tg.fld, &v);
        return 0;
      }
      case ftDate: {
        const std::string txt = Trim(s);
        double v = 0;
        // Tried in turn: the duration form, a date with or without time, then a plain number.
        // FieldText writes small values as durations, so that form has to be read back first.
        if (!ParseDuration(txt, v)) v = kv::StrTo_DT(txt);
        if (v == 0) v = kv::StrToFlt(txt);
        t->StoreField(c, tg.fld, &v);
        return 0;
      }
      default:
        WrErrLog("Запись в поле " + path + " из строки не поддерживается.");
    }
  }
  if (!t->CheckFld(&d, path, typeCode)) return -3;
  if (tg.keyed) return -3;
  if (d.FldType == ftObj) {
    // Only a table goes into a nested-table field: raw bytes (code 0) are no table.
    if (typeCode != ftObj) return -3;
    TDataObj* o = static_cast<TDataObj*>(const_cast<void*>(value));
    // StoreField expects the address of a table pointer, so the local variable is passed and not
    // the table.
    t->StoreField(c, tg.fld, &o);
    return 0;
  }
  // Raw bytes would overwrite the handle, so long texts can be written only with the text codes.
  if (d.FldType == ftVStr) return -3;
  t->StoreField(c, tg.fld, value);
  return 0;
}

std::string TDataObj::FieldText(int32_t rec, const TFldDef& d) {
  if (rec < 0 || rec >= nRecs_ || d.Offset + d.Size > recSize_) return std::string();
  const uint8_t* p = RecPtr(rec) + d.Offset;
  switch (d.FldType) {
    case ftChar: return CharText(p, d.Size);
    case ftBlob: case ftExt: return BlobText(p);
    case ftInt16: { int16_t v; std::memcpy(&v, p, 2); return IntText(v); }
    case ftInt32: { int32_t v; std::memcpy(&v, p, 4); return IntText(v); }
    case ftInt64: { int64_t v; std::memcpy(&v, p, 8); return IntText(v); }
    case ftFloat: {
      double v;
      std::memcpy(&v, p, 8);
      // Negative FloatDigits asks for the shortest exact text; otherwise the number is rounded to
      // that many digits and a decimal comma is turned into a point.
      if (FloatDigits < 0) return ShortFloat(v);
      std::string s = kv::FltToStr(v, FloatDigits);
      if (size_t k = s.find(','); k != std::string::npos) s[k] = '.';
      return s;
    }
    case ftDate: {
      double v;
      std::memcpy(&v, p, 8);
      // Values below 10000 days count as durations, larger ones as dates: 2.5 is written as days
      // and time, 45000 as a date and 45000.25 as a date with time. ParseDuration reads the first
      // form.
      if (std::fabs(v) < 10000) return kv::Dur_ToStr(v);
      if (v != std::floor(v)) return kv::DT_ToString(v);
      return kv::D_ToStr(v);
    }
    case ftVStr: {
      std::string s;
      slots::GetStr(LoadU32(p), s);
      return s;
    }
    // A nested table has no text of its own; its field name just shows that one is there, which
    // FieldEmpty relies on for dotted paths.
    case ftObj: return slots::GetObj(LoadU32(p)) ? d.GetName() : std::string();
    default:
      if (ReportErrors)
        WrErrLog("Преобразование поля " + TblName + ":" + d.GetName() +
                 " в строку не поддерживается.");
      return std::string();
  }
}

// dest is a std::string for ftChar and ftVStr, a table pointer for ftObj, and otherwise room for
// the type asked for. ftChar turns any supported field into text; other codes must match the
// field's type. Returns 0, -1 without a current record, or -3 for an unknown path or a wrong type.
// Texts and table pointers are emptied on failure.
int TDataObj::GetData(const std::string& path, void* dest, int16_t typeCode) {
  TTarget tg;
  bool isText = typeCode == ftChar || typeCode == ftVStr;
  if (!Resolve(path, tg)) {
    if (isText) *static_cast<std::string*>(dest) = std::string();
    else if (typeCode == ftObj) *static_cast<TDataObj**>(dest) = nullptr;
    return -3;
  }
  TDataObj* t = tg.t;
  const TFldDef d = t->defs_[size_t(tg.fld)];
  int32_t c = t->Cur();
  if (c < 0) {
    if (isText) *static_cast<std::string*>(dest) = std::string();
    else if (typeCode == ftObj) *static_cast<TDataObj**>(dest) = nullptr;
    else {
      // The destination holds a value of the wanted type, whatever the field's size.
      int n = d.FldType == typeCode ? d.Size : SizeOfType(typeCode, 0);
      if (n > 0) std::memset(dest, 0, size_t(n));
    }
    return -1;
  }
  if (typeCode == ftChar) {
    std::string& out = *static_cast<std::string*>(dest);
    if (d.FldType == ftVStr) {
      std::string s;
      slots::GetStr(LoadU32(t->RecPtr(c) + d.Offset), s);
      out = tg.keyed ? KeyedGet(s, tg.key) : s;
      return 0;
    }
    if (tg.keyed) {
      out.clear();
      return -3;
    }
    if (d.FldType == ftNone || d.FldType > ftInt64 || d.FldType < ftExt ||
        SizeOfType(d.FldType, d.Size) < 0) {
      out.clear();
      if (ReportErrors)
        WrErrLog("Преобразование поля " + t->TblName + ":" + path + " в строку не поддерживается.");
      return -3;
    }
    int32_t keep = t->FloatDigits;
    out = t->FieldText(c, d);
    t->FloatDigits = keep;
    return 0;
  }
  if (d.FldType != typeCode) {
    if (ReportErrors)
      WrErrLog("Неправильный тип поля " + path + " в таблице " + t->TblName);
    if (typeCode == ftVStr) *static_cast<std::string*>(dest) = std::string();
    else if (typeCode == ftObj) *static_cast<TDataObj**>(dest) = nullptr;
    return -3;
  }
  const uint8_t* p = t->RecPtr(c) + d.Offset;
  if (d.FldType == ftVStr) {
    std::string s;
    slots::GetStr(LoadU32(p), s);
    *static_cast<std::string*>(dest) = tg.keyed ? KeyedGet(s, tg.key) : s;
    return 0;
  }
  if (d.FldType == ftObj) {
    TDataObj* o = slots::GetObj(LoadU32(p));
    if (o) o->Parent = t;
    *static_cast<TDataObj**>(dest) = o;
    return 0;
  }
  if (d.Offset + d.Size <= t->recSize_) std::memcpy(dest, p, size_t(d.Size));
  return 0;
}

// ------------------------------------------------------------------ typed calls

void TDataObj::PutInt16(const std::string& n, int16_t v) { PutData(n, ftInt16, &v); }
// A failed read gives 0, as in the other number calls, so it can't be told from a stored 0;
// GetData's result tells them apart.
int16_t TDataObj::GetInt16(const std::string& n) {
  int16_t v = 0;
  if (GetData(n, &v, ftInt16) != 0) v = 0;
  return v;
}
void TDataObj::PutInt32(const std::string& n, int32_t v) { PutData(n, ftInt32, &v); }
int32_t TDataObj::GetInt32(const std::string& n) {
  int32_t v = 0;
  if (GetData(n, &v, ftInt32) != 0) v = 0;
  return v;
}
void TDataObj::PutInt64(const std::string& n, int64_t v) { PutData(n, ftInt64, &v); }
int64_t TDataObj::GetInt64(const std::string& n) {
  int64_t v = 0;
  if (GetData(n, &v, ftInt64) != 0) v = 0;
  return v;
}
void TDataObj::PutFloat(const std::string& n, double v) { PutData(n, ftFloat, &v); }
double TDataObj::GetFloat(const std::string& n) {
  double v = 0;
  if (GetData(n, &v, ftFloat) != 0) v = 0;
  return v;
}
void TDataObj::PutDateTime(const std::string& n, double v) { PutData(n, ftDate, &v); }
double TDataObj::GetDateTime(const std::string& n) {
  double v = 0;
  if (GetData(n, &v, ftDate) != 0) v = 0;
  return v;
}
// The field takes over the table: the caller must not free it afterwards. Null empties the field.
void TDataObj::PutObj(const std::string& n, TDataObj* obj) { PutData(n, ftObj, obj); }
// The table still belongs to its field and lives only as long as the record keeps it.
TDataObj* TDataObj::GetObj(const std::string& n) {
  TDataObj* o = nullptr;
  GetData(n, &o, ftObj);
  return o;
}
// Reads long text fields only; GetString also renders numbers, dates and BLOB names.
std::string TDataObj::GetVarStr(const std::string& path) {
  std::string s;
  GetData(path, &s, ftVStr);
  return s;
}
// Despite its name it passes ftChar, so it fills text and BLOB name fields and refuses numbers and
// dates; PutString passes ftVStr and converts.
void TDataObj::PutVarStr(const std::string& name, const std::string& text) {
  PutData(name, ftChar, &text);
}
void TDataObj::PutString(const std::string& path, const std::string& text) {
  PutData(path, ftVStr, &text);
}
std::string TDataObj::GetString(const std::string& path) {
  std::string s;
  GetData(path, &s, ftChar);
  return s;
}

// Takes 16-bit and 32-bit integers and texts holding a number. Other types give 0, or raise when
// ReportErrors is set.
int32_t TDataObj::GetInteger(const std::string& name) {
  TTarget tg;
  if (!Resolve(name, tg)) return 0;
  const TFldDef d = tg.t->defs_[size_t(tg.fld)];
  int32_t c = tg.t->Cur();
  if (c < 0) return 0;
  const uint8_t* p = tg.t->RecPtr(c) + d.Offset;
  switch (d.FldType) {
    case ftInt16: { int16_t v; std::memcpy(&v, p, 2); return v; }
    case ftInt32: { int32_t v; std::memcpy(&v, p, 4); return v; }
    case ftChar: case ftVStr: return Number(GetString(name));
    default:
      if (ReportErrors) WrErrLog("Неправильный тип поля " + TblName + ":" + name);
      return 0;
  }
}

void TDataObj::PutInteger(const std::string& name, int32_t v) {
  TTarget tg;
  if (!Resolve(name, tg)) {
    if (ReportErrors) FindFld(name);
    return;
  }
  int16_t t = tg.t->defs_[size_t(tg.fld)].FldType;
  if (t == ftInt16) PutInt16(name, int16_t(v));
  else if (t == ftInt32) PutInt32(name, v);
  else if (ReportErrors) WrErrLog("Неправильный тип поля " + TblName + ":" + name);
}

std::string TDataObj::GetFixed(const std::string& name, int digits) {
  TTarget tg;
  if (!Resolve(name, tg) || tg.t->Cur() < 0) return std::string();
  int16_t t = tg.t->defs_[size_t(tg.fld)].FldType;
  int d = std::clamp(digits, 0, 3);
  static const double kScale[] = {1, 10, 100, 1000};
  // Integers hold the value times a power of ten: 1234 with 2 digits stands for 12.34.
  if (t == ftInt16 || t == ftInt32) return kv::FltToStr(GetInteger(name) / kScale[d], digits);
  if (t == ftFloat) return kv::FltToStr(GetFloat(name), digits);
  return std::string();
}

void TDataObj::PutFixed(const std::string& name, int digits, const std::string& text) {
  TTarget tg;
  if (!Resolve(name, tg)) {
    if (ReportErrors) FindFld(name);
    return;
  }
  int16_t t = tg.t->defs_[size_t(tg.fld)].FldType;
  if (t == ftInt32) PutInt32(name, kv::StrToFix(text, digits));
  else if (t == ftFloat) PutFloat(name, kv::StrToFlt(text));
}

// Paths are resolved from the current record, so the cursor is moved for the read and put back,
// also when the read raises.
std::string TDataObj::GetStrByIdx(const std::string& name, int32_t index) {
  if (index < 0 || index >= nRecs_) return std::string();
  int32_t keep = CurRec;
  CurRec = index;
  std::string s;
  try {
    s = GetString(name);
  } catch (...) {
    CurRec = keep;
    throw;
  }
  CurRec = keep;
  return s;
}

std::string TDataObj::GetStrOffs(const std::string& name, int32_t offset) {
  if (Cur() < 0) return std::string();
  return GetStrByIdx(name, CurRec + offset);
}

int TDataObj::GetDataOffs(const std::string& name, int32_t offset, void* dest, int16_t code) {
  int64_t idx = int64_t(CurRec) + offset;
  int32_t keep = CurRec;
  // A neighbour outside the table sets the cursor to -1, so GetData itself empties dest and
  // reports -1. The sum is made in 64 bits and can't overflow.
  CurRec = (Cur() >= 0 && idx >= 0 && idx < nRecs_) ? int32_t(idx) : -1;
  int r;
  try {
    r = GetData(name, dest, code);
  } catch (...) {
    CurRec = keep;
    throw;
  }
  CurRec = keep;
  return r;
}

std::string TDataObj::GetStrings(const std::string& list) {
  std::vector<std::string> names;
  SplitList(list, names);
  std::string r;
  // Each value is followed by a blank, the last one too: values 1 and 2 give "1 2 ".
  for (const auto& n : names) r += GetString(n) + " ";
  return r;
}

namespace {
// Visits the visible records, restoring the current record afterwards.
template <class F>
void ForVisible(TDataObj& t, F f) {
  int32_t keep = t.CurRec;
  try {
    for (int32_t r = 0; r < t.nRecs(); ++r) {
      t.CurRec = r;
      // Filtered works on the current record, so the cursor is moved first. The count is checked
      // again because a filter may change the table. f returns false to stop early.
      if (t.Filtered() && r < t.nRecs() && !f(r)) break;
    }
  } catch (...) {
    t.CurRec = keep;
    throw;
  }
  t.CurRec = keep;
}
}  // namespace

// A float field is read as such; other names, dotted paths included, go through GetInteger.
// Without visible records the sum is 0.
double TDataObj::Sum(const std::string& name) {
  TFldDef* d = FldPtr(name);
  double s = 0;
  bool isFloat = d && d->FldType == ftFloat;
  ForVisible(*this, [&](int32_t) {
    s += isFloat ? GetFloat(name) : double(GetInteger(name));
    return true;
  });
  return s;
}

// Without visible records the result is INT32_MIN, which callers must expect before adding 1 or
// storing it.
int32_t TDataObj::maxNumber(const std::string& name) {
  int32_t m = INT32_MIN;
  ForVisible(*this, [&](int32_t) {
    m = std::max(m, GetInteger(name));
    return true;
  });
  return m;
}

// True when no visible record has a value, and also for an unknown field. Plain names are judged
// by their bytes, so a number 0 counts as empty; a dotted path is judged by its text, where 0
// reads "0" and counts as a value.
bool TDataObj::FieldEmpty(const std::string& name) {
  bool empty = true;
  if (name.find('.') != std::string::npos) {
    ForVisible(*this, [&](int32_t) {
      if (!GetString(name).empty()) empty = false;
      return empty;
    });
    return empty;
  }
  TFldDef* pd = FldPtr(name);
  if (!pd) return true;
  const TFldDef d = *pd;
  ForVisible(*this, [&](int32_t r) {
    const uint8_t* p = RecPtr(r) + d.Offset;
    if (d.FldType == ftChar || IsBlob(d.FldType)) {
      if (d.Size > 0 && p[0] != 0) empty = false;
    } else if (IsSlot(d.FldType)) {
      if (slots::Live(LoadU32(p))) empty = false;
    } else {
      for (int k = 0; k < d.Size; ++k)
        if (p[k]) empty = false;
    }
    return empty;
  });
  return empty;
}

bool TDataObj::hasRecs() {
  // Without a filter the stored count answers at once; otherwise the search stops at the first
  // visible record.
  if (!OnFilter && FilterText.empty()) return nRecs_ > 0;
  bool any = false;
  ForVisible(*this, [&](int32_t) {
    any = true;
    return false;
  });
  return any;
}

int32_t TDataObj::RecCount() {
  if (!OnFilter && FilterText.empty()) return nRecs_;
  int32_t n = 0;
  ForVisible(*this, [&](int32_t) {
    ++n;
    return true;
  });
  return n;
}

// Writes one raw value, in the form StoreField takes, into each visible record from position from
// on.
void TDataObj::SetFld(const std::string& name, const void* value, int32_t from) {
  int i = FldIdx(name);
  if (i < 0) {
    if (ReportErrors) FindFld(name);
    return;
  }
  if (IsSlot(defs_[size_t(i)].FldType))
    WrErrLog("SetFld(s:ansistring) - пока не поддерживается.");
  // The first GetnIndex fields are keys. A key has to stay equal in a record and its extent, so it
  // is written to both, provided the extent has a field of that name and type.
  bool key = i < GetnIndex();
  int32_t keep = CurRec;
  try {
    for (int32_t r = std::max(from, 0); r < nRecs_; ++r) {
      CurRec = r;
      if (!Filtered()) continue;
      StoreField(r, i, value);
      if (key)
        if (TDataObj* ext = GetExtent(); ext && ext != this)
          if (int k = ext->FldIdx(name); k >= 0 && ext->Cur() >= 0 &&
                                         ext->defs_[size_t(k)].FldType == defs_[size_t(i)].FldType)
            ext->StoreField(ext->CurRec, k, value);
    }
  } catch (...) {
    CurRec = keep;
    throw;
  }
  CurRec = keep;
}

void TDataObj::SetKeyExt(const std::string& name, const void* value) {
  int i = FldIdx(name);
  if (i < 0) {
    if (ReportErrors) FindFld(name);
    return;
  }
  if (IsSlot(defs_[size_t(i)].FldType))
    WrErrLog("SetKeyExt(s:ansistring) - пока не поддерживается.");
  if (Cur() < 0) return;
  // Fetched before the store, while the record still holds its old key value.
  TDataObj* ext = i < GetnIndex() ? GetExtent() : nullptr;
  StoreField(CurRec, i, value);
  if (ext && ext != this)
    if (int k = ext->FldIdx(name); k >= 0 && ext->Cur() >= 0 &&
                                   ext->defs_[size_t(k)].FldType == defs_[size_t(i)].FldType)
      ext->StoreField(ext->CurRec, k, value);
}

// Changes the first record whose key field reads as key, or adds one when none does. Either way
// the cursor goes back to its old position, so the caller doesn't end up on the new record.
void TDataObj::PutStrByKey(const std::string& field, const std::string& value,
                           const std::string& keyField, const std::string& key) {
  int32_t keep = CurRec;
  int32_t found = -1;
  for (int32_t r = 0; r < nRecs_ && found < 0; ++r)
    if (GetStrByIdx(keyField, r) == key) found = r;
  try {
    if (found < 0) {
      AddNewRec();
      PutString(keyField, key);
    } else {
      CurRec = found;
    }
    PutString(field, value);
  } catch (...) {
    CurRec = keep;
    throw;
  }
  CurRec = keep;
}

// The first match wins. An empty result can mean an empty field or that no record has the key.
std::string TDataObj::GetStrByKey(const std::string& field, const std::string& keyField,
                                  const std::string& key) {
  for (int32_t r = 0; r < nRecs_; ++r)
    if (GetStrByIdx(keyField, r) == key) return GetStrByIdx(field, r);
  return std::string();
}

}  // namespace dobj

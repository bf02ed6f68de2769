// Navigation over visible records, the filter expression, the search family, key
// search, sorting and duplicate merging.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "dataobj.h"
#include "dataobj_internal.h"
#include "kvutils.h"

namespace dobj {

using namespace detail;

namespace {

// Only a-z change; other bytes, Cyrillic letters among them, pass through unaltered. The ~ test in
// EvalFilter therefore ignores case for Latin letters alone.
std::string AsciiUpper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// Suspends the filters of a table for one search.
struct NoFilters {
  // Takes both filters out of the table by move and the destructor puts them back, so the search
  // must run while this object is alive. Restoring in the destructor covers an exception thrown by
  // the search as well. With OnFilter empty, FindHub may also use its binary search when the
  // column order is known.
  explicit NoFilters(TDataObj& t) : t_(t), f_(std::move(t.OnFilter)), s_(std::move(t.FilterText)) {
    // A moved-from std::function or string is left in an unspecified state, so both are emptied
    // explicitly; otherwise Filtered could still see a filter.
    t.OnFilter = nullptr;
    t.FilterText.clear();
  }
  ~NoFilters() {
    t_.OnFilter = std::move(f_);
    t_.FilterText = std::move(s_);
  }
  TDataObj& t_;
  TonFilter f_;
  std::string s_;
};

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

template <class T>
int Cmp3(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Doubles in a total order (NaN after everything), so sorting stays consistent.
int CmpDouble(double a, double b) {
  // A plain < is false both ways for NaN, which would make NaN equal to every number and break
  // transitivity. Here NaN against 5.0 gives 1, 5.0 against NaN gives -1, and two NaNs give 0.
  bool na = std::isnan(a), nb = std::isnan(b);
  if (na || nb) return na == nb ? 0 : (na ? 1 : -1);
  return Cmp3(a, b);
}

// FindHub and CompareRecs both compare text through this function with the field's faCollate flag.
// The two must stay in step: a binary search is valid only under the same order that the sort
// used.
int CmpText(const std::string& a, const std::string& b, bool collate) {
  return kv::CompString(a, b, !collate);
}

// A searched number given as text, read as a value of field type t is stored from text:
// int64 takes the whole 64-bit number, the others the leading int32.
int64_t SearchNumber(const std::string& v, int16_t t) {
  // from_chars accepts no leading blanks, hence the Trim. It stops at the first character that
  // does not fit, so "12abc" gives 12; text it cannot read, or a number beyond int64, falls
  // through to GetNumber.
  std::string s = Trim(v);
  if (t == ftInt64) {
    int64_t x = 0;
    if (s.empty()) return 0;
    if (std::from_chars(s.data(), s.data() + s.size(), x).ec == std::errc()) return x;
  }
  return kv::GetNumber(s);
}

// Quicksort of v[lo..hi] by cmp (negative, 0 or positive): the element in the middle
// of the range is the pivot; the larger part is handled by the loop, the smaller by
// recursion, so the depth stays logarithmic. Inputs that keep splitting badly (an organ
// pipe, say) finish as a heap sort, so no input makes the sort quadratic. progress(lo,
// hi) is called for every range.
template <class T, class Cmp, class Progress>
void QuickSort(std::vector<T>& v, int64_t lo, int64_t hi, int budget, const Cmp& cmp,
               const Progress& progress) {
  // The heap functions want a strict "less" and leave the range ascending under it, so the
  // fallback ends in the same order as the partitioning would.
  auto less = [&](const T& x, const T& y) { return cmp(x, y) < 0; };
  while (lo < hi) {
    progress(lo, hi);
    // The budget is passed by value and drops by one for each split, so it limits the number of
    // splits along one path and not the total for the sort.
    if (budget-- <= 0) {
      std::make_heap(v.begin() + lo, v.begin() + hi + 1, less);
      std::sort_heap(v.begin() + lo, v.begin() + hi + 1, less);
      return;
    }
    // The pivot has to be a copy, because the swaps below may move the middle element while it is
    // still being compared against.
    const T pivot = v[size_t((lo + hi) / 2)];
    int64_t i = lo, j = hi;
    // Both scans stop on elements equal to the pivot, and their range checks keep them inside
    // lo..hi even if an event compares inconsistently. For 3,1,2 the pivot is 1: the swap gives
    // 1,3,2 with i=1 and j=0, so 0..0 is finished and 1..2 goes round again. Equal elements can be
    // swapped, so the sort is not stable.
    while (i <= j) {
      while (i <= hi && cmp(v[size_t(i)], pivot) < 0) ++i;
      while (j >= lo && cmp(v[size_t(j)], pivot) > 0) --j;
      if (i <= j) {
        std::swap(v[size_t(i)], v[size_t(j)]);
        ++i;
        --j;
      }
    }
    if (j - lo < hi - i) {
      QuickSort(v, lo, j, budget, cmp, progress);
      lo = i;
    } else {
      QuickSort(v, i, hi, budget, cmp, progress);
      hi = j;
    }
  }
}

// A record's first sort key beside the record, so that comparisons read neither the
// record nor a table of keys elsewhere.
template <class K>
struct Keyed {
  K key;
  int32_t rec;
};

}  // namespace

// ------------------------------------------------------------------ filter

bool TDataObj::EvalFilter() {
  // Terms are separated by & or a comma and all of them must hold; the first that fails ends the
  // evaluation. In "Name=#Bob & !City~#york" the field Name must equal Bob and City must not
  // contain york in any Latin case. Splitting comes first, so a literal cannot contain either
  // separator. Operands are read from the current record, so CurRec must be set before the call.
  const std::string& f = FilterText;
  size_t pos = 0;
  while (pos <= f.size()) {
    size_t e = f.find_first_of("&,", pos);
    if (e == std::string::npos) e = f.size();
    std::string term = Trim(f.substr(pos, e - pos));
    pos = e + 1;
    // Empty terms are skipped, so blank text or a doubled separator as in "A=#1,,B=#2" adds no
    // condition.
    if (term.empty()) {
      if (e >= f.size()) break;
      continue;
    }
    bool neg = false;
    if (term[0] == '!') {
      neg = true;
      term = Trim(term.substr(1));
    }
    // The first = or ~ splits the term. A < or > before it is rejected, as in "A<=#5", while one
    // after it is part of the operand, as in "A=#x<y".
    size_t op = term.find_first_of("=~");
    if (op == std::string::npos || term.find_first_of("<>") < op)
      WrErrLog("SysObj.Неправильный фильтр " + FilterText);
    auto operand = [&](std::string s) {
      s = Trim(s);
      // A leading # marks a literal and is dropped, with any blanks after it kept; without it the
      // operand names a field. Either side may be a field, so "A=B" compares two columns of one
      // record.
      if (!s.empty() && s[0] == '#') return s.substr(1);
      return GetString(s);
    };
    std::string a = operand(term.substr(0, op));
    std::string b = operand(term.substr(op + 1));
    bool hold = term[op] == '=' ? a == b : AsciiUpper(a).find(AsciiUpper(b)) != std::string::npos;
    if (neg) hold = !hold;
    if (!hold) return false;
    if (e >= f.size()) break;
  }
  return true;
}

// Judges the record at CurRec, which is why the scans in this code move CurRec before calling it.
// The event is asked first, and the filter text is evaluated only if the event accepts the record.
bool TDataObj::Filtered() {
  if (Cur() < 0) return false;
  if (OnFilter && !OnFilter(*this)) return false;
  if (!FilterText.empty() && !EvalFilter()) return false;
  return true;
}

// Starts from -1, the position before the first record, so that Next can test record 0 too. An
// empty table gives false.
bool TDataObj::First() {
  CurRec = -1;
  return Next();
}

// Running off the end leaves CurRec at nRecs_. The clamp first brings that back to the last
// record, so a repeated call at the end steps to nRecs_ again and returns false instead of running
// further. It also repairs a position left too high after records were deleted.
bool TDataObj::Next() {
  CurRec = std::clamp<int32_t>(CurRec, -1, std::max(nRecs_ - 1, -1));
  while (++CurRec < nRecs_)
    if (Filtered()) return true;
  CurRec = nRecs_;
  return false;
}

// Mirror of Next: running off the start leaves CurRec at -1, and a further call clamps to 0, steps
// back to -1 and returns false. From nRecs_, where Last puts it, the first record tested is the
// last one.
bool TDataObj::Prev() {
  CurRec = std::clamp<int32_t>(CurRec, 0, nRecs_);
  while (--CurRec >= 0)
    if (Filtered()) return true;
  CurRec = -1;
  return false;
}

bool TDataObj::Last() {
  CurRec = nRecs_;
  return Prev();
}

// ------------------------------------------------------------------ search

int TDataObj::FindHub(const std::string& name, const void* raw, const std::string* text,
                      bool near, int from) {
  // FindLimit serves one search only. It is turned into the exclusive upper bound and cleared
  // before any early return, so it cannot leak into a later search; 0 or a value not below nRecs_
  // means the whole table.
  int32_t bound = (FindLimit > 0 && FindLimit < nRecs_) ? FindLimit : nRecs_;
  FindLimit = 0;
  Found = false;
  if (defs_.empty() || nRecs_ == 0) return -1;
  TFldDef* pd = FindFld(name);
  if (!pd) return -1;
  // The definition is copied and the index taken now, because filter and comparison events run
  // during the search and could change defs_, leaving pd dangling.
  const TFldDef d = *pd;
  int fi = int(pd - defs_.data());
  // A negative from means "start at the current record", or at record 0 when there is none before
  // the first.
  if (from < 0) from = CurRec;
  if (from < 0) from = 0;
  if (from >= bound) return -1;
  if (d.Offset + d.Size > recSize_ || d.Size <= 0) return -1;

  bool isText = d.FldType == ftChar || IsBlob(d.FldType) || d.FldType == ftVStr;
  std::string key;
  // The searched bytes of a number field; a field wider than numbers are held elsewhere.
  uint8_t small[16];
  std::vector<uint8_t> wide;
  const uint8_t* rawKey = small;
  if (isText) {
    key = text ? *text : std::string();
    // The key is cut to what the field can hold beside its terminating zero: with Size 5, "abcdef"
    // is searched as "abcd". Uncut, such a key could never equal the stored text.
    if (d.FldType == ftChar && key.size() > size_t(d.Size - 1)) key.resize(size_t(d.Size - 1));
    if (IsBlob(d.FldType) && key.size() > 12) key.resize(12);
    key.erase(std::find(key.begin(), key.end(), '\0'), key.end());
  } else {
    if (!raw) return -1;
    if (size_t(d.Size) <= sizeof small) {
      std::memcpy(small, raw, size_t(d.Size));
    } else {
      wide.assign(static_cast<const uint8_t*>(raw), static_cast<const uint8_t*>(raw) + d.Size);
      rawKey = wide.data();
    }
  }
  auto recText = [&](int32_t r) {
    const uint8_t* p = RecPtr(r) + d.Offset;
    if (d.FldType == ftChar) return CharText(p, d.Size);
    if (IsBlob(d.FldType)) return BlobText(p);
    std::string s;
    slots::GetStr(LoadU32(p), s);
    return s;
  };
  auto equal = [&](int32_t r) {
    if (isText) return recText(r) == key;
    return std::memcmp(RecPtr(r) + d.Offset, rawKey, size_t(d.Size)) == 0;
  };
  bool collate = (d.Attr & faCollate) != 0;
  // Searched value against record r: negative when the value orders before it. The
  // comparison event takes texts; a number column keeps its own comparison.
  auto compare = [&](int32_t r) -> int {
    if (OnSort && isText) return Sign(OnSort(key, recText(r)));
    const uint8_t* p = RecPtr(r) + d.Offset;
    switch (d.FldType) {
      case ftChar: case ftVStr: case ftBlob: case ftExt: return CmpText(key, recText(r), collate);
      case ftInt16: { int16_t a, b; std::memcpy(&a, rawKey, 2); std::memcpy(&b, p, 2); return Cmp3(a, b); }
      case ftInt32: { int32_t a, b; std::memcpy(&a, rawKey, 4); std::memcpy(&b, p, 4); return Cmp3(a, b); }
      case ftInt64: { int64_t a, b; std::memcpy(&a, rawKey, 8); std::memcpy(&b, p, 8); return Cmp3(a, b); }
      case ftFloat: case ftDate: { double a, b; std::memcpy(&a, rawKey, 8); std::memcpy(&b, p, 8); return CmpDouble(a, b); }
      default: return std::memcmp(rawKey, p, size_t(d.Size));
    }
  };

  // An exact search tries the current record first, so repeated lookups of one value cost a single
  // comparison. As a result the current record is returned even when an equal one stands earlier;
  // a nearest search skips this step.
  if (!near && Cur() >= from && CurRec < bound && Filtered() && equal(CurRec)) {
    Found = true;
    return CurRec;
  }
  // Binary search needs the table to be ordered by exactly this field: an OrderFlds of "A,B" does
  // not qualify for a search on A. A filter event rules it out because each visited record must be
  // put to it. With OnSort set only text columns qualify, as the event compares texts.
  bool ordered = !OnFilter && kv::RusUpperCase(OrderFlds) == kv::RusUpperCase(d.GetName()) &&
                 d.FldType != ftObj && !IsBlob(d.FldType) && (!OnSort || isText);
  if (ordered) {
    // Lower bound: the first record that does not order before the value, so that among
    // equal records the first one is found, as a linear scan would.
    int32_t lo = from, hi = bound;
    // For 10,20,20,30 and the value 20, mid 2 is equal so hi=2, mid 1 is equal so hi=1, mid 0
    // orders before so lo=1, and record 1 is the first of the equal ones.
    while (lo < hi) {
      int32_t mid = lo + (hi - lo) / 2;
      if (mid >= nRecs_) return -1;  // an event changed the table
      // The two records the next step may compare are fetched while this one is.
      const int32_t left = lo + (mid - lo) / 2, right = mid + 1 + (hi - mid - 1) / 2;
      if (left < mid) __builtin_prefetch(RecPtr(left) + d.Offset);
      if (right < hi) __builtin_prefetch(RecPtr(right) + d.Offset);
      if (compare(mid) > 0) lo = mid + 1;
      else hi = mid;
    }
    // The filter text plays no part here.
    if (lo < bound && lo < nRecs_ && compare(lo) == 0) {
      Found = true;
      return lo;
    }
    // Without a hit, lo is the first record ordered after the value, so lo-1 is the nearest below:
    // for 25 in 10,20,20,30 lo ends at 3 and the result is 2. When nothing from "from" onward
    // orders before the value, the result is from-1, or -1 for a search starting at 0. Callers
    // tell a hit from a neighbour by Found.
    return near ? lo - 1 : -1;
  }
  // Linear: the first visible equal record; a nearest search gives the visible record
  // with the greatest value ordered before the searched one.
  int32_t keep = CurRec;
  int best = -1;
  const std::vector<int> nearFld{fi};
  try {
    // CurRec has to follow r because Filtered works on the current record; it is put back on every
    // way out, exceptions included, so a search does not move the caller's position. nRecs_ is
    // read again each time since an event may shrink the table.
    for (int32_t r = from; r < bound && r < nRecs_; ++r) {
      CurRec = r;
      if (!Filtered() || r >= nRecs_) continue;
      if (equal(r)) {
        Found = true;
        CurRec = keep;
        return r;
      }
      // Candidates are replaced only by a strictly greater one, so among equal nearest records the
      // first wins. Searching 25 in 30,10,20 passes over 30, takes 10 and then replaces it with
      // 20, giving record 2.
      if (near && compare(r) > 0) {
        if (best < 0) best = r;
        else if ((isText ? CmpText(recText(r), recText(best), collate)
                         : CompareRecs(RecPtr(r), RecPtr(best), nearFld)) > 0)
          best = r;
      }
    }
  } catch (...) {
    CurRec = keep;
    throw;
  }
  CurRec = keep;
  return near ? best : -1;
}

// For a field that is not text, value carries the raw bytes of the field and not digits. They are
// copied into a buffer of the field's size, so short values are padded with zeros and long ones
// are cut.
int TDataObj::FindRec0(const std::string& name, const std::string& value, bool near, int from) {
  TFldDef* d = FldPtr(name);
  if (!d) return FindHub(name, nullptr, &value, near, from);
  switch (d->FldType) {
    case ftChar: case ftVStr: case ftBlob: case ftExt:
      return FindHub(name, nullptr, &value, near, from);
    default: {
      std::vector<uint8_t> raw(static_cast<size_t>(std::max<int>(d->Size, 0)), 0);
      std::memcpy(raw.data(), value.data(), std::min(raw.size(), value.size()));
      return FindHub(name, raw.data(), nullptr, near, from);
    }
  }
}

namespace {
// The value v converted to the bytes of field d; false when d is not numeric.
bool NumberBytes(const TFldDef& d, double dv, int64_t iv, bool isInt, uint8_t out[8]) {
  // The bytes are written at the width of the field, as FindHub reads d.Size of them and compares
  // them bytewise. isInt selects iv so that a large integer does not pass through a double, which
  // is exact only up to 2^53. A double going into an integer field loses its fraction: 3.9 becomes
  // 3.
  switch (d.FldType) {
    case ftInt16: { int16_t x = int16_t(isInt ? iv : int64_t(dv)); std::memcpy(out, &x, 2); return true; }
    case ftInt32: { int32_t x = int32_t(isInt ? iv : int64_t(dv)); std::memcpy(out, &x, 4); return true; }
    case ftInt64: { int64_t x = isInt ? iv : int64_t(dv); std::memcpy(out, &x, 8); return true; }
    case ftFloat: case ftDate: { double x = isInt ? double(iv) : dv; std::memcpy(out, &x, 8); return true; }
    default: return false;
  }
}
}  // namespace

// What value must point to depends on the field type: a std::string for ftVStr, a zero-terminated
// string for ftChar and blob fields, and otherwise at least d.Size raw bytes. A pointer of the
// wrong kind is read as if it were right, since nothing here can check it.
int TDataObj::FindRaw(const std::string& name, const void* value, bool near, int from) {
  TFldDef* d = FldPtr(name);
  if (d && (d->FldType == ftChar || IsBlob(d->FldType) || d->FldType == ftVStr)) {
    std::string t = d->FldType == ftVStr ? *static_cast<const std::string*>(value)
                                         : std::string(static_cast<const char*>(value));
    return FindHub(name, nullptr, &t, near, from);
  }
  return FindHub(name, value, nullptr, near, from);
}

int TDataObj::FindRec(const std::string& name, const void* value, int from) {
  return FindRaw(name, value, false, from);
}

int TDataObj::FindInt(const std::string& name, int32_t v, int from) { return FindInt64(name, v, from); }

int TDataObj::FindInt64(const std::string& name, int64_t v, int from) {
  TFldDef* d = FldPtr(name);
  uint8_t b[8] = {};
  // A field that is not numeric is searched for the number written out as text, so 42 finds "42"
  // in a text column.
  if (d && !NumberBytes(*d, 0, v, true, b)) {
    std::string t = IntText(v);
    return FindHub(name, nullptr, &t, false, from);
  }
  return FindHub(name, b, nullptr, false, from);
}

int TDataObj::FindFloat(const std::string& name, double v, int from) {
  TFldDef* d = FldPtr(name);
  uint8_t b[8] = {};
  if (d) NumberBytes(*d, v, 0, false, b);
  return FindHub(name, b, nullptr, false, from);
}

int TDataObj::FindStr(const std::string& name, const std::string& v, int from) {
  TFldDef* d = FldPtr(name);
  if (!d) return FindHub(name, nullptr, &v, false, from);
  uint8_t b[8] = {};
  switch (d->FldType) {
    case ftChar: case ftVStr: case ftBlob: case ftExt:
      return FindHub(name, nullptr, &v, false, from);
    case ftInt16: case ftInt32: case ftInt64: {
      NumberBytes(*d, 0, SearchNumber(v, d->FldType), true, b);
      return FindHub(name, b, nullptr, false, from);
    }
    // Float and date fields are not searched by text: the result is -1, with a log entry only when
    // ReportErrors is set.
    default:
      if (ReportErrors) WrErrLog("Нельзя преобразовать из строки " + TblName + ":" + name);
      return -1;
  }
}

int TDataObj::FindNearest(const std::string& name, const void* value, int from) {
  return FindRaw(name, value, true, from);
}

int TDataObj::FindNearStr(const std::string& name, const std::string& v, int from) {
  TFldDef* d = FldPtr(name);
  if (d && (d->FldType == ftInt16 || d->FldType == ftInt32 || d->FldType == ftInt64))
    return FindNearInt64(name, SearchNumber(v, d->FldType), from);
  return FindHub(name, nullptr, &v, true, from);
}

int TDataObj::FindNearInt(const std::string& name, int32_t v, int from) {
  return FindNearInt64(name, v, from);
}

int TDataObj::FindNearInt64(const std::string& name, int64_t v, int from) {
  TFldDef* d = FldPtr(name);
  uint8_t b[8] = {};
  if (d) NumberBytes(*d, 0, v, true, b);
  return FindHub(name, b, nullptr, true, from);
}

// The FindAbs functions run the ordinary search with the filters suspended, so hidden records can
// be found as well. The guard must be a named local: a temporary would restore the filters before
// the search began.
int TDataObj::FindAbsRec(const std::string& name, const void* value, int from) {
  NoFilters nf(*this);
  return FindRec(name, value, from);
}
int TDataObj::FindAbsInt(const std::string& name, int32_t v, int from) {
  NoFilters nf(*this);
  return FindInt(name, v, from);
}
int TDataObj::FindAbsStr(const std::string& name, const std::string& v, int from) {
  NoFilters nf(*this);
  return FindStr(name, v, from);
}
int TDataObj::FindAbsNear(const std::string& name, const void* value, int from) {
  NoFilters nf(*this);
  return FindNearest(name, value, from);
}
int TDataObj::FindAbsNearStr(const std::string& name, const std::string& v, int from) {
  NoFilters nf(*this);
  return FindNearStr(name, v, from);
}

// Relies on the records being ordered by this field, as only then do the records beginning with
// the text follow the nearest one. With "Anna","Boris","Borya" and the text "Bor" the nearest is
// record 0, and record 1 begins with the text. If nothing orders before the text, r is -1 and
// record 0 is tried.
int TDataObj::FindLikeStr(const std::string& name, const std::string& text) {
  int r = FindHub(name, nullptr, &text, true, 0);
  if (Found) return r;
  // The nearest record orders before the text; a record beginning with the text
  // orders right after it.
  for (int cand : {r + 1, r}) {
    if (cand < 0 || cand >= nRecs_) continue;
    std::string v = GetStrByIdx(name, cand);
    if (v.compare(0, text.size(), text) == 0) return cand;
  }
  return -1;
}

// A hit leaves CurRec on the record found, unlike FindHub, which puts the position back; only a
// miss restores it. Pattern and field are both lower-cased, so case does not matter, and each
// record is tested in turn whatever the table's order.
int TDataObj::FindLikeAnsi(const std::string& name, const std::string& pattern, int from) {
  int32_t keep = CurRec;
  std::string pat = kv::RusLowerCase(pattern);
  for (int32_t r = std::max(from, 0); r < nRecs_; ++r) {
    CurRec = r;
    if (!Filtered()) continue;
    if (kv::StrLike(kv::RusLowerCase(GetString(name)), pat)) return r;
  }
  CurRec = keep;
  return -1;
}

int TDataObj::FindbyFlds(const std::string& names, const std::vector<std::string>& values,
                         int from) {
  std::vector<std::string> n;
  SplitList(names, n);
  if (n.empty() || values.size() < n.size()) return -1;
  // The fields take turns pushing one candidate forward: each is searched from cand, and a later
  // hit becomes the new candidate that the others must confirm. Say A matches at 2 and 4, B at 4:
  // A moves cand to 2, B moves it to 4, then A and B both confirm 4. The result is a record on
  // which all fields agree.
  int cand = std::max(from, 0);
  size_t i = 0;
  int guard = 0;
  while (i < n.size()) {
    // Stops the search if events or changing data keep the candidate from settling; the bound
    // grows with the number of fields and records.
    if (++guard > int(n.size()) * (nRecs_ + 2)) return -1;
    int r = FindStr(n[i], values[i], cand);
    if (r < 0) return -1;
    if (r != cand) {
      cand = r;
      // A move by the first field already confirms that field, so the next is 1. A move by a later
      // field leaves the first one unchecked at the new record, so checking restarts at 0.
      i = (i == 0) ? 1 : 0;
      if (i == 1 && n.size() == 1) break;
      continue;
    }
    ++i;
  }
  return cand;
}

// The key is made of the first GetnIndex() fields and compared as one span of bytes. Filters are
// not consulted and CurRec is not moved. The current record is tried first, then the table from
// the start.
int TDataObj::FindbyKey(const std::vector<const void*>& values) {
  int n = std::min<int>(GetnIndex(), int(defs_.size()));
  if (n <= 0 || nRecs_ == 0) return -1;
  // lo..hi becomes the smallest span that covers the key fields, in whatever order their offsets
  // run. Bytes lying between them take part in the comparison and are expected to be zero.
  int lo = defs_[0].Offset, hi = 0;
  for (int i = 0; i < n; ++i) {
    lo = std::min<int>(lo, defs_[size_t(i)].Offset);
    hi = std::max<int>(hi, defs_[size_t(i)].Offset + defs_[size_t(i)].Size);
  }
  if (hi > recSize_ || hi <= lo) return -1;
  std::vector<uint8_t> key(static_cast<size_t>(hi), 0);
  for (int i = 0; i < n && i < int(values.size()); ++i) {
    // A missing or null value leaves zeros in the key, so it matches a field whose bytes are all
    // zero.
    if (!values[size_t(i)]) continue;
    const TFldDef& d = defs_[size_t(i)];
    if (d.FldType == ftChar) {
      const char* t = static_cast<const char*>(values[size_t(i)]);
      // strnlen keeps the read inside the field's size, and the terminator is copied only if it
      // fits. With Size 8, "abc" copies 4 bytes and leaves 4 zeros, so a stored record matches
      // only if its tail is zero too.
      size_t len = strnlen(t, size_t(d.Size));
      std::memcpy(key.data() + d.Offset, t, std::min<size_t>(len + 1, size_t(d.Size)));
    } else {
      std::memcpy(key.data() + d.Offset, values[size_t(i)], size_t(d.Size));
    }
  }
  auto eq = [&](int32_t r) {
    return std::memcmp(RecPtr(r) + lo, key.data() + lo, size_t(hi - lo)) == 0;
  };
  if (Cur() >= 0 && eq(CurRec)) return CurRec;
  for (int32_t r = 0; r < nRecs_; ++r)
    if (eq(r)) return r;
  return -1;
}

// On success the other table is positioned on the matching record; on failure its position stays
// as it was. The byte route is also what lets float and date columns be matched, as FindStr
// refuses them.
bool TDataObj::LookUp(const std::string& field, TDataObj& other, const std::string& otherField) {
  // Columns of one number type compare their bytes; others go through the text.
  const TFldDef* a = FldPtr(field);
  const TFldDef* b = other.FldPtr(otherField);
  int r;
  if (a && b && Cur() >= 0 && a->FldType == b->FldType && a->Size == b->Size && a->Size > 0 &&
      a->Offset + a->Size <= recSize_ && !IsSlot(a->FldType) && !IsBlob(a->FldType) &&
      a->FldType != ftChar) {
    std::vector<uint8_t> v(RecPtr(CurRec) + a->Offset, RecPtr(CurRec) + a->Offset + a->Size);
    r = other.FindHub(otherField, v.data(), nullptr, false, 0);
  } else {
    r = other.FindStr(otherField, GetString(field), 0);
  }
  if (r < 0) return false;
  other.CurRec = r;
  return true;
}

// ------------------------------------------------------------------ sort

int TDataObj::CompareRecs(const uint8_t* a, const uint8_t* b, const std::vector<int>& flds) {
  // Fields are compared in list order and the first difference decides; 0 means equal on all of
  // them. Numbers are copied out with memcpy because a field's offset need not be aligned for its
  // type.
  for (int fi : flds) {
    const TFldDef& d = defs_[size_t(fi)];
    const uint8_t* pa = a + d.Offset;
    const uint8_t* pb = b + d.Offset;
    int c = 0;
    switch (d.FldType) {
      case ftChar: {
        std::string sa = CharText(pa, d.Size), sb = CharText(pb, d.Size);
        c = CmpText(sa, sb, (d.Attr & faCollate) != 0);
        break;
      }
      case ftInt16: { int16_t x, y; std::memcpy(&x, pa, 2); std::memcpy(&y, pb, 2); c = Cmp3(x, y); break; }
      case ftInt32: { int32_t x, y; std::memcpy(&x, pa, 4); std::memcpy(&y, pb, 4); c = Cmp3(x, y); break; }
      case ftInt64: { int64_t x, y; std::memcpy(&x, pa, 8); std::memcpy(&y, pb, 8); c = Cmp3(x, y); break; }
      case ftFloat: case ftDate: { double x, y; std::memcpy(&x, pa, 8); std::memcpy(&y, pb, 8); c = CmpDouble(x, y); break; }
      case ftVStr: {
        std::string sa, sb;
        slots::GetStr(LoadU32(pa), sa);
        slots::GetStr(LoadU32(pb), sb);
        c = CmpText(sa, sb, (d.Attr & faCollate) != 0);
        break;
      }
      default:
        WrErrLog("Сортировка по полю " + d.GetName() + "(" + TblName + ") не поддерживается.");
    }
    if (c) return c;
  }
  return 0;
}

// Sorts record numbers first and moves the records once at the end. Visible records are permuted
// among their own slots while hidden ones stay put. CurRec keeps its number, so afterwards it may
// denote a different record. OrderFlds is set only for an ascending sort of the whole table, since
// the binary search in FindHub assumes ascending order.
void TDataObj::OrderBy(const std::string& list, bool ascending) {
  if (nRecs_ < 2) return;
  std::vector<std::string> names;
  SplitList(list, names);
  std::vector<int> flds;
  for (const auto& n : names) {
    int i = FldIdx(n);
    if (i < 0) WrErrLog("Не найдено поле \"" + n + "\" для сортировки в " + TblName);
    flds.push_back(i);
  }
  if (flds.size() > defs_.size()) WrErrLog("Слишком много полей для сортировки в " + TblName);
  if (flds.empty()) return;
  for (int fi : flds)
    switch (defs_[size_t(fi)].FldType) {
      case ftChar: case ftInt16: case ftInt32: case ftInt64: case ftFloat: case ftDate: case ftVStr:
        break;
      default:
        WrErrLog("Сортировка по полю " + defs_[size_t(fi)].GetName() + "(" + TblName +
                 ") не поддерживается.");
    }
  // Must precede taking the buffer address below, which is later compared to detect changes made
  // by events.
  EnsureOwnBuffer();

  // The visible records, in record order.
  std::vector<int32_t> slotsOf;
  if (!OnFilter && FilterText.empty()) {
    slotsOf.resize(size_t(nRecs_));
    for (int32_t r = 0; r < nRecs_; ++r) slotsOf[size_t(r)] = r;
  } else {
    int32_t keep = CurRec;
    for (int32_t r = 0; r < nRecs_; ++r) {
      CurRec = r;
      if (Filtered()) slotsOf.push_back(r);
    }
    CurRec = keep;
  }
  std::vector<int32_t> perm = slotsOf;
  // When OnSort is set it alone decides the order, and it is given the text of the last listed
  // field only.
  const TFldDef lastDef = defs_[size_t(flds.back())];
  int dir = ascending ? 1 : -1;
  const int32_t n0 = nRecs_;
  const uint8_t* b0 = RecBuf();
  auto check = [&] {
    if ((OnSort || OnProgress) && (nRecs_ != n0 || RecBuf() != b0))
      WrErrLog("TDataObj.Таблица " + TblName + " изменилась во время сортировки");
  };
  auto progress = [&](int64_t lo, int64_t hi) {
    if (OnProgress) OnProgress(int(lo), int(hi));
  };
  // Allows about twice the depth of even splitting: 1000 records halve 9 times before reaching 1,
  // giving 2 + 9*2 = 20 splits on a path before the heap sort steps in.
  int budget = 2;
  for (size_t n = perm.size(); n > 1; n >>= 1) budget += 2;
  const int64_t last = int64_t(perm.size()) - 1;
  // A numeric first field is read once into a key beside each record.
  const TFldDef first = defs_[size_t(flds[0])];
  const std::vector<int> restFlds(flds.begin() + 1, flds.end());
  // The type of key selects K: int64_t serves all three integer widths, double serves float and
  // date. Records are read again only when the first keys are equal and further fields remain.
  auto keyed = [&](auto key, auto compareKeys) {
    using K = decltype(key);
    std::vector<Keyed<K>> v(perm.size());
    for (size_t k = 0; k < perm.size(); ++k) {
      const uint8_t* p = RecPtr(perm[k]) + first.Offset;
      if (first.FldType == ftInt16) { int16_t x; std::memcpy(&x, p, 2); v[k].key = K(x); }
      else if (first.FldType == ftInt32) { int32_t x; std::memcpy(&x, p, 4); v[k].key = K(x); }
      else std::memcpy(&v[k].key, p, 8);
      v[k].rec = perm[k];
    }
    auto cmp = [&](const Keyed<K>& x, const Keyed<K>& y) -> int {
      check();
      const int c = compareKeys(x.key, y.key);
      if (c || restFlds.empty()) return dir * c;
      return dir * CompareRecs(RecPtr(x.rec), RecPtr(y.rec), restFlds);
    };
    QuickSort(v, 0, last, budget, cmp, progress);
    for (size_t k = 0; k < perm.size(); ++k) perm[k] = v[k].rec;
  };
  if (!OnSort && (first.FldType == ftInt16 || first.FldType == ftInt32 || first.FldType == ftInt64)) {
    keyed(int64_t(0), [](int64_t a, int64_t b) { return Cmp3(a, b); });
  } else if (!OnSort && (first.FldType == ftFloat || first.FldType == ftDate)) {
    keyed(0.0, [](double a, double b) { return CmpDouble(a, b); });
  } else {
    auto cmp = [&](int32_t x, int32_t y) -> int {
      check();
      if (OnSort) return dir * Sign(OnSort(FieldText(x, lastDef), FieldText(y, lastDef)));
      return dir * CompareRecs(RecPtr(x), RecPtr(y), flds);
    };
    QuickSort(perm, 0, last, budget, cmp, progress);
  }

  // Repeated after the sort because an event may have changed the table after the last comparison;
  // moving records by stale numbers would scramble it.
  if (nRecs_ != n0 || RecBuf() != b0)
    WrErrLog("TDataObj.Таблица " + TblName + " изменилась во время сортировки");
  // Record perm[k] goes to slot slotsOf[k]: with the inverse (slot -> record) the
  // records move along cycles through one record of scratch space, each once.
  if (recSize_ > 0) {
    std::vector<uint8_t> scratch(static_cast<size_t>(recSize_));
    std::vector<uint8_t> done(static_cast<size_t>(nRecs_), 0);
    std::vector<int32_t> from(static_cast<size_t>(nRecs_), -1);
    for (size_t k = 0; k < perm.size(); ++k) from[size_t(slotsOf[k])] = perm[k];
    // With C,A,B the sort yields from = 1,2,0. C goes to scratch, slot 0 takes A, slot 1 takes B,
    // and slot 2 finds that its source is the start, so it takes C from scratch. The cycles stay
    // within slotsOf, so the -1 entries of hidden slots are never followed.
    for (int32_t start : slotsOf) {
      if (done[size_t(start)]) continue;
      if (from[size_t(start)] == start) {
        done[size_t(start)] = 1;
        continue;
      }
      std::memcpy(scratch.data(), RecPtr(start), size_t(recSize_));
      int32_t slot = start;
      for (;;) {
        done[size_t(slot)] = 1;
        int32_t f = from[size_t(slot)];
        if (f == start) {
          std::memcpy(RecPtr(slot), scratch.data(), size_t(recSize_));
          break;
        }
        std::memcpy(RecPtr(slot), RecPtr(f), size_t(recSize_));
        slot = f;
      }
    }
  }
  // The order is known only when every record took part: records hidden by a filter
  // keep their slots, and a binary search over them would go wrong.
  if (ascending && slotsOf.size() == size_t(nRecs_)) OrderFlds = kv::RusUpperCase(list);
  else OrderFlds.clear();
  // Order text without blanks, so a later search on the same field finds it.
  OrderFlds.erase(std::remove(OrderFlds.begin(), OrderFlds.end(), ' '), OrderFlds.end());
}

// ------------------------------------------------------------------ distinct

void TDataObj::Distinct(const std::string& list) { Distinct(list, "", false); }

// Each visible record is kept and later records equal to it are removed. Equality is judged by the
// first name in the list alone. The scan uses CurRec as its working position and does not restore
// the caller's; it ends on the last record, or at -1 for an empty table.
void TDataObj::Distinct(const std::string& list, const std::string& sumFields, bool loseOrder) {
  std::vector<std::string> names;
  SplitList(list, names);
  if (names.empty()) return;
  int fi = FldIdx(names[0]);
  if (fi < 0) {
    FindFld(names[0]);
    return;
  }
  // Filling gaps with the last record destroys any sort order, so the recorded order must go, or
  // FindHub would run a binary search over unordered records.
  if (loseOrder) OrderFlds.clear();
  std::vector<std::string> sums;
  SplitList(sumFields, sums);
  const TFldDef d = defs_[size_t(fi)];
  auto same = [&](int32_t a, int32_t b) {
    const uint8_t* pa = RecPtr(a) + d.Offset;
    const uint8_t* pb = RecPtr(b) + d.Offset;
    // A string field holds a slot number in the record, and two different slots can hold the same
    // text, so the texts are compared instead of the bytes.
    if (d.FldType == ftVStr) {
      std::string sa, sb;
      slots::GetStr(LoadU32(pa), sa);
      slots::GetStr(LoadU32(pb), sb);
      return sa == sb;
    }
    return std::memcmp(pa, pb, size_t(std::max<int>(d.Size, 0))) == 0;
  };
  for (int32_t r = 0; r < nRecs_; ++r) {
    CurRec = r;
    if (!Filtered()) continue;
    if (OnProgress) OnProgress(CurRec, nRecs_);
    int32_t dIdx = r + 1;
    while (dIdx < nRecs_ && r < nRecs_) {
      // The event, the integer accessors and DelCurRec all work on the current record, so CurRec
      // must denote the duplicate here.
      CurRec = dIdx;
      if (!same(r, dIdx)) {  // every later equal record, hidden ones too
        ++dIdx;
        continue;
      }
      // The event can keep a duplicate by returning false; it is then neither summed nor removed.
      if (OnDistinct && !OnDistinct(dIdx, *this)) {
        ++dIdx;
        continue;
      }
      for (const auto& s : sums) {
        int32_t dv = GetInteger(s);
        CurRec = r;
        int32_t rv = GetInteger(s);
        PutInteger(s, int32_t(uint32_t(dv) + uint32_t(rv) + 1u));
        CurRec = dIdx;
      }
      CurRec = dIdx;
      int32_t before = nRecs_;
      if (loseOrder) {
        // The last record takes the duplicate's slot; that slot is checked again.
        EnsureOwnBuffer();
        // The duplicate's slots are released before its bytes are overwritten, as the numbers
        // needed to find them would be lost. The last record's slot numbers then live on in dIdx,
        // and the vacated bytes are zeroed so that they are not held twice.
        FreeRecSlots(dIdx);
        if (dIdx != nRecs_ - 1)
          std::memcpy(RecPtr(dIdx), RecPtr(nRecs_ - 1), size_t(recSize_));
        std::memset(RecPtr(nRecs_ - 1), 0, size_t(recSize_));
        --nRecs_;
      } else {
        DelCurRec();
      }
      // After a removal another record stands at dIdx and must be examined, so the index stays. If
      // the count did not drop, the index has to advance or the loop would never end.
      if (nRecs_ == before) ++dIdx;  // vetoed
    }
    CurRec = r;
  }
  CurRec = std::min(CurRec, nRecs_ - 1);
}

}  // namespace dobj

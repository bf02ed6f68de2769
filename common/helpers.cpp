/*
 * Converts numbers and text, scans tokens, matches and lists files, stores length-prefixed strings
 * and looks up values in the receiver's lists. Scanning positions are 1-based, and a search result
 * of 0 means not found. The list functions share one registered record pointer: SetHelperRecord
 * must run before old bandwidth codes can be converted or RecalcReceiverValues can fill in more
 * than the half span.
 */
#include "helpers.h"

#include "inifile.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <vector>

#include "text.h"

namespace orv {
namespace {

// Not owned here. The atomic covers the pointer alone, not the fields of the record behind it.
std::atomic<TRPUdata*> g_record{nullptr};

std::string TrimSpaces(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

// Old bandwidth codes of earlier job files (values below 10 in the RBW/VBW lists).
int32_t ConvertOldCode(const TRpuList& list, int32_t x) {
  TRPUdata* rec = HelperRecord();
  if (!rec || x >= 10) return x;
  int k;
  // The list is recognised by its address, so a copy of it gets no conversion. Codes run through
  // 10, 30, 100, 300 and so on: VBW code 1 gives 30, while RBW code 1 becomes k = 4 and gives
  // 1000.
  if (&list == &rec->RbwList) k = x + 3;
  else if (&list == &rec->VbwList) k = x;
  else return x;
  int half = k / 2;  // truncates towards zero
  double v = std::pow(10.0, half) * ((k % 2 != 0) ? 30.0 : 10.0);
  if (v > 2147483647.0) return INT32_MAX;
  if (v < -2147483648.0) return INT32_MIN;
  return int32_t(v);
}

}  // namespace

void SetHelperRecord(TRPUdata* rec) { g_record.store(rec); }
TRPUdata* HelperRecord() { return g_record.load(); }

double Sqr(double x) { return x * x; }

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. Limits are tested on the double because
// an out-of-range cast is undefined.
int32_t RoundInt(double x) {
  double r = x >= 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5);
  if (!(r >= -2147483648.0)) return INT32_MIN;  // NaN too
  if (r > 2147483647.0) return INT32_MAX;
  return int32_t(r);
}

// Not ordinary rounding: 2.5 becomes 25, then 2.5, then 2, while 2.95 becomes 30, then 3. The
// limits of 9.2e18 lie just inside the 64-bit range, so the cast can't overflow, and NaN gives
// INT64_MIN.
int64_t RoundTenth(double x) {
  double r = std::trunc(std::ceil(10.0 * x) * 0.1);
  if (!(r >= -9.2e18)) return INT64_MIN;
  if (r > 9.2e18) return INT64_MAX;
  return int64_t(r);
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

int32_t LevelFromIndex(int32_t i) { return i * 10 + 30; }

// Shifts the interval into the limits with its width kept: -5..5 within 0..100 becomes 0..10. An
// interval at least as wide as the limits is replaced by them, and true is returned even if it
// already equalled them.
bool ClipInterval64(int64_t& lo, int64_t& hi, int64_t minLo, int64_t maxHi) {
  // Widths and shifts in 128 bits: no interval or limit near the ends of the 64-bit
  // range overflows. A moved interval always ends inside the limits, so the results fit.
  using Wide = __int128;
  const Wide width = Wide(hi) - lo;
  if (width >= Wide(maxHi) - minLo) {
    lo = minLo;
    hi = maxHi;
    return true;
  }
  if (lo < minLo) {
    hi = int64_t(Wide(minLo) + width);
    lo = minLo;
    return true;
  }
  if (hi > maxHi) {
    lo = int64_t(Wide(maxHi) - width);
    hi = maxHi;
    return true;
  }
  return false;
}

bool IsNonEmpty(const char* s) { return s != nullptr && s[0] != 0; }

std::string FormatInt64Padded(int64_t v) {
  // The sign goes before the padding zeros: -5 is "-0000000005".
  bool neg = v < 0;
  // Negating in unsigned arithmetic also handles INT64_MIN, whose magnitude doesn't fit int64_t.
  uint64_t mag = neg ? uint64_t(0) - uint64_t(v) : uint64_t(v);
  std::string digits = std::to_string(mag);
  size_t width = neg ? 10 : 11;
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return neg ? "-" + digits : digits;
}

std::string FormatFreqGrouped(int64_t hz) {
  std::string s = FormatInt64Padded(hz);
  for (size_t pos : {2u, 6u, 10u})
    if (pos <= s.size()) s.insert(pos, ".");
  return s;
}

bool TryStrToInt64(const std::string& text, int64_t& v) {
  std::string s = TrimSpaces(text);
  if (s.empty()) return false;
  const char* b = s.data();
  const char* e = s.data() + s.size();
  // from_chars takes no plus sign, so it is stepped over.
  if (*b == '+') ++b;
  int64_t r = 0;
  auto res = std::from_chars(b, e, r);
  // Trailing characters and overflow both fail, leaving v untouched.
  if (res.ec != std::errc() || res.ptr != e) return false;
  v = r;
  return true;
}

// Reads back what FormatFreqGrouped writes. Unreadable text gives 0, which the caller can't tell
// from a real zero.
int64_t StrToInt64NoDots(const std::string& s) {
  std::string t;
  t.reserve(s.size());
  for (char c : s)
    if (c != '.') t += c;
  int64_t v = 0;
  return TryStrToInt64(t, v) ? v : 0;
}

int32_t StrToIntDef(const std::string& s, int32_t def) {
  int64_t v = 0;
  if (!TryStrToInt64(s, v) || v < INT32_MIN || v > INT32_MAX) return def;
  return int32_t(v);
}

std::string IntToStr(int64_t v) { return std::to_string(v); }

double StrToFloatDef(const std::string& text, double def) {
  if (text.empty()) return def;
  std::string s = text;
  size_t comma = s.find(',');
  // Just the first comma becomes a point: "1,5" reads as 1.5, but "1,234,5" is refused.
  if (comma != std::string::npos) s[comma] = '.';
  s = TrimSpaces(s);
  if (s.empty()) return def;
  const char* b = s.data();
  const char* e = s.data() + s.size();
  if (*b == '+') ++b;
  double v = 0;
  auto r = std::from_chars(b, e, v);
  // from_chars accepts "inf" and "nan", so finiteness is tested separately.
  if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v)) return def;
  return v;
}

// Leaves pos one past the delimiter: "30=1.5" scanned for "=" from 1 returns "30" with pos 4.
// Without a delimiter the rest is returned and pos ends at the length plus 2; a pos outside the
// text returns "" and stays put.
std::string ScanToken(const std::string& s, const std::string& delims, int& pos) {
  const int len = int(s.size());
  if (pos < 1 || pos > len) return std::string();
  int start = pos;
  while (pos <= len && delims.find(s[size_t(pos - 1)]) == std::string::npos) ++pos;
  ++pos;
  return s.substr(size_t(start - 1), size_t(pos - start - 1));
}

std::string CutToken(std::string& s, const std::string& delims) {
  int pos = 1;
  std::string tok = ScanToken(s, delims, pos);
  size_t del = size_t(std::max(0, pos - 1));
  // When no delimiter was found, pos - 1 exceeds the length, hence the min.
  s.erase(0, std::min(del, s.size()));
  return tok;
}

std::string FirstToken(const std::string& s, const std::string& delims) {
  int pos = 1;
  return ScanToken(s, delims, pos);
}

// The text must be longer than the tail, so ".wav" doesn't end with ".wav".
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The match must lie wholly before position to, with 0 meaning no limit. In "abcabc", "abc" from 2
// is found at 4, but with to = 6 the result is 0.
int TextPosFrom(const std::string& sub, const std::string& s, int from, int to) {
  if (sub.empty() || s.empty()) return 0;
  const int len = int(s.size());
  int end = (to > 0 && to < len) ? to - 1 : len;
  if (from < 1) from = 1;
  if (from > end) return 0;
  size_t p = s.find(sub, size_t(from - 1));
  if (p == std::string::npos) return 0;
  if (int(p + sub.size()) > end) return 0;
  return int(p) + 1;
}

std::string TextBetween(const std::string& s, const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return std::string();
  size_t p = s.find(a);
  if (p == std::string::npos) return std::string();
  int q = TextPosFrom(b, s, int(p) + 1, 0);
  if (q == 0) return std::string();
  size_t from = p + a.size();
  size_t to = size_t(q - 1);
  if (to < from) return std::string();
  return s.substr(from, to - from);
}

std::string ReplaceAll(const std::string& s, const std::string& from, const std::string& to) {
  if (from.empty()) return s;
  std::string out;
  size_t i = 0;
  for (;;) {
    size_t p = s.find(from, i);
    if (p == std::string::npos) break;
    out.append(s, i, p - i);
    out += to;
    // Inserted text is not searched again, so replacing "a" by "aa" terminates.
    i = p + from.size();
  }
  out.append(s, i, std::string::npos);
  return out;
}

std::string FileToString(const std::string& name, uint64_t maxBytes) {
  std::string out;
  if (name.empty() || !ReadWholeFile(name, out, maxBytes)) out.clear();
  return out;
}

bool MatchMask(const std::string& name, const std::string& pattern) {
  // "*.*" also matches names without a dot.
  if (pattern == "*.*" || pattern == "*") return true;
  // Iterative wildcard match: linear in practice, no exponential backtracking.
  size_t n = 0, p = 0, star = std::string::npos, mark = 0;
  auto eq = [](char a, char b) {
    return UpCase1251(static_cast<unsigned char>(a)) == UpCase1251(static_cast<unsigned char>(b));
  };
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || eq(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // Remembers the latest '*', which at first matches nothing. On a mismatch it takes one more
      // character and matching resumes after it: "a*b" against "axbb" retries from 'x', then the
      // first 'b', then the last.
      star = p++;
      mark = n;
    } else if (star != std::string::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string ListFiles(const std::string& mask) {
  size_t slash = mask.rfind('/');
  std::string dir = slash == std::string::npos ? "." : mask.substr(0, slash);
  if (dir.empty()) dir = "/";
  std::string pattern = slash == std::string::npos ? mask : mask.substr(slash + 1);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return std::string();
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file is listed as well.
    if (::stat((dir + "/" + n).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (MatchMask(n, pattern)) names.push_back(n);
  }
  ::closedir(d);
  // readdir gives no particular order; sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& n : names) out += n + "\n";
  return out;
}

bool WriteLString(std::FILE* f, const std::string& s) {
  uint32_t len = uint32_t(s.size());
  // The length is stored low byte first whatever the machine's byte order, as ReadLString expects.
  unsigned char b[4] = {static_cast<unsigned char>(len), static_cast<unsigned char>(len >> 8),
                        static_cast<unsigned char>(len >> 16), static_cast<unsigned char>(len >> 24)};
  if (std::fwrite(b, 1, 4, f) != 4) return false;
  return s.empty() || std::fwrite(s.data(), 1, s.size(), f) == s.size();
}

// Needs a seekable file. A failed read, a length of zero or less, and a genuinely empty string all
// return "".
std::string ReadLString(std::FILE* f) {
  unsigned char b[4];
  if (std::fread(b, 1, 4, f) != 4) return std::string();
  int32_t len = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                        uint32_t(b[3]) << 24);
  if (len <= 0) return std::string();
  // Never more than the bytes left in the file.
  long here = std::ftell(f);
  if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return std::string();
  long end = std::ftell(f);
  std::fseek(f, here, SEEK_SET);
  // Checked before allocating, so a damaged length can't request up to 2 GB.
  if (end < here || int64_t(len) > int64_t(end - here)) return std::string();
  std::string s(size_t(len), '\0');
  if (std::fread(s.data(), 1, s.size(), f) != s.size()) return std::string();
  return s;
}

// The clamped index is written back to the caller; select also makes it the list's current entry.
int32_t ValueListGet(TRpuList& list, int32_t& index, bool select) {
  if (list.count <= 0 || list.values == nullptr) {
    // An empty list has no value to give; the index is left at 0.
    index = 0;
    return 0;
  }
  index = Clamp(index, 0, list.count - 1);
  if (select) list.cur = index;
  return list.values[index];
}

// Relies on ascending values. For 10, 30, 100, x = 50 gives index 2, and so does 500, as the last
// entry stands in for anything larger. An empty list gives -1.
int32_t ValueListIndexOf(const TRpuList& list, int32_t x) {
  x = ConvertOldCode(list, x);
  for (int32_t i = 0; i < list.count && list.values; ++i)
    if (list.values[i] >= x) return i;
  return list.count - 1;
}

// The combo is set even to a merely nearest entry; true means the value was matched exactly.
bool ValueListSelect(ItemIndexSink& combo, const TRpuList& list, int32_t x) {
  int32_t idx = ValueListIndexOf(list, x);
  combo.SetItemIndex(idx);
  // ValueListIndexOf converted its own copy, so x is converted here before the comparison.
  x = ConvertOldCode(list, x);
  return idx >= 0 && idx < list.count && list.values && list.values[idx] == x;
}

int32_t ValueListFind(const TRpuList& list, int32_t x) {
  for (int32_t i = 0; i < list.count && list.values; ++i)
    if (list.values[i] == x) return i;
  return -1;
}

void RecalcReceiverValues(TRpuSettings& b) {
  TRPUdata* rec = HelperRecord();
  b.HalfSpan = RoundTenth(double(b.Span) * 0.5);
  if (!rec) return;
  // Recognised by address: the list cursors follow the record's own settings, while recalculating
  // a separate copy leaves them alone.
  const bool select = &b == &rec->Settings;
  int32_t idx = b.AttIdx;
  b.Att = ValueListGet(rec->AttList, idx, select);
  // Stores the clamped index, keeping it in step with the value just read; an empty list makes
  // both 0.
  b.AttIdx = idx;
  idx = b.RefIdx;
  b.RefLevel = ValueListGet(rec->RefList, idx, select);
  b.RefIdx = idx;
  idx = b.RBWIdx;
  b.RBW = int64_t(ValueListGet(rec->RbwList, idx, select));
  b.RBWIdx = idx;
  idx = b.VBWIdx;
  b.VBW = int64_t(ValueListGet(rec->VbwList, idx, select));
  b.VBWIdx = idx;
}

}  // namespace orv

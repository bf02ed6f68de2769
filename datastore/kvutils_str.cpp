// Texts, numbers, letters and collation of the utility unit.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "kvutils.h"

namespace kv {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int Len(const std::string& s) { return static_cast<int>(s.size()); }

}  // namespace

// ---------------------------------------------------------------- searching

int PosFrom(const std::string& sub, const std::string& s, int from, int to) {
  if (sub.empty() || s.empty()) return 0;
  const int n = Len(s);
  if (from < 1) from = 1;
  // The last position (exclusive, 1-based) that the occurrence may reach.
  const int limit = (to <= 0 || to >= n) ? n + 1 : to;
  if (from > n) return 0;
  size_t p = s.find(sub, static_cast<size_t>(from - 1));
  if (p == std::string::npos) return 0;
  const int pos = static_cast<int>(p) + 1;
  if (pos + Len(sub) > limit) return 0;
  return pos;
}

int PosFrom(const std::string& sub, const std::string& s, int from) {
  return PosFrom(sub, s, from, 0);
}

// ---------------------------------------------------------------- cutting texts

std::string SelStr(const std::string& s, int& pos) {
  if (pos < 1) pos = 1;
  const int n = Len(s);
  if (pos > n) return std::string();
  size_t r = s.find('\r', static_cast<size_t>(pos - 1));
  if (r == std::string::npos) {
    std::string out = s.substr(static_cast<size_t>(pos - 1));
    pos = n + 1;
    return out;
  }
  std::string out = s.substr(static_cast<size_t>(pos - 1), r - static_cast<size_t>(pos - 1));
  pos = static_cast<int>(r) + 2;
  if (pos <= n && s[static_cast<size_t>(pos - 1)] == '\n') ++pos;
  return out;
}

std::string SelFragm(const std::string& s, const std::string& begin, const std::string& end,
                     int& pos, int& start) {
  if (pos < 1) pos = 1;
  const int n = Len(s);
  int b;
  if (begin.empty()) {
    b = pos;
  } else {
    b = PosFrom(begin, s, pos);
    if (b == 0) {
      pos = n + 1;
      return std::string();
    }
  }
  start = b + Len(begin);
  if (start > n + 1) {
    pos = n + 1;
    return std::string();
  }
  const int e = end.empty() ? 0 : PosFrom(end, s, start);
  if (e == 0) {
    pos = n + 1;
    return s.substr(static_cast<size_t>(start - 1));
  }
  pos = e + Len(end);
  return s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(e - start));
}

std::string SelFragm(const std::string& s, const std::string& begin, const std::string& end,
                     int& pos) {
  int start = 0;
  return SelFragm(s, begin, end, pos, start);
}

std::string SelFragm(const std::string& s, const std::string& begin, const std::string& end) {
  int pos = 1;
  return SelFragm(s, begin, end, pos);
}

std::string SelPart1(const std::string& s, const std::string& delims, int& pos) {
  if (pos <= 0) pos = 1;
  const int n = Len(s);
  if (pos > n) return std::string();
  size_t d = s.find_first_of(delims, static_cast<size_t>(pos - 1));
  if (d == std::string::npos || delims.empty()) {
    std::string out = s.substr(static_cast<size_t>(pos - 1));
    pos = n + 1;
    return out;
  }
  std::string out = s.substr(static_cast<size_t>(pos - 1), d - static_cast<size_t>(pos - 1));
  pos = static_cast<int>(d) + 2;
  return out;
}

std::string SelPart1(const std::string& s, const std::string& delims) {
  int pos = 1;
  return SelPart1(s, delims, pos);
}

std::string GetPartH(std::string& s, const std::string& delims, char& found) {
  found = 0;
  size_t d = delims.empty() ? std::string::npos : s.find_first_of(delims);
  if (d == std::string::npos) {
    std::string out;
    out.swap(s);
    return out;
  }
  found = s[d];
  std::string out = s.substr(0, d);
  s.erase(0, d + 1);
  return out;
}

std::string GetPartH(std::string& s, const std::string& delims) {
  char found;
  return GetPartH(s, delims, found);
}

std::string GetPartH(std::string& s, char c) {
  char found;
  return GetPartH(s, std::string(1, c), found);
}

std::string GetWord(std::string& s) { return GetPartH(s, " ,\\;:"); }

std::string ReplaceSubStr(const std::string& s, const std::string& oldS,
                          const std::string& newS) {
  if (oldS.empty()) return s;
  // The text is built in one pass. An occurrence counts when it starts at or after
  // "floor": behind the inserted text when the lengths are equal or new holds old,
  // else at the inserted text's first character, so that a replacement which
  // shortens (two blanks by one) goes on until no occurrence is left. Occurrences
  // of one pattern that end first also start first, so testing the end of the
  // output after each character finds them in the same order as a search would.
  const bool skipInserted = oldS.size() == newS.size() || newS.find(oldS) != std::string::npos;
  const size_t m = oldS.size();
  std::string out;
  out.reserve(s.size());
  size_t floor = 0;
  for (char c : s) {
    out += c;
    if (out.size() >= floor + m && out.back() == oldS.back() &&
        out.compare(out.size() - m, m, oldS) == 0) {
      out.resize(out.size() - m);
      const size_t start = out.size();
      out += newS;
      floor = skipInserted ? out.size() : start;
    }
  }
  return out;
}

// ---------------------------------------------------------------- numbers

namespace {

// Reads an optional "-" and the digits from s[i]; saturates at the int32 limits.
// Returns the characters consumed (0 when there is no number).
size_t ReadLong(const std::string& s, size_t i, int32_t& v) {
  const size_t start = i;
  bool neg = false;
  if (i < s.size() && s[i] == '-') {
    neg = true;
    ++i;
  }
  if (i >= s.size() || !IsDigit(s[i])) {
    v = 0;
    return 0;
  }
  int64_t acc = 0;
  const int64_t cap = int64_t(std::numeric_limits<int32_t>::max()) + 1;
  while (i < s.size() && IsDigit(s[i])) {
    if (acc < cap) acc = acc * 10 + (s[i] - '0');
    if (acc > cap) acc = cap;
    ++i;
  }
  if (neg) {
    v = static_cast<int32_t>(-acc);  // -2^31 fits
  } else {
    v = acc >= cap ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(acc);
  }
  return i - start;
}

}  // namespace

int32_t StrToLong(const std::string& s) {
  int32_t v = 0;
  ReadLong(s, 0, v);
  return v;
}

int32_t GetNumber(std::string& s, char& next) {
  int32_t v = 0;
  const size_t n = ReadLong(s, 0, v);
  if (n == 0) return 0;
  next = n < s.size() ? s[n] : ' ';
  s.erase(0, n < s.size() ? n + 1 : n);
  return v;
}

int32_t GetNumber(std::string& s) {
  char next;
  return GetNumber(s, next);
}

namespace {

// Splits a plain decimal text: sign, integer digits, fraction digits. The separator
// is "." or ","; anything else ends the number. false when there are no digits.
bool SplitDecimal(const std::string& t, bool& neg, std::string& ip, std::string& fp) {
  size_t i = 0;
  neg = false;
  ip.clear();
  fp.clear();
  if (i < t.size() && t[i] == '-') {
    neg = true;
    ++i;
  }
  while (i < t.size() && IsDigit(t[i])) ip += t[i++];
  if (i < t.size() && (t[i] == '.' || t[i] == ',')) {
    ++i;
    while (i < t.size() && IsDigit(t[i])) fp += t[i++];
  }
  return !ip.empty() || !fp.empty();
}

}  // namespace

double StrToFlt(const std::string& s) {
  std::string t;
  t.reserve(s.size());
  for (char c : s)
    if (c != ' ') t += c;
  bool neg;
  std::string ip, fp;
  if (!SplitDecimal(t, neg, ip, fp)) return 0.0;
  std::string num = (ip.empty() ? std::string("0") : ip);
  if (!fp.empty()) num += "." + fp;
  double v = 0;
  auto res = std::from_chars(num.data(), num.data() + num.size(), v);
  if (res.ec == std::errc::result_out_of_range) v = std::numeric_limits<double>::infinity();
  return neg ? -v : v;
}

int32_t StrToFix(const std::string& s, int d) {
  if (d < 0) d = 0;
  if (d > 9) d = 9;
  bool neg;
  std::string ip, fp;
  if (!SplitDecimal(s, neg, ip, fp)) return 0;
  const int64_t cap = std::numeric_limits<int32_t>::max();
  int64_t v = 0;
  for (char c : ip) {
    v = v * 10 + (c - '0');
    if (v > cap + 1) v = cap + 1;
  }
  for (int k = 0; k < d; ++k) {
    const int digit = k < static_cast<int>(fp.size()) ? fp[static_cast<size_t>(k)] - '0' : 0;
    v = v * 10 + digit;
    if (v > cap + 1) v = cap + 1;
  }
  if (neg) return v > cap ? std::numeric_limits<int32_t>::min() : static_cast<int32_t>(-v);
  return v > cap ? static_cast<int32_t>(cap) : static_cast<int32_t>(v);
}

std::string FltToStr(double x, int d) {
  if (x == 0) return std::string();
  if (!std::isfinite(x)) return std::isnan(x) ? "nan" : (x < 0 ? "-inf" : "inf");
  if (d < 0) d = 0;
  if (d > 3) d = 3;
  const double m = std::fabs(x);
  static const int kPow[] = {1, 10, 100, 1000};
  static const double kHalf[] = {0.5, 0.05, 0.005, 0.0005};
  std::string digits;  // the rounded magnitude without the point, d decimals
  // Half up: add half a unit of the last decimal, then keep d decimals. The decimals
  // are cut from the sum as a decimal reading of it would show them: the few ulps that
  // the binary sum may fall short of a round value (9.995 + 0.005) don't count.
  const double y = (m + kHalf[d]) * kPow[d];
  if (y < 9.0e15) {
    const double q = std::floor(y + y * 1e-14);
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, static_cast<uint64_t>(q));
    digits.assign(buf, res.ptr);
  } else {
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, m, std::chars_format::fixed, d);
    for (char* p = buf; p < res.ptr; ++p)
      if (*p != '.') digits += *p;
  }
  if (static_cast<int>(digits.size()) <= d) digits.insert(0, static_cast<size_t>(d + 1) - digits.size(), '0');
  std::string ip = digits.substr(0, digits.size() - static_cast<size_t>(d));
  std::string fp = digits.substr(digits.size() - static_cast<size_t>(d));
  // Leading zeros of the integer part (none come from the conversions, but be sure).
  size_t nz = ip.find_first_not_of('0');
  ip = nz == std::string::npos ? std::string("0") : ip.substr(nz);
  const bool fracZero = fp.find_first_not_of('0') == std::string::npos;
  std::string out;
  if (x < 0 && !(ip == "0" && fracZero)) out += '-';
  out += ip;
  if (d > 0 && !fracZero) out += "." + fp;
  return out;
}

// ---------------------------------------------------------------- letters and collation

std::string RusUpperCase(const std::string& s) {
  std::string r = s;
  for (char& ch : r) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z') ch = static_cast<char>(c - 32);
    else if (c >= 224) ch = static_cast<char>(c - 32);
    else if (c == 168 || c == 184) ch = static_cast<char>(197);
  }
  return r;
}

std::string RusLowerCase(const std::string& s) {
  std::string r = s;
  for (char& ch : r) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 'A' && c <= 'Z') ch = static_cast<char>(c + 32);
    else if (c >= 192 && c <= 223) ch = static_cast<char>(c + 32);
  }
  return r;
}

unsigned char CollationKey(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  if (c >= 224 && c <= 229) return static_cast<unsigned char>(c - 32);
  if (c == 168 || c == 184) return 198;
  if (c >= 198 && c <= 223) return static_cast<unsigned char>(c + 1);
  if (c >= 230) return static_cast<unsigned char>(c - 31);
  return c;
}

int CompString(const std::string& a, const std::string& b, bool caseSensitive) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]);
    unsigned char cb = static_cast<unsigned char>(b[i]);
    if (!caseSensitive) {
      ca = CollationKey(ca);
      cb = CollationKey(cb);
    }
    if (ca != cb) return ca > cb ? 1 : -1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace kv

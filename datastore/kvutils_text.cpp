// Field lists, fragments, filters, trimming, conversions, e-mail and HTML helpers
// and the text-editing script of the utility unit.
#include <algorithm>
#include <cstdint>
#include <string>

#include "kvutils.h"
#include "kvutils_internal.h"
#include "text.h"

namespace kv {

namespace {

constexpr char kFld = '\xA7';  // "§", the field-list separator
const std::string kFldStr(1, kFld);

int Len(const std::string& s) { return static_cast<int>(s.size()); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLatin(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
unsigned char U(char c) { return static_cast<unsigned char>(c); }
// 1-based character access; 0 outside the text.
char At(const std::string& s, int pos) {
  return pos >= 1 && pos <= Len(s) ? s[static_cast<size_t>(pos - 1)] : '\0';
}
std::string Sub(const std::string& s, int from, int count) {
  if (from < 1) from = 1;
  if (from > Len(s) || count <= 0) return std::string();
  return s.substr(static_cast<size_t>(from - 1), static_cast<size_t>(count));
}

// Position of the first occurrence of "NAME=" that counts as an entry (at the start or
// right after a "§"); only the first occurrence is looked at. 0 when none.
int FindField(const std::string& s, const std::string& key) {
  const size_t p = s.find(key);
  if (p == std::string::npos) return 0;
  if (p == 0 || s[p - 1] == kFld) return static_cast<int>(p) + 1;
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- field lists and fragments

std::string GetSubFld(const std::string& s, const std::string& name) {
  const std::string key = RusUpperCase(name) + "=";
  const int p = FindField(s, key);
  if (p == 0) return std::string();
  int pos = p + Len(key);
  if (pos > Len(s)) return std::string();
  return SelPart1(s, kFldStr, pos);
}

void SetSubFld(std::string& s, const std::string& name, const std::string& value) {
  const std::string key = RusUpperCase(name) + "=";
  const int p = FindField(s, key);
  if (p > 0) {
    const int e = PosFrom(kFldStr, s, p + 2);
    if (e > 0) s.erase(static_cast<size_t>(p - 1), static_cast<size_t>(e - p + 1));
  }
  if (!value.empty()) s += key + value + kFldStr;
}

std::string GetStrSection(const std::string& s, int& pos) {
  if (pos < 1) pos = 1;
  const int n = Len(s);
  int depth = 0;
  int from = pos;
  for (;;) {
    const int q = PosFrom(kFldStr, s, from);
    if (q == 0) {
      std::string out = Sub(s, pos, n - pos + 1);
      pos = n + 2;
      return out;
    }
    bool ends = false;
    if (At(s, q - 1) == '=') {
      ++depth;  // NAME=§ opens a nested list
      from = q + 1;
    } else if (depth == 0) {
      ends = true;
    } else if (q >= n - 1) {
      ends = true;  // a nested list left open at the end of the text
    } else if (At(s, q + 1) == kFld) {
      --depth;  // "§§" closes one level
      from = q + 2;
    } else {
      from = q + 1;
    }
    if (ends) {
      std::string out = Sub(s, pos, q - pos);
      pos = q + 1;
      return out;
    }
  }
}

std::string SelFragmDel(std::string& s, const std::string& begin, const std::string& end) {
  int pos = 1, start = 0;
  if (!begin.empty() && PosFrom(begin, s, 1) == 0) return std::string();
  std::string frag = SelFragm(s, begin, end, pos, start);
  const int b = start - Len(begin);
  if (b >= 1 && pos > b) s.erase(static_cast<size_t>(b - 1), static_cast<size_t>(pos - b));
  return frag;
}

int DelFragm(std::string& s, const std::string& begin, const std::string& end) {
  if (begin.empty()) return 0;
  int count = 0;
  int from = 1;
  for (;;) {  // every pass removes text, so this ends
    const int b = PosFrom(begin, s, from);
    if (b == 0) break;
    const int e = end.empty() ? 0 : PosFrom(end, s, b + Len(begin));
    ++count;
    if (e == 0) {
      s.erase(static_cast<size_t>(b - 1));
      break;
    }
    s.erase(static_cast<size_t>(b - 1), static_cast<size_t>(e + Len(end) - b));
    from = b;
  }
  return count;
}

std::string SelBrackets(const std::string& s, const std::string& brackets, int& pos) {
  if (brackets.size() != 2) return std::string();
  if (pos < 1) pos = 1;
  const int n = Len(s);
  int depth = 0;
  for (int i = pos; i <= n; ++i) {
    const char c = s[static_cast<size_t>(i - 1)];
    if (c == brackets[0]) {
      ++depth;
    } else if (c == brackets[1] && --depth < 0) {
      std::string out = Sub(s, pos, i - pos);
      pos = i + 1;
      return out;
    }
  }
  std::string out = Sub(s, pos, n - pos + 1);
  pos = n + 2;
  return out;
}

int RepCount(const std::string& sub, const std::string& s) {
  if (sub.empty()) return 0;
  int count = 0;
  for (size_t p = s.find(sub); p != std::string::npos; p = s.find(sub, p + 1)) ++count;
  return count;
}

std::string CommonPart(const std::string& a, const std::string& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return a.substr(0, i);
}

int LastDelim(const std::string& delims, const std::string& s) {
  if (delims.empty()) return 0;
  const size_t p = s.find_last_of(delims);
  return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

bool StrEndDel(std::string& s, const std::string& tail) {
  if (s.size() < tail.size() || s.compare(s.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  s.erase(s.size() - tail.size());
  return true;
}

// ---------------------------------------------------------------- filters, trimming

bool StrLikeSQL(const std::string& s, const std::string& pattern) {
  return detail::WildMatch(s, pattern, '%', '_', false);
}

bool StrFilter(const std::string& s, const std::string& filter) {
  if (filter.empty()) return false;
  // Parts separated by "*"; after the first part a "\r" ends a part as well.
  std::vector<std::string> parts;
  std::string cur;
  for (char c : filter) {
    if (c == '*' || (c == '\r' && !parts.empty())) {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  size_t from = 0;  // 0-based place where the next part may start
  if (filter[0] != '*') {
    // The first part must begin s.
    if (s.compare(0, parts[0].size(), parts[0]) != 0 || s.size() < parts[0].size()) return false;
    from = parts[0].size();
  }
  // Each further part lies behind the previous one; a match at the very start and a
  // final part of one character are tested like any other.
  for (size_t i = 1; i < parts.size(); ++i) {
    if (parts[i].empty()) continue;
    const size_t p = s.find(parts[i], from);
    if (p == std::string::npos) return false;
    from = p + parts[i].size();
  }
  return true;
}

std::string SuperTrim(const std::string& s, const std::string& leading,
                      const std::string& trailing) {
  size_t a = 0;
  while (a < s.size() && (U(s[a]) < 32 || leading.find(s[a]) != std::string::npos)) ++a;
  if (a == s.size()) return std::string();
  size_t b = s.size();
  while (b > a + 1 && (U(s[b - 1]) < 32 || trailing.find(s[b - 1]) != std::string::npos)) --b;
  return s.substr(a, b - a);
}

std::string TruncStr(const std::string& s, int n) {
  if (Len(s) <= n) return s;
  return s.substr(0, static_cast<size_t>(std::max(0, n - 3))) + "...";
}

std::string SelDigits(const std::string& s) {
  std::string d;
  for (char c : s)
    if (IsDigit(c)) d += c;
  return d.empty() ? std::string("0") : d;
}

std::string CheckNumber(const std::string& s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  if (i == s.size()) return std::string();
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (!IsDigit(s[i])) return std::string();
    v = v * 10 + (s[i] - '0');
    if (v > 2147483648LL) return std::string();
  }
  if (s[0] != '-' && v > 2147483647LL) return std::string();
  return v != 0 ? s : std::string();
}

int MinInteger(int a, int b) { return a < b ? a : b; }

std::string SortChars(const std::string& s) {
  std::string r = s;
  std::sort(r.begin(), r.end(), [](char a, char b) { return U(a) < U(b); });
  return r;
}

std::string WrapFIO(const std::string& s) {
  std::string rest = s;
  const std::string word = GetWord(rest);
  return rest + word;
}

std::string SelRusPart(const std::string& s, int from, int to, int& start, int& end) {
  const int n = Len(s);
  if (from < 1) from = 1;
  const int limit = std::min(to, n + 1);
  int p = from;
  while (p < limit && U(s[static_cast<size_t>(p - 1)]) < 192) ++p;
  if (p >= limit) return std::string();
  start = p;
  end = p;
  auto stop = [](char c) {
    return c == '\n' || c == '\r' || c == '"' || c == '\'' || c == '<' || c == '=' || c == '>' ||
           c == ']' || c == '|';
  };
  while (end <= to && end <= n && !stop(s[static_cast<size_t>(end - 1)])) ++end;
  while (end > start + 1) {
    const char c = s[static_cast<size_t>(end - 2)];
    if (U(c) >= 192 || c == '.') break;
    --end;
  }
  return Sub(s, start, end - start);
}

// ---------------------------------------------------------------- conversions

uint8_t SymToBin(char c) {
  const unsigned char u = U(c);
  if (u >= '0' && u <= '9') return static_cast<uint8_t>(u - '0');
  if (u >= 65 && u <= 122) return static_cast<uint8_t>(u - 55);
  return 255;
}

int64_t HexToInt(const std::string& s, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n && i < Len(s); ++i) {
    const uint8_t d = SymToBin(s[static_cast<size_t>(i)]);
    if (d > 15) break;
    v = v * 16 + d;
  }
  return static_cast<int64_t>(v);
}

std::string BinToStr(const void* buffer, int count, int) {
  const unsigned char* p = static_cast<const unsigned char*>(buffer);
  std::string out;
  if (!p || count <= 0) return out;
  out.reserve(static_cast<size_t>(count) * 8 / 7 + 2);
  uint32_t store = 0;
  int bits = 0;
  auto put = [&] {
    const unsigned v = store & 0x7F;
    out += static_cast<char>(v >= 64 ? 128 + v : 48 + v);
    store >>= 7;
    bits -= 7;
  };
  for (int i = 0; i < count; ++i) {
    if (bits < 7) {
      store |= static_cast<uint32_t>(p[i]) << bits;
      bits += 8;
    } else {
      --i;  // enough bits stored: put one out before taking the next byte
    }
    put();
  }
  if (bits > 0) put();
  return out;
}

int StrToBin(const std::string& s, void* buffer, int size, int) {
  unsigned char* p = static_cast<unsigned char*>(buffer);
  if (!p || size < 0) return 0;
  std::fill(p, p + size, 0);
  if (s.empty()) return 0;
  uint32_t store = 0;
  int bits = 0, written = 0;
  for (char ch : s) {
    const unsigned c = U(ch);
    const unsigned v = (c >= 48 && c <= 111 ? c - 48 : c - 128) & 0x7F;
    store |= v << bits;
    bits += 7;
    if (bits > 7) {
      if (written >= size) return 0;  // the text holds more than the buffer takes
      p[written++] = static_cast<unsigned char>(store & 0xFF);
      store >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0 && (store & ((1u << bits) - 1)) != 0 && written < size)
    p[written++] = static_cast<unsigned char>(store & 0xFF);
  return written;
}

std::u16string RusStrToUnicode(const std::string& s) {
  std::u16string out;
  out.reserve(s.size());
  for (char ch : s) {
    const unsigned char c = U(ch);
    char16_t w;
    if (c >= 192) {
      w = static_cast<char16_t>(0x0410 + (c - 192));
    } else if (c == 168) {
      w = 0x0401;
    } else if (c == 184) {
      w = 0x0451;
    } else if (c < 128) {
      w = c;
    } else {
      const std::u16string one = orv::Cp1251ToUtf16(std::string_view(&ch, 1));
      w = one.size() == 1 ? one[0] : static_cast<char16_t>(0xFFFD);
    }
    out += w;
  }
  return out;
}

std::string WideCodeToCode(std::string& s) {
  if (s.empty() || s[0] == '0') return std::string();
  if (s == "!") return "!";
  size_t run = 1;
  while (run < s.size() && IsDigit(s[run])) ++run;
  if (run % 2 == 1) {
    s.insert(0, "0");
    ++run;
  }
  std::string out;
  for (size_t i = 0; i + 1 < run; i += 2) {
    const int hi = s[i] - '0', lo = s[i + 1] - '0';
    if (hi < 0 || hi > 9 || lo < 0 || lo > 9) {
      out += '?';  // not a digit pair
      continue;
    }
    const int v = hi * 10 + lo;
    if (v == 0) out += '!';
    else if (v <= 9) out += static_cast<char>('0' + v);
    else if (v <= 35) out += static_cast<char>('A' + v - 10);
    else out += static_cast<char>(v + 61);
  }
  s.erase(0, run);
  return out;
}

uint32_t StrToIPAd(const std::string& s) {
  std::string t = s;
  if (t.find('.') == std::string::npos) return static_cast<uint32_t>(GetNumber(t));
  uint32_t a = 0;
  for (int i = 0; i < 4 && !t.empty(); ++i) {
    if (!IsDigit(t[0])) break;  // this part and every later one give 0
    const uint32_t v = static_cast<uint32_t>(GetNumber(t)) & 0xFF;
    a |= v << (24 - 8 * i);
  }
  return a;
}

std::string IntToIPAddr(uint32_t a) {
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." +
         std::to_string((a >> 8) & 0xFF) + "." + std::to_string(a & 0xFF);
}

bool ChkBarCod(const std::string& s) {
  if (s.size() < 4) return true;
  if (s.size() != 8 && s.size() != 13) return false;
  int total = 0;
  for (size_t k = 0; k < s.size(); ++k) {
    const char c = s[s.size() - 1 - k];  // k = 0 is the check digit, position 1
    if (!IsDigit(c)) return false;
    total += (c - '0') * (k % 2 == 1 ? 3 : 1);
  }
  return total % 10 == 0;
}

// ---------------------------------------------------------------- e-mail, links, HTML

bool CheckEmail(const std::string& s) {
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || IsDigit(c) ||
          std::string(".@-_~&").find(c) != std::string::npos))
      return false;
  const size_t at = s.find('@');
  if (at == std::string::npos) return false;
  if (s[0] == '@' || s[0] == '.' || s[0] == '-') return false;
  if (s.find(' ') != std::string::npos || s.find(".@") != std::string::npos ||
      s.find("@.") != std::string::npos)
    return false;
  const size_t dot = s.find('.', at);
  return dot != std::string::npos && dot - at < 100;
}

std::string MakeHREF(const std::string& s) {
  std::string rest = s;
  std::string out;
  bool firstItem = true;
  // One item after another (no recursion: a long list can't exhaust the stack).
  do {
    const std::string item = GetPartH(rest, " ,;");
    if (!firstItem) out += "; ";
    firstItem = false;
    const size_t at = item.find('@');
    bool link = false;
    if (at != std::string::npos) {
      link = item.find('.', at) != std::string::npos;
      for (size_t i = 0; link && i < item.size(); ++i) {
        const char c = item[i];
        if (i == at) continue;
        if (!(IsLatin(c) || IsDigit(c) || std::string(".~-_").find(c) != std::string::npos))
          link = false;
      }
      if (link) out += "<a href=\"mailto:" + item + "\">" + item + "</a>";
    } else {
      link = item.find('.') != std::string::npos;
      for (size_t i = 0; link && i < item.size(); ++i) {
        const char c = item[i];
        if (!(IsLatin(c) || IsDigit(c) ||
              std::string(".~-_/#?=&:").find(c) != std::string::npos))
          link = false;
      }
      if (link) out += "<a href=\"http://" + item + "\" target=blank>" + item + "</a>";
    }
    if (!link) out += item;
  } while (!rest.empty());
  return out;
}

std::string GetEmailFld(const std::string& name, const std::string& message) {
  const std::string key = "\r\n" + name + ":";
  const size_t p = message.find(key);
  if (p == std::string::npos) return std::string();
  int pos = static_cast<int>(p + key.size()) + 1;
  if (At(message, pos) == ' ') ++pos;
  std::string out;
  bool first = true;
  while (pos <= Len(message)) {
    std::string line = SelStr(message, pos);
    if (line.empty()) break;
    if (line[0] == '\t') {
      line[0] = ' ';
    } else if (line[0] != ' ' && !first) {
      break;
    }
    if (line.size() >= 2 && line[0] == ' ' && line[1] == ' ') {
      size_t a = 0, b = line.size();
      while (a < b && U(line[a]) <= ' ') ++a;
      while (b > a && U(line[b - 1]) <= ' ') --b;
      line = " " + line.substr(a, b - a);
    }
    out += line;
    first = false;
  }
  return out;
}

std::string HTMLtoText(const std::string& s) {
  std::string r = ReplaceSubStr(s, "<table border=1>", "");
  r = ReplaceSubStr(r, "<tr>", "\r\n");
  r = ReplaceSubStr(r, "<br>", "\r\n");
  r = ReplaceSubStr(r, "</tr>", "\r\n");
  r = ReplaceSubStr(r, "<td>", "\t");
  r = ReplaceSubStr(r, "</td>", "");
  r = ReplaceSubStr(r, "</table>", "");
  return ReplaceSubStr(r, "\r\n\r\n", "\r\n");
}

// ---------------------------------------------------------------- editing script

namespace {

// The text never grows past this; a script that tries stops with false.
constexpr size_t kTextProcMaxText = 16u << 20;
// Bytes of text that all the commands of one run may walk over or compare together.
constexpr uint64_t kTextProcMaxWork = 8ull << 30;

class ScriptRun {
 public:
  ScriptRun(std::string& text, std::string script) : t_(text), sc_(std::move(script)) {}

  bool Run() {
    const int n = Len(sc_);
    int sp = 1, P = 1, L = 1, B = 0, succ = 0;
    uint64_t work = 0;
    char quote = '"';
    for (int steps = 0; sp < n; ++steps) {
      if (steps >= TextProcStepLimit) return false;  // a script that never ends
      // Bytes walked or moved so far: a script that keeps growing a large text
      // stops long before it could take minutes.
      if (work > kTextProcMaxWork) return false;
      ++work;
      if (sp == 1) {
        succ = 0;
        // A pass that starts exactly like the previous one would repeat for ever
        // without changing anything: the text is done.
        // The text is hashed only while everything else stays the same, so a
        // repeating pass is seen one pass later, at no cost while the text changes.
        if (havePass_ && P == passP_ && L == passL_ && B == passB_ && quote == passQuote_ &&
            t_.size() == passSize_) {
          const uint64_t h = Hash(t_);
          work += t_.size();
          if (passHashKnown_ && h == passHash_) return true;
          passHash_ = h;
          passHashKnown_ = true;
        } else {
          passHashKnown_ = false;
        }
        havePass_ = true;
        passP_ = P;
        passL_ = L;
        passB_ = B;
        passQuote_ = quote;
        passSize_ = t_.size();
      }
      const int noted = P;
      const char cmd = sc_[static_cast<size_t>(sp - 1)];
      int q = sp + 1;  // where the argument starts; then where it ended
      bool search = false;
      switch (cmd) {
        case '"':
          quote = At(sc_, q);
          break;
        case '<': {
          const std::string arg = ReadArg(q, quote);
          work += static_cast<uint64_t>(P > L ? P - L : L - P) * Per(arg);
          P = SearchTowards(arg, P, L);
          break;
        }
        case '>': {
          const std::string arg = ReadArg(q, quote);
          search = true;
          const int from = P;
          P = PosFrom(arg, t_, P, B);
          work += Walked(from, P) * Per(arg);
          if (P > 0) ++succ;
          break;
        }
        case 'b': {
          const std::string arg = ReadArg(q, quote);
          B = PosFrom(arg, t_, P);
          work += Walked(P, B) * Per(arg);
          break;
        }
        case 'd': {
          const std::string arg = ReadArg(q, quote);
          search = true;
          const int f = PosFrom(arg, t_, P, B);
          // The search walked from P on; a deletion moves the tail behind P.
          work += (t_.size() + 1 - static_cast<size_t>(std::min(P, Len(t_) + 1))) * Per(arg);
          if (f > 0) {
            t_.erase(static_cast<size_t>(P - 1), static_cast<size_t>(f + Len(arg) - P));
            ++succ;
          } else {
            P = 0;
          }
          break;
        }
        case 'i': {
          const std::string arg = ReadArg(q, quote);
          const int at = std::min(std::max(P, 1), Len(t_) + 1);
          t_.insert(static_cast<size_t>(at - 1), arg);
          work += t_.size() - static_cast<size_t>(at - 1);
          break;
        }
        case 'r': {
          const bool quoted = At(sc_, q) == quote;
          const std::string oldS = ReadArg(q, quote);
          q += 1;
          if (quoted && At(sc_, q) == ' ') ++q;
          const std::string newS = ReadArg(q, quote);
          work += t_.size() * (oldS.size() + 1);
          t_ = ReplaceSubStr(t_, oldS, newS);
          work += t_.size();
          break;
        }
        default:
          return false;
      }
      if (t_.size() > kTextProcMaxText) return false;
      if (t_.empty()) return true;
      if (P != 0) {
        const int blank = PosFrom(" ", sc_, q);
        sp = blank > 0 ? blank + 1 : 1;
        continue;
      }
      const bool canRetry = (search && succ >= 1) || (cmd == '<' && succ >= 2);
      if (canRetry) {
        L = noted;
        P = noted + 1;
      } else if (B == 0) {
        return true;
      } else {
        P = L = B + 1;
      }
      sp = 1;
    }
    return true;
  }

 private:
  // Reads the argument that starts at q; q is left on the closing quote, on the blank
  // behind an unquoted argument, or behind the end of the script.
  std::string ReadArg(int& q, char quote) {
    const int n = Len(sc_);
    if (At(sc_, q) == quote) {
      int close = PosFrom(std::string(1, quote) + " ", sc_, q + 1);
      if (close == 0) close = PosFrom(std::string(1, quote), sc_, q + 1);
      if (close == 0) {
        // Never closed: the rest of the script is the argument.
        std::string arg = Sub(sc_, q + 1, n - q);
        q = n + 1;
        return arg;
      }
      std::string arg = Sub(sc_, q + 1, close - q - 1);
      q = close;
      return arg;
    }
    const int blank = PosFrom(" ", sc_, q);
    const int e = blank > 0 ? blank : n + 1;
    std::string arg = Sub(sc_, q, e - q);
    q = e;
    return arg;
  }

  // Bytes a search may compare at each place it tries: the argument is compared
  // there, so a long argument that nearly matches everywhere costs its length.
  static uint64_t Per(const std::string& arg) { return arg.size() + 1; }

  // Places a forward search from from walked: up to the place found, else to the end.
  uint64_t Walked(int from, int found) const {
    const int end = found > 0 ? found : Len(t_) + 1;
    return end > from ? static_cast<uint64_t>(end - from) : 0;
  }

  // Position of arg met first when walking from P towards L; 0 when none or P = L.
  int SearchTowards(const std::string& arg, int P, int L) const {
    if (P == L || arg.empty()) return 0;
    const int step = L > P ? 1 : -1;
    const int last = Len(t_) - Len(arg) + 1;
    for (int i = P;; i += step) {
      if (i >= 1 && i <= last && t_.compare(static_cast<size_t>(i - 1), arg.size(), arg) == 0)
        return i;
      if (i == L) break;
    }
    return 0;
  }

  std::string& t_;
  std::string sc_;
  bool havePass_ = false;
  int passP_ = 0, passL_ = 0, passB_ = 0;
  char passQuote_ = 0;
  size_t passSize_ = 0;
  uint64_t passHash_ = 0;
  bool passHashKnown_ = false;

  static uint64_t Hash(const std::string& t) {  // FNV-1a, 64 bits
    uint64_t h = 14695981039346656037ull;
    for (char c : t) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
  }
};

}  // namespace

bool TextProc(std::string& text, const std::string& script) {
  ScriptRun run(text, ReplaceSubStr(script, "^^", "\r\n"));
  return run.Run();
}

}  // namespace kv

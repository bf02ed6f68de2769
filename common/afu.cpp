/*
 * Turns the text of an antenna-path ini file into frequency/correction pairs and interpolates
 * between them. ReadAfuIni supplies the whole text, GetIniSection cuts one device's section, and
 * that section, placed in a table's Text, is turned by Parse into Points. Lookups need the
 * strictly ascending positive frequencies that Parse enforces, as they divide by a difference of
 * logarithms. InterpAFUTable also updates the table's Cache, so concurrent lookups on one table
 * need InterpAfuPoints instead.
 */
#include "afu.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "dialogs.h"
#include "helpers.h"
#include "text.h"

namespace orv {

namespace {

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The head line of a section, without its line end.
std::string FirstLine(const std::string& text) {
  std::size_t e = text.find('\r');
  return text.substr(0, e == std::string::npos ? text.size() : e);
}

void AfuError(const std::string& text) {
  dlg::MessageBox(text, "О Ш И Б К А", dlg::MB_OK | dlg::MB_ICONERROR);
}

}  // namespace

// The full cut runs from the head to the next '[' or the end of the text. With headOnly,
// "[A:x]\r\nName=q\r\n30=1\r\n" yields everything before "30".
std::string GetIniSection(const std::string& ini, const std::string& name, bool headOnly) {
  const std::string head = "[" + name + "]";
  const std::size_t c = ini.find(head);
  if (c == std::string::npos) {
    if (!name.empty() && name.back() == ':') return std::string();
    return head + "\r\n";
  }
  const std::size_t len = ini.size();
  if (!headOnly) {
    std::size_t e = ini.find('[', c + 1);
    return ini.substr(c, (e == std::string::npos ? len : e) - c);
  }
  // Walk the line starts after the head line; key lines stay, the first row (a
  // line starting with a digit) or the next section ends the head.
  std::size_t end = len;
  std::size_t p = c;
  for (;;) {
    std::size_t nl = ini.find('\n', p);
    if (nl == std::string::npos) {
      end = len;
      break;
    }
    std::size_t ls = nl + 1;
    // With at most one byte left after the line feed there is no further line to examine; the head
    // ends here and that byte is left out.
    if (ls + 1 >= len) {
      end = ls > len ? len : ls;
      break;
    }
    unsigned char ch = static_cast<unsigned char>(ini[ls]);
    if (ch == '[' || IsDigit(ch)) {
      end = ls;
      break;
    }
    p = ls;
  }
  return ini.substr(c, end - c);
}

std::string SectionValue(const std::string& section, const std::string& key) {
  // The leading line feed ties the key to a line start, so "Name" is not found inside "FullName=",
  // and the head line itself can't match.
  const std::string a = "\n" + key + "=";
  std::size_t p = section.find(a);
  if (p != std::string::npos) {
    std::size_t start = p + a.size();
    std::size_t q = section.find('\r', start);
    return section.substr(start, (q == std::string::npos ? section.size() : q) - start);
  }
  if (key != "Name") return std::string();
  std::size_t c = section.find(':');
  if (c == std::string::npos) return section;
  std::size_t e = section.find(']', c + 1);
  if (e == std::string::npos) return std::string();
  return section.substr(c + 1, e - c - 1);
}

std::string AfuDeviceName(const char* name) {
  if (name == nullptr) return std::string();
  std::string s(name);
  return s == "Нет" ? std::string() : s;
}

std::string SectionDeviceName(const std::string& section) {
  return AfuDeviceName(SectionValue(section, "Name").c_str());
}

void TAfuTable::Clear() {
  Points.clear();
  Cache = 0;
}

void TAfuTable::Parse() {
  Points.clear();
  Cache = 0;
  if (Text.empty()) return;  // no device chosen
  const std::string& t = Text;
  const int len = static_cast<int>(t.size());
  int pos = 1;
  for (;;) {
    std::size_t nl = t.find('\n', static_cast<std::size_t>(pos - 1));
    if (nl == std::string::npos) break;
    // nl is 0-based and pos 1-based, hence 2: a line feed at index 9 makes pos 11, which is t[10].
    pos = static_cast<int>(nl) + 2;  // 1-based position after the line feed
    if (pos > len) break;
    if (!IsDigit(static_cast<unsigned char>(t[pos - 1]))) continue;
    double f = StrToFloatDef(ScanToken(t, "=", pos), 0);
    if (!(f > 0) || !std::isfinite(f)) continue;
    // -1000 marks an unreadable value, so a row that really holds -1000 is skipped too. ScanToken
    // leaves pos just past the carriage return, on the line feed the next search finds.
    double v = StrToFloatDef(ScanToken(t, "\r", pos), -1000);
    if (v == -1000 || !std::isfinite(v)) continue;
    // The last stored frequency is second from the end. An equal frequency also stops the parse,
    // since a segment of zero width would divide by zero in InterpSegment.
    if (!Points.empty() && Points[Points.size() - 2] >= f) {
      AfuError("Несортированные данные АФУ: " + FirstLine(t));
      break;
    }
    Points.push_back(f);
    Points.push_back(v);
  }
  Cache = 0;
  if (Points.empty()) AfuError("Нет данных АЧХ АФУ: " + FirstLine(t));
}

namespace {
// Linear in log10 of frequency on the segment of pairs k and k+1.
double InterpSegment(const std::vector<double>& p, std::size_t k, double f) {
  // For pairs (10, 2) and (1000, 6), f = 100 lies halfway in log10, giving 2 + 4 * (2 - 1) / (3 -
  // 1) = 4.
  const double x0 = p[2 * k], y0 = p[2 * k + 1];
  const double x1 = p[2 * k + 2], y1 = p[2 * k + 3];
  const double lx0 = std::log10(x0);
  return y0 + (y1 - y0) * (std::log10(f) - lx0) / (std::log10(x1) - lx0);
}
}  // namespace

double InterpAFUTable(TAfuTable& table, double f) {
  const std::vector<double>& p = table.Points;
  const std::size_t n = p.size() / 2;
  if (n == 0) return 0;
  if (f <= p[0]) return p[1];
  if (f >= p[2 * (n - 1)]) return p[2 * (n - 1) + 1];
  // Here n >= 2 and p[0] < f < last frequency: the segment lies in 0 .. n-2.
  std::size_t k = table.Cache / 2;
  // The walk starts from the segment of the previous lookup, so a sweep in small steps moves few
  // segments each time. The clamp keeps k valid should Points have become shorter since then.
  if (k > n - 2) k = n - 2;
  while (k > 0 && p[2 * k] > f) --k;
  while (k + 2 < n && p[2 * (k + 1)] < f) ++k;
  table.Cache = 2 * k;
  return InterpSegment(p, k, f);
}

double InterpAfuPoints(const std::vector<double>& p, double f) {
  const std::size_t n = p.size() / 2;
  if (n == 0) return 0;
  if (f <= p[0]) return p[1];
  if (f >= p[2 * (n - 1)]) return p[2 * (n - 1) + 1];
  // First segment whose right end is at or above f: binary search over 1 .. n-1.
  std::size_t lo = 1, hi = n - 1;
  // The wanted right end stays within lo..hi. For frequencies 10, 20, 30, 40 and f = 25, mid 2
  // sets hi to 2, then mid 1 sets lo to 2, so segment 1 (20 to 30) is used.
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (p[2 * mid] >= f) hi = mid; else lo = mid + 1;
  }
  return InterpSegment(p, lo - 1, f);
}

double InterpAFUTableHz(TAfuTable& table, int64_t hz) {
  return InterpAFUTable(table, static_cast<double>(hz) * 1e-6);
}

std::string ReadAfuIni(const std::string& path) {
  namespace fs = std::filesystem;
  constexpr uint64_t kMaxAfuIni = uint64_t(16) << 20;  // far above any antenna-path file
  std::error_code ec;
  fs::path p(path);
  if (fs::exists(p, ec)) return FileToString(path, kMaxAfuIni);
  fs::path dir = p.parent_path();
  // A bare file name has an empty parent path, which can't be opened as a folder.
  if (dir.empty()) dir = ".";
  const std::string want = p.filename().string();
  fs::directory_iterator it(dir, ec);
  // An error while listing ends the search, and the guard bounds it to 100000 entries. The first
  // name that matches in directory order is taken.
  for (int guard = 0; !ec && it != fs::directory_iterator() && guard < 100000; ++guard) {
    const fs::path& n = it->path();
    if (SameText1251(n.filename().string(), want)) return FileToString(n.string(), kMaxAfuIni);
    it.increment(ec);
  }
  return std::string();
}

}  // namespace orv

#include "inifile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "text.h"

namespace orv {
namespace {

std::mutex g_iniMutex;  // read-modify-write of settings files within the process

std::string Trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return std::string(s.substr(a, b - a));
}

// The file as lines without their line ends.
struct Lines {
  std::vector<std::string> v;
  // The file is there but could not be read (no permission, too large, no regular
  // file): reads see it empty, and no write may replace it with what little we know.
  bool unreadable = false;
};

Lines Load(const std::string& path) {
  Lines l;
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) {
    struct stat st {};
    l.unreadable = !(::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR));
    return l;
  }
  size_t i = 0;
  while (i < bytes.size()) {
    size_t e = bytes.find('\n', i);
    if (e == std::string::npos) e = bytes.size();
    std::string line = bytes.substr(i, e - i);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    l.v.push_back(std::move(line));
    i = e + 1;
  }
  return l;
}

bool Save(const std::string& path, const Lines& l) {
  if (l.unreadable) return false;
  std::string bytes;
  for (const auto& s : l.v) {
    bytes += s;
    bytes += "\r\n";
  }
  return AtomicWriteFile(path, bytes);
}

bool IsSectionLine(const std::string& line, std::string* name) {
  std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return false;
  size_t close = t.find(']');
  if (close == std::string::npos) return false;
  if (name) *name = Trim(std::string_view(t).substr(1, close - 1));
  return true;
}

// Key of a "key=value" line (empty when the line holds none).
bool KeyOf(const std::string& line, std::string* key, std::string* value) {
  std::string t = Trim(line);
  if (t.empty() || t[0] == ';' || t[0] == '[') return false;
  size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  if (key) *key = Trim(std::string_view(line).substr(0, eq));
  if (value) *value = Trim(std::string_view(line).substr(eq + 1));
  return true;
}

// [begin, end) of a section's body lines; begin = -1 when missing.
void FindSection(const Lines& l, const std::string& section, long& header, long& end) {
  header = -1;
  end = -1;
  for (size_t i = 0; i < l.v.size(); ++i) {
    std::string name;
    if (!IsSectionLine(l.v[i], &name)) continue;
    if (header >= 0) {
      end = long(i);
      return;
    }
    if (SameText1251(name, section)) header = long(i);
  }
  if (header >= 0) end = long(l.v.size());
}

long FindKey(const Lines& l, long header, long end, const std::string& key, std::string* value) {
  if (header < 0) return -1;
  for (long i = header + 1; i < end; ++i) {
    std::string k;
    if (KeyOf(l.v[size_t(i)], &k, value) && SameText1251(k, key)) return i;
  }
  return -1;
}

bool ParseInt64(const std::string& raw, int64_t& out) {
  std::string s = Trim(raw);
  if (s.empty()) return false;
  bool neg = false;
  size_t i = 0;
  if (s[0] == '-' || s[0] == '+') {
    neg = s[0] == '-';
    i = 1;
  }
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  uint64_t v = 0;
  auto r = std::from_chars(s.data() + i, s.data() + s.size(), v, base);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || i == s.size()) return false;
  if (neg) {
    if (v > uint64_t(INT64_MAX) + 1) return false;
    out = int64_t(0 - v);
  } else {
    if (v > uint64_t(INT64_MAX)) return false;
    out = int64_t(v);
  }
  return true;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& bytes, uint64_t maxBytes) {
  bytes.clear();
  // Non-blocking open, so a named pipe or device in place of a file can't hang us;
  // only regular files of sane size are read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > maxBytes) {
    ::close(fd);
    return false;
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      bytes.clear();
      return false;
    }
    if (n == 0) break;
    bytes.append(buf, size_t(n));
    if (bytes.size() > maxBytes) {  // grew while we read
      ::close(fd);
      bytes.clear();
      return false;
    }
  }
  ::close(fd);
  return true;
}

struct TIniFile::Held {
  Lines l;
  bool changed = false;
};

namespace {

// The text as the calls see it: the held one during a hold, else the file's.
Lines Get(const std::string& path, const TIniFile::Held* held) {
  return held ? held->l : Load(path);
}

bool Put(const std::string& path, TIniFile::Held* held, const Lines& l) {
  if (!held) return Save(path, l);
  if (l.unreadable) return false;
  held->l = l;
  held->changed = true;
  return true;
}

}  // namespace

TIniFile::TIniFile(std::string path) : path_(std::move(path)) {}

void TIniFile::Hold() {
  std::lock_guard<std::mutex> lk(g_iniMutex);
  if (held_) return;
  held_ = std::make_shared<Held>();
  held_->l = Load(path_);
}

bool TIniFile::Commit() {
  std::lock_guard<std::mutex> lk(g_iniMutex);
  std::shared_ptr<Held> held = std::move(held_);
  held_.reset();
  if (!held || !held->changed) return !failed_;
  return Note(Save(path_, held->l)) && !failed_;
}

bool TIniFile::Note(bool ok) {
  if (!ok) failed_ = true;
  return ok;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
  std::lock_guard<std::mutex> lk(g_iniMutex);
  Lines l = Get(path_, held_.get());
  long h, e;
  FindSection(l, section, h, e);
  std::string v;
  return FindKey(l, h, e, key, &v) >= 0 ? v : def;
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key,
                              int32_t def) const {
  int64_t v;
  if (!ParseInt64(ReadString(section, key, ""), v) || v < INT32_MIN || v > INT32_MAX) return def;
  return int32_t(v);
}

int64_t TIniFile::ReadInt64(const std::string& section, const std::string& key,
                            int64_t def) const {
  int64_t v;
  return ParseInt64(ReadString(section, key, ""), v) ? v : def;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const std::string& section, const std::string& key, double def) const {
  std::string s = Trim(ReadString(section, key, ""));
  if (s.empty()) return def;
  for (auto& c : s)
    if (c == ',') c = '.';
  const char* b = s.data();
  if (*b == '+') ++b;
  double v = 0;
  auto r = std::from_chars(b, s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return def;
  return v;
}

bool TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
  std::lock_guard<std::mutex> lk(g_iniMutex);
  Lines l = Get(path_, held_.get());
  long h, e;
  FindSection(l, section, h, e);
  std::string line = key + "=" + value;
  if (h < 0) {
    if (!l.v.empty() && !l.v.back().empty()) l.v.emplace_back();
    l.v.push_back("[" + section + "]");
    l.v.push_back(line);
  } else {
    long k = FindKey(l, h, e, key, nullptr);
    if (k >= 0) {
      std::string existing;  // the key keeps its spelling
      KeyOf(l.v[size_t(k)], &existing, nullptr);
      l.v[size_t(k)] = existing + "=" + value;
    } else {
      long at = e;
      while (at > h + 1 && Trim(l.v[size_t(at - 1)]).empty()) --at;
      l.v.insert(l.v.begin() + at, line);
    }
  }
  return Note(Put(path_, held_.get(), l));
}

bool TIniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
  return WriteString(section, key, std::to_string(value));
}
bool TIniFile::WriteInt64(const std::string& section, const std::string& key, int64_t value) {
  return WriteString(section, key, std::to_string(value));
}
bool TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}
bool TIniFile::WriteFloat(const std::string& section, const std::string& key, double value) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return WriteString(section, key, std::string(buf, r.ptr));
}

bool TIniFile::SectionExists(const std::string& section) const {
  std::lock_guard<std::mutex> lk(g_iniMutex);
  Lines l = Get(path_, held_.get());
  long h, e;
  FindSection(l, section, h, e);
  return h >= 0;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
  std::lock_guard<std::mutex> lk(g_iniMutex);
  Lines l = Get(path_, held_.get());
  long h, e;
  FindSection(l, section, h, e);
  return FindKey(l, h, e, key, nullptr) >= 0;
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::lock_guard<std::mutex> lk(g_iniMutex);
  Lines l = Get(path_, held_.get());
  std::vector<std::string> out;
  for (const auto& line : l.v) {
    std::string name;
    if (!IsSectionLine(line, &name)) continue;
    bool dup = false;
    for (const auto& o : out) dup = dup || SameText1251(o, name);
    if (!dup) out.push_back(name);
  }
  return out;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
  std::vector<std::string> out;
  for (const auto& kv : ReadSectionValues(section)) out.push_back(kv.substr(0, kv.find('=')));
  return out;
}

std::vector<std::string> TIniFile::ReadSectionValues(const std::string& section) const {
  std::lock_guard<std::mutex> lk(g_iniMutex);
  Lines l = Get(path_, held_.get());
  long h, e;
  FindSection(l, section, h, e);
  std::vector<std::string> out;
  if (h < 0) return out;
  for (long i = h + 1; i < e; ++i) {
    std::string k, v;
    if (KeyOf(l.v[size_t(i)], &k, &v)) out.push_back(k + "=" + v);
  }
  return out;
}

bool TIniFile::EraseSection(const std::string& section) {
  std::lock_guard<std::mutex> lk(g_iniMutex);
  Lines l = Get(path_, held_.get());
  long h, e;
  FindSection(l, section, h, e);
  if (h < 0) return Note(!l.unreadable);
  l.v.erase(l.v.begin() + h, l.v.begin() + e);
  return Note(Put(path_, held_.get(), l));
}

bool TIniFile::DeleteKey(const std::string& section, const std::string& key) {
  std::lock_guard<std::mutex> lk(g_iniMutex);
  Lines l = Get(path_, held_.get());
  long h, e;
  FindSection(l, section, h, e);
  long k = FindKey(l, h, e, key, nullptr);
  if (k < 0) return Note(!l.unreadable);
  l.v.erase(l.v.begin() + k);
  return Note(Put(path_, held_.get(), l));
}

}  // namespace orv

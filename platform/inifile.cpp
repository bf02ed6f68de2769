#include "inifile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "text.h"

namespace orv {
namespace {

std::mutex g_iniMutex;  // read-modify-write of settings files within the process

std::string_view TrimView(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return s.substr(a, b - a);
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

bool IsSectionLine(std::string_view line, std::string* name) {
  std::string_view t = TrimView(line);
  if (t.size() < 2 || t.front() != '[') return false;
  size_t close = t.find(']');
  if (close == std::string_view::npos) return false;
  if (name) *name = Trim(t.substr(1, close - 1));
  return true;
}

// One line of the file without its line end, with what the reads look for in it.
struct Line {
  std::string text;
  // A "key=value" line: the key in upper case, and where the key and the value lie in
  // text without the blanks around them.
  bool isKey = false;
  std::string fold;
  uint32_t keyPos = 0, keyLen = 0, valPos = 0, valLen = 0;

  explicit Line(std::string t) : text(std::move(t)) {
    std::string_view v(text), t1 = TrimView(v);
    if (t1.empty() || t1[0] == ';' || t1[0] == '[') return;
    size_t eq = v.find('=');
    if (eq == std::string_view::npos) return;
    std::string_view k = TrimView(v.substr(0, eq)), val = TrimView(v.substr(eq + 1));
    isKey = true;
    fold = UpperCase1251(k);
    keyPos = uint32_t(k.data() - text.data());
    keyLen = uint32_t(k.size());
    valPos = uint32_t(val.data() - text.data());
    valLen = uint32_t(val.size());
  }
  std::string_view Key() const { return std::string_view(text).substr(keyPos, keyLen); }
  std::string_view Value() const { return std::string_view(text).substr(valPos, valLen); }
};

// A section: its header line and the lines up to the next header.
struct Section {
  std::string head;  // the header line; empty for the lines before the first header
  std::string name, fold;
  std::vector<Line> body;

  // The first line of the key, or -1.
  long Find(const std::string& keyFold) const {
    for (size_t i = 0; i < body.size(); ++i)
      if (body[i].isKey && body[i].fold == keyFold) return long(i);
    return -1;
  }
};

// The file as the calls see it: the lines before the first header, then the sections
// in file order; a section name is found in the first section of that name.
struct Doc {
  std::vector<Section> secs{Section{}};  // secs[0]: the lines before the first header
  std::unordered_map<std::string, size_t> first;  // upper-case name -> index in secs
  // The file is there but could not be read (no permission, too large, no regular
  // file): reads see it empty, and no write may replace it with what little we know.
  bool unreadable = false;

  void Add(std::string line) {
    std::string name;
    if (!IsSectionLine(line, &name)) {
      secs.back().body.emplace_back(std::move(line));
      return;
    }
    Section s;
    s.head = std::move(line);
    s.fold = UpperCase1251(name);
    s.name = std::move(name);
    first.emplace(s.fold, secs.size());
    secs.push_back(std::move(s));
  }

  void Reindex() {
    first.clear();
    for (size_t i = 1; i < secs.size(); ++i) first.emplace(secs[i].fold, i);
  }

  // The lines as they stand, read again into sections: after an edit left a line that
  // reads as a header inside a section.
  void Resplit() {
    std::vector<Section> old = std::move(secs);
    secs.assign(1, Section{});
    first.clear();
    for (Section& s : old) {
      if (!s.head.empty()) Add(std::move(s.head));
      for (Line& l : s.body) Add(std::move(l.text));
    }
  }

  const Section* Find(const std::string& section) const {
    auto it = first.find(UpperCase1251(section));
    return it == first.end() ? nullptr : &secs[it->second];
  }
  Section* Find(const std::string& section) {
    return const_cast<Section*>(std::as_const(*this).Find(section));
  }

  // The file's last line is not blank.
  bool EndsInText() const {
    for (size_t i = secs.size(); i-- > 0;) {
      if (!secs[i].body.empty()) return !secs[i].body.back().text.empty();
      if (!secs[i].head.empty()) return true;
    }
    return false;
  }
};

Doc Parse(const std::string& bytes) {
  Doc d;
  size_t i = 0;
  while (i < bytes.size()) {
    size_t e = bytes.find('\n', i);
    if (e == std::string::npos) e = bytes.size();
    size_t n = e - i;
    if (n > 0 && bytes[i + n - 1] == '\r') --n;
    d.Add(bytes.substr(i, n));
    i = e + 1;
  }
  return d;
}

std::string Serialize(const Doc& d) {
  std::string bytes;
  for (const Section& s : d.secs) {
    if (!s.head.empty()) bytes.append(s.head).append("\r\n");
    for (const Line& l : s.body) bytes.append(l.text).append("\r\n");
  }
  return bytes;
}

// Reads keep a parsed copy of each file they read, for as long as the file shows no
// change: the same file (device and inode), size, modification and status-change
// times. A change to a file gives it time stamps of the clock's time of the change, cut
// down to the step the file system keeps, so once the clock has moved a step past the
// stamps of the copy any later change shows in them; until then (a file changed within
// the current step) every read reads the file again and only a parse is saved when the
// bytes are the same. Our own writes leave the bytes written, to be checked the same way.
struct Cached {
  std::string bytes;
  std::shared_ptr<const Doc> doc;  // null: not parsed yet
  struct stat id {};               // the file's identity and times, once read
  bool settled = false;            // no change can hide behind id any more
  uint64_t used = 0;
};

std::map<std::string, Cached> g_cache;
uint64_t g_uses = 0;
constexpr size_t kCacheFiles = 16;
constexpr size_t kCacheBytes = size_t(4) << 20;  // of file text; a parsed copy takes more

// Makes room beside the copy at keep: the copies used longest ago go until no more than
// kCacheFiles of together no more than kCacheBytes of text are left. A file larger than
// that alone is not kept (keep is erased, the others stay).
void MakeRoom(std::map<std::string, Cached>::iterator keep) {
  if (keep->second.bytes.size() > kCacheBytes) {
    g_cache.erase(keep);
    return;
  }
  for (;;) {
    size_t bytes = 0;
    auto oldest = g_cache.end();
    for (auto i = g_cache.begin(); i != g_cache.end(); ++i) {
      bytes += i->second.bytes.size();
      if (i != keep && (oldest == g_cache.end() || i->second.used < oldest->second.used)) oldest = i;
    }
    if (g_cache.size() <= kCacheFiles && bytes <= kCacheBytes) return;
    g_cache.erase(oldest);  // not keep: keep alone fits
  }
}

int64_t Ns(const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         Ns(a.st_mtim) == Ns(b.st_mtim) && Ns(a.st_ctim) == Ns(b.st_ctim);
}

// The step of the time stamps of the file system a stamp came from, as far as the stamp
// shows it: one that ends in zeros may come from one that keeps no finer times (100 ns
// or 10 ms steps on some, whole seconds or two-second steps on others).
int64_t StampStep(int64_t stamp) {
  int64_t step = 1;
  while (step < 1000000000 && stamp % (step * 10) == 0) step *= 10;
  return step == 1000000000 ? 2000000000 : step;
}

// No change after `now` can leave the file's stamps as they are in st: a change stamps
// the file with the clock's time cut down to the file system's step, which from `now`
// on is past both stamps.
bool Settled(const struct stat& st, const timespec& now) {
  for (const int64_t stamp : {Ns(st.st_mtim), Ns(st.st_ctim)})
    if (Ns(now) < stamp + StampStep(stamp)) return false;
  return true;
}

const std::shared_ptr<const Doc>& EmptyDoc() {
  static const std::shared_ptr<const Doc> d = std::make_shared<Doc>();
  return d;
}

const std::shared_ptr<const Doc>& UnreadableDoc() {
  static const std::shared_ptr<const Doc> d = [] {
    auto u = std::make_shared<Doc>();
    u->unreadable = true;
    return std::shared_ptr<const Doc>(std::move(u));
  }();
  return d;
}

bool ReadRegular(const std::string& path, std::string& bytes, uint64_t maxBytes,
                 struct stat* before, struct stat* after);

// The file as it is now.
std::shared_ptr<const Doc> Load(const std::string& path) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  auto it = g_cache.find(path);
  struct stat st {};
  if (it != g_cache.end() && it->second.settled && ::stat(path.c_str(), &st) == 0 &&
      SameFile(st, it->second.id)) {
    it->second.used = ++g_uses;
    return it->second.doc;
  }
  std::string bytes;
  struct stat before {}, after {};
  if (!ReadRegular(path, bytes, uint64_t(256) << 20, &before, &after)) {
    if (it != g_cache.end()) g_cache.erase(it);
    const bool missing = ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
    return missing ? EmptyDoc() : UnreadableDoc();
  }
  if (it == g_cache.end()) it = g_cache.emplace(path, Cached{}).first;
  Cached& c = it->second;
  if (!c.doc || c.bytes != bytes) {
    c.doc = std::make_shared<const Doc>(Parse(bytes));
    c.bytes = std::move(bytes);
  }
  c.id = before;
  c.settled = SameFile(before, after) && Settled(before, now);
  c.used = ++g_uses;
  std::shared_ptr<const Doc> doc = c.doc;
  MakeRoom(it);
  return doc;
}

bool Save(const std::string& path, const Doc& d) {
  if (d.unreadable) return false;
  std::string bytes = Serialize(d);
  if (!AtomicWriteFile(path, bytes)) {
    g_cache.erase(path);
    return false;
  }
  auto it = g_cache.insert_or_assign(path, Cached{}).first;
  it->second.bytes = std::move(bytes);
  it->second.used = ++g_uses;
  MakeRoom(it);
  return true;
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

namespace {

// The whole regular file; before and after (when given) its state when opened and
// when read to the end.
bool ReadRegular(const std::string& path, std::string& bytes, uint64_t maxBytes,
                 struct stat* before, struct stat* after) {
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
  if (before) *before = st;
  bytes.reserve(size_t(st.st_size));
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
  if (after && ::fstat(fd, after) != 0) std::memset(after, 0, sizeof *after);
  ::close(fd);
  return true;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& bytes, uint64_t maxBytes) {
  return ReadRegular(path, bytes, maxBytes, nullptr, nullptr);
}

struct TIniFile::Held {
  Doc d;
  bool changed = false;
};

namespace {

// The text as the calls see it: the held one during a hold, else the file's.
std::shared_ptr<const Doc> Get(const std::string& path, const TIniFile::Held* held) {
  if (held) return std::shared_ptr<const Doc>(std::shared_ptr<const Doc>{}, &held->d);
  return Load(path);
}

// Applies edit (which returns false when it changed nothing) to the held text, or to
// a copy of the file's that is then written.
template <class Edit>
bool Put(const std::string& path, TIniFile::Held* held, Edit edit) {
  if (held) {
    if (held->d.unreadable) return false;
    held->changed = edit(held->d) || held->changed;
    return true;
  }
  std::shared_ptr<const Doc> now = Load(path);
  if (now->unreadable) return false;
  Doc d = *now;
  return !edit(d) || Save(path, d);
}

}  // namespace

TIniFile::TIniFile(std::string path) : path_(std::move(path)) {}

bool TIniFile::Hold() {
  std::lock_guard<std::mutex> lk(g_iniMutex);
  if (held_) return false;
  held_ = std::make_shared<Held>();
  held_->d = *Load(path_);
  return true;
}

bool TIniFile::Commit() {
  std::lock_guard<std::mutex> lk(g_iniMutex);
  std::shared_ptr<Held> held = std::move(held_);
  held_.reset();
  if (!held || !held->changed) return !failed_;
  return Note(Save(path_, held->d)) && !failed_;
}

bool TIniFile::Note(bool ok) {
  if (!ok) failed_ = true;
  return ok;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
  std::lock_guard<std::mutex> lk(g_iniMutex);
  std::shared_ptr<const Doc> d = Get(path_, held_.get());
  const Section* s = d->Find(section);
  long k = s ? s->Find(UpperCase1251(key)) : -1;
  return k >= 0 ? std::string(s->body[size_t(k)].Value()) : def;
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
  return Note(Put(path_, held_.get(), [&](Doc& d) {
    Section* s = d.Find(section);
    if (!s) {
      if (d.EndsInText()) d.secs.back().body.emplace_back(std::string());
      d.Add("[" + section + "]");
      d.Add(key + "=" + value);
      return true;
    }
    long k = s->Find(UpperCase1251(key));
    if (k >= 0) {
      Line& l = s->body[size_t(k)];
      l = Line(std::string(l.Key()) + "=" + value);  // the key keeps its spelling
      return true;
    }
    size_t at = s->body.size();
    while (at > 0 && TrimView(s->body[at - 1].text).empty()) --at;
    s->body.insert(s->body.begin() + long(at), Line(key + "=" + value));
    if (IsSectionLine(s->body[at].text, nullptr)) d.Resplit();
    return true;
  }));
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
  return Get(path_, held_.get())->Find(section) != nullptr;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
  std::lock_guard<std::mutex> lk(g_iniMutex);
  std::shared_ptr<const Doc> d = Get(path_, held_.get());
  const Section* s = d->Find(section);
  return s && s->Find(UpperCase1251(key)) >= 0;
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::lock_guard<std::mutex> lk(g_iniMutex);
  std::shared_ptr<const Doc> d = Get(path_, held_.get());
  std::vector<std::string> out;
  for (size_t i = 1; i < d->secs.size(); ++i)
    if (d->first.at(d->secs[i].fold) == i) out.push_back(d->secs[i].name);
  return out;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
  std::vector<std::string> out;
  for (const auto& kv : ReadSectionValues(section)) out.push_back(kv.substr(0, kv.find('=')));
  return out;
}

std::vector<std::string> TIniFile::ReadSectionValues(const std::string& section) const {
  std::lock_guard<std::mutex> lk(g_iniMutex);
  std::shared_ptr<const Doc> d = Get(path_, held_.get());
  std::vector<std::string> out;
  if (const Section* s = d->Find(section)) {
    for (const Line& l : s->body)
      if (l.isKey) out.push_back(std::string(l.Key()) + "=" + std::string(l.Value()));
  }
  return out;
}

bool TIniFile::EraseSection(const std::string& section) {
  std::lock_guard<std::mutex> lk(g_iniMutex);
  return Note(Put(path_, held_.get(), [&](Doc& d) {
    const Section* s = d.Find(section);
    if (!s) return false;
    d.secs.erase(d.secs.begin() + (s - d.secs.data()));
    d.Reindex();
    return true;
  }));
}

bool TIniFile::DeleteKey(const std::string& section, const std::string& key) {
  std::lock_guard<std::mutex> lk(g_iniMutex);
  return Note(Put(path_, held_.get(), [&](Doc& d) {
    Section* s = d.Find(section);
    long k = s ? s->Find(UpperCase1251(key)) : -1;
    if (k < 0) return false;
    s->body.erase(s->body.begin() + k);
    return true;
  }));
}

}  // namespace orv

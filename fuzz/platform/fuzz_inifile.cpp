// Settings files of any content: every read stays in bounds and finds what a plain
// reading of the lines finds (first section and first key of a name, letter case
// ignored, values without the blanks around them); edits made key by key and the same
// edits held and committed at once leave the same file, which reads back the value
// written.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "inifile.h"
#include "text.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return s.substr(a, b - a);
}

// The plain reading: the file's lines scanned from the top for every question.
struct Plain {
  std::vector<std::string> lines;

  explicit Plain(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      size_t e = bytes.find('\n', i);
      if (e == std::string::npos) e = bytes.size();
      std::string line = bytes.substr(i, e - i);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      i = e + 1;
    }
  }

  static bool Header(const std::string& line, std::string* name) {
    std::string t = Trim(line);
    if (t.size() < 2 || t[0] != '[' || t.find(']') == std::string::npos) return false;
    *name = Trim(t.substr(1, t.find(']') - 1));
    return true;
  }

  static bool KeyLine(const std::string& line, std::string* key, std::string* value) {
    std::string t = Trim(line);
    size_t eq = line.find('=');
    if (t.empty() || t[0] == ';' || t[0] == '[' || eq == std::string::npos) return false;
    *key = Trim(line.substr(0, eq));
    *value = Trim(line.substr(eq + 1));
    return true;
  }

  std::vector<std::string> Sections() const {
    std::vector<std::string> out;
    for (const std::string& l : lines) {
      std::string n;
      if (!Header(l, &n)) continue;
      bool seen = false;
      for (const std::string& o : out) seen = seen || orv::SameText1251(o, n);
      if (!seen) out.push_back(n);
    }
    return out;
  }

  // "key=value" of the first section of the name; false when there is none.
  bool Values(const std::string& section, std::vector<std::string>& out) const {
    out.clear();
    bool in = false, found = false;
    for (const std::string& l : lines) {
      std::string n, k, v;
      if (Header(l, &n)) {
        if (found) break;
        in = found = orv::SameText1251(n, section);
      } else if (in && KeyLine(l, &k, &v)) {
        out.push_back(k + "=" + v);
      }
    }
    return found;
  }

  bool Read(const std::string& section, const std::string& key, std::string& value) const {
    std::vector<std::string> kv;
    Values(section, kv);
    for (const std::string& e : kv) {
      if (orv::SameText1251(e.substr(0, e.find('=')), key)) {
        value = e.substr(e.find('=') + 1);
        return true;
      }
    }
    return false;
  }
};

std::string TempFile(const char* tag) {
  // Saves flush to the disk: on a memory file system that costs nothing per run.
  std::string t = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                  "/fuzz_ini_" + tag + "_XXXXXX";
  int fd = ::mkstemp(t.data());
  if (fd >= 0) ::close(fd);
  return t;
}

std::string Bytes(const std::string& path) {
  std::string b;
  orv::ReadWholeFile(path, b);
  return b;
}

// The same edits, through obj: a name of the file's, a new one and one the input makes.
void Edit(orv::TIniFile& ini, const std::vector<std::string>& names, const std::string& own) {
  const std::string a = names.empty() ? "S" : names[0];
  ini.WriteString(a, "k", "v");
  ini.WriteString(own, own, "w");
  ini.DeleteKey(a, "k");
  ini.WriteString(a, "k2", own);
  if (names.size() > 1) ini.EraseSection(names[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = TempFile("a"), held = TempFile("b");
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (!orv::AtomicWriteFile(path, input) || !orv::AtomicWriteFile(held, input)) return 0;
  orv::TIniFile ini(path);
  const Plain plain(input);
  const std::vector<std::string> sections = ini.ReadSections();
  Check(sections == plain.Sections());
  // A name made of the input's last bytes, which may or may not be one of the file's.
  // (Without line breaks: a held text keeps a written line break inside its line until
  // the file is written.)
  std::string own = size > 0 ? std::string(input, size - std::min<size_t>(size, 3)) : "S";
  for (char& c : own)
    if (c == '\r' || c == '\n') c = '_';
  std::vector<std::string> asked = sections;
  asked.push_back(own);
  for (const std::string& section : asked) {
    std::vector<std::string> kv;
    Check(plain.Values(section, kv) == ini.SectionExists(section));
    Check(ini.ReadSectionValues(section) == kv);
    std::vector<std::string> keys = ini.ReadSection(section);
    keys.push_back(own);
    for (const std::string& key : keys) {
      std::string v;
      const bool there = plain.Read(section, key, v);
      Check(ini.ValueExists(section, key) == there);
      Check(ini.ReadString(section, key, there ? "" : "\x01") == (there ? v : "\x01"));
      (void)ini.ReadInteger(section, key, 0);
      (void)ini.ReadFloat(section, key, 0);
    }
  }

  // Key by key, and held then committed at once: the same file.
  Edit(ini, sections, own);
  orv::TIniFile h(held);
  h.Hold();
  Edit(h, sections, own);
  h.Commit();
  Check(Bytes(path) == Bytes(held));

  std::string section = size > 0 ? std::string(1, char('A' + data[0] % 26)) : "S";
  if (ini.WriteString(section, "k", "v") && ini.ReadString(section, "k", "") != "v") std::abort();
  ini.EraseSection(section);
  return 0;
}

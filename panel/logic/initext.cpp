/*
 * Gives settings stores typed reads and writes on top of one string interface, with two stores
 * behind it: one forwards to an INI file object, the other holds a whole INI text in memory. The
 * memory store keeps sections and keys in order of appearance and finds them through indexes under
 * upper-case names. Parse or Load fills it anew, and Text or SaveTo gives it back in file form.
 */
#include "initext.h"

#include <cmath>

#include "helpers.h"
#include "inifile.h"
#include "text.h"

namespace orv {
namespace {

// The CR is cut at the back only, so lines of CRLF text need no handling of their own. The result
// points into the caller's bytes and must not outlive them.
std::string_view TrimView(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return s.substr(a, b - a);
}

}  // namespace

int32_t IniStore::ReadInteger(const std::string& section, const std::string& key,
                              int32_t def) const {
  // A missing key reads as "", which is no number and so yields the default.
  return StrToIntDef(ReadString(section, key, ""), def);
}

int64_t IniStore::ReadInt64(const std::string& section, const std::string& key,
                            int64_t def) const {
  int64_t v = 0;
  return TryStrToInt64(ReadString(section, key, ""), v) ? v : def;
}

double IniStore::ReadFloat(const std::string& section, const std::string& key, double def) const {
  const std::string s = ReadString(section, key, "");
  if (s.empty()) return def;
  const double v = StrToFloatDef(s, def);
  // An infinity or NaN from the text is replaced by the default.
  return std::isfinite(v) ? v : def;
}

// Numbers other than 0 are true; a word such as "true" is not a number and gives the default.
bool IniStore::ReadBool(const std::string& section, const std::string& key, bool def) const {
  int64_t v = 0;
  return TryStrToInt64(ReadString(section, key, ""), v) ? v != 0 : def;
}

bool IniStore::WriteInteger(const std::string& section, const std::string& key, int64_t value) {
  return WriteString(section, key, IntToStr(value));
}

bool IniStore::WriteBool(const std::string& section, const std::string& key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

std::string IniFileStore::ReadString(const std::string& section, const std::string& key,
                                     const std::string& def) const {
  return ini_.ReadString(section, key, def);
}
bool IniFileStore::WriteString(const std::string& section, const std::string& key,
                               const std::string& value) {
  return ini_.WriteString(section, key, value);
}
bool IniFileStore::SectionExists(const std::string& section) const {
  return ini_.SectionExists(section);
}

bool IniText::Parse(std::string_view bytes, size_t maxBytes) {
  // Cleared before the size check, so refused bytes leave an empty store and not the old content.
  sections_.clear();
  sectionIndex_.clear();
  if (bytes.size() > maxBytes) return false;
  Section* cur = nullptr;
  size_t i = 0;
  while (i < bytes.size()) {
    size_t e = bytes.find('\n', i);
    if (e == std::string_view::npos) e = bytes.size();
    const std::string_view raw = bytes.substr(i, e - i);
    // After a last line without a line end this is one past the size, which ends the loop.
    i = e + 1;
    const std::string_view t = TrimView(raw);
    if (t.empty() || t[0] == ';') continue;
    if (t[0] == '[') {
      const size_t close = t.find(']');
      // A header without "]" is skipped, and the keys after it go on into the section before.
      if (close == std::string_view::npos) continue;
      const std::string name(TrimView(t.substr(1, close - 1)));
      const std::string up = UpperCase1251(name);
      auto it = sectionIndex_.find(up);
      if (it == sectionIndex_.end()) {
        // The index holds positions, not pointers, because a growing vector moves its sections.
        // size() is the new section's position only until the push_back.
        sectionIndex_.emplace(up, sections_.size());
        sections_.push_back(Section{name, {}, {}});
        // Must be set again after the push_back, which may have moved the section it pointed to.
        cur = &sections_.back();
      } else {
        cur = &sections_[it->second];  // a repeated section adds to the first
      }
      continue;
    }
    // Keys ahead of the first section are dropped.
    if (!cur) continue;
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos) continue;
    std::string key(TrimView(t.substr(0, eq)));
    // Only the first "=" splits: "a=b=c" gives key "a" and value "b=c".
    std::string value(TrimView(t.substr(eq + 1)));
    // emplace leaves an existing entry alone, so a repeated key stays in keys and is written out
    // again, but reads don't find it. The index entry must be made before key is moved away and
    // keys grows.
    cur->index.emplace(UpperCase1251(key), cur->keys.size());  // the first one counts
    cur->keys.emplace_back(std::move(key), std::move(value));
  }
  return true;
}

bool IniText::Load(const std::string& path, size_t maxBytes) {
  std::string bytes;
  // Emptied here as well, since a failed read returns before Parse.
  sections_.clear();
  sectionIndex_.clear();
  if (!ReadWholeFile(path, bytes, maxBytes)) return false;
  return Parse(bytes, maxBytes);
}

// The pointer holds only until sections are added or cleared.
const IniText::Section* IniText::Find(const std::string& section) const {
  auto it = sectionIndex_.find(UpperCase1251(TrimView(section)));
  return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

std::string IniText::ReadString(const std::string& section, const std::string& key,
                                const std::string& def) const {
  const Section* s = Find(section);
  if (!s) return def;
  auto it = s->index.find(UpperCase1251(TrimView(key)));
  return it == s->index.end() ? def : s->keys[it->second].second;
}

bool IniText::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
  const std::string up = UpperCase1251(section);
  auto it = sectionIndex_.find(up);
  if (it == sectionIndex_.end()) {
    it = sectionIndex_.emplace(up, sections_.size()).first;
    sections_.push_back(Section{section, {}, {}});
  }
  Section& s = sections_[it->second];
  const std::string kup = UpperCase1251(key);
  auto k = s.index.find(kup);
  if (k != s.index.end()) {
    // Only the value changes; the key keeps its place and its spelling.
    s.keys[k->second].second = value;
  } else {
    s.index.emplace(kup, s.keys.size());
    s.keys.emplace_back(key, value);
  }
  return true;
}

bool IniText::SectionExists(const std::string& section) const { return Find(section) != nullptr; }

// Sections are parted by an empty line. Comment lines and lines without "=" are not stored by
// Parse, so they don't come out again.
std::string IniText::Text() const {
  std::string out;
  for (size_t i = 0; i < sections_.size(); ++i) {
    if (i) out += "\r\n";
    out += "[" + sections_[i].name + "]\r\n";
    for (const auto& kv : sections_[i].keys) out += kv.first + "=" + kv.second + "\r\n";
  }
  return out;
}

bool IniText::SaveTo(const std::string& path) const { return AtomicWriteFile(path, Text()); }

}  // namespace orv

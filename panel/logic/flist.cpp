/*
 * Keeps the frequency list as sorted text lines, converts it to and from its file and applies the
 * digit rules of the entry fields. Loading goes from a bounded read through the parser to the
 * sort, and the caller's list is filled only once these have succeeded. One comparison serves both
 * sorting and insertion, so an insert fits a loaded list.
 */
#include "flist.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "freqspan.h"
#include "helpers.h"
#include "inifile.h"

namespace orv {

bool ParseFListText(std::string_view bytes, std::vector<std::string>& out, std::string& error) {
  out.clear();
  error.clear();
  if (bytes.size() > kFListMaxBytes) {
    error = "Файл списка частот слишком велик";
    return false;
  }
  // Lines gather in a local list, so a refusal halfway leaves out empty.
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    // Steps over the line end, so "a\nb" gives two entries and "a\n" just one.
    const size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(pos, end - pos);
    // One CR goes before the length check, so it doesn't count towards the 64; a further CR is
    // refused below as a control character.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = next;
    if (line.size() > kFListMaxLine) {
      error = "Файл списка частот повреждён: слишком длинная строка";
      return false;
    }
    for (char c : line) {
      // cp1251 letters lie above 0x7F; as signed char they would be negative and be refused here
      // without the cast.
      if (static_cast<unsigned char>(c) < 0x20) {
        error = "Файл списка частот повреждён: недопустимые символы";
        return false;
      }
    }
    if (lines.size() >= kFListMaxEntries) {
      error = "Файл списка частот слишком велик";
      return false;
    }
    lines.emplace_back(line);
  }
  out = std::move(lines);
  return true;
}

FListLoad LoadFList(const std::string& path, std::vector<std::string>& out, std::string& error) {
  error.clear();
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::path(path), ec)) return FListLoad::Missing;
  std::string bytes;
  if (!ReadWholeFile(path, bytes, kFListMaxBytes)) {
    out.clear();
    error = "Не удалось прочитать файл списка частот \"" + path + "\"";
    return FListLoad::Refused;
  }
  std::vector<std::string> lines;
  if (!ParseFListText(bytes, lines, error)) {
    out.clear();
    error += " \"" + path + "\"";
    return FListLoad::Refused;
  }
  FListSort(lines);
  out = std::move(lines);
  return FListLoad::Loaded;
}

std::string FListText(const std::vector<std::string>& entries) {
  std::string s;
  for (const std::string& e : entries) {
    s += e;
    s += "\r\n";
  }
  return s;
}

bool SaveFList(const std::string& path, const std::vector<std::string>& entries) {
  return AtomicWriteFile(path, FListText(entries));
}

std::string FListAddError(const std::vector<std::string>& entries, const std::string& entry) {
  // The added 2 is the CR LF that FListText puts after the new entry.
  if (entries.size() >= kFListMaxEntries ||
      FListText(entries).size() + entry.size() + 2 > kFListMaxBytes)
    return "Список частот заполнен: в нём может быть не более " + std::to_string(kFListMaxEntries) +
           " частот";
  return "";
}

namespace {
// Bytes compare as unsigned, so cp1251 letters sort after ASCII digits whatever the sign of char.
// A text that is the beginning of another comes first.
bool TextLess(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}
}  // namespace

// The list must already be in TextLess order, or the binary search finds a wrong place.
size_t FListInsertSorted(std::vector<std::string>& entries, const std::string& entry) {
  auto it = std::upper_bound(entries.begin(), entries.end(), entry, TextLess);
  // Taken before the insert, which invalidates the iterator.
  const size_t at = size_t(it - entries.begin());
  entries.insert(it, entry);
  return at;
}

void FListSort(std::vector<std::string>& entries) {
  std::stable_sort(entries.begin(), entries.end(), TextLess);
}

std::string EntryShownText(const std::string& valueText) {
  std::string v = valueText.substr(0, std::min<size_t>(valueText.size(), 11));
  // Without the padding, substr would throw for a text shorter than 8 positions.
  if (v.size() < 11) v.append(11 - v.size(), ' ');
  return v.substr(0, 2) + "." + v.substr(2, 3) + "." + v.substr(5, 3) + "." + v.substr(8, 3);
}

std::string EntryValueText(const std::string& shownText) {
  std::string v;
  for (char c : shownText)
    if (c != '.') v += c;
  return v;
}

// The text is brought to eleven digits first, so "" becomes zeros, and "09500000000" is then held
// at 8999999999 Hz.
std::string FreqEntryAfterChange(const std::string& valueText) {
  const std::string digits = SpanEntryText(valueText);
  int64_t v = 0;
  if (!TryStrToInt64(digits, v) || v < 0) return "00000000000";
  if (v > kMaxEntryHz) return FormatInt64Padded(kMaxEntryHz);
  return digits;
}

}  // namespace orv

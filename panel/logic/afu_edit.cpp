/*
 * Edits device sections of an INI text by rewriting the whole file. Rows come from ReadAfuRows or
 * ImportAfuRows, can be changed in TAfuGrid, and are judged by CheckAfuRecord. SaveAfuRecord then
 * drops the old section and appends the new one. It tests just the device name itself, so a caller
 * has to run the record checks first. Saving and deleting share one path: LoadForRewrite,
 * WithoutSection, WriteAfu. No mutable state is shared between calls.
 */
#include "afu_edit.h"

#include <sys/stat.h>

#include "afu_panel.h"
#include "helpers.h"
#include "inifile.h"
#include "text.h"

namespace orv {

namespace {

constexpr uint64_t kAfuMaxBytes = uint64_t(16) << 20;
constexpr size_t kMaxToken = 64;      // a number, never longer
constexpr size_t kMaxImportRows = 100000;
constexpr double kMaxMHz = 1e12;

const TAfuKind kKinds[3] = {
    {"Antenna:", "Антенна", "Ант.к-т, дБ/м", true},
    {"Amplifier:", "Предусилитель", "АЧХ, дБ", false},
    {"Feeder:", "Фидер", "Затухание, дБ", false},
};

// The unsigned cast matters: cp1251 letters lie above 127 and, as negative chars, would count as
// blanks.
std::string Trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

bool BeginsWithDigit(const std::string& s) { return !s.empty() && s[0] >= '0' && s[0] <= '9'; }

bool IsSectionHead(const std::string& line) {
  const std::string t = Trimmed(line);
  return !t.empty() && t[0] == '[';
}

// "[name]" of a head line, matched as the settings files match section names.
bool IsHeadOf(const std::string& line, const std::string& section) {
  // The size test keeps front() and back() off an empty string. Blanks inside the brackets don't
  // matter: "[ Feeder:A ]" is a head of "Feeder:A".
  const std::string t = Trimmed(line);
  return t.size() >= 2 && t.front() == '[' && t.back() == ']' &&
         SameText1251(Trimmed(t.substr(1, t.size() - 2)), section);
}

// A name that can't stand in a section head or be told from "no device".
bool BadDeviceName(const std::string& name) {
  if (name != Trimmed(name) || name == kAfuNone) return true;
  return name.find_first_of("[]=\r\n") != std::string::npos;
}

// Whole "AFU.ini" for a rewrite: a missing file is empty; one that exists but can't
// be read refuses the rewrite, so nothing of it is lost.
bool LoadForRewrite(const std::string& path, std::string& bytes, std::string& error) {
  bytes.clear();
  struct stat st {};
  // lstat looks at a link itself, so a dangling link counts as an existing file and the failed
  // read below refuses the rewrite.
  if (::lstat(path.c_str(), &st) != 0) return true;
  if (ReadWholeFile(path, bytes, kAfuMaxBytes)) return true;
  error = "Не удалось прочитать файл '" + path + "'!";
  return false;
}

// The text without the section "[section]" (every one of that name).
std::string WithoutSection(const std::string& bytes, const std::string& section) {
  std::string out;
  out.reserve(bytes.size());
  bool skipping = false;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t nl = bytes.find('\n', pos);
    const size_t next = nl == std::string::npos ? bytes.size() : nl + 1;
    // The line keeps its own ending, so kept sections are copied byte for byte; the bare copy
    // serves just for recognising heads.
    std::string line = bytes.substr(pos, next - pos);
    std::string bare = line;
    while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r')) bare.pop_back();
    // Any head decides anew: a matching one starts the skipping, the next different one ends it.
    // Text before the first head is kept.
    if (IsSectionHead(bare)) skipping = IsHeadOf(bare, section);
    if (!skipping) out += line;
    pos = next;
  }
  // A last line without an end would otherwise run together with a head appended after it.
  if (!out.empty() && out.back() != '\n') out += "\r\n";
  return out;
}

bool WriteAfu(const std::string& path, const std::string& bytes, std::string& error) {
  if (AtomicWriteFile(path, bytes)) return true;
  error = "Не удалось записать файл '" + path + "'!";
  return false;
}

}  // namespace

const TAfuKind& AfuKind(int kind) { return kKinds[(kind >= 1 && kind <= 3) ? kind - 1 : 0]; }

std::vector<TAfuRow> ReadAfuRows(const std::vector<std::string>& lines, const std::string& section) {
  std::vector<TAfuRow> rows;
  // Compared with the whole line as it stands, so case and blanks count here, unlike in IsHeadOf.
  const std::string head = "[" + section + "]";
  size_t i = 0;
  while (i < lines.size() && lines[i] != head) ++i;
  // Without the section i is already lines.size(); the increment passes it, the loop doesn't run
  // and the result is empty.
  for (++i; i < lines.size(); ++i) {
    const std::string t = Trimmed(lines[i]);
    if (!t.empty() && t[0] == '[') break;
    // Skips passport lines such as "Type=" and "Date=", which begin with a letter.
    if (!BeginsWithDigit(t)) continue;
    const size_t eq = t.find('=');
    if (eq == std::string::npos)
      rows.emplace_back(t, std::string());
    else
      rows.emplace_back(t.substr(0, eq), t.substr(eq + 1));
  }
  return rows;
}

TAfuCheck CheckAfuRows(const std::vector<TAfuRow>& rows) {
  TAfuCheck c;
  double prev = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::string fText = Trimmed(rows[r].first);
    // Text such as "-5" or ".5" becomes 0 and fails as a frequency. Once saved, ReadAfuRows would
    // skip such a line and the row would be lost.
    const double f = BeginsWithDigit(fText) ? StrToFloatDef(fText, 0.0) : 0.0;
    // -1000 doubles as the mark of unreadable text, so a level typed as -1000 is refused too.
    const double v = StrToFloatDef(rows[r].second, -1000.0);
    c.row = int(r);
    // Written as a negated "less than" so that a NaN fails as well.
    if (f == 0.0 || !(f < kMaxMHz)) {
      c.col = 0, c.field = TAfuField::Grid, c.message = "Ошибка в данных (частота)!";
      return c;
    }
    if (v == -1000.0) {
      c.col = 1, c.field = TAfuField::Grid, c.message = "Ошибка в данных (уровень)!";
      return c;
    }
    // Equal frequencies fail too: 100, 200, 200 stops at row index 2, column 0.
    if (!(f > prev)) {
      c.col = 0, c.field = TAfuField::Grid, c.message = "Несортированные данные по частоте!";
      return c;
    }
    prev = f;
  }
  // A fresh result, because c still carries the index of the last row.
  return TAfuCheck{};
}

TAfuCheck CheckAfuRecord(const TAfuRecord& rec, bool addMode, bool chosen) {
  auto fail = [](TAfuField f, const char* text) {
    TAfuCheck c;
    c.field = f;
    c.message = text;
    return c;
  };
  // Adding needs a typed name; editing needs a selected device, whose name isn't tested here.
  if (addMode ? rec.name.empty() : !chosen) return fail(TAfuField::Name, "Не задано наименование!");
  if (addMode && BadDeviceName(rec.name)) return fail(TAfuField::Name, "Недопустимое наименование!");
  if (rec.type.empty()) return fail(TAfuField::Type, "Не задана модель!");
  if (rec.fn.empty()) return fail(TAfuField::FN, "Не задан зав.номер!");
  if (AfuKind(rec.kind).antennaKind && rec.dest < 0)
    return fail(TAfuField::Dest, "Не задан вид антенны!");
  if (rec.date.empty()) return fail(TAfuField::Date, "Не задана дата следующей поверки!");
  // Two is also the count below which TAfuGrid::DeleteRow won't go.
  if (rec.rows.size() < 2) return fail(TAfuField::Grid, "Менее двух строк в таблице!");
  return CheckAfuRows(rec.rows);
}

bool SaveAfuRecord(const std::string& path, const TAfuRecord& rec, std::string& error) {
  // Tested again because CheckAfuRecord looks at the name's form in add mode alone; a bracket or
  // line break in it would spoil the head.
  if (BadDeviceName(rec.name)) {
    error = "Недопустимое наименование!";
    return false;
  }
  std::string bytes;
  if (!LoadForRewrite(path, bytes, error)) return false;
  const std::string section = std::string(AfuKind(rec.kind).prefix) + rec.name;
  // Removal comes before the append, so a saved record moves to the end of the file and leaves no
  // second section of its name.
  std::string out = WithoutSection(bytes, section);
  out += "[" + section + "]\r\n";
  out += "Type=" + rec.type + "\r\n";
  out += "FN=" + rec.fn + "\r\n";
  out += "Date=" + rec.date + "\r\n";
  out += "Dest=" + IntToStr(rec.dest) + "\r\n";
  for (const TAfuRow& r : rec.rows) out += Trimmed(r.first) + "=" + Trimmed(r.second) + "\r\n";
  return WriteAfu(path, out, error);
}

// Takes the full section name with its prefix, such as "Feeder:A". If no section matches, the text
// is still written back.
bool DeleteAfuSection(const std::string& path, const std::string& section, std::string& error) {
  std::string bytes;
  if (!LoadForRewrite(path, bytes, error)) return false;
  return WriteAfu(path, WithoutSection(bytes, section), error);
}

std::string ExportAfuRows(const std::vector<TAfuRow>& rows) {
  std::string out;
  for (const TAfuRow& r : rows) out += r.first + "\t" + r.second + "\r\n";
  return out;
}

// Rows are gathered aside and handed over at the end, so a failure midway changes nothing. Text
// without any tokens succeeds and leaves rows empty.
bool ImportAfuRows(const std::string& text, std::vector<TAfuRow>& rows, int& badLine) {
  std::vector<TAfuRow> got;
  badLine = 0;
  size_t pos = 0;
  int number = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    const std::string line = text.substr(pos, nl - pos);
    pos = nl + 1;
    // Blank lines are counted too, so the reported number fits what a text editor shows.
    ++number;
    // Tokens split at blanks and tabs.
    std::vector<std::string> tokens;
    size_t i = 0;
    bool bad = false;
    while (i < line.size() && !bad) {
      while (i < line.size() && static_cast<unsigned char>(line[i]) <= ' ') ++i;
      size_t b = i;
      while (i < line.size() && static_cast<unsigned char>(line[i]) > ' ') ++i;
      if (i > b) {
        // Finding a third token, as in "100 5.2 7", or an overlong one makes the line bad and ends
        // the splitting. A CR counts as a blank, so CRLF text needs no extra step.
        if (i - b > kMaxToken || tokens.size() == 2) bad = true;
        else tokens.emplace_back(line, b, i - b);
      }
    }
    if (!bad && tokens.empty()) continue;  // blank line
    if (bad || tokens.size() != 2 || !BeginsWithDigit(tokens[0]) ||
        got.size() >= kMaxImportRows) {
      badLine = number;
      return false;
    }
    got.emplace_back(tokens[0], tokens[1]);
  }
  rows = std::move(got);
  return true;
}

// The current index is first brought into 0..size. At size the empty row is appended; an insert
// iterator beyond the end would be undefined.
void TAfuGrid::InsertRow() {
  if (current < 0) current = 0;
  if (current > int(rows.size())) current = int(rows.size());
  rows.insert(rows.begin() + current, TAfuRow{});
}

bool TAfuGrid::DeleteRow() {
  if (rows.size() < 3) return false;
  // An index outside the rows means the last row, so with 5 rows both -1 and 9 remove row 4.
  if (current < 0 || current >= int(rows.size())) current = int(rows.size()) - 1;
  rows.erase(rows.begin() + current);
  // After removing the last row the index steps back to the new last one; otherwise it now points
  // at the row that moved up.
  if (current >= int(rows.size())) current = int(rows.size()) - 1;
  return true;
}

}  // namespace orv

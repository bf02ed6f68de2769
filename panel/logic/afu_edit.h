// The record editor of "AFU.ini" without its window: device records (passport and
// frequency table), the ordered checks with their messages, the rewrite of one
// section, device deletion, the editing grid and the tab-separated text exchange.
// Texts are cp1251.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace orv {

// Device kinds: 1 antenna, 2 preamplifier, 3 feeder.
struct TAfuKind {
  const char* prefix;      // section prefix
  const char* group;       // group caption
  const char* levelTitle;  // title of the level column
  bool antennaKind;        // the antenna kind ("Рамка", "Диполь", "Штырь") is asked
};
// Kind 1..3; anything else is taken as 1.
const TAfuKind& AfuKind(int kind);

using TAfuRow = std::pair<std::string, std::string>;  // frequency text, level text

struct TAfuRecord {
  int kind = 1;
  std::string name;  // without the prefix
  std::string type, fn, date;
  int dest = -1;  // antenna kind 0..2, -1 none
  std::vector<TAfuRow> rows;
};

// The grid rows of a section: after "[section]" up to the next line beginning with
// "[", every line that (trimmed) begins with a digit, split at the first "=".
std::vector<TAfuRow> ReadAfuRows(const std::vector<std::string>& lines, const std::string& section);

// Where a check failed: the control to focus and, for the grid, the cell.
enum class TAfuField { None, Name, Type, FN, Dest, Date, Grid };
struct TAfuCheck {
  TAfuField field = TAfuField::None;
  int row = -1, col = -1;
  std::string message;  // empty: passed
  bool ok() const { return message.empty(); }
};

// The row checks of a save and of an export: frequency 0, level -1000 (unreadable),
// frequency not above the one before.
TAfuCheck CheckAfuRows(const std::vector<TAfuRow>& rows);
// All checks of a save in their order. chosen: edit mode has a device selected.
TAfuCheck CheckAfuRecord(const TAfuRecord& rec, bool addMode, bool chosen);

// Replaces the section of the record (any earlier one of that name is dropped) with
// its passport and rows, written at the end of "AFU.ini" in one atomic write. A file
// that exists but can't be read is left alone. false with error set on failure.
bool SaveAfuRecord(const std::string& path, const TAfuRecord& rec, std::string& error);
// Removes the section "[section]"; false with error set when the file can't be
// read or written (it is left as it was).
bool DeleteAfuSection(const std::string& path, const std::string& section, std::string& error);

// The rows as "frequency<TAB>level" lines with CRLF ends.
std::string ExportAfuRows(const std::vector<TAfuRow>& rows);
// Rows from such a text: every non-blank line holds two tokens separated by blanks or
// tabs, the first beginning with a digit. A bad line gives false with its number
// (1-based) and leaves rows untouched.
bool ImportAfuRows(const std::string& text, std::vector<TAfuRow>& rows, int& badLine);

// The editing grid: rows and the current row, with the insert and delete of the
// "+" and "–" buttons and their keys.
class TAfuGrid {
 public:
  std::vector<TAfuRow> rows;
  int current = 0;
  // One row more: rows from the current one move down, the current row is empty.
  void InsertRow();
  // The current row removed; refused (false) with fewer than 3 rows.
  bool DeleteRow();
};

}  // namespace orv

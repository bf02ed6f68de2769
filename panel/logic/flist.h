// The frequency list and its entry field without the window: the file "flist.ini"
// (one entry a line, cp1251, CRLF), the list's sorted insert and the rules of the
// frequency entry fields (eleven digit positions shown as GHz.MHz.kHz.Hz).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// Bounds of a list file: larger files, more entries or longer lines are refused.
constexpr size_t kFListMaxBytes = size_t(1) << 20;
constexpr size_t kFListMaxEntries = 10000;
constexpr size_t kFListMaxLine = 64;

enum class FListLoad { Missing, Loaded, Refused };

// Parses the lines of a list file (CRLF or LF; a last line without a line end
// counts). Refused with a message when the text is beyond the bounds or carries
// control characters; out is then empty.
bool ParseFListText(std::string_view bytes, std::vector<std::string>& out, std::string& error);
// Reads the list file: Missing leaves out alone, Refused empties it and gives the
// message, Loaded replaces it with the file's entries in sorted order.
FListLoad LoadFList(const std::string& path, std::vector<std::string>& out, std::string& error);
// The file text: every entry followed by CR LF, in the list's order.
std::string FListText(const std::vector<std::string>& entries);
// Writes the whole list at once (temporary file, then rename). False on failure.
bool SaveFList(const std::string& path, const std::vector<std::string>& entries);
// Why the entry can't be added to the list ("" when it can): a list the reader would
// refuse at the next start is never written.
std::string FListAddError(const std::vector<std::string>& entries, const std::string& entry);

// Inserts an entry at its place in a list sorted as text, after equal entries.
// Returns its index.
size_t FListInsertSorted(std::vector<std::string>& entries, const std::string& entry);
// Sorts a list as the list box does (as text; equal entries keep their order).
void FListSort(std::vector<std::string>& entries);

// Frequency entry fields (the digit rule itself is SpanEntryText of freqspan.h).
constexpr int64_t kMaxEntryHz = 8999999999LL;
// The value text (digits only) shown with its dots: "00037000000" -> "00.037.000.000".
// Shorter texts are padded on the right with blanks first, as empty positions.
std::string EntryShownText(const std::string& valueText);
// The value text of a shown text: the dots left out.
std::string EntryValueText(const std::string& shownText);
// What a list entry field holds after a change: the digit rule; an empty field reads
// as 0; above kMaxEntryHz the ceiling.
std::string FreqEntryAfterChange(const std::string& valueText);

}  // namespace orv

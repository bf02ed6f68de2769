// The utility unit: free functions over cp1251 byte texts (positions 1-based,
// "var" arguments changed in place), numbers, dates, collation, files, logs,
// timers, field lists, conversions, file lists and the web-server exchange.
//
// Paths: folder texts may use "\" or "/" as separator; "\" is turned into "/"
// when the file system is called. File handles are POSIX descriptors.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kv {

// Days since 30.12.1899, local time, the time of day as the fraction.
using TDateTime = double;

// ---------------------------------------------------------------- searching
// Position of the first sub at or after from lying wholly in s[from .. to - 1];
// to <= 0 or to >= Length(s) means to the end. 0 when not found or sub/s empty.
int PosFrom(const std::string& sub, const std::string& s, int from, int to);
int PosFrom(const std::string& sub, const std::string& s, int from);

// ---------------------------------------------------------------- cutting texts
// One line from pos up to the next "\r"; pos moves past "\r" and a following "\n".
// pos past the end: empty result, pos unchanged.
std::string SelStr(const std::string& s, int& pos);
// The text after begin up to end (or the end of s); see the unit's description.
std::string SelFragm(const std::string& s, const std::string& begin, const std::string& end);
std::string SelFragm(const std::string& s, const std::string& begin, const std::string& end,
                     int& pos);
std::string SelFragm(const std::string& s, const std::string& begin, const std::string& end,
                     int& pos, int& start);
// From pos up to the first character of delims; pos moves past it.
std::string SelPart1(const std::string& s, const std::string& delims);
std::string SelPart1(const std::string& s, const std::string& delims, int& pos);
// The part of s before its first delimiter; s loses that part and the delimiter.
std::string GetPartH(std::string& s, const std::string& delims);
std::string GetPartH(std::string& s, char c);
std::string GetPartH(std::string& s, const std::string& delims, char& found);
// GetPartH(s, " ,\;:").
std::string GetWord(std::string& s);
// Every occurrence of oldS replaced by newS (case-sensitive).
std::string ReplaceSubStr(const std::string& s, const std::string& oldS,
                          const std::string& newS);

// ---------------------------------------------------------------- numbers
// Optional "-", then decimal digits up to the first non-digit; saturates at the
// int32 limits on long digit runs.
int32_t StrToLong(const std::string& s);
// The leading number of s (digit, or "-" and digit); s loses it and the character
// behind it, which goes to next (a blank when the number ends s). Else 0, s unchanged.
int32_t GetNumber(std::string& s);
int32_t GetNumber(std::string& s, char& next);
// Plain decimal value: "12.25", "3,5", "-2.5", ".5"; blanks ignored; the first
// character that is no digit after the fraction ends the number.
double StrToFlt(const std::string& s);
// Fixed point with d decimals: StrToFix("12.5", 2) = 1250.
int32_t StrToFix(const std::string& s, int d);
// d (0..3) decimals, rounded half up on the decimal value; 0 gives "".
std::string FltToStr(double x, int d);

// ---------------------------------------------------------------- letters, collation
std::string RusUpperCase(const std::string& s);  // ё and Ё become Е
std::string RusLowerCase(const std::string& s);  // Ё stays
// Collation key of a byte: case folded, Ё right after Е and before Ж.
unsigned char CollationKey(unsigned char c);
// 0 equal, 1 a greater, -1 a smaller; a prefix is smaller.
int CompString(const std::string& a, const std::string& b, bool caseSensitive);

// ---------------------------------------------------------------- dates
// Calendar helpers: false / 0 for a date or time that does not exist.
bool TryEncodeDate(int year, int month, int day, TDateTime& dt);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& t);
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec);

std::string D_ToStr(TDateTime dt);       // "01.03.99", "01.03.2005"; 0 gives ""
std::string DTS_ToStr(TDateTime dt);     // "01.03.2005 12:30:05"
std::string IntTo2Dig(int v);            // "07", "12"
std::string T_ToStr(TDateTime dt);       // "12:30"
std::string DT_ToString(TDateTime dt);   // D_ToStr + " " + T_ToStr; 0 gives ""
std::string Dur_ToStr(TDateTime dt);     // "3 - 12:30", "12:30"; 0 gives ""
TDateTime StrTo_DT(const std::string& s);  // 0 when the text is no date

// ---------------------------------------------------------------- files and buffers
// Copies count bytes (count < 0: to the end) from source to target in blocks of at
// most 65500 bytes; stops at the first short read; returns the bytes copied.
int64_t FileToFile(int source, int target, int64_t count);
// Size in bytes; 0 when the file cannot be opened.
int64_t FileSize(const std::string& name);
// The whole file. An empty name or a file that can't be read gives ""; *ok (when
// given) tells whether it was read, and LastFileError() holds "File not found: " + name.
std::string FileToStr(const std::string& name, bool* ok = nullptr);
// Text of the last failure of FileToStr on this thread ("" after a success).
const std::string& LastFileError();
// Creates the folder chain and a new randomly named file in it (extension of name,
// stem of name when 1..4 characters, else "z"); name receives the chosen name
// (without folder). Handle or -1.
int newFlCreate(const std::string& folder, std::string& name);
// Creates the file new (read-write, failing when it exists): handle, -2 when it
// exists, -1 for any other error.
int newFileCreate(const std::string& name);
// Creates the folder and every missing parent; false when it could not be made.
bool ForceDir(const std::string& folder);
bool DirExists(const std::string& folder);
// stem (6 characters at most) + 8 random hex digits, cut to 8, + "." + ext.
std::string RandFlName(const std::string& ext, const std::string& stem);
// Resizes a malloc'd block (oldSize 0: a fresh block), zero-filling oldSize..newSize.
// The block is released with std::free.
void GetNullMem(void*& p, int oldSize, int newSize);
// Appends s[from .. to - 1] (whole s by default) at offset used of a growing buffer.
void AppendStr(std::string& buffer, const std::string& s, int& used);
void AppendStr(std::string& buffer, const std::string& s, int& used, int from, int to);
// "%" any run of characters, "_" one character; without "%" a substring test.
bool StrLike(const std::string& s, const std::string& pattern);
bool StrBegin(const std::string& s, const std::string& head);
bool StrBegDel(std::string& s, const std::string& head);

// ---------------------------------------------------------------- general services
// Appends "\r\n" + date and time + " " + line; maxSize > 0 keeps the log's tail.
bool Log(const std::string& name, const std::string& line, int maxSize = 0);

class TLogFile {
 public:
  explicit TLogFile(std::string name) : FileName(std::move(name)) {}
  bool Write(const std::string& line) { return Log(FileName, line); }
  std::string FileName;
};

// A thread that calls OnTimer every second until terminated. An exception of the
// event goes to OnError (when set); the thread ends only when OnError returns true.
class TTimers {
 public:
  using TEvent = std::function<void(TTimers&)>;
  using TErrorEvent = std::function<bool(TTimers&, std::exception_ptr)>;
  explicit TTimers(TEvent onTimer, TErrorEvent onError = nullptr);
  ~TTimers();  // terminates and joins (so never from the object's own event)
  TTimers(const TTimers&) = delete;
  TTimers& operator=(const TTimers&) = delete;
  void Terminate();
  void WaitFor();
  bool Finished() const;
  // Exceptions the event raised (handled or not).
  int ErrorCount() const;

 private:
  void Run();
  TEvent onTimer_;
  TErrorEvent onError_;
  std::mutex m_;
  std::condition_variable cv_;
  bool terminated_ = false;
  std::atomic<bool> finished_{false};
  std::atomic<int> errors_{0};
  std::thread th_;
};

// A monotonic 64-bit counter (nanoseconds of the steady clock).
uint64_t CPUtime();

class TCPUtimer {
 public:
  void CPUtimerInit();      // measures counter ticks per millisecond over 1000 ms
  void CPUtimerStart();
  uint64_t CPUtimerGet();   // milliseconds since Start; 1 when never initialised
  uint64_t TicksPerMs = 0;
  uint64_t StartTicks = 0;
};

class TProfile {
 public:
  explicit TProfile(double divisor = 1.0) : Divisor(divisor) {}
  void ProfileEnter(const std::string& name);
  void ProfileExit();
  std::string Name;
  int Level = 0;
  double Divisor;      // counter ticks (ns) per unit of Total
  double Total = 0;
  uint64_t StartTicks = 0;
};

// Asks the file system to compress the file (or not). "" when done or nothing to
// do; "File not opened" or the system's message text otherwise.
std::string SetCompress(const std::string& name, bool on);
// Cyrillic letters from code page 866 to 1251.
std::string DOStoWin(const std::string& s);

// ---------------------------------------------------------------- field lists and fragments
// Field list: entries NAME=value followed by "§"; a value "§...§§" is nested.
std::string GetSubFld(const std::string& s, const std::string& name);
void SetSubFld(std::string& s, const std::string& name, const std::string& value);
std::string GetStrSection(const std::string& s, int& pos);
std::string SelFragmDel(std::string& s, const std::string& begin, const std::string& end);
int DelFragm(std::string& s, const std::string& begin, const std::string& end);
std::string SelBrackets(const std::string& s, const std::string& brackets, int& pos);
int RepCount(const std::string& sub, const std::string& s);
std::string CommonPart(const std::string& a, const std::string& b);
int LastDelim(const std::string& delims, const std::string& s);
bool StrEndDel(std::string& s, const std::string& tail);

// ---------------------------------------------------------------- filters, trimming
bool StrLikeSQL(const std::string& s, const std::string& pattern);
bool StrFilter(const std::string& s, const std::string& filter);
std::string SuperTrim(const std::string& s, const std::string& leading,
                      const std::string& trailing);
std::string TruncStr(const std::string& s, int n);
std::string SelDigits(const std::string& s);
std::string CheckNumber(const std::string& s);
int MinInteger(int a, int b);
std::string SortChars(const std::string& s);
std::string WrapFIO(const std::string& s);
std::string SelRusPart(const std::string& s, int from, int to, int& start, int& end);

// ---------------------------------------------------------------- conversions
uint8_t SymToBin(char c);
int64_t HexToInt(const std::string& s, int n);
std::string BinToStr(const void* buffer, int count, int unused = 0);
int StrToBin(const std::string& s, void* buffer, int size, int unused = 0);
std::u16string RusStrToUnicode(const std::string& s);
std::string WideCodeToCode(std::string& s);
uint32_t StrToIPAd(const std::string& s);
std::string IntToIPAddr(uint32_t a);
bool ChkBarCod(const std::string& s);  // EAN-8 / EAN-13 check digit

// ---------------------------------------------------------------- e-mail, links, HTML
bool CheckEmail(const std::string& s);
std::string MakeHREF(const std::string& s);
std::string GetEmailFld(const std::string& name, const std::string& message);
std::string HTMLtoText(const std::string& s);
// Runs an editing script over text. A pass that would repeat without changing
// anything ends the script (true); a script still changing the text after
// TextProcStepLimit commands, growing it past 16 MiB or walking over (or comparing)
// more than 8 GiB of text in all, stops with false.
bool TextProc(std::string& text, const std::string& script);
constexpr int TextProcStepLimit = 100000;

// ---------------------------------------------------------------- paths, files, folders
std::string TrimPath(const std::string& base, const std::string& path);
std::string GetFileExt(const std::string& name);
bool FileExclusive(const std::string& name);
bool StrToFile(int handle, const std::string& s);
bool FileFromStr(const std::string& name, const std::string& s, TDateTime date = 0);
void MoveFiles(const std::string& fromFolder, const std::string& toFolder,
               const std::string& mask);
void DelFiles(const std::string& folder, const std::string& mask, TDateTime date = 0);
bool DirDelete(const std::string& folder);

// Attribute sets of the file searches.
constexpr int faPlainFiles = 0;   // neither hidden, system nor folders
constexpr int faAllFiles = 39;    // every file, no folders
constexpr int faFolders = 22;     // every file and folder
// Windows mask rules: case-insensitive (cp1251), "*" and "?", "*.*" matches every name.
bool MatchesMask(const std::string& name, const std::string& mask);

std::string FileListToString(const std::string& mask);
std::string FileListToString(const std::string& mask, int& count, int64_t& size);
// Adds the upper-cased names matching folder + mask ("|" separates masks; a folder's
// name ends with a backslash) that the list lacks and that were written after date
// (0: any).
void FilesToList(const std::string& folder, const std::string& mask, int attributes,
                 std::vector<std::string>& list, TDateTime date);
// Adds the files that names (masks or plain names, "|" between them) gives under
// folder + path, walking sub-folders for masks; an empty names reads
// "filelist.txt" of that folder when there is one. A folder reached again through
// a link is walked once.
void MakeFileList(const std::string& folder, const std::string& path, const std::string& names,
                  std::vector<std::string>& list, TDateTime date);

// ---------------------------------------------------------------- file times
struct TFileTimes {
  TDateTime Created = 0;
  TDateTime Written = 0;
  TDateTime Accessed = 0;
};
bool GetFileTimes(int handle, TFileTimes& times);
// A creation time can't be set here: a value above 0 for it makes the call fail.
bool SetFileTimes(const std::string& name, TDateTime created, TDateTime written,
                  TDateTime accessed);

// ---------------------------------------------------------------- ini files, messages
std::string ReadIniFile(const std::string& file, const std::string& section,
                        const std::string& key, const std::string& def);
bool WriteIniFile(const std::string& file, const std::string& section, const std::string& key,
                  const std::string& value);
void SysMsgBox(const std::string& s);
bool CheckErr(bool failed, const std::string& s);

// ---------------------------------------------------------------- web-server exchange
// Writes a request into folder and returns the answer file's name ("" when the
// request could not be written).
std::string CmdToWWWserv(const std::string& command, const std::string& folder);
// Waits for the answer (tries x 100 ms at most, tries below 1 count as 1); the
// answer's name or "TimeOut.txt" ("" when the request could not be written).
std::string DoWWWCommand(const std::string& command, const std::string& folder, int tries);

}  // namespace kv

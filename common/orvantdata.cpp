/*
 * Keeps two kinds of binary measurement file, one with mean and deviation curves and one with
 * levels and thresholds, in a current layout that it reads and writes and an old one that it only
 * reads. Opening parses the header and the first record's head into locals and replaces the open
 * file only once they pass; later reads and writes start at the file's Pos and move it on. Both
 * kinds share the selected device set, the stored device texts and one record buffer, so opening
 * either replaces the texts of the other. When stored and selected devices differ the operator is
 * asked, and a yes loads the correction tables and, for the mean and deviation file, rewrites it.
 */
#include "orvantdata.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>

#include "dialogs.h"
#include "helpers.h"

static_assert(std::endian::native == std::endian::little,
              "signal-data files are little-endian and written from memory as such");

namespace orv {

namespace {

// Opens without ever blocking the caller on a named pipe in place of the file. Files
// to read must be regular; a file to write may also be a device, but no pipe or socket.
int OpenRegular(const std::string& name, int flags) {
  // O_NONBLOCK makes the open itself return at once on a pipe. The type is then checked on the
  // descriptor, not the name, so the object tested is the one that will be used.
  const int fd = ::open(name.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  struct stat st {};
  // O_RDWR without O_CREAT does not count as writing here, so an existing trace file opened for
  // reading and appending must still be a regular file.
  const bool write = (flags & O_ACCMODE) == O_WRONLY || (flags & O_CREAT) != 0;
  const bool ok = ::fstat(fd, &st) == 0 &&
                  (S_ISREG(st.st_mode) || (write && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))));
  if (!ok) {
    ::close(fd);
    return -1;
  }
  // Non-blocking mode was wanted only for the open; later transfers wait as usual. A failure to
  // clear it is ignored.
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}


// The last byte is 0xFF, which makes these eight bytes a negative number when read as a
// little-endian int64. An old-layout file starts with a positive span, so the two beginnings
// cannot be confused.
constexpr char kMagic[8] = {'O', 'R', 'V', 'A', 'N', 'T', '3', '\xFF'};
constexpr int64_t kSettingsSize = sizeof(TRpuSettings);  // 94
// 94 + 12 = 106 bytes: the point count lies at offset 94, the top level at 98 and the range at
// 102.
constexpr int64_t kRecHead = kSettingsSize + 12;         // block, N, top, range
constexpr int64_t kLegacyHead = 128;

// Offsets inside the 128-byte head of an old-layout record.
constexpr int kLgSpan = 0, kLgHalfSpan = 8, kLgFreq = 24, kLgRef = 36, kLgAtt = 52,
              kLgRBW = 64, kLgVBW = 80, kLgSweepTime = 88, kLgSweepMode = 92,
              kLgSpecMode = 100, kLgFilter = 108, kLgPoints = 112, kLgRange = 116,
              kLgFullScale = 120;

const char* const kEnvReadError = "Файл занят, поврежден или неправильный формат данных!";
const char* const kTraceReadError = "Файл поврежден или неправильный формат данных!";
const char* const kReadCaption = "ОШИБКА ЧТЕНИЯ!";

// Copies through memcpy because fields lie at unaligned offsets, such as an int32 at 94. Nothing
// is bounds-checked: the caller must hold sizeof(T) bytes at p.
template <class T>
T Get(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
// The width written is that of T, so callers spell the type out to fix the stored size whatever
// the argument's own type is.
template <class T>
void Put(std::string& out, T v) {
  char b[sizeof v];
  std::memcpy(b, &v, sizeof v);
  out.append(b, sizeof v);
}
// A four-byte length and then the bytes, with no terminator; ReadHeaderAt takes the four header
// texts back in this form.
void PutLString(std::string& out, const std::string& s) {
  Put<int32_t>(out, static_cast<int32_t>(s.size()));
  out += s;
}

// All n bytes at off through pread or pwrite, going on after a short transfer or an
// interruption; false on an error or at the end of the file.
template <class Byte, class Transfer>
bool WholeAt(Transfer transfer, int fd, Byte* p, std::size_t n, int64_t off) {
  // The offset is passed on each call, so the descriptor's own position plays no part and
  // TOrvantFile::Pos alone says where a record goes. Zero bytes to move succeed without a call.
  while (n > 0) {
    ssize_t r = transfer(fd, p, n, off);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
    off += r;
  }
  return true;
}

bool ReadAt(int fd, void* buf, std::size_t n, int64_t off) {
  return WholeAt(::pread, fd, static_cast<char*>(buf), n, off);
}

bool WriteAllAt(int fd, const char* p, std::size_t n, int64_t off) {
  return WholeAt(::pwrite, fd, p, n, off);
}

// The openers treat the -1 of a failed fstat like a file that is too short and refuse it without a
// message.
int64_t FileSize(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

void ReadError(const char* text) {
  dlg::MessageBox(text, kReadCaption, dlg::MB_OK | dlg::MB_ICONERROR);
}

std::string DeviceName(const TAfuDevice& d) { return AfuDeviceName(d.name); }

// A stored section's table; a section of no device (as "[Amplifier:Нет]" that earlier
// saves kept) has no rows and is not looked up.
void ParseStored(TAfuTable& t) {
  if (SectionDeviceName(t.Text).empty()) t.Clear();
  else t.Parse();
}

// Casting a double outside the int64 range is undefined, so such values are replaced first. The
// negated comparison also catches NaN, which gives 0; the infinities give half of the int64
// limits.
int64_t SaturateHz(double hz) {
  if (!(hz > -9.0e18)) return hz != hz ? 0 : INT64_MIN / 2;
  if (hz > 9.0e18) return INT64_MAX / 2;
  return static_cast<int64_t>(hz);  // truncates towards zero
}

// Two float curves after the 106-byte head: 1000 points take 8106 bytes.
int64_t CurrentRecordSize(int32_t n) { return static_cast<int64_t>(n) * 8 + kRecHead; }
// Two curves of doubles after 144 bytes, the 128-byte head and 16 more that the reader skips: 1000
// points take 16144 bytes.
int64_t LegacyEnvRecordSize(int32_t n) { return static_cast<int64_t>(n) * 16 + 144; }
// One uint32 and one double per point after the head: 1000 points take 12128 bytes.
int64_t LegacyTraceRecordSize(int32_t n) { return static_cast<int64_t>(n) * 12 + kLegacyHead; }

// Counts whole records only, so a cut-off tail is left out: 20000 bytes of 8106-byte records give
// 2. Empty or negative sizes give 0.
int32_t CountOf(int64_t bytes, int64_t recSize) {
  if (bytes <= 0 || recSize <= 0) return 0;
  int64_t c = bytes / recSize;
  return c > INT32_MAX ? INT32_MAX : static_cast<int32_t>(c);
}

// Receiver settings of an old-layout file, from the head of a record.
void LegacySettings(const char* h, TRpuSettings& b) {
  // Only the fields set here come from the old head; the rest of b keeps what the caller put
  // there. The reference level read here is also what LegacyScale returns as the top level.
  b.Span = Get<int64_t>(h + kLgSpan);
  b.HalfSpan = Get<int64_t>(h + kLgHalfSpan);
  b.Freq = Get<int64_t>(h + kLgFreq);
  b.RefLevel = Get<int32_t>(h + kLgRef);
  b.Att = Get<int32_t>(h + kLgAtt);
  b.RBW = Get<int64_t>(h + kLgRBW);
  b.VBW = Get<int64_t>(h + kLgVBW);
  b.SweepTime = Get<int32_t>(h + kLgSweepTime);
  b.SweepMode = Get<int32_t>(h + kLgSweepMode);
  b.SpecMode = Get<int32_t>(h + kLgSpecMode);
  b.FilterOrder = static_cast<int16_t>(Get<int8_t>(h + kLgFilter));
}

// Top level and range of an old-layout record head; false when the range does not
// fit (a damaged head).
bool LegacyScale(const char* h, int32_t& top, int32_t& range) {
  // The stored range is multiplied by ten in 64 bits so that the test sees the true product:
  // 214748365 gives 2147483650, just above the int32 limit, and is refused. On refusal top and
  // range stay untouched.
  int64_t r = static_cast<int64_t>(Get<int32_t>(h + kLgRange)) * 10;
  if (r < INT32_MIN || r > INT32_MAX) return false;
  top = Get<int32_t>(h + kLgRef);
  range = static_cast<int32_t>(r);
  return true;
}

// Receiver settings, top level and range from the head of a current-layout record.
void TakeCurrentHead(const char* head, TOrvantFile& f) {
  // Does not look at the point count between the settings and the top level; callers compare it
  // themselves before they rely on the curves.
  std::memcpy(&f.Settings, head, kSettingsSize);
  f.Top = Get<int32_t>(head + kSettingsSize + 4);
  f.Range = Get<int32_t>(head + kSettingsSize + 8);
}

// Settings, points and scale from the head of the first record of a current-layout
// file (f.Start set), and the number of whole records. Short: the file ends before the
// head (a file with no record yet); Bad: its point count is out of range.
enum class HeadResult { Ok, Short, Bad };

HeadResult ReadCurrentHead(int fd, int64_t size, TOrvantFile& f) {
  char head[kRecHead];
  // A failed read counts as Short as well, so it is refused without a message.
  if (size - f.Start < kRecHead || !ReadAt(fd, head, sizeof head, f.Start))
    return HeadResult::Short;
  const int32_t n = Get<int32_t>(head + kSettingsSize);
  if (n < 1 || n > kMaxPoints) return HeadResult::Bad;
  TakeCurrentHead(head, f);
  f.Points = n;
  // The count may be 0 although the head was read, when the file ends inside the first record's
  // curves.
  f.Count = CountOf(size - f.Start, CurrentRecordSize(n));
  return HeadResult::Ok;
}

}  // namespace

// Filled before an open is accepted, so a refused file leaves the stored texts of the object as
// they were. start is the offset of the first record.
struct TOrvantData::Header {
  bool legacy = false;
  int64_t start = 0;
  std::string texts[4];  // analyzer, antenna, amplifier, feeder
};

namespace {

// Reads the header: a current file starts with the magic (or eight zero bytes) and
// four length-prefixed texts; an old-layout file starts straight with a record whose
// span is positive. A file that ends inside the header is Short, not damaged.
template <class H>
HeadResult ReadHeaderAt(int fd, int64_t size, H& h) {
  char first[8];
  if (size < 8 || !ReadAt(fd, first, 8, 0)) return HeadResult::Short;
  static const char kZero[8] = {};
  // This test has to come before the span test below: eight zero bytes are a valid current
  // beginning but would fail as a span.
  if (std::memcmp(first, kMagic, 8) == 0 || std::memcmp(first, kZero, 8) == 0) {
    int64_t off = 8;
    for (std::string& t : h.texts) {
      char lb[4];
      if (size - off < 4 || !ReadAt(fd, lb, 4, off)) return HeadResult::Short;
      int32_t len = Get<int32_t>(lb);
      off += 4;
      if (len < 0) return HeadResult::Bad;
      // Checked before the text is sized, so a wrong length cannot ask for more memory than the
      // file has bytes. A zero length is a valid empty text.
      if (len > size - off) return HeadResult::Short;
      t.assign(static_cast<std::size_t>(len), '\0');
      if (len > 0 && !ReadAt(fd, t.data(), static_cast<std::size_t>(len), off))
        return HeadResult::Bad;
      off += len;
    }
    h.legacy = false;
    h.start = off;
    return HeadResult::Ok;
  }
  // The span is the first field of an old-layout record, so the bytes already read serve as the
  // test. There is no separate header: records start at 0 and the device texts are empty.
  if (Get<int64_t>(first) > 0) {
    h.legacy = true;
    h.start = 0;
    for (std::string& t : h.texts) t.clear();
    return HeadResult::Ok;
  }
  return HeadResult::Bad;
}

}  // namespace

TOrvantData::TOrvantData(std::string afuIniPath, TRPUdata* rec)
    : afuPath_(std::move(afuIniPath)), rec_(rec) {}

TOrvantData::~TOrvantData() {
  CloseFile(env_);
  CloseFile(trace_);
}

// Looked up on each call, so without a record of its own the object follows whatever
// SetHelperRecord has set by then.
TRPUdata* TOrvantData::Record() const { return rec_ ? rec_ : HelperRecord(); }

// The analyzer and device texts of a header just read become the stored ones.
void TOrvantData::TakeHeaderTexts(Header& h) {
  // Only the texts are taken over; the stored tables are parsed later, in LoadCurrentAfu, when a
  // recalculation is wanted. h is spent after this.
  AnalyzerText = std::move(h.texts[0]);
  StoredAnt.Text = std::move(h.texts[1]);
  StoredAmp.Text = std::move(h.texts[2]);
  StoredFdr.Text = std::move(h.texts[3]);
}

// Sets Fd to -1 so that a second call does nothing. Only the descriptor is reset; name, settings
// and positions stay.
void TOrvantData::CloseFile(TOrvantFile& file) {
  if (file.Fd >= 0) ::close(file.Fd);
  file.Fd = -1;
}

// ---------------------------------------------------------------- corrections

double TOrvantData::StoredCorrection(int64_t hz) {
  // Antenna and feeder values are added and the amplifier's is subtracted: 10, 20 and 3 give 10 -
  // 20 + 3 = -7. CurrentCorrection uses the same signs, so the two can be subtracted from each
  // other.
  return InterpAFUTableHz(StoredAnt, hz) - InterpAFUTableHz(StoredAmp, hz) +
         InterpAFUTableHz(StoredFdr, hz);
}

double TOrvantData::CurrentCorrection(int64_t hz) {
  return InterpAFUTableHz(CurAnt, hz) - InterpAFUTableHz(CurAmp, hz) +
         InterpAFUTableHz(CurFdr, hz);
}

// Prepares all six tables, so it must run before StoredCorrection and CurrentCorrection are
// compared. The stored ones come from the header texts of the opened file, the current ones from
// the ini sections of the selected devices.
void TOrvantData::LoadCurrentAfu() {
  ParseStored(StoredAnt);
  ParseStored(StoredAmp);
  ParseStored(StoredFdr);
  const std::string ini = ReadAfuIni(afuPath_);
  std::string ant, amp, fdr;
  if (AfuSet != nullptr) {
    ant = DeviceName(AfuSet->antenna);
    amp = DeviceName(AfuSet->amplifier);
    fdr = DeviceName(AfuSet->feeder);
  }
  CurAnt.Text = GetIniSection(ini, "Antenna:" + ant, false);
  CurAmp.Text = GetIniSection(ini, "Amplifier:" + amp, false);
  CurFdr.Text = GetIniSection(ini, "Feeder:" + fdr, false);
  CurAnt.Parse();
  CurAmp.Parse();
  CurFdr.Parse();
}

// Returns 1 when there is nothing to ask, otherwise the dialog's answer. The outcome for later
// steps is in RecalcMark, 2 after a yes, and in Declined, set by any other answer. Both are reset
// first so that an earlier file's answer does not carry over.
int32_t TOrvantData::CheckAfu(const std::string& what) {
  RecalcMark = 0;
  Declined = false;
  if (AfuSet == nullptr) return 1;
  const std::string sAnt = SectionDeviceName(StoredAnt.Text);
  const std::string sAmp = SectionDeviceName(StoredAmp.Text);
  const std::string sFdr = SectionDeviceName(StoredFdr.Text);
  const std::string cAnt = DeviceName(AfuSet->antenna);
  const std::string cAmp = DeviceName(AfuSet->amplifier);
  const std::string cFdr = DeviceName(AfuSet->feeder);

  auto describe = [](const std::string& ant, const std::string& amp, const std::string& fdr) {
    // Without an antenna the whole path counts as uncorrected, even if an amplifier or feeder is
    // named.
    if (ant.empty()) return std::string(" без учета АФУ\n");
    std::string t = " с антенной: '" + ant + "'\n";
    if (!amp.empty()) t += "с усилителем: '" + amp + "'\n";
    if (!fdr.empty()) t += "с фидером: '" + fdr + "'\n";
    return t;
  };

  std::string text;
  if (!sAnt.empty() && cAnt.empty()) {
    text = describe(sAnt, sAmp, sFdr);
  } else if (sAnt.empty() && !cAnt.empty()) {
    text = " без учета АФУ\n";
  } else if (!sAnt.empty() && (sAnt != cAnt || sAmp != cAmp || sFdr != cFdr)) {
    // Another antenna, or the same one with another amplifier or feeder: name both
    // paths and let the operator choose.
    text = describe(sAnt, sAmp, sFdr) + "Сейчас выбраны:\n" + describe(cAnt, cAmp, cFdr);
  } else {
    // Reached when all three names agree, or when neither side has an antenna; in that case
    // differing amplifiers or feeders raise no question.
    return 1;
  }
  const int answer = dlg::MessageBox("Измерения " + what + " ранее проводились:\n" + text +
                                         "Пересчитать данные таблицы по текущим АФУ?",
                                     "ВНИМАНИЕ!", dlg::MB_YESNO | dlg::MB_ICONWARNING);
  if (answer == dlg::mrYes) {
    RecalcMark = 2;
    LoadCurrentAfu();
  } else {
    Declined = true;
  }
  return answer;
}

// ---------------------------------------------------------------- writing

bool TOrvantData::BuildHeader(bool headOnly, std::string& out) {
  out.assign(kMagic, 8);
  // With a device set the texts come from the ini file; without one the texts already held, such
  // as those of the file opened last, are copied on. headOnly needs a set, since it has only
  // device names to go by.
  if (AfuSet != nullptr || headOnly) {
    if (AfuSet == nullptr) return false;  // no devices to name
    TRPUdata* r = Record();
    const char* an = r != nullptr ? r->AnalyzerName : nullptr;
    const std::string ini = ReadAfuIni(afuPath_);
    PutLString(out, GetIniSection(ini, std::string("Analyzer:") + (an ? an : ""), true));
    PutLString(out, GetIniSection(ini, "Antenna:" + DeviceName(AfuSet->antenna), headOnly));
    PutLString(out, GetIniSection(ini, "Amplifier:" + DeviceName(AfuSet->amplifier), headOnly));
    PutLString(out, GetIniSection(ini, "Feeder:" + DeviceName(AfuSet->feeder), headOnly));
  } else {
    PutLString(out, AnalyzerText);
    PutLString(out, StoredAnt.Text);
    PutLString(out, StoredAmp.Text);
    PutLString(out, StoredFdr.Text);
  }
  return true;
}

// Pos moves only after a complete write, so after a failure it still marks the start of the record
// and a repeated write covers the partial bytes.
bool TOrvantData::WriteAt(TOrvantFile& file, const std::string& bytes) {
  if (file.Fd >= 0 && WriteAllAt(file.Fd, bytes.data(), bytes.size(), file.Pos)) {
    file.Pos += static_cast<int64_t>(bytes.size());
    return true;
  }
  ReportWriteError(file);
  return false;
}

void TOrvantData::ReportWriteError(TOrvantFile& file) {
  // The flag belongs to the file, so a run of failing records shows one message instead of one for
  // each.
  if (file.WriteReported) return;
  file.WriteReported = true;
  dlg::MessageBox("Ошибка записи файла '" + file.Name + "'!", "ОШИБКА ЗАПИСИ!",
                  dlg::MB_OK | dlg::MB_ICONERROR);
}

bool TOrvantData::Create(TOrvantFile& file, const std::string& name, TAfuSet* set,
                         bool headOnly) {
  TRPUdata* r = Record();
  if (r == nullptr) return false;
  const int32_t n = r->Points;
  if (n < 1 || n > kMaxPoints) return false;
  if (headOnly && set == nullptr) return false;
  // Must be set before BuildHeader, which takes the device names from it.
  AfuSet = set;
  std::string head;
  // The header is built before the old file is closed and before the open below truncates the
  // target, so a refusal up to here costs neither.
  if (!BuildHeader(headOnly, head)) return false;
  CloseFile(file);
  file = TOrvantFile{};
  file.Name = name;
  // Opened for reading too, so records can be read back through the same descriptor. A failed open
  // returns false without a message, while a failed header write is reported by WriteAt.
  int fd = OpenRegular(name, O_RDWR | O_CREAT | O_TRUNC);
  if (fd < 0) return false;
  file.Fd = fd;
  file.Legacy = false;
  file.Points = n;
  file.Top = r->TopLevel;
  file.Range = r->DynRange;
  if (!WriteAt(file, head)) {
    CloseFile(file);
    return false;
  }
  // Records are counted and located from here, just behind the header, whose length depends on its
  // texts.
  file.Start = file.Pos;
  return true;
}

bool TOrvantData::CreateEnvFile(const std::string& name, TAfuSet* set) {
  if (!Create(env_, name, set, false)) {
    // With the curves empty, WriteEnvRecord and ReadEnvRecord refuse and EnvThreshold has nothing
    // to work on.
    Mean.clear();
    Deviation.clear();
    ThresholdCurve.clear();
    return false;
  }
  const std::size_t n = static_cast<std::size_t>(env_.Points);
  Mean.assign(n, 0.0f);
  Deviation.assign(n, 0.0f);
  ThresholdCurve.assign(n, 0.0f);
  return true;
}

// Appends Mean and Deviation at Pos under the caller's settings block, while top level and range
// come from the shared record.
bool TOrvantData::WriteEnvRecord(const TRpuSettings* block) {
  TRPUdata* r = Record();
  if (block == nullptr || r == nullptr || !env_.IsOpen() || env_.Legacy) return false;
  const int32_t n = r->Points;
  // Every record of a file has the same size, so a record whose point count has changed since the
  // file was created is refused.
  if (n != env_.Points || Mean.size() < static_cast<std::size_t>(n) ||
      Deviation.size() < static_cast<std::size_t>(n))
    return false;
  buf_.clear();
  buf_.append(reinterpret_cast<const char*>(block), kSettingsSize);
  Put<int32_t>(buf_, n);
  Put<int32_t>(buf_, r->TopLevel);
  Put<int32_t>(buf_, r->DynRange);
  buf_.append(reinterpret_cast<const char*>(Mean.data()), n * sizeof(float));
  buf_.append(reinterpret_cast<const char*>(Deviation.data()), n * sizeof(float));
  if (!WriteAt(env_, buf_)) return false;
  int32_t c = CountOf(env_.Pos - env_.Start, CurrentRecordSize(n));
  // Count only grows: rewriting an earlier record after Pos was moved back must not hide the later
  // ones.
  if (c > env_.Count) env_.Count = c;
  return true;
}

bool TOrvantData::CreateTraceFile(const std::string& name, TAfuSet* set, bool headOnly) {
  if (!Create(trace_, name, set, headOnly)) {
    TraceLevels.clear();
    return false;
  }
  TraceLevels.assign(static_cast<std::size_t>(trace_.Points), 0.0f);
  return true;
}

// Levels come straight from the shared record and thresholds from Threshold; TraceLevels is not
// written. Pos decides whether this appends or overwrites, see SeekTraceRecord.
bool TOrvantData::WriteTraceRecord() {
  TRPUdata* r = Record();
  // An old-layout file is never written: a current record in it would break it.
  if (r == nullptr || !trace_.IsOpen() || trace_.Legacy) return false;
  const int32_t n = r->Points;
  // Equality also bounds n, because trace_.Points was held to kMaxPoints when the file was created
  // or opened.
  if (n != trace_.Points) return false;
  const char* base = reinterpret_cast<const char*>(r);
  buf_.clear();
  buf_.append(base + offsetof(TRPUdata, Settings), kSettingsSize);
  Put<int32_t>(buf_, n);
  Put<int32_t>(buf_, r->TopLevel);
  Put<int32_t>(buf_, r->DynRange);
  buf_.append(base + offsetof(TRPUdata, Levels), n * sizeof(float));
  buf_.append(reinterpret_cast<const char*>(Threshold), n * sizeof(float));
  if (!WriteAt(trace_, buf_)) return false;
  int32_t c = CountOf(trace_.Pos - trace_.Start, CurrentRecordSize(n));
  if (c > trace_.Count) trace_.Count = c;
  return true;
}

// ---------------------------------------------------------------- reading

bool TOrvantData::OpenEnvFile(const std::string& name, TAfuSet* set) {
  return OpenEnv(name, set, true);
}

// check = false skips the device question; Recalculate uses it to reopen the file it has just
// rewritten.
bool TOrvantData::OpenEnv(const std::string& name, TAfuSet* set, bool check) {
  int fd = OpenRegular(name, O_RDONLY);
  if (fd < 0) return false;
  // Only a damaged file is reported here; one that ends before its first record (a run
  // stopped early) is refused quietly and the caller says what it was doing.
  auto refuse = [&](bool message) {
    ::close(fd);
    if (message) ReadError(kEnvReadError);
    return false;
  };
  const int64_t size = FileSize(fd);
  Header h;
  HeadResult hr = size < 0 ? HeadResult::Short : ReadHeaderAt(fd, size, h);
  if (hr != HeadResult::Ok) return refuse(hr == HeadResult::Bad);

  TOrvantFile f;
  f.Name = name;
  f.Legacy = h.legacy;
  f.Start = h.start;
  f.Settings = env_.Settings;  // an old-layout head leaves the other fields as they were
  if (h.legacy) {
    char lh[kLegacyHead];
    if (size < kLegacyHead || !ReadAt(fd, lh, sizeof lh, 0)) return refuse(false);
    const int32_t n = Get<int32_t>(lh + kLgPoints);
    // The point count sizes the curves and the record stride, so it is limited before either is
    // computed.
    if (n < 1 || n > kMaxPoints || !LegacyScale(lh, f.Top, f.Range)) return refuse(true);
    f.Points = n;
    f.Count = CountOf(size, LegacyEnvRecordSize(n));
    LegacySettings(lh, f.Settings);
  } else {
    hr = ReadCurrentHead(fd, size, f);
    if (hr != HeadResult::Ok) return refuse(hr == HeadResult::Bad);
    TRPUdata* r = Record();
    // With a device set, a current-layout file must match the point count of the shared record. A
    // mismatch is not damage, so it is refused without a message.
    if (set != nullptr && (r == nullptr || f.Points != r->Points)) return refuse(false);
  }
  f.Pos = f.Start;
  f.Fd = fd;

  // The old descriptor must be closed before the assignment overwrites its number. From here on
  // nothing refuses the file, so the object's state may change.
  CloseFile(env_);
  env_ = std::move(f);
  AfuSet = set;
  TakeHeaderTexts(h);
  const std::size_t n = static_cast<std::size_t>(env_.Points);
  Mean.assign(n, 0.0f);
  Deviation.assign(n, 0.0f);
  ThresholdCurve.assign(n, 0.0f);
  if (!check) {
    RecalcMark = 0;
    Declined = false;
    return true;
  }
  CheckAfu("радиозагрузки");
  // Without a whole record there is nothing to recalculate: the file stays as it is.
  if (RecalcMark != 0 && env_.Count > 0) return Recalculate();
  return true;
}

// Reads the record at Pos and moves Pos past it only on success. The end of the file is reported
// as an error here, so callers should loop by Count.
bool TOrvantData::ReadEnvRecord() {
  if (!env_.IsOpen()) return false;
  const int32_t n = env_.Points;
  const std::size_t nn = static_cast<std::size_t>(n);
  if (Mean.size() < nn || Deviation.size() < nn) return false;
  if (!env_.Legacy) {
    const int64_t size = CurrentRecordSize(n);
    buf_.resize(static_cast<std::size_t>(size));
    if (!ReadAt(env_.Fd, buf_.data(), buf_.size(), env_.Pos) ||
        Get<int32_t>(buf_.data() + kSettingsSize) != n) {
      ReadError(kEnvReadError);
      return false;
    }
    const char* p = buf_.data();
    // Settings, top level and range belong to each record, so they are refreshed with every read.
    TakeCurrentHead(p, env_);
    std::memcpy(Mean.data(), p + kRecHead, nn * sizeof(float));
    std::memcpy(Deviation.data(), p + kRecHead + n * 4, nn * sizeof(float));
    env_.Pos += size;
    return true;
  }
  const int64_t size = LegacyEnvRecordSize(n);
  buf_.resize(static_cast<std::size_t>(size));
  int32_t top = 0, range = 0;
  if (!ReadAt(env_.Fd, buf_.data(), buf_.size(), env_.Pos) ||
      Get<int32_t>(buf_.data() + kLgPoints) != n || !LegacyScale(buf_.data(), top, range)) {
    ReadError(kEnvReadError);
    return false;
  }
  const char* p = buf_.data();
  // For old records only the frequency is refreshed; the other settings stay as taken from the
  // first head on opening.
  env_.Settings.Freq = Get<int64_t>(p + kLgFreq);
  env_.Top = top;
  env_.Range = range;
  // The means start at 128 + 16 = 144 and the deviations 8n bytes later, which ends exactly at the
  // 16n + 144 of LegacyEnvRecordSize.
  const char* m = p + kLegacyHead + 16;
  const char* d = m + nn * 8;
  for (std::size_t j = 0; j < nn; ++j) {
    Mean[j] = static_cast<float>(Get<double>(m + j * 8));
    Deviation[j] = static_cast<float>(Get<double>(d + j * 8));
  }
  env_.Pos += size;
  return true;
}

void TOrvantData::CloseEnvFile() {
  CloseFile(env_);
  Mean.clear();
  Deviation.clear();
  ThresholdCurve.clear();
}

// Builds ThresholdCurve from the current Mean and Deviation, so a record must be read or filled in
// first. n is cut to the shortest of the three curves; a negative n does nothing.
void TOrvantData::EnvThreshold(int32_t n) {
  std::size_t cnt = n < 0 ? 0 : static_cast<std::size_t>(n);
  if (cnt > kMaxPoints) cnt = kMaxPoints;
  if (cnt > ThresholdCurve.size()) cnt = ThresholdCurve.size();
  if (cnt > Mean.size()) cnt = Mean.size();
  if (cnt > Deviation.size()) cnt = Deviation.size();
  float* c = ThresholdCurve.data();
  // The threshold lies 3.6 deviations above the mean: a mean of -100 with a deviation of 2 gives
  // -92.8.
  for (std::size_t i = 0; i < cnt; ++i) c[i] = Mean[i] + Deviation[i] * 3 * 1.2f;
  if (cnt < 2) return;
  float copy[kMaxPoints];
  // Each round raises a point to the highest of itself and its two neighbours, so three rounds
  // widen a peak by three points on each side: one at index 10 ends up covering 7 to 13.
  for (int step = 0; step < 3; ++step) {
    std::memcpy(copy, c, cnt * sizeof(float));
    for (std::size_t i = 0; i + 1 < cnt; ++i)
      if (copy[i + 1] > c[i]) c[i] = copy[i + 1];
    // The pass to the right must compare with a copy; in place, a raised point would raise the
    // next one and a peak would run on to the end of the curve.
    std::memcpy(copy, c, cnt * sizeof(float));
    for (std::size_t i = 1; i < cnt; ++i)
      if (copy[i - 1] > c[i]) c[i] = copy[i - 1];
  }
}

// Rewrites the open environment file for the selected antenna path: every mean level
// moves by the difference of the current and the stored corrections at its point.
// The new file is written beside the old one and renamed over it, so a failure at any
// step leaves the old file whole.
bool TOrvantData::Recalculate() {
  // Name and set are copied because env_ is closed and replaced before they are needed for the
  // last time.
  const std::string name = env_.Name;
  // Beside the original, so the rename stays within one file system.
  const std::string tmp = name + "~";
  TAfuSet* set = AfuSet;
  std::string head;
  if (!BuildHeader(false, head)) return false;
  TOrvantFile out;
  out.Name = tmp;
  out.Fd = OpenRegular(tmp, O_WRONLY | O_CREAT | O_TRUNC);
  if (out.Fd < 0) {
    ReportWriteError(out);
    CloseEnvFile();
    return false;
  }
  auto fail = [&]() {
    CloseFile(out);
    ::unlink(tmp.c_str());
    CloseEnvFile();
    return false;
  };
  if (!WriteAt(out, head)) return fail();
  const int32_t n = env_.Points;
  const std::size_t nn = static_cast<std::size_t>(n);
  std::string rec;
  // Starts at the first record because OpenEnv has just set Pos to Start. Only whole records are
  // carried over, and old-layout ones come out in the current layout.
  for (int32_t k = 0; k < env_.Count; ++k) {
    if (!ReadEnvRecord()) return fail();
    const TRpuSettings b = env_.Settings;
    // Worked in doubles so that extreme stored settings cannot overflow an int64. With Freq 100
    // MHz, HalfSpan 10 MHz, Span 20 MHz and 1000 points, start is 90 MHz, step is 20 kHz and point
    // 500 lies at 100 MHz.
    const double start = static_cast<double>(b.Freq) - static_cast<double>(b.HalfSpan);
    const double step = static_cast<double>(b.Span) / n;
    for (std::size_t j = 0; j < nn; ++j) {
      const int64_t f = SaturateHz(start + static_cast<double>(j) * step);
      // Takes the stored correction out and puts the current one in: stored 5 and current 8 raise
      // the mean by 3. Deviation is copied unchanged, since a constant shift does not alter the
      // spread.
      Mean[j] += static_cast<float>(CurrentCorrection(f) - StoredCorrection(f));
    }
    rec.clear();
    rec.append(reinterpret_cast<const char*>(&b), kSettingsSize);
    Put<int32_t>(rec, n);
    Put<int32_t>(rec, env_.Top);
    Put<int32_t>(rec, env_.Range);
    rec.append(reinterpret_cast<const char*>(Mean.data()), nn * sizeof(float));
    rec.append(reinterpret_cast<const char*>(Deviation.data()), nn * sizeof(float));
    if (!WriteAt(out, rec)) return fail();
  }
  // The data must reach the disk before the rename, or a crash could leave the real name on an
  // incomplete file.
  if (::fsync(out.Fd) != 0) {
    ReportWriteError(out);
    return fail();
  }
  const int fd = out.Fd;
  // Cleared before the close so that fail() does not close the same descriptor again. The result
  // of close is checked because some file systems report a write error only there.
  out.Fd = -1;
  if (::close(fd) != 0) {
    ReportWriteError(out);
    return fail();
  }
  CloseEnvFile();
  if (std::rename(tmp.c_str(), name.c_str()) != 0) {
    ::unlink(tmp.c_str());
    // The message should name the operator's file, not the temporary one.
    out.Name = name;
    ReportWriteError(out);
    return false;
  }
  // The header now names the current devices: no question on reopening.
  return OpenEnv(name, set, false);
}

bool TOrvantData::OpenTraceFile(const std::string& name, TAfuSet* set) {
  // Opened for writing as well, so that WriteTraceRecord can add to an existing file; one without
  // write permission is therefore not opened.
  int fd = OpenRegular(name, O_RDWR);
  if (fd < 0) return false;
  auto refuse = [&](bool message = true) {
    ::close(fd);
    if (message) ReadError(kTraceReadError);
    return false;
  };
  const int64_t size = FileSize(fd);
  Header h;
  HeadResult hr = size < 0 ? HeadResult::Short : ReadHeaderAt(fd, size, h);
  if (hr != HeadResult::Ok) return refuse(hr == HeadResult::Bad);

  TOrvantFile f;
  f.Name = name;
  f.Legacy = h.legacy;
  f.Start = h.start;
  f.Settings = trace_.Settings;
  if (h.legacy) {
    char lh[kLegacyHead];
    if (size < kLegacyHead || !ReadAt(fd, lh, sizeof lh, 0)) return refuse(false);
    const int32_t n = Get<int32_t>(lh + kLgPoints);
    // A zero full scale is refused because ReadTraceRecord divides by it. Old trace files also
    // need at least 100 points.
    if (n < 100 || n > kMaxPoints || Get<int32_t>(lh + kLgFullScale) == 0 ||
        !LegacyScale(lh, f.Top, f.Range))
      return refuse();
    f.Points = n;
    f.Count = CountOf(size, LegacyTraceRecordSize(n));
    LegacySettings(lh, f.Settings);
  } else {
    hr = ReadCurrentHead(fd, size, f);
    if (hr != HeadResult::Ok) return refuse(hr == HeadResult::Bad);
  }
  f.Pos = f.Start;
  f.Fd = fd;

  CloseFile(trace_);
  trace_ = std::move(f);
  AfuSet = set;
  TakeHeaderTexts(h);
  TraceLevels.assign(static_cast<std::size_t>(trace_.Points), 0.0f);
  // The answer only sets RecalcMark and Declined; the trace file itself is not rewritten and the
  // open succeeds either way.
  CheckAfu("");
  return true;
}

// Moves Pos without touching the file. k equal to Count is allowed and is the place to append:
// with 1000 points, Start 500 and k = 2 it gives 500 + 2 * 8106 = 16712.
bool TOrvantData::SeekTraceRecord(int32_t k) {
  if (!trace_.IsOpen() || k < 0 || k > trace_.Count) return false;
  const int64_t size = trace_.Legacy ? LegacyTraceRecordSize(trace_.Points)
                                     : CurrentRecordSize(trace_.Points);
  trace_.Pos = trace_.Start + static_cast<int64_t>(k) * size;
  return true;
}

bool TOrvantData::ReadTraceRecord() {
  if (!trace_.IsOpen()) return false;
  const int32_t n = trace_.Points;
  const std::size_t nn = static_cast<std::size_t>(n);
  if (TraceLevels.size() < nn) return false;
  if (!trace_.Legacy) {
    const int64_t size = CurrentRecordSize(n);
    buf_.resize(static_cast<std::size_t>(size));
    // Running past the last record returns false without a message, so a caller may read until
    // false; only a record that contradicts the file is reported.
    if (!ReadAt(trace_.Fd, buf_.data(), buf_.size(), trace_.Pos)) return false;
    const char* p = buf_.data();
    if (Get<int32_t>(p + kSettingsSize) != n) {
      ReadError(kTraceReadError);
      return false;
    }
    TakeCurrentHead(p, trace_);
    std::memcpy(TraceLevels.data(), p + kRecHead, nn * sizeof(float));
    // Overwrites the same Threshold that WriteTraceRecord stores, so thresholds set before this
    // read are replaced.
    std::memcpy(Threshold, p + kRecHead + n * 4, nn * sizeof(float));
    trace_.Pos += size;
    return true;
  }
  const int64_t size = LegacyTraceRecordSize(n);
  buf_.resize(static_cast<std::size_t>(size));
  if (!ReadAt(trace_.Fd, buf_.data(), buf_.size(), trace_.Pos)) return false;
  const char* p = buf_.data();
  // Each record carries its own reference level, range and full scale: the raw levels
  // are scaled by those of their own record.
  int32_t top = 0, range = 0;
  const int32_t full = Get<int32_t>(p + kLgFullScale);
  if (Get<int32_t>(p + kLgPoints) != n || full == 0 || !LegacyScale(p, top, range)) {
    ReadError(kTraceReadError);
    return false;
  }
  trace_.Settings.Freq = Get<int64_t>(p + kLgFreq);
  trace_.Top = top;
  trace_.Range = range;
  const char* raw = p + kLegacyHead;
  const char* thr = raw + nn * 4;
  // Maps raw 0 to top - range and raw full to top. With top -20, range 100 and full 1000, a raw
  // 500 gives 500 * 0.1 - 120 = -70. The thresholds are stored as levels already and are not
  // scaled.
  const double scale = static_cast<double>(range) / full;
  const double base = static_cast<double>(top) - range;
  for (std::size_t j = 0; j < nn; ++j) {
    TraceLevels[j] = static_cast<float>(Get<uint32_t>(raw + j * 4) * scale + base);
    Threshold[j] = static_cast<float>(Get<double>(thr + j * 8));
  }
  trace_.Pos += size;
  return true;
}

// Emptying TraceLevels drops the last record's levels; Threshold keeps its values.
void TOrvantData::CloseTraceFile() {
  CloseFile(trace_);
  TraceLevels.clear();
}

}  // namespace orv

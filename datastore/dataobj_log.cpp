// The file layer of the table store: unit globals, the error log, checked file
// operations with damaged-file handling, copies with a free-space check, BLOB names.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "clock.h"
#include "dataobj.h"
#include "kvutils.h"
#include "kvutils_internal.h"
#include "progdir.h"

namespace dobj {

// Opens, creates, reads, writes and copies the store's files, with failures of the checked calls
// ending as a line in ERROR.LOG and an EIUS exception. WrErrLog is their common exit: it goes
// through WriteLine, which calls ErrProc, trims the log and appends to it, and it doesn't return,
// so code after such a call can count on success. FlOpen and FlCreate note path and handle through
// Remember; FileWr takes the name for its messages from there, and FileDamaged finds there the
// file to move into MUSOR. SysDir locates the log, MUSOR and the disk whose free space is tested,
// while WorkDir is the base for relative data names.
std::string WorkDir;
std::string SysDir;
int32_t LogLevel = 2;
int32_t LogSize = 40;
TErrProc ErrProc;
std::string RenBLOB;
TShowBlock onShowBlock = nullptr;
TonMsgDlg onMsgDlg;
bool DebugMode = false, bDebugNew = false;

// The static flag makes a second call return at once, so handlers and levels that the program has
// set since the first one aren't reset.
void DataObjStartup() {
  static bool done = false;
  if (done) return;
  done = true;
  RenBLOB.clear();
  ErrProc = nullptr;
  onMsgDlg = nullptr;
  DebugMode = false;
  LogSize = 40;
  LogLevel = 2;
  try {
    // If the folder can't be found SysDir stays empty, which CheckFreeSpace and WriteLine take as
    // a reason to skip their free-space tests.
    SysDir = orv::ProgramFolder();
  } catch (...) {
    SysDir.clear();
  }
}

void DataObjShutdown() {
  SysDir.clear();
  WorkDir.clear();
}

namespace {
// The unit starts when the program (or the plug-in) is loaded.
struct UnitStart {
  // Defined below the globals in the same source file, so they are constructed before startup
  // assigns to them and destroyed only after shutdown has cleared them.
  UnitStart() { DataObjStartup(); }
  ~UnitStart() { DataObjShutdown(); }
} unitStart;

// The last file opened or created through FlOpen/FlCreate.
std::string lastName;   // full path
int lastHandle = -1;
// The handle that a damaged-file report closed: its number may already belong to a file
// opened since, so closing it "again" would close that file.
int damagedHandle = -1;

void Remember(const std::string& path, int fd) {
  lastName = path;
  lastHandle = fd;
  // The system has given the number of the closed damaged file to a new one, so the mark must go,
  // or FlCloseIfOpen would skip the new file and leave it open.
  if (fd == damagedHandle) damagedHandle = -1;
}

std::string ShortName(const std::string& s) { return s.size() > 63 ? s.substr(0, 63) : s; }

std::string Folder(const std::string& path) {
  size_t p = path.rfind('/');
  return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

std::string BaseName(const std::string& path) {
  size_t p = path.rfind('/');
  return p == std::string::npos ? path : path.substr(p + 1);
}

// Free bytes on the disk holding dir; -1 when unknown.
int64_t FreeBytes(const std::string& dir) {
  struct statvfs st;
  std::string d = NativePath(dir);
  if (d.empty()) d = ".";
  if (statvfs(d.c_str(), &st) != 0) return -1;
  // f_bavail counts the blocks open to ordinary users and f_frsize is the size of one; both are
  // widened to 64 bits before multiplying.
  return int64_t(st.f_bavail) * int64_t(st.f_frsize);
}

// Repeats partial and interrupted writes until all n bytes are out. It reports failure by its
// result instead of through WrErrLog, because the log itself is written with it and would
// otherwise call itself.
bool WriteAll(int fd, const void* p, size_t n) {
  const char* c = static_cast<const char*>(p);
  while (n > 0) {
    ssize_t w = ::write(fd, c, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    c += w;
    n -= size_t(w);
  }
  return true;
}

// Keeps the last keep bytes of the log: the tail is written to "tmp.log" beside it and
// renamed over the log, so an interruption leaves either the old or the trimmed log.
void TrimLog(const std::string& path, int64_t limit, int64_t keep) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  // The file is longer than limit, and limit is larger than keep, so the offset st_size - keep
  // used below can't be negative.
  if (fstat(fd, &st) != 0 || st.st_size <= limit) {
    ::close(fd);
    return;
  }
  std::vector<char> tail(static_cast<size_t>(keep));
  ssize_t got = ::pread(fd, tail.data(), tail.size(), st.st_size - keep);
  ::close(fd);
  // A short read means the log changed meanwhile or couldn't be read; it is then left as it is.
  if (got != ssize_t(keep)) return;
  std::string tmp = Folder(path) + "tmp.log";
  int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return;
  bool ok = WriteAll(out, tail.data(), tail.size());
  ok = (::fsync(out) == 0) && ok;
  ::close(out);
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) ::unlink(tmp.c_str());
}

void WriteLine(const std::string& msg, bool isError) {
  // The test is skipped without a SysDir and for one that starts with a backslash. An unknown
  // amount (-1) passes.
  if (!SysDir.empty() && SysDir[0] != '\\') {
    int64_t fb = FreeBytes(SysDir);
    // Thrown directly, not through WrErrLog, which would come back here and meet the same full
    // disk.
    if (fb >= 0 && fb < 10000) throw EIUS("Переполнение диска!!!???###");
  }
  if (isError) {
    // The caller's handler sees each error once; an error inside it (or one it throws)
    // doesn't recurse here, and the error being reported is logged and raised anyway.
    static thread_local bool inErrProc = false;
    if (ErrProc && !inErrProc) {
      inErrProc = true;
      try {
        ErrProc(msg);
      } catch (...) {
      }
      inErrProc = false;
    }
    // With a LogSize of 0 or less an error isn't written to the file; it is still raised.
    if (LogSize <= 0) throw EIUS(msg);
  }
  std::string path = ErrorLogPath();
  // Trimming starts one KiB above the size kept, so the log isn't rewritten for each new line.
  // With LogSize 40 a log over 41984 bytes is cut to its last 40960.
  if (LogSize > 0) TrimLog(path, (int64_t(LogSize) + 1) * 1024, int64_t(LogSize) * 1024);
  std::string line = isError ? kv::DTS_ToStr(orv::Now()) + " " + WorkDir + " Error:" + msg : msg;
  line += "\r\n";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  // A log that can't be opened is no error of its own: the line is dropped, and WrErrLog still
  // raises the original message.
  if (fd < 0) return;
  WriteAll(fd, line.data(), line.size());
  ::close(fd);
}

}  // namespace

std::string NativePath(const std::string& s) { return kv::detail::NativePath(s); }

// A colon anywhere counts as absolute, which covers names with a drive letter; FileDelete then
// leaves out WorkDir.
bool IsAbsolutePath(const std::string& s) {
  return !s.empty() && (s[0] == '/' || s[0] == '\\' || s.find(':') != std::string::npos);
}

std::string ErrorLogPath() {
  std::string dir = NativePath(SysDir);
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + "ERROR.LOG";
}

// Doesn't return: either this throw or one inside WriteLine leaves the function. Callers rely on
// that and put no return after the call, so they must release their handles first.
void WrErrLog(const std::string& msg) {
  WriteLine(msg, true);
  throw EIUS(msg);
}

// A line is written when its level is at most LogLevel: with the default 2, level 2 is logged and
// level 3 is dropped. ErrProc isn't called, but a nearly full disk still raises EIUS.
void WrLog(const std::string& msg, int level) {
  if (LogLevel >= level) WriteLine(msg, false);
}

int FlOpen(const std::string& name, int mode) {
  std::string p = NativePath(name);
  int flags = mode == fmOpenWrite ? O_WRONLY : mode == fmOpenReadWrite ? O_RDWR : O_RDONLY;
  // Non-blocking: a named pipe in place of the file must not hold the caller. Only
  // regular files are opened (and devices for writing).
  int fd = ::open(p.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) WrErrLog("TDataObj.Нельзя открыть файл " + name);
  struct stat st;
  // The check is made on the open handle, not on the path, so it applies to the very file that
  // will be used. Character devices pass only when opened for writing.
  if (fstat(fd, &st) != 0 ||
      !(S_ISREG(st.st_mode) || (flags != O_RDONLY && S_ISCHR(st.st_mode)))) {
    ::close(fd);
    WrErrLog("TDataObj.Нельзя открыть файл " + name);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  Remember(p, fd);
  return fd;
}

int FlCreate(const std::string& name) {
  std::string p = NativePath(name);
  int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) WrErrLog("TDataObj.Нельзя создать файл " + name);
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    ::close(fd);  // writing into a pipe could block for ever
    WrErrLog("TDataObj.Нельзя создать файл " + name);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  Remember(p, fd);
  return fd;
}

// Handles of 0 and below are ignored, so -1 can stand for "not open". Forgetting lastHandle keeps
// FileDamaged from taking a later file with the same number for this one.
void FlClose(int handle) {
  if (handle <= 0) return;
  ::close(handle);
  if (handle == lastHandle) lastHandle = -1;
}

// Returns only when all n bytes are written. A full disk, a size limit and a used-up quota share
// the disk-full message, as does a write that takes 0 bytes; other errors get the plain write
// message.
void FileWr(int handle, const void* buf, int64_t n) {
  const char* c = static_cast<const char*>(buf);
  while (n > 0) {
    ssize_t w = ::write(handle, c, size_t(n));
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != ENOSPC && errno != EFBIG && errno != EDQUOT)
      WrErrLog("Ошибка при записи файла " + ShortName(lastName));
    if (w <= 0) WrErrLog("ПЕРЕПОЛНЕНИЕ ДИСКА!!!??##, файл " + ShortName(lastName));
    c += w;
    n -= w;
  }
}

// For handles opened by other means: it lets FileWr name the file and FileDamaged move it.
void RememberFile(const std::string& name, int handle) { Remember(NativePath(name), handle); }

// Meant for clean-up after an error. If FileDamaged has closed this handle, the mark is used up
// and nothing is closed; otherwise the handle is closed only if the system still knows it.
void FlCloseIfOpen(int handle) {
  if (handle > 0 && handle == damagedHandle) {
    damagedHandle = -1;
    return;
  }
  if (handle > 0 && ::fcntl(handle, F_GETFD) != -1) FlClose(handle);
}

void FileRd(int handle, void* buf, int64_t n) {
  char* c = static_cast<char*>(buf);
  int64_t left = n;
  while (left > 0) {
    ssize_t r = ::read(handle, c, size_t(left));
    if (r < 0 && errno == EINTR) continue;
    // End of file before n bytes is treated like a read error: both end in FileDamaged, which
    // raises. A normal return therefore means that the buffer is full.
    if (r <= 0) break;
    c += r;
    left -= r;
  }
  if (left == 0) return;
  FileDamaged(handle);
}

namespace {
// Moves a damaged file into the folder under its own name, or, when a file of that
// name is there already, under the first free name "name(1).ext", "name(2).ext", ...:
// nothing kept there is ever replaced.
std::string MoveAside(const std::string& path, const std::string& folder) {
  const std::string base = BaseName(path);
  const size_t dot = base.rfind('.');
  // The number goes before the last extension: "a.tar.gz" gives "a.tar(1).gz". A name whose only
  // dot comes first, such as ".cfg", counts as having no extension and gives ".cfg(1)".
  const std::string stem = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
  const std::string ext = stem.size() == base.size() ? std::string() : base.substr(dot);
  bool copied = false;  // another disk: the bytes are copied, then the file removed
  std::string bytes;
  for (int i = 0; i < 10000; ++i) {
    const std::string dst = folder + (i == 0 ? base : stem + "(" + std::to_string(i) + ")" + ext);
    if (!copied) {
      if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0)
        return dst;
      if (errno == EEXIST) continue;
      // Only another disk, or a system or file system without this kind of rename, leads to
      // copying; any other error gives up and leaves the file where it is.
      if (errno != EXDEV && errno != EINVAL && errno != ENOSYS) return {};
      bool ok = false;
      bytes = kv::FileToStr(path, &ok);
      if (!ok) return {};
      copied = true;
    }
    // O_EXCL gives the copy the same guarantee as RENAME_NOREPLACE: a name already in use fails
    // with EEXIST and the next number is tried. The bytes read once serve for each further try.
    int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
      if (errno == EEXIST) continue;
      return {};
    }
    const bool ok = WriteAll(out, bytes.data(), bytes.size());
    ::close(out);
    if (ok) {
      ::unlink(path.c_str());
      return dst;
    }
    ::unlink(dst.c_str());
    return {};
  }
  return {};
}
}  // namespace

// Returns the new full path, or an empty string when the file couldn't be moved.
std::string MoveIntoMusor(const std::string& path) {
  std::string musor = NativePath(SysDir);
  if (!musor.empty() && musor.back() != '/') musor += '/';
  musor += "MUSOR/";
  kv::ForceDir(musor);
  return MoveAside(NativePath(path), musor);
}

void FileDamaged(int handle) {
  // Only the file noted last can be moved, since for other handles the path isn't known. The
  // handle is closed and marked before the move, because WrErrLog raises and the caller's clean-up
  // will then pass the same handle to FlCloseIfOpen.
  if (handle == lastHandle && !lastName.empty()) {
    ::close(handle);
    lastHandle = -1;
    damagedHandle = handle;
    MoveIntoMusor(lastName);
    WrErrLog("Файл " + ShortName(lastName) + " поврежден и удален(в ...\\MUSOR\\).");
  }
  WrErrLog("Файл  поврежден.");
}

void CheckFreeSpace(int64_t size) {
  if (SysDir.empty()) return;
  int64_t fb = FreeBytes(SysDir);
  // Leaves a reserve of 1000 bytes: a file of 5000 bytes needs at least 6001 free. An unknown
  // amount (-1) passes.
  if (fb >= 0 && fb <= size + 1000) WrErrLog("Переполнение диска!!!???###");
}

// The result is 0 whenever it returns; failures arrive as exceptions, with both handles closed and
// the temporary file removed.
int FileCopy(const std::string& src, const std::string& dst) {
  int in = FlOpen(src, fmOpenRead);
  struct stat st;
  int64_t size = fstat(in, &st) == 0 ? int64_t(st.st_size) : 0;
  std::string tmp;
  int out = -1;
  try {
    CheckFreeSpace(size);
    std::string d = NativePath(dst);
    // Written beside the target and renamed over it; messages name the target.
    tmp = d + ".~cp";
    out = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) WrErrLog("TDataObj.Нельзя создать файл " + dst);
    // Notes the target's name for the temporary file's handle, so that an error in FileWr names
    // the file the caller asked for.
    Remember(d, out);
    // The block is as large as the file, up to 64000 bytes, and at least 1 byte: reading into an
    // empty block would return 0 and look like the end of the file.
    std::vector<char> block(static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(size, 1), 64000)));
    for (;;) {
      ssize_t r = ::read(in, block.data(), block.size());
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) WrErrLog("Файл  поврежден.");
      if (r == 0) break;
      FileWr(out, block.data(), r);
    }
    // Flushed before the rename, so the target's name doesn't come to stand for data that hasn't
    // reached the disk.
    if (::fsync(out) != 0) WrErrLog("Ошибка при записи файла " + ShortName(dst));
    FlClose(out);
    // Tells the catch block that the handle is closed; from here on a failed rename removes the
    // temporary file itself.
    out = -1;
    if (::rename(tmp.c_str(), d.c_str()) != 0) {
      ::unlink(tmp.c_str());
      WrErrLog("TDataObj.Нельзя создать файл " + dst);
    }
  } catch (...) {
    if (out >= 0) {
      FlClose(out);
      ::unlink(tmp.c_str());
    }
    FlClose(in);
    throw;
  }
  FlClose(in);
  return 0;
}

// Returns false only when the source can't be opened; later failures raise. newName is set only
// after a complete copy.
bool FileCopyUniq(const std::string& src, const std::string& dir, const std::string& name,
                  std::string& newName) {
  int in = ::open(NativePath(src).c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  int64_t size = fstat(in, &st) == 0 ? int64_t(st.st_size) : 0;
  try {
    CheckFreeSpace(size);
    std::string nm = name;
    int out = kv::newFlCreate(NativePath(dir), nm);
    if (out < 0) WrErrLog("TDataObj.Нельзя создать файл " + dir + name);
    // The count copied must match the size taken at the start, so a source that shrinks or fails
    // midway counts as an error and the partial copy is removed.
    bool ok = kv::FileToFile(in, out, -1) == size;
    ok = (::fsync(out) == 0) && ok;
    ::close(out);
    if (!ok) {
      std::string d = NativePath(dir);
      if (!d.empty() && d.back() != '/') d += '/';
      ::unlink((d + nm).c_str());
      WrErrLog("Ошибка при записи файла " + ShortName(d + nm));
    }
    newName = nm;
  } catch (...) {
    ::close(in);
    throw;
  }
  ::close(in);
  return true;
}

bool FileDelete(const std::string& name) {
  // WorkDir is put in front as it stands, so it has to end in a separator.
  std::string p = IsAbsolutePath(name) ? name : WorkDir + name;
  return ::unlink(NativePath(p).c_str()) == 0;
}

// Never returns false: a name that is empty or has a separator, a colon, ".." or a NUL raises, so
// an accepted name can't lead out of the folder it is added to.
bool SafeBlobName(const std::string& name) {
  if (name.empty() || name.find_first_of("/\\:") != std::string::npos ||
      name.find("..") != std::string::npos || name.find('\0') != std::string::npos)
    WrErrLog("TDataObj.Недопустимое имя BLOB-файла " + name);
  return true;
}

// Builds an 8.3 name: "docs/report2024.txt" becomes "REPORT20.000", then "REPORT20.001" and so on
// up to ".FFF", which allows 4096 files for one base. The name is only picked here; no file is
// created.
std::string newBlobFile(const std::string& name) {
  std::string base = name.substr(0, name.find('.'));
  size_t slash = base.find_last_of("/\\");
  if (slash != std::string::npos) base = base.substr(slash + 1);
  base = kv::RusUpperCase(base);
  if (base.size() > 8) base.resize(8);
  static const char hex[] = "0123456789ABCDEF";
  std::string dir = NativePath(WorkDir);
  for (int n = 0; n < 0x1000; ++n) {
    std::string cand = base + "." + hex[(n >> 8) & 15] + hex[(n >> 4) & 15] + hex[n & 15];
    struct stat st;
    // A failing stat is taken to mean that the name is free.
    if (::stat((dir + cand).c_str(), &st) != 0) return cand;
  }
  WrErrLog("TDataObj.Нет свободного имени BLOB-файла " + base);
}

}  // namespace dobj

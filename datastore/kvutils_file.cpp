// File and buffer services, logs, the timer thread, timers and profiling.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "clock.h"
#include "kvutils.h"
#include "kvutils_internal.h"
#include "random.h"
#include "text.h"

namespace kv {

namespace detail {

// Works on a copy, so the caller's text keeps its backslashes. The functions here that open or
// stat a caller's path pass it through this first, which is why either separator may be given.
std::string NativePath(const std::string& path) {
  std::string r = path;
  for (char& c : r)
    if (c == '\\') c = '/';
  return r;
}

bool EndsWithSep(const std::string& path) {
  return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

// An empty folder adds no separator: "" and "a.txt" give "a.txt", a name in the current directory,
// while a "/" in front would point at the root.
std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || EndsWithSep(folder)) return folder + name;
  return folder + "/" + name;
}

// The pattern must cover the whole of s, not a part of it. The many character stands for any run
// of bytes, also an empty one, and one stands for exactly one byte.
bool WildMatch(const std::string& s, const std::string& p, char many, char one, bool foldCase) {
  auto eq = [&](char a, char b) {
    if (!foldCase) return a == b;
    return orv::UpCase1251(static_cast<unsigned char>(a)) ==
           orv::UpCase1251(static_cast<unsigned char>(b));
  };
  // Greedy match with one resume point: the last "many" seen. Each failure moves the
  // resume point forward, so the work is bounded by |s| x |p|.
  size_t i = 0, j = 0;
  size_t star = std::string::npos, mark = 0;
  while (i < s.size()) {
    // Example: s "abcbd", pattern "a*bd". The star is noted with mark 1, "b" matches, then "d"
    // fails on "c". The scan resumes at 2, fails on "c", resumes at 3 and matches "bd" to the end.
    if (j < p.size() && p[j] == many) {
      star = j++;
      mark = i;
    } else if (j < p.size() && (p[j] == one || eq(p[j], s[i]))) {
      ++i;
      ++j;
    } else if (star != std::string::npos) {
      // Let the last star swallow one more byte and try the rest of the pattern again from there.
      // Earlier stars need no second try, since the part between them has already matched at its
      // earliest place.
      j = star + 1;
      i = ++mark;
    } else {
      return false;
    }
  }
  while (j < p.size() && p[j] == many) ++j;
  // The text is used up, so whatever remains of the pattern could only be matched by nothing,
  // which the many character alone allows.
  return j == p.size();
}

}  // namespace detail

using detail::NativePath;

namespace {

// One text per thread, so a failed FileToStr in one thread doesn't change what LastFileError
// returns in another. The next FileToStr of the same thread overwrites it.
thread_local std::string gLastFileError;

// Repeats short and interrupted writes until all n bytes are out. When it returns false, part of
// the data may already be in the file.
bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Reads up to n bytes; fewer only at the end of the file or on an error.
ssize_t ReadSome(int fd, char* p, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd, p + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      // An error after some bytes have arrived is returned as a short count, so -1 means that
      // nothing at all was read.
      return got > 0 ? static_cast<ssize_t>(got) : -1;
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

std::string ErrText(int err) {
  char buf[256];
  // GNU strerror_r returns the text (possibly not in buf).
  const char* t = strerror_r(err, buf, sizeof buf);
  return t ? std::string(t) : std::string("error ") + std::to_string(err);
}

// Paths that ForceDir has nothing to create for: the empty path, the root, and a drive such as
// "C:".
bool IsDriveOnly(const std::string& p) {
  return p.empty() || p == "/" || (p.size() == 2 && p[1] == ':');
}

}  // namespace

// ---------------------------------------------------------------- files and buffers

int64_t FileToFile(int source, int target, int64_t count) {
  constexpr size_t kBlock = 65500;
  static thread_local char buf[kBlock];
  int64_t copied = 0;
  // A negative count copies up to the end of the source. Both descriptors are used from their
  // current positions and stay open.
  while (count < 0 || copied < count) {
    size_t want = kBlock;
    // Trims the last block: a count of 100000 is read as 65500 and then 34500 bytes.
    if (count >= 0 && static_cast<int64_t>(want) > count - copied)
      want = static_cast<size_t>(count - copied);
    ssize_t got = ReadSome(source, buf, want);
    if (got <= 0) break;
    // A block that fails midway is not added to copied, so the target may hold more bytes than the
    // result says.
    if (!WriteAll(target, buf, static_cast<size_t>(got))) break;
    copied += got;
    if (static_cast<size_t>(got) < want) break;
  }
  return copied;
}

// Gives 0 for a missing file, one that can't be opened and anything but a regular file, so 0 alone
// doesn't prove that an empty file exists.
int64_t FileSize(const std::string& name) {
  // O_NONBLOCK: a pipe or device behind the name must not hold the caller.
  int fd = ::open(NativePath(name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st;
  int64_t size = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
  ::close(fd);
  return size;
}

const std::string& LastFileError() { return gLastFileError; }

std::string FileToStr(const std::string& name, bool* ok) {
  // The failure state is set up first, so that each early return below reports it without further
  // work. Only the end of the function clears the text and sets ok. An empty file is therefore a
  // success with an empty result.
  if (ok) *ok = false;
  gLastFileError = "File not found: " + name;
  if (name.empty()) return std::string();
  // O_NONBLOCK: opening a pipe would wait for a writer; only regular files are read.
  int fd = ::open(NativePath(name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::string();
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::string();
  }
  std::string out;
  out.resize(static_cast<size_t>(st.st_size));
  ssize_t got = ReadSome(fd, out.data(), out.size());
  ::close(fd);
  if (got < 0) return std::string();
  out.resize(static_cast<size_t>(got));  // the file may have shrunk meanwhile
  gLastFileError.clear();
  if (ok) *ok = true;
  return out;
}

// O_EXCL makes the check and the creation one step, so two callers can't both get the same name.
// The result is -2 when the name is taken and -1 for any other failure; otherwise the caller owns
// the descriptor, and closing it also ends the lock.
int newFileCreate(const std::string& name) {
  int fd = ::open(NativePath(name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? -2 : -1;
  // Not shared: other openers that ask for exclusivity see it taken.
  ::flock(fd, LOCK_EX | LOCK_NB);
  return fd;
}

std::string RandFlName(const std::string& ext, const std::string& stem) {
  static const char kHex[] = "0123456789ABCDEF";
  // The top bit is forced on, so the first hex digit is 8 to F and the number has eight digits
  // without leading zeros.
  const uint32_t r = orv::Random(0xFFFFFFFFu) | 0x80000000u;
  std::string hex(8, '0');
  for (int i = 0; i < 8; ++i) hex[static_cast<size_t>(i)] = kHex[(r >> (28 - 4 * i)) & 15];
  // The name is cut to 8 characters: stem "z" and digits 80000001 give "z8000000". As the stem is
  // limited to 6, at least two digits stay.
  std::string n = (stem.substr(0, 6) + hex).substr(0, 8);
  if (!ext.empty()) n += "." + ext;
  return n;
}

// The incoming name only supplies hints: "ab.txt" asks for a name that begins with "ab" and ends
// in ".txt". On success it is replaced by the name chosen, without the folder; on failure it stays
// as it was.
int newFlCreate(const std::string& folder, std::string& name) {
  // The result isn't tested, because a folder that could not be made shows up as -1 from
  // newFileCreate below.
  ForceDir(folder);
  std::string ext;
  const size_t lastDot = name.rfind('.');
  const size_t lastSep = name.find_last_of("/\\");
  if (lastDot != std::string::npos && (lastSep == std::string::npos || lastDot > lastSep))
    ext = name.substr(lastDot + 1);
  const size_t firstDot = name.find('.');
  std::string stem = firstDot == std::string::npos ? name : name.substr(0, firstDot);
  // A stem of at most 4 characters leaves four or more digits to vary, which keeps collisions
  // rare.
  if (stem.empty() || stem.size() > 4 || stem.find_first_of("/\\") != std::string::npos)
    stem = "z";
  // Bounded: a full folder or a broken random source must not hang the caller.
  for (int attempt = 0; attempt < 10000; ++attempt) {
    std::string n = RandFlName(ext, stem);
    int fd = newFileCreate(detail::JoinPath(folder, n));
    // Only a taken name is worth another draw; other errors, such as missing rights, would repeat
    // and are returned at once.
    if (fd == -2) continue;
    if (fd >= 0) name = n;
    return fd;
  }
  return -1;
}

bool DirExists(const std::string& folder) {
  struct stat st;
  return ::stat(NativePath(folder).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDir(const std::string& folder) {
  std::string p = NativePath(folder);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (IsDriveOnly(p)) return true;
  if (DirExists(p)) return true;
  // Create each missing level from the top.
  for (size_t i = 1; i <= p.size(); ++i) {
    // The end of the path counts as a separator, so the last level is made too: "/a/b" makes "/a"
    // and then "/a/b".
    if (i == p.size() || p[i] == '/') {
      std::string part = p.substr(0, i);
      if (part.empty() || part.back() == '/' || IsDriveOnly(part)) continue;
      // EEXIST is accepted, as the level may be there already or be made by another process
      // meanwhile. If a plain file has that name, the final DirExists returns false.
      if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
  }
  return DirExists(p);
}

// oldSize must be the true size of the block: 0 means that p holds no block yet and is not freed,
// and it also marks where clearing begins. Growing from 10 to 16 clears bytes 10 to 15.
void GetNullMem(void*& p, int oldSize, int newSize) {
  if (oldSize < 0) oldSize = 0;
  if (newSize <= 0) {
    if (oldSize > 0) std::free(p);
    p = nullptr;
    return;
  }
  void* q = oldSize == 0 ? std::malloc(static_cast<size_t>(newSize))
                         : std::realloc(p, static_cast<size_t>(newSize));
  if (!q) return;  // the old block stays as it was
  p = q;
  if (newSize > oldSize)
    std::memset(static_cast<char*>(p) + oldSize, 0, static_cast<size_t>(newSize - oldSize));
}

// Positions count from 1 and to is exclusive: from 2, to 4 of "hello" appends "el". A to of 0 or
// less, or past the end, means the rest of s.
void AppendStr(std::string& buffer, const std::string& s, int& used, int from, int to) {
  if (from < 1) from = 1;
  const int n = static_cast<int>(s.size());
  if (to > n + 1 || to <= 0) to = n + 1;
  if (used < 0) used = 0;
  if (to <= from) return;
  const size_t len = static_cast<size_t>(to - from);
  const size_t need = static_cast<size_t>(used) + len;
  // The buffer grows ahead of need to avoid a resize per call: used 100 plus 10 new bytes gives
  // 110 + 140 = 250. Only the first used bytes are content, so the caller must cut the rest.
  if (buffer.size() < need) buffer.resize(need + static_cast<size_t>(1.4 * used));
  buffer.replace(static_cast<size_t>(used), len, s, static_cast<size_t>(from - 1), len);
  used += static_cast<int>(len);
}

void AppendStr(std::string& buffer, const std::string& s, int& used) {
  AppendStr(buffer, s, used, 1, static_cast<int>(s.size()) + 1);
}

bool StrLike(const std::string& s, const std::string& pattern) {
  const size_t first = pattern.find('%');
  // Without a percent sign the pattern is searched for anywhere in s. The shortcuts compare bytes
  // as they are; only the general match below gives "_" a meaning.
  if (first == std::string::npos) return s.find(pattern) != std::string::npos;
  const size_t last = pattern.rfind('%');
  if (first == last && first == pattern.size() - 1) return StrBegin(s, pattern.substr(0, first));
  if (first == last && first == 0) {
    const std::string tail = pattern.substr(1);
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  }
  return detail::WildMatch(s, pattern, '%', '_', false);
}

bool StrBegin(const std::string& s, const std::string& head) {
  return s.size() >= head.size() && s.compare(0, head.size(), head) == 0;
}

bool StrBegDel(std::string& s, const std::string& head) {
  if (!StrBegin(s, head)) return false;
  s.erase(0, head.size());
  return true;
}

// ---------------------------------------------------------------- general services

bool Log(const std::string& name, const std::string& line, int maxSize) {
  const std::string path = NativePath(name);
  if (maxSize > 0) {
    const int64_t size = FileSize(name);
    // The tenth of slack spares a rewrite at each line: with maxSize 1000 the log may reach 1100
    // bytes before it is cut back to 1000.
    if (size > static_cast<int64_t>(1.1 * maxSize)) {
      // Keep the last maxSize bytes: they go to a temporary file beside the log, which
      // then takes the log's name (a rename, so the log is never half written).
      int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        std::string tail(static_cast<size_t>(maxSize), '\0');
        ssize_t got = -1;
        if (::lseek(fd, size - maxSize, SEEK_SET) >= 0) got = ReadSome(fd, tail.data(), tail.size());
        ::close(fd);
        if (got >= 0) {
          tail.resize(static_cast<size_t>(got));
          // A name of its own beside the log ("tmp.log" + a unique ending), so that no
          // other file of the folder is overwritten and two trims can't mix.
          const size_t sep = path.rfind('/');
          std::string tmp =
              (sep == std::string::npos ? std::string() : path.substr(0, sep + 1)) +
              "tmp.log.XXXXXX";
          int t = ::mkostemp(tmp.data(), O_CLOEXEC);
          if (t >= 0) {
            struct stat st;
            // mkostemp creates the file for its owner alone, so the log's mode is copied or other
            // users would lose access after the rename.
            if (::stat(path.c_str(), &st) == 0) ::fchmod(t, st.st_mode & 07777);
            const bool wrote = WriteAll(t, tail.data(), tail.size());
            const bool closed = ::close(t) == 0;
            // The rename needs a complete copy, and a write error may show only at close. On
            // failure the long log stays in place and still gets the new line.
            if (!(wrote && closed) || ::rename(tmp.c_str(), path.c_str()) != 0) ::unlink(tmp.c_str());
          }
        }
      }
    }
  }
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  // The line break leads the record, so the log doesn't end in one. Text and time are joined first
  // to go out in one write, which with O_APPEND lands at the current end.
  const std::string rec = "\r\n" + DTS_ToStr(orv::Now()) + " " + line;
  const bool ok = WriteAll(fd, rec.data(), rec.size());
  return ::close(fd) == 0 && ok;
}

TTimers::TTimers(TEvent onTimer, TErrorEvent onError)
    : onTimer_(std::move(onTimer)), onError_(std::move(onError)) {
  // Started in the constructor's body, when all members that Run uses already exist.
  th_ = std::thread([this] { Run(); });
}

TTimers::~TTimers() {
  Terminate();
  WaitFor();
}

void TTimers::Terminate() {
  // The flag changes under the mutex that Run waits with, so the wake-up can't slip in between its
  // test and its sleep. A callback in progress is not interrupted.
  std::lock_guard<std::mutex> lk(m_);
  terminated_ = true;
  cv_.notify_all();
}

void TTimers::WaitFor() {
  // A thread can't join itself, so a call from inside a callback returns at once.
  if (th_.joinable() && th_.get_id() != std::this_thread::get_id()) th_.join();
}

bool TTimers::Finished() const { return finished_.load(); }
int TTimers::ErrorCount() const { return errors_.load(); }

void TTimers::Run() {
  try {
    for (;;) {
      {
        std::unique_lock<std::mutex> lk(m_);
        // The scale is read anew each round, so a change counts from the next wait: 0.5 gives
        // 500000 microseconds. The callback's own time comes on top of the wait.
        const double scale = orv::TimeScale();
        const auto wait = std::chrono::microseconds(static_cast<int64_t>(1000000.0 * scale));
        if (cv_.wait_for(lk, wait, [this] { return terminated_; })) break;
      }
      if (!onTimer_) continue;
      try {
        // Called without the lock held, so the callback may call Terminate on this object.
        onTimer_(*this);
      } catch (...) {
        errors_.fetch_add(1);
        bool stop = false;
        if (onError_) {
          try {
            // The handler's true ends the thread. Without a handler, errors are only counted and
            // the ticks go on.
            stop = onError_(*this, std::current_exception());
          } catch (...) {
            stop = true;  // a failing handler ends the thread, not the process
          }
        }
        if (stop) break;
      }
    }
  } catch (...) {
  }
  finished_.store(true);
}

// Nanoseconds of the steady clock: elapsed time, not processor time, and unaffected when the
// system clock is set.
uint64_t CPUtime() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// Blocks the caller for a second to measure the tick rate, about 1000000 per millisecond here. The
// floor of 1 keeps CPUtimerGet from taking the timer as uninitialised.
void TCPUtimer::CPUtimerInit() {
  const uint64_t t0 = CPUtime();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  TicksPerMs = (CPUtime() - t0) / 1000;
  if (TicksPerMs == 0) TicksPerMs = 1;
}

void TCPUtimer::CPUtimerStart() { StartTicks = CPUtime(); }

uint64_t TCPUtimer::CPUtimerGet() {
  if (TicksPerMs == 0) return 1;
  return (CPUtime() - StartTicks) / TicksPerMs;
}

void TProfile::ProfileEnter(const std::string& name) {
  Name = name;
  // Nested calls are timed once: levels 1, 2, 1, 0 start the clock at the first entry and add to
  // Total at the last exit. Name keeps the latest entry's text.
  if (Level++ == 0) StartTicks = CPUtime();
}

void TProfile::ProfileExit() {
  if (Level <= 0) return;
  if (--Level == 0) Total += static_cast<double>(CPUtime() - StartTicks) / (Divisor > 0 ? Divisor : 1);
}

std::string SetCompress(const std::string& name, bool on) {
  int fd = ::open(NativePath(name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "File not opened";
  std::string err;
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
    err = ErrText(errno);
  } else if (((flags & FS_COMPR_FL) != 0) != on) {
    // Changes one bit of the flags just read, so the file's other attributes survive.
    flags = on ? (flags | FS_COMPR_FL) : (flags & ~FS_COMPR_FL);
    if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) {
      err = ErrText(errno);
    } else {
      // Some file systems accept the call and ignore the flag: report it honestly.
      int now = 0;
      if (::ioctl(fd, FS_IOC_GETFLAGS, &now) != 0 || ((now & FS_COMPR_FL) != 0) != on)
        err = ErrText(EOPNOTSUPP);
    }
  }
  ::close(fd);
  return err;
}

std::string DOStoWin(const std::string& s) {
  std::string r = s;
  for (char& ch : r) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // Letters are shifted in blocks: 128 becomes 192 and 175 becomes 239, then 224 becomes 240.
    // Codes 176 to 223 have no rule and stay as they are, like plain ASCII.
    if (c >= 128 && c <= 175) ch = static_cast<char>(c + 64);
    else if (c >= 224 && c <= 239) ch = static_cast<char>(c + 16);
    else if (c == 240) ch = static_cast<char>(168);
    else if (c == 241) ch = static_cast<char>(184);
  }
  return r;
}

}  // namespace kv

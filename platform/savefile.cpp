#include "savefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orv {
namespace {

// A temporary file is named after its target: the target's name, ".~tmp" and six
// letters or digits.
constexpr char kTempMark[] = ".~tmp";
constexpr size_t kTempMarkLen = sizeof kTempMark - 1;
constexpr size_t kTempTail = 6;

bool IsTempName(const char* name) {
  const size_t n = std::strlen(name);
  if (n <= kTempMarkLen + kTempTail) return false;  // no target name before the mark
  const char* mark = name + n - kTempTail - kTempMarkLen;
  if (std::memcmp(mark, kTempMark, kTempMarkLen) != 0) return false;
  for (const char* c = mark + kTempMarkLen; *c; ++c) {
    const bool alnum = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9');
    if (!alnum) return false;
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// Takes the lock of a save on a temporary file. False when another save holds it;
// true also where the file system has no such locks (nothing is then taken for stale).
bool Lock(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  return errno != EWOULDBLOCK && errno != EINTR;
}

// Removes the temporary files of the folder that no save holds any more: ours by their
// name and owner, regular files, and not locked (a save holds its lock until its
// rename, a killed one holds nothing).
void RemoveStaleTemps(const std::string& folder) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  const int dfd = ::dirfd(d);
  while (const dirent* e = ::readdir(d)) {
    if (!IsTempName(e->d_name)) continue;
    struct stat named {};
    if (::fstatat(dfd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
        named.st_uid != ::geteuid())
      continue;
    const int fd = ::openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
      ::unlinkat(dfd, e->d_name, 0);
    ::close(fd);
  }
  ::closedir(d);
}

}  // namespace

bool IsReadOnlyFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;  // nothing there: a save makes it
  return (st.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
}

TSaveFile::TSaveFile(std::string target) : target_(std::move(target)) {
  if (IsReadOnlyFile(target_)) {
    fault_ = TFault::ReadOnly;
    return;
  }
  RemoveStaleTemps(FolderOf(target_));
  struct stat st {};
  const mode_t mode = ::stat(target_.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  // Locked before anything is written. A save clearing the folder at the same moment
  // may have taken the new file for a stale one and removed it: then another name.
  for (int attempt = 0; attempt < 10 && fd_ < 0; ++attempt) {
    std::string name = target_ + kTempMark + "XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) break;
    struct stat own {};
    if (Lock(fd) && ::fstat(fd, &own) == 0 && own.st_nlink > 0) {
      fd_ = fd;
      temp_ = std::move(name);
    } else {
      ::close(fd);
    }
  }
  if (fd_ < 0) {
    fault_ = TFault::Create;
    return;
  }
  ::fchmod(fd_, mode);
}

TSaveFile::~TSaveFile() { Discard(); }

void TSaveFile::Discard() {
  if (fd_ < 0) return;
  ::unlink(temp_.c_str());  // still locked: no other save takes it meanwhile
  ::close(fd_);
  fd_ = -1;
  temp_.clear();
}

bool TSaveFile::Write(const void* data, size_t size) {
  if (fd_ < 0 || fault_ != TFault::None) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fault_ = TFault::Write;
      return false;
    }
    p += n;
    size -= size_t(n);
  }
  return true;
}

bool TSaveFile::Commit() {
  if (fd_ < 0 || fault_ != TFault::None) {
    Discard();
    return false;
  }
  if (::fsync(fd_) != 0) fault_ = TFault::Flush;
  else if (::rename(temp_.c_str(), target_.c_str()) != 0) fault_ = TFault::Rename;
  if (fault_ != TFault::None) {
    Discard();
    return false;
  }
  // The lock goes with the descriptor; the data is on the disk already.
  ::close(fd_);
  fd_ = -1;
  temp_.clear();
  return true;
}

bool AtomicWriteFile(const std::string& path, const std::string& bytes) {
  TSaveFile file(path);
  return file.Write(bytes.data(), bytes.size()) && file.Commit();
}

}  // namespace orv

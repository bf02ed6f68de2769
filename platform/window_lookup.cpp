#include "window_lookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <cstdlib>
#include <string>

#include "inifile.h"

namespace orv {
namespace {

std::atomic<unsigned> g_counter{0};

bool ReadFd(int fd, std::string& out) {
  out.clear();
  if (::lseek(fd, 0, SEEK_SET) < 0) return false;
  char buf[1024];
  for (int guard = 0; guard < 64; ++guard) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, size_t(n));
  }
  return true;
}

}  // namespace

std::string WindowRuntimeDir() {
  std::string dir;
  if (const char* d = std::getenv("ORVANT_RUNTIME_DIR"); d && *d) {
    dir = d;
  } else if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x) {
    dir = std::string(x) + "/orvant";
  } else {
    dir = "/tmp/orvant-" + std::to_string(::getuid());
  }
  ::mkdir(dir.c_str(), 0700);
  return dir;
}

WindowRegistration::WindowRegistration(const std::string& className, const std::string& title) {
  Register(className, title);
}

WindowRegistration::~WindowRegistration() { Unregister(); }

// A lock file is published whole and locked: it is written and locked under a hidden
// name, then renamed to its "win-" name. A finder therefore never sees a live window's
// file unlocked (and takes it for stale) or half written. A new title goes the same
// way, renamed over the window's file, so the name is there at every moment.
int WindowRegistration::Publish(const std::string& path) {
  const std::string hidden = WindowRuntimeDir() + "/.new-" + std::to_string(::getpid()) + "-" +
                             std::to_string(g_counter.fetch_add(1));
  int fd = ::open(hidden.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  const std::string content = class_ + "\n" + title_;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
      ::pwrite(fd, content.data(), content.size(), 0) != ssize_t(content.size()) ||
      ::rename(hidden.c_str(), path.c_str()) != 0) {
    ::unlink(hidden.c_str());
    ::close(fd);
    return -1;
  }
  return fd;
}

void WindowRegistration::Register(const std::string& className, const std::string& title) {
  Unregister();
  class_ = className;
  title_ = title;
  // The time keeps the name apart from a file left by a dead process of the same id.
  path_ = WindowRuntimeDir() + "/win-" + std::to_string(::getpid()) + "-" +
          std::to_string(g_counter.fetch_add(1)) + "-" + std::to_string(int64_t(::time(nullptr))) +
          ".lock";
  fd_ = Publish(path_);
}

void WindowRegistration::SetTitle(const std::string& title) {
  title_ = title;
  if (fd_ < 0) return;
  const int fd = Publish(path_);
  if (fd < 0) return;
  ::close(fd_);  // its file is gone: the new one has taken its name
  fd_ = fd;
}

void WindowRegistration::Unregister() {
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
}

bool FindWindowA(const std::string& className, const std::string& title) {
  std::string dir = WindowRuntimeDir();
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  bool found = false;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name.rfind("win-", 0) != 0) continue;
    std::string path = dir + "/" + name;
    // A new title replaces the file under the same name; a file found replaced in
    // between is opened again.
    for (int attempt = 0; attempt < 8; ++attempt) {
      int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) break;
      if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {  // held: a live window
        std::string content;
        if (ReadFd(fd, content) && content == className + "\n" + title) found = true;
        ::close(fd);
        break;
      }
      // Nobody holds it: the window's process is gone, or the file was replaced since
      // we opened it. Only the very file we hold is removed.
      struct stat mine {}, now {};
      const bool same = ::fstat(fd, &mine) == 0 && ::stat(path.c_str(), &now) == 0 &&
                        mine.st_dev == now.st_dev && mine.st_ino == now.st_ino;
      if (same) ::unlink(path.c_str());
      ::close(fd);
      if (same) break;
    }
    if (found) break;
  }
  ::closedir(d);
  return found;
}

}  // namespace orv

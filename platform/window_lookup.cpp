#include "window_lookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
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

void WindowRegistration::Register(const std::string& className, const std::string& title) {
  Unregister();
  class_ = className;
  title_ = title;
  path_ = WindowRuntimeDir() + "/win-" + std::to_string(::getpid()) + "-" +
          std::to_string(g_counter.fetch_add(1)) + ".lock";
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd_ < 0) return;
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  WriteContent();
}

void WindowRegistration::SetTitle(const std::string& title) {
  title_ = title;
  if (fd_ >= 0) WriteContent();
}

void WindowRegistration::WriteContent() {
  std::string content = class_ + "\n" + title_;
  if (::ftruncate(fd_, 0) != 0) return;
  if (::pwrite(fd_, content.data(), content.size(), 0) < 0) return;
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
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
      // Nobody holds it: the window's process is gone.
      ::unlink(path.c_str());
      ::close(fd);
      continue;
    }
    std::string content;
    if (ReadFd(fd, content) && content == className + "\n" + title) found = true;
    ::close(fd);
    if (found) break;
  }
  ::closedir(d);
  return found;
}

}  // namespace orv

#include "shell.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace orv {

bool ShellStart(const std::string& program, const std::string& param, const std::string& workDir,
                std::string* err) {
  // A child that changes folder and starts the program; exec failure comes back
  // through a close-on-exec pipe.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    if (err) *err = std::strerror(errno);
    return false;
  }
  // Everything the child needs is made before the fork: between fork and exec a
  // child of a threaded program may only make async-signal-safe calls (no malloc).
  std::string prog = program, arg = param;
  char* argv[3] = {prog.data(), arg.empty() ? nullptr : arg.data(), nullptr};
  const char* dir = workDir.empty() ? nullptr : workDir.c_str();
  pid_t pid = ::fork();
  if (pid < 0) {
    if (err) *err = std::strerror(errno);
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (pid == 0) {
    ::close(fds[0]);
    ::setsid();
    int code = 0;
    if (dir && ::chdir(dir) != 0) {
      code = errno;
    } else {
      ::execve(argv[0], argv, environ);
      code = errno;
    }
    ssize_t w = ::write(fds[1], &code, sizeof code);
    (void)w;
    ::_exit(127);
  }
  ::close(fds[1]);
  int code = 0;
  ssize_t n;
  do {
    n = ::read(fds[0], &code, sizeof code);
  } while (n < 0 && errno == EINTR);
  ::close(fds[0]);
  if (n == sizeof code) {
    ::waitpid(pid, nullptr, 0);
    if (err) *err = std::strerror(code);
    return false;
  }
  // Reap the detached program when it ends.
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  return true;
}

}  // namespace orv

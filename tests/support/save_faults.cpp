/*
 * Each hook below checks one shared fault state and hands the call to the next definition of the
 * same name unless the fault applies. A SaveFaultOn object fills that state, so only one can be in
 * force at a time. Writes and flushes are matched by the descriptor's path, renames by the
 * destination string.
 */
#include "save_faults.h"

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

namespace {

std::string g_target;
orvtest::SaveFault g_fault = orvtest::SaveFault::DiskFull;
int g_nth = 1;
std::atomic<bool> g_armed{false};
std::atomic<int> g_saves{0};

// The file an open descriptor stands for ("" when unknown).
std::string PathOf(int fd) {
  char link[64], buf[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, buf, sizeof buf);
  // readlink adds no terminating zero, so the length comes from n.
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

bool IsTemporaryOfTarget(int fd, orvtest::SaveFault fault) {
  if (!g_armed || g_fault != fault) return false;
  const std::string p = PathOf(fd);
  return p.size() > g_target.size() && p.compare(0, g_target.size(), g_target) == 0;
}

template <class Fn>
Fn Real(const char* name) {
  // RTLD_NEXT skips the hooks here; finding them again would recurse without end.
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

namespace orvtest {

SaveFaultOn::SaveFaultOn(const std::string& target, SaveFault fault, int nth) {
  g_target = target;
  g_fault = fault;
  g_nth = nth;
  g_saves = 0;
  // Armed last, so a hook that sees true also sees the settings above.
  g_armed = true;
}

SaveFaultOn::~SaveFaultOn() { g_armed = false; }

int SaveFaultOn::Saves() const { return g_saves; }

}  // namespace orvtest

extern "C" ssize_t write(int fd, const void* buf, size_t n) {
  using Fn = ssize_t (*)(int, const void*, size_t);
  static const Fn real = Real<Fn>("write");
  if (n > 0 && IsTemporaryOfTarget(fd, orvtest::SaveFault::DiskFull)) {
    errno = ENOSPC;
    return -1;
  }
  return real(fd, buf, n);
}

extern "C" int fsync(int fd) {
  using Fn = int (*)(int);
  static const Fn real = Real<Fn>("fsync");
  if (IsTemporaryOfTarget(fd, orvtest::SaveFault::FlushFails)) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
  using Fn = int (*)(const char*, const char*);
  static const Fn real = Real<Fn>("rename");
  if (g_armed && to && g_target == to) {
    // Counted before the outcome is known, so refused renames count too.
    const int save = ++g_saves;
    if (g_fault == orvtest::SaveFault::Killed && save == g_nth) ::kill(::getpid(), SIGKILL);
    if (g_fault == orvtest::SaveFault::Paused && save == g_nth) ::kill(::getpid(), SIGSTOP);
    if (g_fault == orvtest::SaveFault::Refused && save >= g_nth) {
      errno = EACCES;
      return -1;
    }
  }
  return real(from, to);
}

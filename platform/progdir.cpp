/*
 * Finds the program folder on each call, trying the folder set in-process first, then the
 * environment, then the path of the running executable; a mutex guards the set folder.
 */
#include "progdir.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace orv {
namespace {
std::mutex g_mutex;
std::string g_override;

std::string WithSlash(std::string s) {
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}
}  // namespace

std::string ProgramFolder() {
  {
    std::lock_guard<std::mutex> lk(g_mutex);
    if (!g_override.empty()) return g_override;
  }
  if (const char* e = std::getenv("ORVANT_PROGDIR"); e && *e) return WithSlash(e);
  char buf[4096];
  // readlink writes no terminating null, so n gives the length; "/opt/a/run" then yields
  // "/opt/a/".
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  std::string exe(buf, size_t(n));
  size_t slash = exe.rfind('/');
  return slash == std::string::npos ? "./" : exe.substr(0, slash + 1);
}

void SetProgramFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lk(g_mutex);
  g_override = folder.empty() ? std::string() : WithSlash(folder);
}

}  // namespace orv

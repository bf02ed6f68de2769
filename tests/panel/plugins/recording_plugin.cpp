// A plug-in for the host tests: it answers the probe with its name and version and
// appends every call it gets to "calls.log" in its own folder ("<file> <cmd> null" or
// "<file> <cmd> arg"). A file "refuse8" next to it makes it refuse its release.
// RunScenario drives the panel through the host callback it was given.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using TRpuCmd = int (*)(int, void*);
TRpuCmd g_rpu = nullptr;

std::string Folder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&Folder), &info) || !info.dli_fname) return "./";
  std::string p = info.dli_fname;
  return p.substr(0, p.rfind('/') + 1);
}

std::string FileName() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&Folder), &info) || !info.dli_fname) return "?";
  std::string p = info.dli_fname;
  return p.substr(p.rfind('/') + 1);
}

void Record(int cmd, void* arg) {
  if (std::FILE* f = std::fopen((Folder() + "calls.log").c_str(), "ab")) {
    std::fprintf(f, "%s %d %s\n", FileName().c_str(), cmd, arg ? "arg" : "null");
    std::fclose(f);
  }
}

bool Exists(const std::string& name) {
  if (std::FILE* f = std::fopen((Folder() + name).c_str(), "rb")) {
    std::fclose(f);
    return true;
  }
  return false;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int ExecCmd(int cmd, void* arg) {
  Record(cmd, arg);
  if (!arg) return cmd == 5 || cmd == 2 || cmd == 6 ? 1 : 0;  // no job list
  switch (cmd) {
    case 3:
      std::strcpy(static_cast<char*>(arg), TEST_PLUGIN_NAME);
      return TEST_PLUGIN_VERSION;
    case 10:
      g_rpu = reinterpret_cast<TRpuCmd>(arg);
      return 0;
    case 8:
      return Exists("refuse8") ? 1 : 0;
    default:
      return 0;
  }
}

// The callback the panel handed over, for the tests to call as this plug-in would.
extern "C" __attribute__((visibility("default"))) int CallHost(int cmd, void* arg) {
  return g_rpu ? g_rpu(cmd, arg) : -1000;
}

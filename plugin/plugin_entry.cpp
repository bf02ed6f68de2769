#include "plugin_entry.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <exception>

#include "helpers.h"

TRPUdata* RPU = nullptr;
TRpuCmd RpuCmd = nullptr;
std::string JobDir;
std::string IniName;
int SwitchState = 0;
bool PluginInitialised = false;

namespace {

// Creates a folder with all missing parents.
bool ForceFolder(const std::string& path) {
  std::string cur;
  for (size_t i = 0; i < path.size(); ++i) {
    cur += path[i];
    if (path[i] == '/' || i + 1 == path.size()) {
      if (cur.size() > 1) ::mkdir(cur.c_str(), 0755);
    }
  }
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void Init(TRPUdata* rec) {
  RPU = rec;
  orv::SetHelperRecord(rec);
  JobDir = std::string(rec->ProgDir ? rec->ProgDir : "") + "brena/";
  ForceFolder(JobDir);
  IniName = rec->IniPath ? rec->IniPath : "";
  PluginInitialised = true;
}

int Dispatch(int cmd, void* arg) {
  if (!arg) {
    // Availability query: the signals window, the job and the job list exist.
    if (cmd == pcSignals || cmd == pcJob || cmd == pcJobList) {
      if (SwitchState == 0) SwitchState = 1;
      return 1;
    }
    return 0;
  }
  switch (cmd) {
    case pcSetCallback:
      RpuCmd = reinterpret_cast<TRpuCmd>(arg);
      return 0;
    case pcQueryName: {
      static const char kName[] = "АЭП ВЧ";
      std::memcpy(arg, kName, sizeof kName);
      return PluginVersion;
    }
    case pcInit:
      Init(static_cast<TRPUdata*>(arg));
      return 0;
    case pcRelease:
      PluginInitialised = false;
      return 0;
    default:
      break;
  }
  if (!PluginInitialised || FlagGet(RPU->StopAcq)) return 1;
  switch (cmd) {
    case pcSpectrum: return 7;
    case pcJob: return 8;
    case pcCalc: return 9;
    case pcDrawOverlay: return 10;
    case pcJobList: return 12;
    case pcSignals: return 0;
    default: return cmd + 3;
  }
}

}  // namespace

int PluginExecCmd(int cmd, void* arg) {
  try {
    return Dispatch(cmd, arg);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "BrenaI: command %d failed: %s\n", cmd, e.what());
  } catch (...) {
    std::fprintf(stderr, "BrenaI: command %d failed\n", cmd);
  }
  return 0;
}

#include "plugin_cmd.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

#include "helpers.h"

TRPUdata* RPU = nullptr;
TRpuCmd RpuCmd = nullptr;
std::string JobDir;
std::string IniName;
int SwitchState = 0;

bool ForceFolders(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return std::filesystem::is_directory(path, ec);
}

namespace {

// Commands of the panel under way: one that lets the event loop run (a window's
// wait, the DSP start-up) can be entered again by the panel's own events.
int gCallDepth = 0;

void Init(TPluginWindows& w, TRPUdata* rec) {
  RPU = rec;
  orv::SetHelperRecord(rec);
  JobDir = std::string(rec->ProgDir ? rec->ProgDir : "") + "brena/";
  ForceFolders(JobDir);
  IniName = rec->IniPath ? rec->IniPath : "";
  if (!w.Created()) w.Create();
}

int Dispatch(TPluginWindows& w, int cmd, void* arg) {
  if (!arg) {
    // Availability query: the signals window, the job and the job list are offered.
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
    case pcQueryName:
      std::memcpy(arg, kPluginDisplayName, sizeof kPluginDisplayName);
      return PluginVersion;
    case pcInit:
      Init(w, static_cast<TRPUdata*>(arg));
      return 0;
    case pcRelease:
      // Another command is still under way beneath this one: its window and the
      // code it runs in must outlive it, so the library stays.
      if (gCallDepth > 1) return 1;
      if (!w.Created()) return 0;  // nothing to release
      if (w.JobRunning() || !w.KeepResults()) return 1;
      w.Destroy();
      return 0;
    default:
      break;
  }
  // Before initialisation and while the panel stops: nothing is done.
  if (!w.Created() || !RPU || PanelExiting()) return 1;
  switch (cmd) {
    case pcSignals:
      w.Signals();
      return 0;
    case pcSpectrum:
      w.Spectrum();
      return 7;
    case pcJob:
      w.Job();
      return 8;
    case pcCalc:
      return 9;
    case pcDrawOverlay:
      return w.DrawOverlay(arg);
    case pcJobList:
      w.JobList();
      return 12;
    default:
      // Any number may come through the export: the sum wraps instead of overflowing.
      return int(uint32_t(cmd) + 3u);
  }
}

}  // namespace

bool PanelExiting() { return RPU && FlagGet(RPU->StopAcq); }

int PluginCommand(TPluginWindows& windows, int cmd, void* arg) {
  struct Depth {
    Depth() { ++gCallDepth; }
    ~Depth() { --gCallDepth; }
  } depth;
  try {
    return Dispatch(windows, cmd, arg);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "BrenaI: command %d failed: %s\n", cmd, e.what());
  } catch (...) {
    std::fprintf(stderr, "BrenaI: command %d failed\n", cmd);
  }
  return 0;
}

// Command dispatch of the plug-in (the library's ExecCmd forwards here).
#pragma once
#include <string>

#include "rpudata.h"

// Command numbers.
enum TPlugInCmd {
  pcInit = 1,
  pcSignals = 2,
  pcQueryName = 3,
  pcSpectrum = 4,
  pcJob = 5,
  pcCalc = 6,
  pcDrawOverlay = 7,
  pcRelease = 8,
  pcJobList = 9,
  pcSetCallback = 10,
};

constexpr int PluginVersion = 581;

using TRpuCmd = int (*)(int cmd, void* arg);

int PluginExecCmd(int cmd, void* arg);

// Plug-in globals.
extern TRPUdata* RPU;          // the panel's record, kept by pcInit
extern TRpuCmd RpuCmd;         // the host callback, kept by pcSetCallback
extern std::string JobDir;     // ProgDir + "brena/"
extern std::string IniName;    // the panel's main settings file
extern int SwitchState;        // signal switch: 0 unknown, 1 present, -1 absent
extern bool PluginInitialised; // pcInit done and not yet released

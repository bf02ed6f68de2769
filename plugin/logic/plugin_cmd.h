// The plug-in's command entry without its windows: command numbers, the globals the
// other units read, and the dispatch rules (availability queries, the answers before
// initialisation and while the panel is stopping, release). The windows themselves
// are reached through TPluginWindows, which the Qt layer implements.
#pragma once
#include <cstdint>
#include <string>

#include "rpudata.h"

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

// The only interface version the panel accepts.
constexpr int PluginVersion = 581;
// What command 3 writes into the panel's buffer (7 bytes with the zero).
inline constexpr char kPluginDisplayName[] = "АЭП ВЧ";

// The host callback.
using TRpuCmd = int (*)(int cmd, void* arg);

// Plug-in globals, set by the command entry.
extern TRPUdata* RPU;        // the panel's record, kept by pcInit; never freed here
extern TRpuCmd RpuCmd;       // the host callback, kept by pcSetCallback
extern std::string JobDir;   // job folder: ProgDir + "brena/"
extern std::string IniName;  // the panel's main settings file
extern int SwitchState;      // signal switch: 0 unknown, 1 present, -1 absent

// The plug-in's windows as the command entry needs them.
class TPluginWindows {
 public:
  virtual ~TPluginWindows() = default;
  // The windows exist: pcInit has run and no release since.
  virtual bool Created() const = 0;
  // Creates every window and the job list (pcInit, after the globals are set).
  virtual void Create() = 0;
  // A job run is under way.
  virtual bool JobRunning() const = 0;
  // Writes the results held before a release; false (after the save's message) when
  // they could not be written: the plug-in stays with them.
  virtual bool KeepResults() = 0;
  // Closes and destroys every window, timer and thread of the plug-in and stops its
  // tone; nothing of it is left running afterwards.
  virtual void Destroy() = 0;
  virtual void Signals() = 0;                 // pcSignals
  virtual void Spectrum() = 0;                // pcSpectrum
  virtual void Job() = 0;                     // pcJob
  virtual int DrawOverlay(void* dc) = 0;      // pcDrawOverlay
  virtual void JobList() = 0;                 // pcJobList
};

// The panel is leaving: its exit has set the record's stop byte. It tells of its
// settings file once for all then, so a window of the plug-in closing beneath it
// does not tell of that file again.
bool PanelExiting();

// One command of the panel. No exception leaves it (a failure answers 0).
int PluginCommand(TPluginWindows& windows, int cmd, void* arg);

// Creates a folder with all its missing parents; true when it exists afterwards.
bool ForceFolders(const std::string& path);

// The plug-in's windows. Forms whose contents come later are plain windows with
// their captions; each has one global instance, created by pcInit and destroyed by
// the release.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "dialogs.h"
#include "hand1.h"
#include "jbf1.h"
#include "mform.h"
#include "result1.h"
#include "tform.h"
#include "wait1.h"
#include "warning1.h"


namespace orv { class TJobList; }
// The job list object over the job folder; lives from pcInit to the release.
extern orv::TJobList* JobList;

extern TJBF1* JBF1;
extern THand1* Hand1;
extern TResult1* Result1;
extern TmForm* mForm;

// What the job run adds to the panorama hooks; empty until it is there.
struct TPluginDrawHooks {
  std::function<void()> DrawThreshold;              // pcSpectrum
  std::function<int(void* dc)> DrawPanoramaOverlay;  // pcDrawOverlay
};
extern TPluginDrawHooks PluginDrawHooks;

// The windows of the command entry: creation, release and the tool-bar commands.
class TPluginWindows;
TPluginWindows& PluginWindows();

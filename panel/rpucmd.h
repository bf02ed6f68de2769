// The host callback: the one function through which a plug-in drives the analyzer.
// The panel hands its address over with ExecCmd(10). Runs on the GUI thread.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "rpuvalue.h"

// cmd is taken as an unsigned number; arguments that are integers travel in the
// pointer, sign-extended. No exception leaves it (a failure answers 0).
int RpuCmd(int cmd, void* arg);

// What the callback needs of the panorama window. The panorama fills these in; an
// empty one falls back to the record alone (see rpucmd.cpp). GUI thread only.
struct TRpuCmdHooks {
  std::function<void()> ReloadSettings;      // settings file, keeping the centre
  std::function<int32_t()> SweepTimeMs;
  std::function<void()> ApplySettings;       // the record's block to panorama and receiver
  // n != 2: a shown window file closes; n = 2: the spectrum is frozen as a window;
  // the panorama is enabled for n != 0.
  std::function<void(int32_t n)> SetEnabled;
  std::function<int32_t(int32_t n)> SpecMode;  // n >= 0 selects; the selection after
  std::function<void(const float* levels, int32_t count, uint32_t colour)> DrawPolyline;
  // 1 E, 2 H, and its change handler; false when the set can't be applied.
  std::function<bool(int32_t set)> SelectAfuSet;
  std::function<void(int64_t centre)> SetFreq;    // current span, forced, no messages
  std::function<void()> Calibrate;
  // One of the four value boxes: selects index and runs its change handler.
  std::function<int(orv::RpuListKind kind, int index)> ApplyListIndex;
};
extern TRpuCmdHooks RpuCmdHooks;

// Command numbers of the host callback through which a plug-in drives the panel.
#pragma once

namespace orv {

// The host callback: command number and one pointer-sized argument.
using TRpuCallback = int (*)(int cmd, void* arg);

enum TRpuCommand : int {
  rpuReset = 1,
  rpuAutoST = 2,
  rpuSetRPU = 3,
  rpuDecValue = 4,
  rpuSetEnabled = 5,
  rpuSpecMode = 6,
  rpuPolyline = 7,
  rpuGetRPUdata = 8,
  rpuTrimFreq = 9,
  rpuRUN = 10,
  rpuSetFreq = 11,
  rpuIncValue = 12,
  rpuShowFList = 13,
  rpuCalibr = 14,
  rpuSetValue = 15,
  rpuGetSpectr = 16,
};

}  // namespace orv

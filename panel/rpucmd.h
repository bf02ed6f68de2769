// The host callback: the one function through which a plug-in drives the analyzer.
// The panel hands its address over with ExecCmd(10). Runs on the GUI thread.
#pragma once
#include <cstdint>

// cmd is taken as an unsigned number; arguments that are integers travel in the
// pointer, sign-extended.
int RpuCmd(int cmd, void* arg);

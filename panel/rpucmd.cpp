#include "rpucmd.h"

int RpuCmd(int, void*) { return 0; }

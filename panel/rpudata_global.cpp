// The one shared receiver record of the program, zero-filled at start.
#include "rpudata.h"

TRPUdata RPUdata{};

// The acquisition thread's module flags.
#pragma once
#include <cstdint>

// While set, the acquisition thread idles once its sweep counter has reached the
// block's sweep count.
extern bool HoldFlag;
extern bool PauseFlag;
extern uint8_t Busy;
extern bool DataReady;

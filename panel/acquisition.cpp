#include "acquisition.h"

bool HoldFlag = false;
bool PauseFlag = false;
uint8_t Busy = 0;
bool DataReady = false;

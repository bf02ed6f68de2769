// One sleep and one clock for every wait. ORVANT_TIME_SCALE (default 1) scales every
// sleep, and the millisecond clock runs faster by the same factor, so a loop that
// waits "N ms" of program time waits N x scale real milliseconds.
#pragma once
#include <cstdint>

namespace orv {

void Sleep(uint32_t ms);
// Program milliseconds since an arbitrary start (scaled like Sleep).
uint64_t TickCount();
// Real (unscaled) steady milliseconds, for measurements.
uint64_t RealTickCount();
double TimeScale();
void SetTimeScale(double scale);  // tests
// Local date and time as days since 30.12.1899 (TDateTime).
double Now();

}  // namespace orv

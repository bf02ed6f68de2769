// One modulation measurement of a signal at one test tone.
#pragma once
#include <cstdint>

struct TModResult {
  int32_t tone = 0;       // test-tone frequency, Hz
  int32_t time = 0;       // block duration, ms
  int32_t bandwidth = 0;  // acquisition bandwidth, Hz
  int32_t Fo = 0;         // carrier offset in the IF block, Hz
  float A = 0;            // mean carrier amplitude, sample units
  float AM = 0;           // AM depth at the tone, %
  float PM = 0;           // phase deviation at the tone, rad
  float AMN = 0;          // AM noise, %
  float PMN = 0;          // phase noise, rad
  float sound = 0;        // sound level, dB (0 when not measured)
};

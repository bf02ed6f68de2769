// The zero-span envelope file: any text gives no table or a table of at most 1024
// entries between 0 and 1, and zero-span sweeps over it stay in bounds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "simulator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TSimulator sim;
  sim.Seed(1);
  sim.ParseTable("NW=0\r\nNL=0\r\n-37;60;5\r\n", "/", nullptr);
  const bool taken = sim.ParseZeroSpan(std::string_view(reinterpret_cast<const char*>(data), size));
  if (taken != !sim.ZeroSpan.empty()) std::abort();
  if (sim.ZeroSpan.size() > size_t(kMaxZeroSpan)) std::abort();
  for (float v : sim.ZeroSpan)
    if (!(v >= 0.0f && v <= 1.0f)) std::abort();
  TRPUdata rec{};
  rec.Points = kMaxPoints;
  rec.DynRange = 80;
  rec.Settings.Freq = 37000000;
  rec.Settings.RBW = 1000;
  rec.Settings.RefLevel = 90;
  static uint32_t raw[kMaxPoints];
  sim.SimSweep(rec, 3600, raw);
  return 0;
}

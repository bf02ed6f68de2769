// The simulator's signal list: any text parses, and the traces synthesised from it
// stay inside the trace buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "demo_view.h"
#include "simulator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TSimulator sim;
  sim.Seed(1);
  size_t named = 0;
  sim.ParseTable(std::string_view(reinterpret_cast<const char*>(data), size), "/prog/",
                 [&](const std::string& path) {
                   named += path.size();
                   if (named > 2 * size + 1024 * 16) std::abort();  // no runaway path
                 });
  if (sim.Signals.size() > size_t(kMaxSimSignals)) std::abort();
  TRPUdata rec{};
  orvtest::SetDemoView(rec, 64);
  static uint32_t raw[kMaxPoints + 1];
  raw[kMaxPoints] = 0xDEADBEEF;
  sim.SimSweep(rec, 3600, raw);
  rec.Settings.Span = 0;
  sim.SimSweep(rec, 3600, raw);
  PluginModeSet(rec, 2);
  sim.SimSweep(rec, 3600, raw);
  if (raw[kMaxPoints] != 0xDEADBEEF) std::abort();
  return 0;
}

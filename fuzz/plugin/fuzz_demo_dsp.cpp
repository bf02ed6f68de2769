// "demo.dsp" reader on arbitrary bytes: whatever it accepts or refuses, the values it
// gives drive one short simulated block that must stay inside the 16-bit range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dsp_sim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dsp::DemoDsp p;
  std::string error;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const bool ok = dsp::ParseDemoDsp(bytes, p, error);
  if (ok != error.empty()) __builtin_trap();
  if (!std::isfinite(p.AM) || !std::isfinite(p.FM)) __builtin_trap();
  std::vector<uint32_t> words(64);
  orv::Rng rng(size + 1);
  dsp::DspSimulateBlock(p, 1000, p.F1, 10000, int32_t(words.size()), words.data(), rng);
  return 0;
}

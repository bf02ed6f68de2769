// From SNX_Play to the first frames reaching the device (the WAV file device, whose
// file grows as frames enter its queue).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "snx_lib.h"

namespace {

long FileSize(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

void BM_PlayToFirstFrames(benchmark::State& state) {
  const std::string path = "/tmp/snx_latency_" + std::to_string(::getpid()) + ".wav";
  ::setenv("SNX_BACKEND", ("file:" + path).c_str(), 1);
  SoundParams p{1, 22050, 16, 1, 0};
  if (!SNX_Init(nullptr, &p)) {
    state.SkipWithError("init");
    return;
  }
  std::vector<uint8_t> tone(size_t(p.BytesPerSec), 0x20);
  SNX_Sound(tone.data());
  double worstMs = 0;
  for (auto _ : state) {
    SNX_Stop();
    const long before = FileSize(path);
    const auto t0 = std::chrono::steady_clock::now();
    SNX_Play(true);
    auto t1 = t0;
    // Bounded: a tone that takes over a second to start is a failure anyway.
    while (FileSize(path) <= before && t1 - t0 < std::chrono::seconds(1))
      t1 = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(t1 - t0).count();
    worstMs = std::max(worstMs, s * 1000);
    state.SetIterationTime(s);
  }
  state.counters["worst_ms"] = worstMs;
  SNX_Exit();
  ::unlink(path.c_str());
}
BENCHMARK(BM_PlayToFirstFrames)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// Helpers shared by the sound test programs.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace soundtest {

// Polls `done` every `poll` until it holds (true) or `limit` has gone by (false).
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                      std::chrono::milliseconds poll) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(poll);
  }
  return true;
}

// `one` repeated over and over, cut to `bytes`: what a looping sound plays.
inline std::vector<uint8_t> Repeated(const std::vector<uint8_t>& one, size_t bytes) {
  std::vector<uint8_t> r;
  while (r.size() < bytes) r.insert(r.end(), one.begin(), one.end());
  r.resize(bytes);
  return r;
}

}  // namespace soundtest

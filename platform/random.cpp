/*
 * Shares one generator between threads behind a mutex, and draws from it the seeds of private
 * generators, which then run without the lock.
 */
#include "random.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>

namespace orv {
namespace {

uint64_t SeedFromEnv() {
  if (const char* e = std::getenv("ORVANT_SEED"); e && *e) {
    std::string s(e);
    uint64_t v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // Parsing ends at the first non-digit, so "12ab" gives 12; text with no leading number falls
    // through to the clock.
    if (r.ec == std::errc()) return v;
  }
  return uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
         0xA0761D6478BD642Full;
}

struct Shared {
  std::mutex m;
  // Needs the explicit seed: the default constructor would call S() while S() is still being
  // built.
  Rng rng{SeedFromEnv()};
};
Shared& S() {
  static Shared s;
  return s;
}

}  // namespace

Rng::Rng() {
  std::lock_guard<std::mutex> lk(S().m);
  // Setting the low bit keeps the state from being zero, where xorshift would stay for ever.
  s_ = S().rng.Next() | 1;
}

void RandSeed(uint64_t seed) {
  std::lock_guard<std::mutex> lk(S().m);
  S().rng = Rng(seed);
}

uint32_t Random(uint32_t range) {
  std::lock_guard<std::mutex> lk(S().m);
  return S().rng.Below(range);
}

double RandomFloat() {
  std::lock_guard<std::mutex> lk(S().m);
  return S().rng.Float();
}

}  // namespace orv

// One seedable random source. ORVANT_SEED fixes the seed for reproducible runs;
// otherwise the seed comes from the clock.
#pragma once
#include <cstdint>

namespace orv {

void RandSeed(uint64_t seed);
// 0 <= result < range (0 for range 0).
uint32_t Random(uint32_t range);
// 0 <= result < 1.
double RandomFloat();

// A private generator for hot loops, seeded from the shared source.
class Rng {
 public:
  Rng();  // takes its seed from the shared source
  explicit Rng(uint64_t seed) : s_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
  uint64_t Next() {  // xorshift64*
    s_ ^= s_ >> 12; s_ ^= s_ << 25; s_ ^= s_ >> 27;
    return s_ * 0x2545F4914F6CDD1Dull;
  }
  uint32_t Below(uint32_t range) { return range ? uint32_t((Next() >> 32) * range >> 32) : 0; }
  double Float() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }

 private:
  uint64_t s_;
};

}  // namespace orv

// The bits of results as one number: FNV-1a over their bytes as they lie in memory. A
// test that pins outputs to the last bit compares it with what the code gave when the
// test was written.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvtest {

class BitsHash {
 public:
  void Add(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h_ = (h_ ^ b[i]) * 1099511628211ull;
  }
  template <class T>
  void Add(const std::vector<T>& v) {
    Add(v.data(), v.size() * sizeof(T));
  }
  uint64_t Value() const { return h_; }

 private:
  uint64_t h_ = 1469598103934665603ull;
};

template <class T>
uint64_t Bits(const std::vector<T>& v) {
  BitsHash h;
  h.Add(v);
  return h.Value();
}

}  // namespace orvtest

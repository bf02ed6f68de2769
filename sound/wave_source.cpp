#include "wave_source.h"

#include <algorithm>
#include <cstring>

namespace snx {

bool CWaveFile::OpenFromMemory(const uint8_t* data, size_t size, const orv::SoundFormat& format) {
  if (!data || size == 0) return false;
  data_.assign(data, data + size);
  format_ = format;
  pos_ = 0;
  return true;
}

size_t CWaveFile::Read(uint8_t* dst, size_t bytes) {
  const size_t n = std::min(bytes, data_.size() - pos_);
  if (n) std::memcpy(dst, data_.data() + pos_, n);
  pos_ += n;
  return n;
}

}  // namespace snx

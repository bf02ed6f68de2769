// The wave source of a sound: its own copy of the PCM block, the format and a read
// position.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sounddev.h"

namespace snx {

class CWaveFile {
 public:
  // Keeps a copy of `size` bytes at `data`; the caller may free its block at once.
  bool OpenFromMemory(const uint8_t* data, size_t size, const orv::SoundFormat& format);
  // Up to `bytes` bytes from the read position on; the count read.
  size_t Read(uint8_t* dst, size_t bytes);
  void ResetFile() { pos_ = 0; }
  size_t GetSize() const { return data_.size(); }
  size_t Position() const { return pos_; }
  const orv::SoundFormat& GetFormat() const { return format_; }

 private:
  orv::SoundFormat format_{};
  std::vector<uint8_t> data_;
  size_t pos_ = 0;
};

}  // namespace snx

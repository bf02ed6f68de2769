// The WAV header parser on any bytes: it must never read outside the buffer, and
// what it accepts must lie inside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sounddev_wav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The whole file at hand, and only its first part at hand (a longer file).
  for (size_t head : {size, size / 2}) {
    for (uint64_t fileSize : {uint64_t(size), uint64_t(size) + 1000}) {
      if (head > fileSize) continue;
      orv::WavInfo info;
      std::string error;
      if (orv::ParseWavHeader(data, head, fileSize, &info, &error)) {
        const uint32_t ba = info.format.BlockAlign();
        if (!orv::SoundFormatValid(info.format) || ba == 0 || info.dataBytes % ba != 0 ||
            info.dataOffset > fileSize || info.dataBytes > fileSize - info.dataOffset)
          std::abort();
      } else if (error.empty()) {
        std::abort();
      }
    }
  }
  return 0;
}

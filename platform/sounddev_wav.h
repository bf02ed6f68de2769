// The WAV (RIFF, PCM) files of the file sound device: header parsing for capture,
// header building for playback.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "sounddev.h"

namespace orv {

struct WavInfo {
  SoundFormat format;
  uint64_t dataOffset = 0;  // file offset of the first sample byte
  uint64_t dataBytes = 0;   // whole frames only, never past the end of the file
};

// Parses the header of a WAV file of `fileSize` bytes from its first `headSize`
// bytes (`head`); every chunk before the samples must lie inside `head`.
// False, with the reason in `*error`, for anything but a PCM WAV file whose
// format a sound device can carry.
bool ParseWavHeader(const uint8_t* head, size_t headSize, uint64_t fileSize, WavInfo* info,
                    std::string* error);

constexpr size_t kWavHeaderBytes = 44;
// The canonical 44-byte header of a PCM WAV file holding `dataBytes` sample bytes.
std::array<uint8_t, kWavHeaderBytes> MakeWavHeader(const SoundFormat& f, uint32_t dataBytes);

}  // namespace orv

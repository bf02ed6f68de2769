/*
 * Reads and builds the RIFF headers of PCM WAV files, putting numbers together byte by byte in
 * little-endian order whatever the host uses. ParseWavHeader walks the chunks from offset 12,
 * checks and keeps the format, and fills the result when it reaches the data chunk. The format
 * chunk has to come first, because its frame size is needed to trim the data. MakeWavHeader writes
 * the fixed layout of one format chunk and one data chunk.
 */
#include "sounddev_wav.h"

#include <cstring>

namespace orv {

namespace {

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

bool Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagExtensible = 0xFFFE;

}  // namespace

bool SoundFormatValid(const SoundFormat& f) {
  return (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32) && f.channels >= 1 &&
         f.channels <= 8 && f.rate >= 100 && f.rate <= 384000;
}

bool ParseWavHeader(const uint8_t* head, size_t headSize, uint64_t fileSize, WavInfo* info,
                    std::string* error) {
  if (!head || !info) return Fail(error, "no data");
  if (headSize > fileSize) headSize = size_t(fileSize);
  if (headSize < 12) return Fail(error, "file too short for a WAV header");
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
    return Fail(error, "not a RIFF WAVE file");

  bool haveFormat = false;
  SoundFormat fmt;
  uint64_t off = 12;
  for (;;) {
    // Two cases end the walk here: the file itself has no further chunk header, or it goes on
    // beyond the bytes that were passed in. Since off grows by at least 8 each round, the loop
    // always ends.
    if (off + 8 > headSize) {
      return Fail(error, off + 8 > fileSize ? "no data chunk" : "header chunks too long");
    }
    const uint8_t* ck = head + off;
    const uint32_t size = Le32(ck + 4);
    const uint64_t body = off + 8;
    if (std::memcmp(ck, "fmt ", 4) == 0) {
      if (size < 16) return Fail(error, "format chunk too short");
      if (body + size > headSize) return Fail(error, "format chunk cut off");
      const uint8_t* p = head + body;
      uint16_t tag = Le16(p);
      if (tag == kTagExtensible) {
        // cbSize at 16, the sub-format GUID at 24: its first two bytes are the tag.
        if (size < 40) return Fail(error, "extensible format chunk too short");
        tag = Le16(p + 24);
      }
      if (tag != kTagPcm) return Fail(error, "samples are not PCM");
      fmt.channels = Le16(p + 2);
      fmt.rate = Le32(p + 4);
      const uint32_t byteRate = Le32(p + 8);
      const uint16_t blockAlign = Le16(p + 12);
      fmt.bits = Le16(p + 14);
      if (!SoundFormatValid(fmt)) return Fail(error, "unsupported sample format");
      // The derived fields must agree with channels, rate and bits, since later offsets are
      // computed from those three and not from the file's own block size.
      if (blockAlign != fmt.BlockAlign() || byteRate != fmt.BytesPerSec())
        return Fail(error, "inconsistent format chunk");
      haveFormat = true;
    } else if (std::memcmp(ck, "data", 4) == 0) {
      if (!haveFormat) return Fail(error, "data chunk before the format chunk");
      uint64_t bytes = size;
      // A file still being written (or cut short) holds less than its header says.
      if (body > fileSize) bytes = 0;
      else if (bytes > fileSize - body) bytes = fileSize - body;
      // Drops an incomplete last frame: 1003 bytes of 4-byte frames become 1000.
      bytes -= bytes % fmt.BlockAlign();
      info->format = fmt;
      info->dataOffset = body;
      info->dataBytes = bytes;
      return true;
    }
    // RIFF pads chunks of odd size with one byte. A 5-byte chunk at offset 36 has its body at 44,
    // and the next chunk starts at 50. The 64-bit sum keeps a huge size from wrapping back into
    // the header.
    off = body + uint64_t(size) + (size & 1u);
  }
}

std::array<uint8_t, kWavHeaderBytes> MakeWavHeader(const SoundFormat& f, uint32_t dataBytes) {
  std::array<uint8_t, kWavHeaderBytes> h{};
  uint8_t* p = h.data();
  std::memcpy(p, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes, so it is the data plus 44 - 8 = 36: 1000
  // sample bytes give 1036. It stops at the field's maximum instead of wrapping.
  Put32(p + 4, dataBytes > 0xFFFFFFFFu - 36 ? 0xFFFFFFFFu : dataBytes + 36);
  std::memcpy(p + 8, "WAVE", 4);
  std::memcpy(p + 12, "fmt ", 4);
  Put32(p + 16, 16);
  Put16(p + 20, kTagPcm);
  Put16(p + 22, f.channels);
  Put32(p + 24, f.rate);
  Put32(p + 28, f.BytesPerSec());
  Put16(p + 32, uint16_t(f.BlockAlign()));
  Put16(p + 34, f.bits);
  std::memcpy(p + 36, "data", 4);
  Put32(p + 40, dataBytes);
  return h;
}

}  // namespace orv

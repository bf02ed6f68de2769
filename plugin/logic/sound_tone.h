// The plain measurement tone: a 10-second 16-bit mono sine at 22050 Hz, looping
// through the sound library until it is stopped.
#pragma once
#include <cstdint>
#include <vector>

namespace dsp {

inline constexpr int32_t kToneRate = 22050;
inline constexpr int32_t kToneSeconds = 10;

// The sine block: for every even byte index i, c = trunc(cos(i pi f / 22050) x 64),
// stored high byte first. bytes is the block's length (an odd last byte stays 0).
std::vector<uint8_t> SineToneBytes(int32_t hz, int64_t bytes);

enum class ToneResult { Ok, InitFailed, PlayFailed };
// Starts the tone (hz > 0) or closes the sound library (hz == 0, then always Ok).
// A sound card that can't be opened is reported in a message box.
ToneResult StartTone(void* window, int32_t hz);
// StartTone as a yes/no.
bool SoundTone(void* window, int32_t hz);

// Set when the sound library has been opened for a tone and not yet closed by the
// generator; the generator panel clears it.
bool& SoundDeviceOpen();

}  // namespace dsp

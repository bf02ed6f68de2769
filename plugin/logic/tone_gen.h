// The test-tone generator of the signals window: its signals as 16-bit mono PCM at
// 22050 Hz, played looping through the sound library, the on/off keying of the sine,
// and the generator's keys in the settings file ([Sound]).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "random.h"

namespace dsp {

// The generator's tabs, in their order ("Шум" is hidden).
enum TToneTab : int32_t { ttSine = 0, ttSweep = 1, ttTwoTones = 2, ttNoise = 3 };

// Limits of a tone's length typed into a field, s.
inline constexpr int32_t kToneMinSeconds = 1;
inline constexpr int32_t kToneMaxSeconds = 60;

// Sweep: m starts at fmin and grows by (fmax - fmin) / bytes after each sample; the
// sample of byte i is ceiling(cos(i pi m / 22050) x 64), high byte first. Because the
// phase is taken from the current m, the heard pitch runs from fmin to about fmax.
std::vector<uint8_t> SweepToneBytes(int32_t fmin, int32_t fmax, int64_t bytes);
// Two tones: ceiling(cos(i pi f / 22050) x 64) with f1 in the first half of the
// block and f2 in the second, high byte first.
std::vector<uint8_t> TwoToneBytes(int32_t f1, int32_t f2, int64_t bytes);
// Random tones: one byte per step i, a new f = (random mod 382) x 10 + 180 Hz for
// every byte; the byte is ceiling(cos(i pi f / 22050) x 64).
std::vector<uint8_t> NoiseToneBytes(int64_t bytes, orv::Rng& rng);

// Whole seconds typed into a length field: a number from 1 to 60, else false with
// the message to show (cp1251).
bool ParseToneSeconds(const std::string& text, int32_t& seconds, std::string& error);
// A frequency typed into a field, Hz: 1 .. 11025 (half the rate), else false.
bool ParseToneHz(const std::string& text, int32_t& hz, std::string& error);

// What one regeneration plays.
struct ToneRequest {
  int32_t tab = ttSine;
  int32_t sineHz = 1000;           // "Синус"
  int32_t sweepFrom = 250, sweepTo = 4000, sweepSeconds = 10;  // "Плавный тон"
  int32_t f1 = 500, f2 = 1000, twoSeconds = 1;                  // "2 ч-ты"
  int32_t eq[5] = {0, 0, 0, 0, 0};  // track bars 250 .. 4K Hz, -15 .. 15 (top = -15)
};

enum class ToneStart { Ok, InitFailed, BadRequest };
// Closes a sound opened before, opens the sound library for the tab's length, builds
// the block, hands it over (the noise through the equaliser, with the gains the track
// bars show: minus their positions) and plays it looping. A sound card that can't be
// opened is reported ("Ошибка инициализации звуковой карты!", "ОШИБКА").
ToneStart PlayToneRequest(const ToneRequest& req, orv::Rng& rng);
// Seconds of the block of a request.
int32_t ToneSeconds(const ToneRequest& req);

// The sound off: the library closed, nothing plays.
void StopToneSound();

// On/off keying of the sine: each tick alternately stops and plays, starting with stop.
class TToneKeying {
 public:
  // One tick; true when it played (false: stopped).
  bool Tick();
  void Reset() { nextStop_ = true; }

 private:
  bool nextStop_ = true;
};

// The generator's keys in the settings file, section [Sound].
struct SoundSettings {
  int32_t Left = 200, Top = 200;
  int32_t EQ[5] = {0, 0, 0, 0, 0};  // EQ-250, EQ-500, EQ-1K, EQ-2K, EQ-4K
  int32_t Fsin = 1000;
  std::string Fmin = "250", Fmax = "4000", Fdlt = "10";
  int32_t F1 = 500, F2 = 1000;
  std::string Ftime = "1";
  int32_t ComPort = 2;
};
inline constexpr char kSoundSection[] = "Sound";
extern const char* const kEqKeys[5];

// Reads the keys (missing ones keep their defaults; track bars are held to their ranges).
SoundSettings LoadSoundSettings(const std::string& iniPath);
// Writes every key; false when the file could not be written.
bool SaveSoundSettings(const std::string& iniPath, const SoundSettings& s);

// Range of the sine track bar, Hz.
inline constexpr int32_t kSineMinHz = 200;
inline constexpr int32_t kSineMaxHz = 5000;

}  // namespace dsp

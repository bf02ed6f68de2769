// The test-tone generator: blocks, playing, keying and its settings.
#include "tone_gen.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "dialogs.h"
#include "helpers.h"
#include "inifile.h"
#include "pump.h"
#include "snx_lib.h"
#include "sound_tone.h"

namespace dsp {

// Builds sample blocks for a sweep, two tones or noise, plays the requested one and stores the
// generator's settings. PlayToneRequest closes a device still marked open, initialises the
// library, sizes the block from the byte rate it reports, hands the block over and starts it. The
// open flag is shared with StartTone, so a device opened there is closed here too. TToneKeying
// then stops and restarts the sound without building a new block.
const char* const kEqKeys[5] = {"EQ-250", "EQ-500", "EQ-1K", "EQ-2K", "EQ-4K"};

namespace {

constexpr double kRate = kToneRate;

std::vector<uint8_t> Block(int64_t bytes) {
  return std::vector<uint8_t>(size_t(std::max<int64_t>(bytes, 0)), 0);
}

// The clamp comes before the cast because converting an out-of-range double to int16 is undefined.
// High byte first: -64 is stored as FF C0. The caller must make sure that i + 1 is inside the
// block.
void PutSample(std::vector<uint8_t>& b, size_t i, double c) {
  const auto v = int16_t(std::clamp(c, -32768.0, 32767.0));
  b[i] = uint8_t(uint16_t(v) >> 8);
  b[i + 1] = uint8_t(uint16_t(v) & 0xFF);
}

// The whole text between outer blanks must be a number: "12x" fails because parsing stops early,
// "+5" because from_chars takes no plus sign. A value too large for int64 fails as well.
bool ParseInt(const std::string& text, int64_t& v) {
  size_t a = 0, e = text.size();
  while (a < e && (text[a] == ' ' || text[a] == '\t')) ++a;
  while (e > a && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  if (a == e) return false;
  auto r = std::from_chars(text.data() + a, text.data() + e, v);
  return r.ec == std::errc() && r.ptr == text.data() + e;
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::clamp(v, lo, hi); }

}  // namespace

std::vector<uint8_t> SweepToneBytes(int32_t fmin, int32_t fmax, int64_t bytes) {
  std::vector<uint8_t> b = Block(bytes);
  if (b.empty()) return b;
  // dm spreads the range over all bytes but is added once per two bytes, so m ends halfway. As the
  // angle is i times m, the pitch heard moves twice as fast as m: from 100 to 1100 Hz, m ends near
  // 600 while the pitch reaches 1100.
  const double dm = double(fmax - fmin) / double(b.size());
  double m = fmin;
  for (size_t i = 0; i + 1 < b.size(); i += 2) {
    PutSample(b, i, std::ceil(std::cos(double(i) * M_PI * m / kRate) * 64));
    m += dm;
  }
  return b;
}

std::vector<uint8_t> TwoToneBytes(int32_t f1, int32_t f2, int64_t bytes) {
  std::vector<uint8_t> b = Block(bytes);
  const size_t half = b.size() / 2;
  for (size_t i = 0; i + 1 < b.size(); i += 2) {
    // The tones follow one another, f1 in the first half of the block and f2 in the second.
    const double f = i < half ? f1 : f2;
    PutSample(b, i, std::ceil(std::cos(double(i) * M_PI * f / kRate) * 64));
  }
  return b;
}

std::vector<uint8_t> NoiseToneBytes(int64_t bytes, orv::Rng& rng) {
  std::vector<uint8_t> b = Block(bytes);
  for (size_t i = 0; i < b.size(); ++i) {
    // A new frequency is drawn for every byte, not for every sample pair, so neighbouring values
    // do not form a steady tone.
    const double f = double(rng.Below(382)) * 10 + 180;
    b[i] = uint8_t(int8_t(std::ceil(std::cos(double(i) * M_PI * f / kRate) * 64)));
  }
  return b;
}

bool ParseToneSeconds(const std::string& text, int32_t& seconds, std::string& error) {
  int64_t v = 0;
  // The range is checked in 64 bits before narrowing, and seconds is written only on success.
  if (!ParseInt(text, v) || v < kToneMinSeconds || v > kToneMaxSeconds) {
    error = "Длительность сигнала \"" + text + "\" должна быть целым числом от " +
            orv::IntToStr(kToneMinSeconds) + " до " + orv::IntToStr(kToneMaxSeconds) + " с.";
    return false;
  }
  seconds = int32_t(v);
  return true;
}

bool ParseToneHz(const std::string& text, int32_t& hz, std::string& error) {
  int64_t v = 0;
  // Half the sample rate, 11025 Hz, is the highest frequency that samples at this rate can
  // represent.
  if (!ParseInt(text, v) || v < 1 || v > kToneRate / 2) {
    error = "Частота \"" + text + "\" должна быть целым числом от 1 до " +
            orv::IntToStr(kToneRate / 2) + " Гц.";
    return false;
  }
  hz = int32_t(v);
  return true;
}

int32_t ToneSeconds(const ToneRequest& req) {
  switch (req.tab) {
    case ttSweep:
      return req.sweepSeconds;
    case ttTwoTones:
      return req.twoSeconds;
    default:
      return kToneSeconds;
  }
}

void StopToneSound() {
  SoundDeviceOpen() = false;
  SNX_Exit();
}

ToneStart PlayToneRequest(const ToneRequest& req, orv::Rng& rng) {
  const int32_t seconds = ToneSeconds(req);
  // Checked before the open device is touched, so a bad request leaves a playing tone alone.
  if (seconds < kToneMinSeconds || seconds > kToneMaxSeconds) return ToneStart::BadRequest;
  if (SoundDeviceOpen()) {
    SNX_Exit();
    orv::ProcessMessages();
  }
  SoundDeviceOpen() = true;
  SoundParams p{seconds, kToneRate, 16, 1, 0};
  if (!SNX_Init(nullptr, &p) || p.BytesPerSec <= 0) {
    orv::dlg::MessageBox("Ошибка инициализации звуковой карты!", "ОШИБКА",
                         orv::dlg::MB_OK | orv::dlg::MB_ICONERROR);
    // Undoes the flag set ahead of Init, so the next request does not find a device marked open.
    SoundDeviceOpen() = false;
    SNX_Exit();
    return ToneStart::InitFailed;
  }
  // At 44100 bytes per second, 10 seconds make 441000 bytes.
  const int64_t bytes = int64_t(p.BytesPerSec) * int64_t(p.Seconds);
  {
    std::vector<uint8_t> block;
    switch (req.tab) {
      case ttSweep:
        block = SweepToneBytes(req.sweepFrom, req.sweepTo, bytes);
        break;
      case ttTwoTones:
        block = TwoToneBytes(req.f1, req.f2, bytes);
        break;
      case ttNoise:
        block = NoiseToneBytes(bytes, rng);
        break;
      default:
        block = SineToneBytes(req.sineHz, bytes);
        break;
    }
    // Noise alone goes through the five-band equaliser, with the signs turned: a setting of 5 is
    // passed as -5.
    if (req.tab == ttNoise)
      SNX_SoundEQ5(block.data(), -req.eq[0], -req.eq[1], -req.eq[2], -req.eq[3], -req.eq[4]);
    else
      SNX_Sound(block.data());
  }
  SNX_Play(true);
  return ToneStart::Ok;
}

// Stop and play alternate from call to call; the result tells whether the tone was switched on.
bool TToneKeying::Tick() {
  const bool stop = nextStop_;
  nextStop_ = !nextStop_;
  if (stop) {
    SNX_Stop();
    return false;
  }
  SNX_Play(true);
  return true;
}

SoundSettings LoadSoundSettings(const std::string& iniPath) {
  SoundSettings s;
  if (iniPath.empty()) return s;
  const orv::TIniFile ini(iniPath);
  s.Left = ini.ReadInteger(kSoundSection, "Left", s.Left);
  s.Top = ini.ReadInteger(kSoundSection, "Top", s.Top);
  // A missing band reads as 0, and a stored 40 is held to 15. Most other keys fall back to the
  // defaults of SoundSettings.
  for (int i = 0; i < 5; ++i) s.EQ[i] = Clamp(ini.ReadInteger(kSoundSection, kEqKeys[i], 0), -15, 15);
  s.Fsin = Clamp(ini.ReadInteger(kSoundSection, "Fsin", s.Fsin), kSineMinHz, kSineMaxHz);
  s.Fmin = ini.ReadString(kSoundSection, "Fmin", s.Fmin);
  s.Fmax = ini.ReadString(kSoundSection, "Fmax", s.Fmax);
  s.Fdlt = ini.ReadString(kSoundSection, "Fdlt", s.Fdlt);
  s.F1 = ini.ReadInteger(kSoundSection, "F1", s.F1);
  s.F2 = ini.ReadInteger(kSoundSection, "F2", s.F2);
  s.Ftime = ini.ReadString(kSoundSection, "Ftime", s.Ftime);
  s.ComPort = ini.ReadInteger(kSoundSection, "ComPort", s.ComPort);
  return s;
}

bool SaveSoundSettings(const std::string& iniPath, const SoundSettings& s) {
  if (iniPath.empty()) return false;
  // The keys reach the file in one write, whole.
  orv::TIniFile ini(iniPath);
  // Hold must precede the first write and Commit follow the last, whose result tells the caller
  // whether the save worked.
  ini.Hold();
  ini.WriteInteger(kSoundSection, "Left", s.Left);
  ini.WriteInteger(kSoundSection, "Top", s.Top);
  for (int i = 0; i < 5; ++i) ini.WriteInteger(kSoundSection, kEqKeys[i], s.EQ[i]);
  ini.WriteInteger(kSoundSection, "Fsin", s.Fsin);
  ini.WriteString(kSoundSection, "Fmin", s.Fmin);
  ini.WriteString(kSoundSection, "Fmax", s.Fmax);
  ini.WriteString(kSoundSection, "Fdlt", s.Fdlt);
  ini.WriteInteger(kSoundSection, "F1", s.F1);
  ini.WriteInteger(kSoundSection, "F2", s.F2);
  ini.WriteString(kSoundSection, "Ftime", s.Ftime);
  ini.WriteInteger(kSoundSection, "ComPort", s.ComPort);
  return ini.Commit();
}

}  // namespace dsp

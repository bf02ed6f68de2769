// The test-tone generator: its blocks, what reaches the sound device, the keying,
// the length fields and the [Sound] keys.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "dsp_test_util.h"
#include "inifile.h"
#include "snx_lib.h"
#include "sound_tone.h"
#include "tone_gen.h"

using namespace dsp;
namespace fs = std::filesystem;

namespace {

// The value c of a sample stored high byte first.
int C(const std::vector<uint8_t>& b, size_t sample) {
  // Two bytes join into a 16-bit word, and the cast to int16_t restores the sign: 0xFF, 0xC0 gives
  // 0xFFC0, that is -64. Byte 2 * sample + 1 must lie inside b; nothing here checks it.
  return int16_t(uint16_t(b[2 * sample] << 8 | b[2 * sample + 1]));
}

// Frequency from rising zero crossings of the values over [from, to).
template <class Get>
double CrossingHz(Get get, size_t from, size_t to) {
  // periods starts at -1 because the first crossing opens a period and completes none: n crossings
  // give n - 1 periods.
  int first = -1, last = -1, periods = -1;
  // Starts one past from, since each step also reads the value before it.
  for (size_t i = from + 1; i < to; ++i)
    if (get(i - 1) < 0 && get(i) >= 0) {
      if (first < 0) first = int(i);
      last = int(i);
      ++periods;
    }
  // With no crossing or a single one periods is -1 or 0, so the result is 0 and last - first is
  // never a zero divisor.
  return periods > 0 ? 22050.0 * periods / (last - first) : 0;
}

// Power of x at f Hz (22050 Hz rate).
double Goertzel(const std::vector<int16_t>& x, double f) {
  // Goertzel recursion: one multiplication by c per sample runs a resonator tuned to f, so a few
  // probe frequencies need no full transform.
  const double w = 2 * M_PI * f / 22050, c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (int16_t v : x) {
    const double s = v + c * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  // Squared magnitude without division by the length. It grows with the recording, so only values
  // taken from the same samples can be compared.
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

TEST(ToneBlocks, SweepRunsFromItsStartToItsEnd) {
  // Lengths are in bytes: 44100 bytes are 22050 samples of two bytes.
  const auto b = SweepToneBytes(250, 4000, 44100);  // one second
  auto get = [&](size_t i) { return C(b, i); };
  EXPECT_EQ(C(b, 0), 64);
  // The pitch rises linearly, so the mean over the first tenth is the pitch at 0.05 s: 250 + 187.5
  // = 437.5 Hz.
  EXPECT_NEAR(CrossingHz(get, 0, 2205), 250 + 3750 * 0.05, 60);  // mean pitch of the first 0.1 s
  EXPECT_NEAR(CrossingHz(get, 19845, 22050), 4000 - 3750 * 0.05, 80);  // last 0.1 s
  for (size_t i = 0; i < 22050; ++i) ASSERT_LE(std::abs(C(b, i)), 64);
}

TEST(ToneBlocks, TwoTonesOneAfterTheOther) {
  // 88200 bytes hold 44100 samples, and the pitch changes halfway, at sample 22050.
  const auto b = TwoToneBytes(500, 1000, 88200);  // two seconds
  auto get = [&](size_t i) { return C(b, i); };
  EXPECT_NEAR(CrossingHz(get, 0, 22050), 500, 2);
  EXPECT_NEAR(CrossingHz(get, 22050, 44100), 1000, 2);
  // Odd lengths keep their last byte 0 and nothing is written past the end.
  EXPECT_EQ(TwoToneBytes(500, 1000, 7).size(), 7u);
  // Seven bytes hold three whole samples; byte 6 is the one left over.
  EXPECT_EQ(TwoToneBytes(500, 1000, 7)[6], 0);
}

TEST(ToneBlocks, NoiseBytesStayInTheirSwing) {
  orv::Rng rng(7);
  const auto b = NoiseToneBytes(22050, rng);
  int distinct[256] = {};
  for (uint8_t v : b) {
    ASSERT_LE(std::abs(int(int8_t(v))), 64);
    // Marks a value as seen instead of counting it, so the sum below is the number of different
    // bytes. At most 129 are possible, from -64 to 64.
    distinct[v] = 1;
  }
  int n = 0;
  for (int d : distinct) n += d;
  EXPECT_GT(n, 60);
}

TEST(ToneFields, LengthsAreWholeSecondsFromOneToSixty) {
  struct Case { const char* text; bool ok; int32_t s; } cases[] = {
      {"1", true, 1}, {"60", true, 60}, {" 10 ", true, 10}, {"0", false, 0}, {"61", false, 0},
      {"-5", false, 0}, {"", false, 0}, {"2.5", false, 0}, {"abc", false, 0},
      {"99999999999999999999", false, 0}};
  for (const Case& c : cases) {
    // -1 is no valid length, so a parser that reports success without storing a value fails the
    // comparison with c.s.
    int32_t s = -1;
    std::string err;
    EXPECT_EQ(ParseToneSeconds(c.text, s, err), c.ok) << c.text;
    if (c.ok) EXPECT_EQ(s, c.s);
    else EXPECT_NE(err.find("от 1 до 60"), std::string::npos) << c.text;
  }
  int32_t hz = 0;
  std::string err;
  EXPECT_TRUE(ParseToneHz("4000", hz, err));
  EXPECT_EQ(hz, 4000);
  EXPECT_FALSE(ParseToneHz("0", hz, err));
  EXPECT_FALSE(ParseToneHz("20000", hz, err));
}

class Generator : public dsptest::DspTest {
 protected:
  // Runs even when an ASSERT has ended the test early, so the tone is stopped before the base
  // fixture's own teardown.
  void TearDown() override {
    StopToneSound();
    DspTest::TearDown();
  }
  // Plays req into a WAV file until it holds `seconds` of sound; its samples.
  std::vector<int16_t> Record(const ToneRequest& req, const std::string& name, double seconds) {
    const auto wav = dir / name;
    ::setenv("SNX_BACKEND", ("file:" + wav.string()).c_str(), 1);
    orv::Rng rng(5);
    EXPECT_EQ(PlayToneRequest(req, rng), ToneStart::Ok);
    // A WAV header of 44 bytes plus 22050 samples of two bytes per second: 0.5 s needs 22094
    // bytes.
    const auto want = uintmax_t(44 + 44100 * seconds);
    // The deadline keeps a device that writes nothing from hanging the test; the callers' checks
    // on the sample count then fail.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // With an error code the file queries below do not throw while the file is still missing.
    std::error_code ec;
    while ((!fs::exists(wav, ec) || fs::file_size(wav, ec) < want) &&
           std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Playback ends before the file is read. It may have run past the wanted length, so callers
    // check only a lower bound on the samples.
    StopToneSound();
    dsptest::Wav w = dsptest::ReadWav(wav);
    EXPECT_EQ(w.rate, 22050u);
    EXPECT_EQ(w.bits, 16u);
    EXPECT_EQ(w.channels, 1u);
    return w.samples;
  }
};

TEST_F(Generator, SineOfAThousandHertzReachesTheFile) {
  ToneRequest req;
  req.tab = ttSine;
  req.sineHz = 1000;
  const auto s = Record(req, "sine.wav", 0.5);
  ASSERT_GE(s.size(), 11025u);
  EXPECT_NEAR(CrossingHz([&](size_t i) { return s[i]; }, 0, s.size()), 1000, 2);
  // A second opinion from an independent tool, skipped without a message where sox is not
  // installed.
  if (std::system("command -v sox >/dev/null 2>&1") == 0) {
    // sox's own estimate of the rough frequency.
    const std::string cmd = "sox " + (dir / "sine.wav").string() + " -n stat 2>&1 | grep 'Rough'";
    FILE* p = ::popen(cmd.c_str(), "r");
    char line[256] = {};
    ASSERT_NE(p, nullptr);
    ASSERT_NE(std::fgets(line, sizeof line, p), nullptr);
    ::pclose(p);
    // The number follows the colon, and stod skips the blanks before it.
    const std::string l = line;
    EXPECT_NEAR(std::stod(l.substr(l.find(':') + 1)), 1000, 5) << l;
  }
}

TEST_F(Generator, SweepReachesTheFileFromStartToEnd) {
  ToneRequest req;
  req.tab = ttSweep;
  req.sweepFrom = 300;
  req.sweepTo = 3000;
  req.sweepSeconds = 1;
  const auto s = Record(req, "sweep.wav", 1.0);
  ASSERT_GE(s.size(), 22050u);
  auto get = [&](size_t i) { return s[i]; };
  EXPECT_NEAR(CrossingHz(get, 0, 2205), 300 + 2700 * 0.05, 50);
  EXPECT_NEAR(CrossingHz(get, 19845, 22050), 3000 - 2700 * 0.05, 80);
}

TEST_F(Generator, NoiseGainsFollowTheTrackBarLabels) {
  // A track bar at its top (-15) is labelled "+15dB": the band comes out louder.
  auto ratio = [&](int32_t bar250, const char* name) {
    ToneRequest req;
    req.tab = ttNoise;
    // Only the first band is moved; the others keep the request's defaults, so the region around 3
    // kHz serves as the reference.
    req.eq[0] = bar250;
    const auto s = Record(req, name, 0.5);
    double low = 0, high = 0;
    for (double f = 230; f <= 270; f += 10) low += Goertzel(s, f);
    for (double f = 3000; f <= 3040; f += 10) high += Goertzel(s, f);
    // Goertzel gives power, hence 10 and not 20 times the logarithm. The ratio also cancels the
    // recording's length.
    return 10 * std::log10(low / high);
  };
  const double top = ratio(-15, "top.wav");
  const double bottom = ratio(15, "bottom.wav");
  // The two settings are 30 dB apart by their labels; the test asks for more than half of that.
  EXPECT_GT(top - bottom, 15) << top << " " << bottom;
}

TEST_F(Generator, AFailedSoundCardIsShownAndLeavesTheSoundOff) {
  ::setenv("SNX_BACKEND", "no-such-device", 1);
  orv::Rng rng(1);
  ToneRequest req;
  EXPECT_EQ(PlayToneRequest(req, rng), ToneStart::InitFailed);
  EXPECT_FALSE(SoundDeviceOpen());
  EXPECT_FALSE(SNX_IsPlay());
  EXPECT_EQ(Boxes(), (std::vector<std::string>{Utf8("ОШИБКА|Ошибка инициализации звуковой карты!")}));
  req.tab = ttSweep;
  req.sweepSeconds = 0;
  // The unusable device is still selected, yet the answer is BadRequest: the request is checked
  // before the device is opened.
  EXPECT_EQ(PlayToneRequest(req, rng), ToneStart::BadRequest);
}

TEST_F(Generator, KeyingAlternatesStopAndPlayStartingWithStop) {
  orv::Rng rng(1);
  ToneRequest req;
  ASSERT_EQ(PlayToneRequest(req, rng), ToneStart::Ok);
  EXPECT_TRUE(SNX_IsPlay());
  TToneKeying keying;
  // Four ticks give stop, play, stop, play, so the odd passes must report and show a playing
  // device.
  for (int i = 0; i < 4; ++i) {
    const bool played = keying.Tick();
    EXPECT_EQ(played, i % 2 == 1) << i;
    EXPECT_EQ(SNX_IsPlay(), played) << i;
  }
}

TEST_F(Generator, SoundKeysGoAndComeBack) {
  const std::string ini = (dir / "orvant.ini").string();
  SoundSettings d = LoadSoundSettings(ini);  // no file: the defaults
  EXPECT_EQ(d.Fsin, 1000);
  EXPECT_EQ(d.Fmin, "250");
  EXPECT_EQ(d.ComPort, 2);
  SoundSettings s;
  s.Left = 10;
  s.Top = 20;
  s.EQ[0] = -15;
  s.EQ[4] = 7;
  s.Fsin = 1250;
  s.Fmin = "300";
  s.Fmax = "3500";
  s.Fdlt = "5";
  s.F1 = 600;
  s.F2 = 1200;
  s.Ftime = "2";
  s.ComPort = 3;
  ASSERT_TRUE(SaveSoundSettings(ini, s));
  const SoundSettings r = LoadSoundSettings(ini);
  EXPECT_EQ(r.Left, 10);
  EXPECT_EQ(r.Top, 20);
  EXPECT_EQ(r.EQ[0], -15);
  EXPECT_EQ(r.EQ[4], 7);
  EXPECT_EQ(r.Fsin, 1250);
  EXPECT_EQ(r.Fmax, "3500");
  EXPECT_EQ(r.Ftime, "2");
  EXPECT_EQ(r.F2, 1200);
  EXPECT_EQ(r.ComPort, 3);
  const std::string text = orvtest::ReadFile(ini);
  EXPECT_NE(text.find("[Sound]\r\n"), std::string::npos);
  // This band was never set above: untouched bands are written with their default too.
  EXPECT_NE(text.find("EQ-1K=0\r\n"), std::string::npos);
  // Out-of-range track bars come back inside their ranges.
  orv::TIniFile(ini).WriteInteger("Sound", "EQ-2K", 40);
  // Written straight to the file, past SaveSoundSettings, so it is the loading that has to limit
  // 40 to 15 and 99999 to kSineMaxHz.
  orv::TIniFile(ini).WriteInteger("Sound", "Fsin", 99999);
  const SoundSettings c = LoadSoundSettings(ini);
  EXPECT_EQ(c.EQ[3], 15);
  EXPECT_EQ(c.Fsin, kSineMaxHz);
}

}  // namespace

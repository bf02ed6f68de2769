// The measurement tone: its samples, starting and stopping it, a missing sound card,
// and the tone as it reaches a WAV file through the file sound device.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "dsp_test_util.h"
#include "snx_lib.h"
#include "sound_tone.h"
#include "test_support.h"
#include "text.h"

using namespace dsp;

namespace {

class Tone : public dsptest::DspTest {
 protected:
  void TearDown() override {
    SNX_Exit();
    DspTest::TearDown();
  }
  using Wav = dsptest::Wav;
  static Wav ReadWav(const std::filesystem::path& p) { return dsptest::ReadWav(p); }
};

TEST(ToneBlock, TenSecondsOfSineHighByteFirst) {
  const std::vector<uint8_t> b = SineToneBytes(1000, 441000);
  ASSERT_EQ(b.size(), 441000u);
  EXPECT_EQ(b[0], 0x00);
  EXPECT_EQ(b[1], 0x40);  // c = 64
  for (size_t k = 0; k < b.size() / 2; k += 997) {
    const int c = int(std::trunc(std::cos(2 * M_PI * 1000.0 * double(k) / 22050) * 64));
    ASSERT_EQ(int16_t(b[2 * k] << 8 | b[2 * k + 1]), c) << k;
  }
  // Ten seconds hold whole periods: the loop has no seam.
  EXPECT_EQ(b[b.size() - 2], 0x00);
  EXPECT_NE(b[b.size() - 1], 0x40);
  // An odd length leaves its last byte 0; nothing for no length.
  EXPECT_EQ(SineToneBytes(1000, 5).back(), 0);
  EXPECT_TRUE(SineToneBytes(1000, 0).empty());
  EXPECT_TRUE(SineToneBytes(1000, -4).empty());
  // A very high tone is as exact at the end of the block as at its start.
  const std::vector<uint8_t> hi = SineToneBytes(11025, 441000);
  EXPECT_EQ(int16_t(hi[440998] << 8 | hi[440999]), -64);  // cos(pi) at an odd sample
}

TEST_F(Tone, ZeroOnlyClosesTheLibrary) {
  EXPECT_TRUE(SoundTone(nullptr, 0));  // nothing open: still fine
  ASSERT_TRUE(SoundTone(nullptr, 1000));
  EXPECT_TRUE(SNX_IsPlay());
  EXPECT_TRUE(SoundDeviceOpen());
  EXPECT_TRUE(SoundTone(nullptr, 0));
  EXPECT_FALSE(SNX_IsPlay());
  EXPECT_FALSE(SNX_Play(true));  // no sound left, no device
  EXPECT_TRUE(SoundDeviceOpen());
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Tone, NoSoundCardIsShown) {
  ::setenv("SNX_BACKEND", "no-such-device", 1);
  SoundDeviceOpen() = false;
  EXPECT_EQ(StartTone(nullptr, 1000), ToneResult::InitFailed);
  EXPECT_FALSE(SoundTone(nullptr, 1000));
  EXPECT_TRUE(SoundDeviceOpen());
  EXPECT_FALSE(SNX_IsPlay());
  const std::string box = Utf8("ОШИБКА|Ошибка инициализации звуковой карты!");
  EXPECT_EQ(Boxes(), (std::vector<std::string>{box, box}));
}

TEST_F(Tone, WavFileHoldsAThousandHertz) {
  const auto wav = dir / "tone.wav";
  ::setenv("SNX_BACKEND", ("file:" + wav.string()).c_str(), 1);
  ASSERT_TRUE(SoundTone(nullptr, 1000));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::error_code ec;
  while ((!std::filesystem::exists(wav, ec) || std::filesystem::file_size(wav, ec) < 44 + 22050) &&
         std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(SoundTone(nullptr, 0));
  const Wav w = ReadWav(wav);
  const std::vector<int16_t>& s = w.samples;
  ASSERT_GE(s.size(), 11025u);
  EXPECT_EQ(w.rate, 22050u);
  EXPECT_EQ(w.channels, 1u);
  EXPECT_EQ(w.bits, 16u);

  // Measured here: rising zero crossings over whole periods.
  int first = -1, last = -1, periods = -1;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      if (first < 0) first = int(i);
      last = int(i);
      ++periods;
    }
  }
  ASSERT_GT(periods, 100);
  EXPECT_NEAR(22050.0 * periods / (last - first), 1000.0, 2.0);
  // The high byte first makes a 16-bit sample of about 256 x c: near full swing.
  EXPECT_GT(*std::max_element(s.begin(), s.end()), 15000);
  EXPECT_LT(*std::min_element(s.begin(), s.end()), -15000);

  // And by sox, when it is installed.
  if (std::system("command -v sox >/dev/null 2>&1") != 0) {
    std::printf("sox not installed: measured in the test only\n");
    return;
  }
  const std::string cmd = "sox '" + wav.string() + "' -n stat 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  ::pclose(p);
  const size_t at = out.find("Rough   frequency:");
  ASSERT_NE(at, std::string::npos) << out;
  const double hz = std::atof(out.c_str() + at + 18);
  EXPECT_NEAR(hz, 1000.0, 10.0) << out;
}

}  // namespace

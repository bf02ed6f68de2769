// The exported functions, playing into and capturing from WAV files.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include "equalizer.h"
#include "snx_lib.h"
#include "sound_test_util.h"
#include "sounddev_wav.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using soundtest::Repeated;

// The samples of a WAV file written by the file device (empty when there is none yet).
std::vector<uint8_t> Played(const fs::path& p) {
  // The device may still be writing while this reads. Without a header that parses the result is
  // empty, so a polling caller just tries again.
  const std::string b = orvtest::ReadFile(p);
  const auto* head = reinterpret_cast<const uint8_t*>(b.data());
  orv::WavInfo info;
  std::string err;
  if (!orv::ParseWavHeader(head, b.size(), b.size(), &info, &err)) return {};
  return {b.begin() + long(info.dataOffset), b.begin() + long(info.dataOffset + info.dataBytes)};
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 10000ms) {
  return soundtest::WaitUntil(done, limit, 2ms);
}

// One second of 16-bit mono: a sum of sines of whole-numbered frequencies, so the
// block loops without a seam.
std::vector<uint8_t> Tones(uint32_t rate, std::initializer_list<double> hz, double amplitude) {
  std::vector<uint8_t> pcm(2 * size_t(rate));
  for (uint32_t i = 0; i < rate; ++i) {
    double v = 0;
    for (double f : hz) v += amplitude * std::sin(2 * std::numbers::pi * f * i / rate);
    const auto s = uint16_t(int16_t(std::lround(v)));
    pcm[2 * i] = uint8_t(s);
    pcm[2 * i + 1] = uint8_t(s >> 8);
  }
  return pcm;
}

double Amplitude(const std::vector<uint8_t>& pcm, double hz, uint32_t rate, size_t from) {
  double a = 0, b = 0;
  // The window is exactly one second, so whole-numbered frequencies complete whole cycles and the
  // other tones cancel out of both sums.
  for (size_t i = from; i < from + rate; ++i) {
    const double y = int16_t(uint16_t(pcm[2 * i] | (pcm[2 * i + 1] << 8)));
    a += y * std::cos(2 * std::numbers::pi * hz * double(i) / rate);
    b += y * std::sin(2 * std::numbers::pi * hz * double(i) / rate);
  }
  return 2.0 * std::hypot(a, b) / rate;
}

// The exported functions take no handle and work on shared state, so what one test leaves open
// would reach the next. SNX_BACKEND names the device for the next SNX_Init, which is why tests set
// it before calling Init.
class Snx : public orvtest::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    UseFile(out_ = dir / "out.wav");
  }
  void TearDown() override {
    // Playback and capture are shut down before the scratch directory goes, since their files lie
    // in it. Looping capture has its own call to switch it off.
    SNX_Exit();
    SNX_InRT(nullptr, 0, false);
    ::unsetenv("SNX_BACKEND");
    ScratchTest::TearDown();
  }
  static void UseFile(const fs::path& p) { ::setenv("SNX_BACKEND", ("file:" + p.string()).c_str(), 1); }
  bool Init(int32_t seconds, int32_t rate, int32_t bits, int32_t channels) {
    SoundParams p{seconds, rate, bits, channels, 0};
    const bool ok = SNX_Init(nullptr, &p);
    bytesPerSec_ = p.BytesPerSec;
    return ok;
  }
  // Starts a 440 Hz tone looping into the output file and waits until some of it
  // has been written; `block` is the tone.
  void StartLoopingTone(std::vector<uint8_t>& block) {
    // A failed ASSERT only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop as well.
    ASSERT_TRUE(Init(1, 8000, 16, 1));
    block = Tones(8000, {440}, 3000);
    ASSERT_TRUE(SNX_Sound(block.data()));
    ASSERT_TRUE(SNX_Play(true));
    ASSERT_TRUE(WaitFor([&] { return Played(out_).size() > 1000; }));
  }
  // Nothing more is written to `p` for a while.
  static void ExpectNoMoreFrom(const fs::path& p) {
    // A tone still playing at 16000 bytes per second would add about 960 bytes in the 60 ms.
    const size_t n = Played(p).size();
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(Played(p).size(), n);
  }
  fs::path out_;
  int32_t bytesPerSec_ = 0;
};

// Stop and Exit succeed with nothing to do, so a caller can clean up unconditionally. Loading
// needs a device, and playing needs a loaded sound too.
TEST_F(Snx, NothingWorksBeforeInitAndWithoutASound) {
  SNX_Exit();
  const std::vector<uint8_t> pcm(44100, 0);
  EXPECT_FALSE(SNX_Sound(pcm.data()));
  EXPECT_FALSE(SNX_SoundEQ5(pcm.data(), 0, 0, 0, 0, 0));
  EXPECT_FALSE(SNX_Play(true));
  EXPECT_FALSE(SNX_IsPlay());
  EXPECT_TRUE(SNX_Stop());
  EXPECT_TRUE(SNX_Exit());

  ASSERT_TRUE(Init(1, 22050, 16, 1));
  EXPECT_FALSE(SNX_Play(false));  // a device but no sound
  EXPECT_FALSE(SNX_IsPlay());
  EXPECT_TRUE(SNX_Stop());
  EXPECT_FALSE(SNX_Sound(nullptr));
  EXPECT_FALSE(SNX_Play(false));
}

TEST_F(Snx, InitChecksTheFormatAndGivesBytesPerSecond) {
  struct Case {
    int32_t seconds, rate, bits, channels;
    bool ok;
    int32_t bytesPerSec;
  };
  // The expected figure is rate * channels * bits / 8, such as 44100 * 2 * 24 / 8 = 264600. In the
  // masked row 0x50010 counts as 16 bits and 0x70001 as one channel. A refused format must leave
  // BytesPerSec as it was.
  const Case cases[] = {
      {10, 22050, 16, 1, true, 44100},
      {1, 8000, 8, 2, true, 16000},
      {1, 44100, 24, 2, true, 264600},
      {1, 48000, 32, 8, true, 1536000},
      {1, 22050, 0x50010, 0x70001, true, 44100},  // only the low 16 bits count
      {1, 22050, 12, 1, false, 0},
      {1, 22050, 0, 1, false, 0},
      {1, 22050, 16, 0, false, 0},
      {1, 22050, 16, 9, false, 0},
      {1, 0, 16, 1, false, 0},
      {1, -22050, 16, 1, false, 0},
      {1, 50, 16, 1, false, 0},
  };
  for (const auto& c : cases) {
    SoundParams p{c.seconds, c.rate, c.bits, c.channels, -1};
    EXPECT_EQ(SNX_Init(nullptr, &p), c.ok) << c.rate << "/" << c.bits << "/" << c.channels;
    if (c.ok) EXPECT_EQ(p.BytesPerSec, c.bytesPerSec);
    else EXPECT_EQ(p.BytesPerSec, -1);
  }
  EXPECT_FALSE(SNX_Init(nullptr, nullptr));
  ::setenv("SNX_BACKEND", "nonsense", 1);
  SoundParams p{1, 22050, 16, 1, 0};
  EXPECT_FALSE(SNX_Init(nullptr, &p));
}

TEST_F(Snx, SoundSizeMustBePositiveAndSane) {
  const std::vector<uint8_t> pcm(64, 0);
  // 100000 s x 44100 bytes overflows 32 bits into a harmless-looking size.
  for (int32_t seconds : {0, -1, INT_MIN, 100000, INT_MAX}) {
    // SNX_Init accepts these lengths; the size is checked when a block is handed over. 100000 *
    // 44100 = 4410000000 would wrap to 115032704 in 32 bits, positive and plausible. The block has
    // only 64 bytes, so the refusal has to come before any copying.
    ASSERT_TRUE(Init(seconds, 22050, 16, 1));
    EXPECT_FALSE(SNX_Sound(pcm.data())) << seconds;
    EXPECT_FALSE(SNX_SoundEQ5(pcm.data(), 0, 0, 0, 0, 0)) << seconds;
    EXPECT_FALSE(SNX_In(const_cast<uint8_t*>(pcm.data()))) << seconds;
    EXPECT_FALSE(SNX_Play(true));
  }
}

TEST_F(Snx, FlatLoopIsTheCallersBlockBitForBitEvenAfterItIsFreed) {
  ASSERT_TRUE(Init(1, 8000, 16, 1));
  ASSERT_EQ(bytesPerSec_, 16000);
  std::vector<uint8_t> block(16000);
  std::mt19937 rng(5);
  for (auto& b : block) b = uint8_t(rng());
  const auto want = block;
  auto* caller = new uint8_t[block.size()];
  std::memcpy(caller, block.data(), block.size());
  ASSERT_TRUE(SNX_SoundEQ5(caller, 0, 0, 0, 0, 0));
  // Overwriting and then freeing the block exposes a later read of the caller's memory: the sound
  // has to live in a copy made during SNX_SoundEQ5.
  std::memset(caller, 0x5A, block.size());
  delete[] caller;
  ASSERT_TRUE(SNX_Play(true));
  EXPECT_TRUE(SNX_IsPlay());
  ASSERT_TRUE(WaitFor([&] { return Played(out_).size() > 2 * want.size() + 4000; }));
  EXPECT_TRUE(SNX_IsPlay());
  ASSERT_TRUE(SNX_Stop());
  EXPECT_FALSE(SNX_IsPlay());
  const auto got = Played(out_);
  // The stop can fall anywhere in the block, so the expected loop is cut to the length that was
  // written.
  EXPECT_EQ(got, Repeated(want, got.size()));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Played(out_).size(), got.size());  // silent after the stop
}

TEST_F(Snx, EqualisedToneAgainstTheFlatOne) {
  const uint32_t rate = 22050;
  ASSERT_TRUE(Init(1, rate, 16, 1));
  // Four tones of 1500 reach at most 6000, and about 13500 after the gains, so nothing clips and
  // each level can be read separately.
  const auto block = Tones(rate, {250, 771, 1000, 1297}, 1500);
  ASSERT_TRUE(SNX_SoundEQ5(block.data(), 0, 0, 12, 0, 0));
  ASSERT_TRUE(SNX_Play(true));
  ASSERT_TRUE(WaitFor([&] { return Played(out_).size() >= 2 * block.size() + 4000; }));
  SNX_Stop();
  const auto got = Played(out_);
  // The second pass: settled, and the filters ran on across the wrap.
  const auto dB = [&](double hz) {
    return 20 * std::log10(Amplitude(got, hz, rate, rate) / Amplitude(block, hz, rate, 0));
  };
  EXPECT_NEAR(dB(1000), 12.0, 0.1);
  EXPECT_NEAR(dB(771), 6.0, 0.3);
  EXPECT_NEAR(dB(1297), 6.0, 0.3);
  EXPECT_NEAR(dB(250), 0.0, 0.5);
  // One filter run over the unrolled loop must give the same bits, so playback may neither reset
  // the filters at the wrap nor let its own block sizes affect the result.
  auto want = Repeated(block, got.size());
  snx::Equalizer5 eq;
  const int32_t gains[5] = {0, 0, 12, 0, 0};
  ASSERT_TRUE(eq.Configure(orv::SoundFormat{rate, 1, 16}, gains));
  eq.Process(want.data(), want.size() / 2);
  EXPECT_EQ(got, want);
}

TEST_F(Snx, GainOutOfRangeFailsButLeavesTheSoundFlat) {
  ASSERT_TRUE(Init(1, 8000, 16, 1));
  const auto block = Tones(8000, {1000}, 3000);
  for (int32_t bad : {16, -16}) {
    // A refused gain returns false but still loads the block, unequalised; the play below must
    // give the caller's exact bytes.
    EXPECT_FALSE(SNX_SoundEQ5(block.data(), 0, 0, bad, 0, 0));
    EXPECT_TRUE(SNX_Stop());
  }
  ASSERT_TRUE(SNX_Play(false));
  ASSERT_TRUE(WaitFor([] { return !SNX_IsPlay(); }));
  EXPECT_EQ(Played(out_), block);
}

TEST_F(Snx, PlayOnceEndsByItselfAndStopRewinds) {
  ASSERT_TRUE(Init(1, 8000, 16, 1));
  std::vector<uint8_t> block(16000);
  // The i >> 9 term breaks the 256-byte period of i * 31, so playback from a wrong offset shows.
  for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 31 + (i >> 9));
  ASSERT_TRUE(SNX_Sound(block.data()));
  ASSERT_TRUE(SNX_Play(true));
  ASSERT_TRUE(WaitFor([&] { return Played(out_).size() > 3000; }));
  ASSERT_TRUE(SNX_Stop());
  // The device stays open after a stop and goes on appending to the same file. The second play
  // must add exactly one block after this point, starting from its first byte and not from where
  // the stop fell.
  const size_t cut = Played(out_).size();
  ASSERT_TRUE(SNX_Play(false));  // from the start again, once
  EXPECT_TRUE(SNX_IsPlay());
  ASSERT_TRUE(WaitFor([] { return !SNX_IsPlay(); }));
  const auto got = Played(out_);
  ASSERT_EQ(got.size(), cut + block.size());
  EXPECT_TRUE(std::equal(block.begin(), block.end(), got.begin() + long(cut)));
}

TEST_F(Snx, SecondInitReleasesTheFirstDeviceAndItsSound) {
  std::vector<uint8_t> block;
  ASSERT_NO_FATAL_FAILURE(StartLoopingTone(block));
  const auto second = dir / "second.wav";
  // The new file has to be named before Init, where the device is chosen. That same call must drop
  // the old device, so its sound can't be played and its file stops growing.
  UseFile(second);
  ASSERT_TRUE(Init(1, 8000, 16, 1));
  EXPECT_FALSE(SNX_IsPlay());
  EXPECT_FALSE(SNX_Play(true));  // the old sound went with its device
  ExpectNoMoreFrom(out_);        // no old tone left playing
  ASSERT_TRUE(SNX_Sound(block.data()));
  ASSERT_TRUE(SNX_Play(false));
  ASSERT_TRUE(WaitFor([] { return !SNX_IsPlay(); }));
  EXPECT_EQ(Played(second), block);
}

// A caller whose new start fails shows an error and takes the sound as off: the
// tone of the earlier start must not go on under that message.
TEST_F(Snx, FailedSecondInitStillSilencesTheFirstTone) {
  std::vector<uint8_t> block;
  ASSERT_NO_FATAL_FAILURE(StartLoopingTone(block));
  // 12 bits is refused, yet the earlier device is released all the same: the release can't wait
  // until the new format has been accepted.
  EXPECT_FALSE(Init(1, 8000, 12, 1));
  EXPECT_FALSE(SNX_IsPlay());
  EXPECT_FALSE(SNX_Play(true));
  ExpectNoMoreFrom(out_);
  EXPECT_FALSE(SNX_Init(nullptr, nullptr));
  EXPECT_FALSE(SNX_Sound(block.data()));  // no device left to play on
}

TEST_F(Snx, ExitWhilePlayingSilencesAtOnce) {
  std::vector<uint8_t> block;
  ASSERT_NO_FATAL_FAILURE(StartLoopingTone(block));
  // No SNX_Stop comes first, so SNX_Exit has to end the tone by itself.
  EXPECT_TRUE(SNX_Exit());
  EXPECT_FALSE(SNX_IsPlay());
  ExpectNoMoreFrom(out_);
}

// The ALSA path over ALSA's own "null" PCM (part of every ALSA set-up; it takes
// frames as fast as they come and plays nothing).
TEST_F(Snx, AlsaStreamPlaysLoopsAndStops) {
  ::setenv("SNX_BACKEND", "alsa:null", 1);
  if (!Init(1, 22050, 16, 1)) GTEST_SKIP() << "no ALSA null PCM here";
  const auto block = Tones(22050, {1000}, 3000);
  ASSERT_TRUE(SNX_SoundEQ5(block.data(), 0, 0, 6, 0, 0));
  ASSERT_TRUE(SNX_Play(true));
  // The null PCM doesn't hold playback to real time, so a sound played once could be over by now;
  // still playing shows that it loops.
  std::this_thread::sleep_for(30ms);
  EXPECT_TRUE(SNX_IsPlay());
  ASSERT_TRUE(SNX_Stop());
  EXPECT_FALSE(SNX_IsPlay());
  ASSERT_TRUE(SNX_Play(false));
  EXPECT_TRUE(WaitFor([] { return !SNX_IsPlay(); }, 5000ms));
  EXPECT_TRUE(SNX_Exit());
}

// The base SetUp points SNX_BACKEND at out.wav, and this one then replaces that with the input
// file. The input is a copy of the fixture, which lets tests rename or remove it.
class SnxCapture : public Snx {
 protected:
  void SetUp() override {
    Snx::SetUp();
    in_ = dir / "in.wav";
    fs::copy_file(std::string(ORVANT_FIXTURES) + "/sound/ramp_100hz_u8.wav", in_);
    UseFile(in_);
  }
  fs::path in_;
};

TEST_F(SnxCapture, RecordingReadsOneBlock) {
  ASSERT_TRUE(Init(1, 100, 8, 1));
  ASSERT_EQ(bytesPerSec_, 100);
  // One byte more than the 100 that one second takes, to catch an overrun. The ramp wraps within a
  // byte: position 37 holds 259 - 256 = 3.
  std::vector<uint8_t> buf(101, 0xEE);
  ASSERT_TRUE(SNX_In(buf.data()));
  for (size_t i = 0; i < 100; ++i) ASSERT_EQ(buf[i], uint8_t(i * 7)) << i;
  EXPECT_EQ(buf[100], 0xEE);
  EXPECT_FALSE(SNX_In(nullptr));
}

TEST_F(SnxCapture, RecordingFailsOnAFormatTheSourceDoesNotHave) {
  // SNX_Init succeeds although the source is 8-bit, and again below when the file is gone; both
  // failures come out only in SNX_In.
  ASSERT_TRUE(Init(1, 100, 16, 1));
  std::vector<uint8_t> buf(200);
  EXPECT_FALSE(SNX_In(buf.data()));
  fs::remove(in_);
  ASSERT_TRUE(Init(1, 100, 8, 1));
  EXPECT_FALSE(SNX_In(buf.data()));
}

TEST_F(SnxCapture, LoopingCaptureSkipsWhatCameBetweenCalls) {
  ASSERT_TRUE(Init(1, 100, 8, 1));
  std::vector<uint8_t> a(20), b(20);
  ASSERT_TRUE(SNX_InRT(a.data(), 20, true));
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(SNX_InRT(b.data(), 20, true));
  // Consecutive stretches of the ramp (value = 7 x position).
  const auto start = [](const std::vector<uint8_t>& v) {
    // 7 and 256 share no factor, so the ramp repeats only after 256 positions and a start below
    // 150 is unambiguous.
    for (int s = 0; s < 150; ++s) {
      bool ok = true;
      for (size_t i = 0; i < v.size() && ok; ++i) ok = v[i] == uint8_t((s + i) * 7);
      if (ok) return s;
    }
    return -1;
  };
  const int sa = start(a), sb = start(b);
  ASSERT_GE(sa, 0);
  ASSERT_GE(sb, 0);
  EXPECT_LE(sa, 20);  // from about the first call on
  // 300 ms at 100 frames a second is 30 frames. Requiring only 15 beyond the 20 already read
  // leaves room for timing.
  EXPECT_GE(sb, sa + 20 + 15);  // about 30 frames went by unread
  EXPECT_TRUE(SNX_InRT(nullptr, 0, false));
  EXPECT_FALSE(SNX_InRT(a.data(), 0, true));
  EXPECT_FALSE(SNX_InRT(a.data(), -5, true));
  EXPECT_FALSE(SNX_InRT(nullptr, 20, true));
}

TEST_F(SnxCapture, LoopingCaptureWithoutADeviceFailsAndRecovers) {
  ASSERT_TRUE(Init(1, 100, 8, 1));
  const auto saved = dir / "saved.wav";
  fs::rename(in_, saved);
  std::vector<uint8_t> a(10);
  EXPECT_FALSE(SNX_InRT(a.data(), 10, true));
  // The first failure must leave nothing behind that this call could take for a working capture.
  // Once the file is back, the same call works without another SNX_Init.
  EXPECT_FALSE(SNX_InRT(a.data(), 10, true));  // no buffer to fall back on
  fs::rename(saved, in_);
  EXPECT_TRUE(SNX_InRT(a.data(), 10, true));
}

TEST_F(Snx, LoopingCaptureDeliversPartFrames) {
  ::setenv("SNX_BACKEND", "null", 1);
  ASSERT_TRUE(Init(1, 8000, 16, 2));
  std::vector<uint8_t> buf(12, 0xEE);
  // Frames are 4 bytes, so 7 bytes are one frame and three bytes of the next. The null source
  // delivers zeros, which tells written bytes from the untouched 0xEE.
  ASSERT_TRUE(SNX_InRT(buf.data(), 7, true));
  for (int i = 0; i < 7; ++i) EXPECT_EQ(buf[i], 0) << i;
  for (int i = 7; i < 12; ++i) EXPECT_EQ(buf[i], 0xEE) << i;
}

}  // namespace

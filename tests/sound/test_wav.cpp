// WAV headers and the file and null sound devices.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "sounddev.h"
#include "sounddev_wav.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using orv::SoundFormat;
using orv::SoundStatus;

std::vector<uint8_t> ReadFile(const fs::path& p) {
  const std::string b = orvtest::ReadFile(p);
  return {b.begin(), b.end()};
}

std::string Fixture(const char* name) { return std::string(ORVANT_FIXTURES) + "/sound/" + name; }

// Passes the length twice, as the bytes at hand and as the size of the file, so the whole file
// counts as read. Without `err` the message goes into a local string and is dropped.
bool Parse(const std::vector<uint8_t>& b, orv::WavInfo* info, std::string* err = nullptr) {
  std::string e;
  return orv::ParseWavHeader(b.data(), b.size(), b.size(), info, err ? err : &e);
}

// Overwrites four bytes in place, lowest first: 4000 is 0x0FA0 and becomes A0 0F 00 00. The vector
// must already reach past at + 3.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

// A canonical file: 8000 Hz, 16-bit mono, 10 frames.
std::vector<uint8_t> Canonical() {
  // The header is told of 20 data bytes, which the loop then adds, so header and contents agree
  // until a test damages them.
  const auto h = orv::MakeWavHeader(SoundFormat{8000, 1, 16}, 20);
  std::vector<uint8_t> b(h.begin(), h.end());
  for (int i = 0; i < 20; ++i) b.push_back(uint8_t(i));
  return b;
}

TEST(WavHeader, CanonicalFileRoundTrips) {
  orv::WavInfo info;
  ASSERT_TRUE(Parse(Canonical(), &info));
  EXPECT_EQ(info.format, (SoundFormat{8000, 1, 16}));
  EXPECT_EQ(info.dataOffset, 44u);
  EXPECT_EQ(info.dataBytes, 20u);
}

TEST(WavHeader, FixturesWithExtrasAndCutFiles) {
  orv::WavInfo info;
  ASSERT_TRUE(Parse(ReadFile(Fixture("stereo_8k_s16_ext.wav")), &info));
  EXPECT_EQ(info.format, (SoundFormat{8000, 2, 16}));
  EXPECT_EQ(info.dataOffset, 100u);  // past the extensible format, a padded odd chunk and a list
  EXPECT_EQ(info.dataBytes, 160u);

  // The header promises 1000 bytes; the file holds five frames and a half.
  ASSERT_TRUE(Parse(ReadFile(Fixture("cut_8k_s16.wav")), &info));
  // Five and a half frames of 2 bytes are 11 bytes; the odd byte is dropped so that only whole
  // frames count.
  EXPECT_EQ(info.dataBytes, 10u);
}

TEST(WavHeader, DamagedHeadersAreRefused) {
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>&);
  };
  // The offsets rely on the canonical layout: format chunk size at 16, sample type at 20, channels
  // at 22, rate at 24, byte rate at 28, block align at 32, bits at 34, data chunk at 36. Apart
  // from the cut and rebuilt files, each case changes one field, so the refusal can be traced to
  // it. The right block align would be 2 and the right byte rate 16000.
  const Case cases[] = {
      {"too short", [](std::vector<uint8_t>& b) { b.resize(11); }},
      {"not RIFF", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
      {"not WAVE", [](std::vector<uint8_t>& b) { b[8] = 'X'; }},
      {"no data chunk", [](std::vector<uint8_t>& b) { b[36] = 'X'; }},
      {"format chunk too short", [](std::vector<uint8_t>& b) { Put32(b, 16, 14); }},
      {"format chunk past the end", [](std::vector<uint8_t>& b) { Put32(b, 16, 4000); }},
      {"chunk size runs off", [](std::vector<uint8_t>& b) { Put32(b, 16, 0xFFFFFFFF); }},
      {"float samples", [](std::vector<uint8_t>& b) { Put16(b, 20, 3); }},
      {"no channels", [](std::vector<uint8_t>& b) { Put16(b, 22, 0); }},
      {"nine channels", [](std::vector<uint8_t>& b) { Put16(b, 22, 9); }},
      {"12-bit samples", [](std::vector<uint8_t>& b) { Put16(b, 34, 12); }},
      {"rate 0", [](std::vector<uint8_t>& b) { Put32(b, 24, 0); }},
      {"block align wrong", [](std::vector<uint8_t>& b) { Put16(b, 32, 4); }},
      {"byte rate wrong", [](std::vector<uint8_t>& b) { Put32(b, 28, 1); }},
      {"data before format",
       [](std::vector<uint8_t>& b) {
         // Keeps the 12-byte RIFF head and the data chunk and drops bytes 12 to 35, so the parser
         // meets the samples while it knows no format.
         std::vector<uint8_t> d(b.begin() + 36, b.end());
         b.resize(12);
         b.insert(b.end(), d.begin(), d.end());
       }},
      {"extensible but float",
       [](std::vector<uint8_t>& b) {
         b = ReadFile(Fixture("stereo_8k_s16_ext.wav"));
         // The format body starts at 20, and the real sample type of an extensible format lies 24
         // bytes into it. The outer type stays extensible, so the parser has to look inside.
         Put16(b, 20 + 24, 3);
       }},
  };
  for (const auto& c : cases) {
    // Each case damages its own fresh copy, so no damage carries over to the next.
    auto b = Canonical();
    c.damage(b);
    orv::WavInfo info;
    std::string err;
    EXPECT_FALSE(Parse(b, &info, &err)) << c.what;
    EXPECT_FALSE(err.empty()) << c.what;
  }
}

TEST(WavHeader, ChunksBeyondTheHeadAreRefused) {
  auto b = ReadFile(Fixture("stereo_8k_s16_ext.wav"));
  orv::WavInfo info;
  std::string err;
  // Only the first 80 bytes are at hand: the list chunk before the samples is not.
  EXPECT_FALSE(orv::ParseWavHeader(b.data(), 80, b.size(), &info, &err));
  // A data chunk that starts beyond the end of the file holds nothing.
  auto c = Canonical();
  // Leaves the bare 44-byte header, which still promises 20 bytes. The file is accepted, but with
  // no data to play.
  c.resize(44);
  ASSERT_TRUE(Parse(c, &info));
  EXPECT_EQ(info.dataBytes, 0u);
}

using FileDevice = orvtest::ScratchTest;

TEST_F(FileDevice, PlaybackIsAValidWavFileAtEveryMoment) {
  const auto path = dir / "out.wav";
  auto dev = orv::MakeFileSoundDevice(path.string());
  ASSERT_TRUE(dev);
  const SoundFormat f{8000, 1, 16};
  auto out = dev->OpenOutput(f);
  ASSERT_TRUE(out);
  EXPECT_FALSE(fs::exists(path));  // made when the first frames arrive
  std::vector<uint8_t> pcm(2 * 400);
  // Neighbouring bytes differ by 13, so a shifted or repeated block would show up in the
  // comparison.
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = uint8_t(i * 13);
  uint32_t done = 0;
  // Write may take only part of the frames, so the loop goes on from `done`. After each part the
  // file is read back while the stream is still open, and its header must already count just the
  // frames written so far.
  while (done < 400) {
    uint32_t w = 0;
    ASSERT_EQ(out->Write(pcm.data() + 2 * done, 400 - done, &w, 1000), SoundStatus::Ok);
    done += w;
    const auto file = ReadFile(path);
    orv::WavInfo info;
    ASSERT_TRUE(Parse(file, &info));
    ASSERT_EQ(info.dataBytes, 2u * done);
  }
  EXPECT_EQ(ReadFile(path), [&] {
    // The final file must equal, byte for byte, a header for 400 frames of 2 bytes followed by the
    // samples.
    const auto h = orv::MakeWavHeader(f, 800);
    std::vector<uint8_t> all(h.begin(), h.end());
    all.insert(all.end(), pcm.begin(), pcm.end());
    return all;
  }());
}

TEST_F(FileDevice, PlaybackIntoAFolderThatIsNotThereFails) {
  auto dev = orv::MakeFileSoundDevice((dir / "no" / "such.wav").string());
  auto out = dev->OpenOutput(SoundFormat{8000, 1, 16});
  // Opening succeeds even though the folder is missing, because the file is first made on the
  // first Write. The error therefore appears there.
  ASSERT_TRUE(out);
  const uint8_t pcm[4] = {};
  // Starts at a value that is not 0, so the check below proves that a failed Write sets the count
  // itself.
  uint32_t w = 9;
  EXPECT_EQ(out->Write(pcm, 2, &w, 100), SoundStatus::Failed);
  EXPECT_EQ(w, 0u);
  EXPECT_FALSE(out->Recover());
}

TEST_F(FileDevice, CaptureReadsTheFileThenSilence) {
  auto dev = orv::MakeFileSoundDevice(Fixture("ramp_100hz_u8.wav"));
  auto in = dev->OpenInput(SoundFormat{100, 1, 8});
  ASSERT_TRUE(in);
  ASSERT_TRUE(in->Start());
  std::vector<uint8_t> got;
  // Read may return fewer frames than asked for, so the pieces are collected. One frame is one
  // byte here, and 160 is ten more than the fixture holds.
  while (got.size() < 160) {
    uint8_t buf[200];
    uint32_t n = 0;
    const auto st = in->Read(buf, uint32_t(std::min<size_t>(160 - got.size(), 200)), &n, 2000);
    ASSERT_EQ(st, SoundStatus::Ok);
    got.insert(got.end(), buf, buf + n);
  }
  // Frame i of the fixture holds i * 7 modulo 256; frame 40, for example, is 280 - 256 = 24.
  for (size_t i = 0; i < 150; ++i) ASSERT_EQ(got[i], uint8_t(i * 7)) << i;
  // 8-bit samples are unsigned with their middle at 0x80, so zeros here would be a loud offset and
  // not silence.
  for (size_t i = 150; i < 160; ++i) ASSERT_EQ(got[i], 0x80) << i;  // 8-bit silence
}

TEST_F(FileDevice, CaptureNeedsAFileOfTheSameFormat) {
  auto dev = orv::MakeFileSoundDevice(Fixture("ramp_100hz_u8.wav"));
  // The fixture is 100 Hz, mono, 8-bit. These three requests each differ from it in one property;
  // the last two name a missing file and a folder.
  EXPECT_FALSE(dev->OpenInput(SoundFormat{100, 1, 16}));
  EXPECT_FALSE(dev->OpenInput(SoundFormat{200, 1, 8}));
  EXPECT_FALSE(dev->OpenInput(SoundFormat{100, 2, 8}));
  EXPECT_FALSE(orv::MakeFileSoundDevice((dir / "none.wav").string())->OpenInput(SoundFormat{100, 1, 8}));
  EXPECT_FALSE(orv::MakeFileSoundDevice(dir.string())->OpenInput(SoundFormat{100, 1, 8}));
}

TEST(NullDevice, TakesFramesAtTheRateAndCapturesSilence) {
  auto dev = orv::MakeNullSoundDevice();
  const SoundFormat f{8000, 1, 16};
  auto out = dev->OpenOutput(f);
  ASSERT_TRUE(out);
  // One second of sound, far more than the queue should hold, so a Write that must not wait can
  // take only part of it.
  std::vector<uint8_t> pcm(2 * 8000, 1);
  uint32_t w = 0;
  // The queue takes a few periods at once, then the rate rules.
  ASSERT_EQ(out->Write(pcm.data(), 8000, &w, 0), SoundStatus::Ok);
  EXPECT_GT(w, 0u);
  EXPECT_LT(w, 8000u);
  // Checked straight after the Write, before the queue can run dry at 8000 frames a second.
  EXPECT_GT(out->Queued(), 0u);
  out->Drop();
  EXPECT_EQ(out->Queued(), 0u);

  auto in = dev->OpenInput(SoundFormat{8000, 1, 8});
  ASSERT_TRUE(in && in->Start());
  uint8_t buf[80];
  uint32_t n = 0;
  ASSERT_EQ(in->Read(buf, 80, &n, 2000), SoundStatus::Ok);
  // A Read may give fewer than 80 frames, so only the first n bytes are checked; the rest of buf
  // was never set.
  ASSERT_GT(n, 0u);
  for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(buf[i], 0x80);
}

TEST(SoundDevice, ChosenByName) {
  struct Case {
    const char* choice;
    const char* name;  // null: no device
  };
  // A prefix with nothing after it is refused just like an unknown name: "file:" lacks a path and
  // "alsa:" lacks a card.
  for (const Case& c : {Case{"null", "null"}, Case{"file:/tmp/x.wav", "file:/tmp/x.wav"},
                        Case{"file:", nullptr}, Case{"bogus", nullptr}, Case{"alsa:", nullptr}}) {
    auto dev = orv::OpenSoundDevice(c.choice);
    if (!c.name) {
      EXPECT_FALSE(dev) << c.choice;
    } else {
      ASSERT_TRUE(dev) << c.choice;
      EXPECT_EQ(dev->Name(), c.name);
    }
  }
  // The default is the card, or the null device when no card opens: never nothing.
  EXPECT_TRUE(orv::OpenSoundDevice(""));
}

TEST(SoundDevice, FormatsItCanCarry) {
  EXPECT_TRUE(orv::SoundFormatValid(SoundFormat{22050, 1, 16}));
  // The limits are tried from both sides: 384000 Hz and 100 Hz pass while 384001 and 99 fail, and
  // 8 channels pass while 9 and 0 fail.
  EXPECT_TRUE(orv::SoundFormatValid(SoundFormat{384000, 8, 32}));
  EXPECT_TRUE(orv::SoundFormatValid(SoundFormat{100, 2, 24}));
  for (const SoundFormat& f : {SoundFormat{22050, 1, 12}, SoundFormat{22050, 0, 16},
                               SoundFormat{22050, 9, 16}, SoundFormat{99, 1, 16},
                               SoundFormat{384001, 1, 16}, SoundFormat{0, 1, 8}})
    EXPECT_FALSE(orv::SoundFormatValid(f)) << f.rate << "/" << f.channels << "/" << f.bits;
  // The null device checks the format too, though it has no hardware to satisfy.
  EXPECT_FALSE(orv::MakeNullSoundDevice()->OpenOutput(SoundFormat{22050, 1, 12}));
}

}  // namespace

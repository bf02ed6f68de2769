// Signal snapshots, toolkit sounds and WAV files.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs.h"
#include "signal_cs.h"
#include "test_support.h"
#include "text.h"
#include "wave_lib.h"

using namespace wavelib;
namespace fs = std::filesystem;

namespace {

// Upper limits in kHz in ascending order, while lookups pass Hz: 10 stands for 10000 Hz at index
// 0. The closing 0 is not a usable band, since 300001 Hz finds no entry.
const std::vector<uint32_t> kBands = {10, 30, 100, 300, 0};

uint32_t PackIq(int i, int q) { return (uint32_t(uint16_t(int16_t(i))) << 16) | uint16_t(int16_t(q)); }

std::string Fixture(const std::string& name) {
  return std::string(ORVANT_FIXTURES) + "/plugin/wavelib/" + name;
}

// Shifting the bytes out, lowest first, keeps the expected file bytes independent of the host's
// byte order: 42 gives 2A 00 00 00.
std::string Le32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
  return s;
}

// Builds the 20-byte header: the 4-byte code and four little-endian words. The first word is the
// offset where samples begin. Parameters are signed so that tests can write negative fields.
std::string Header(int32_t header, int32_t tone, int32_t time, int32_t band) {
  return "CSig" + Le32(uint32_t(header)) + Le32(uint32_t(tone)) + Le32(uint32_t(time)) +
         Le32(uint32_t(band));
}

class WaveFiles : public orvtest::ScratchTest {
 protected:
  // The base set-up runs first because dir_ and log_ are derived from its dir. The empty answer
  // list means a dialog opened without a further SetScript gets no scripted answer.
  void SetUp() override {
    ScratchTest::SetUp();
    dir_ = dir.string();
    log_ = dir_ + "/dialogs.log";
    orv::dlg::SetScript(log_, "");
  }
  // The dialog script is set through a free function and would outlive this fixture, so it is
  // cleared before the base class finishes with the directory.
  void TearDown() override {
    orv::dlg::SetScript("", "");
    ScratchTest::TearDown();
  }
  // Returns one entry per logged dialog or message box, accumulated since the log was last
  // removed. A log that doesn't exist gives an empty list, which is how tests check that nothing
  // was shown.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> lines;
    std::ifstream f(log_);
    for (std::string l; std::getline(f, l);) lines.push_back(l);
    return lines;
  }
  // The log holds UTF-8 while the expected Russian texts are handled as CP1251 bytes, so they are
  // converted before comparing.
  static std::string Utf8(const std::string& cp1251) { return orv::Cp1251ToUtf8(cp1251); }

  std::string dir_, log_;
};

}  // namespace

// ---- Snapshots ----

TEST(WaveSnapshot, SizesUse64BitArithmetic) {
  EXPECT_EQ(SnapshotWordCount(500, 30000), 15000);
  // 10000 ms * 300000 Hz is 3000000000, above the signed 32-bit limit of 2147483647, so a 32-bit
  // product would already be wrong before dividing by 1000.
  EXPECT_EQ(SnapshotWordCount(10000, 300000), 3000000);  // 3e9 before the division
  std::vector<uint32_t> words(15000, 0x00010002u);
  TModResult r;
  r.tone = 1000;
  r.time = 500;
  r.bandwidth = 30000;
  std::string bytes, error;
  ASSERT_TRUE(SignalCsBytes(words.data(), words.size(), r, bytes, error));
  // 20 header bytes plus 15000 words of 4 bytes.
  EXPECT_EQ(bytes.size(), 60020u);
  EXPECT_EQ(bytes.substr(0, 20), Header(20, 1000, 500, 30000));
  // The word 0x00010002 is stored lowest byte first, so Q (2) precedes I (1) in the file. The
  // explicit length 4 is needed because the literal contains zero bytes.
  EXPECT_EQ(bytes.substr(20, 4), std::string("\x02\x00\x01\x00", 4));
}

TEST(WaveSnapshot, BandwidthTableLookup) {
  struct Case { int64_t hz; int32_t index; };
  // The lookup rounds up to the first band that is wide enough: 9000 and 10000 both take 10 kHz,
  // 50000 skips 30 kHz and takes 100 kHz. Above 300 kHz the result is -1.
  for (const Case c : {Case{10000, 0}, Case{9000, 0}, Case{30000, 1}, Case{50000, 2},
                       Case{300000, 3}, Case{300001, -1}, Case{500000, -1}}) {
    EXPECT_EQ(FirstBandwidthNotBelow(kBands, c.hz), c.index) << c.hz;
  }
  EXPECT_EQ(FirstBandwidthNotBelow({}, 1), -1);
}

TEST_F(WaveFiles, DumpedSnapshotLoadsBackWithItsWordsAndTone) {
  const int32_t time = 50, band = 10000, n = time * band / 1000;
  std::vector<uint32_t> words(size_t(n) + 7);  // the buffer may be longer than the block
  for (int i = 0; i < n + 7; ++i) {
    const double ph = 2 * M_PI * 1200.0 * i / band;
    words[size_t(i)] = PackIq(int(std::lround(800 * std::cos(ph))), int(std::lround(800 * std::sin(ph))));
  }
  TModResult r;
  r.tone = 1200;
  r.time = time;
  r.bandwidth = band;
  const std::string jobDir = dir_ + "/";
  ASSERT_TRUE(DumpSignalCs(jobDir, words.data(), words.size(), r));
  // The name is the job folder, an underscore, the tone and ".cs". The folder is used as a plain
  // prefix, so it must already end in a slash.
  const std::string name = SignalCsName(jobDir, 1200);
  EXPECT_EQ(name, dir_ + "/_1200.cs");
  // 50 ms at 10 kHz is 500 words, so 2020 bytes. The 7 surplus words of the buffer must not reach
  // the file.
  EXPECT_EQ(fs::file_size(name), uint64_t(20 + 4 * n));

  SignalSnapshot s;
  ASSERT_TRUE(LoadSignalCs(name, kBands, s));
  EXPECT_EQ(s.tone, 1200);
  EXPECT_EQ(s.time, time);
  EXPECT_EQ(s.bandwidth, band);
  EXPECT_EQ(s.bandIndex, 0);
  ASSERT_EQ(s.words.size(), size_t(n));
  EXPECT_TRUE(std::equal(s.words.begin(), s.words.end(), words.begin()));
  EXPECT_TRUE(Boxes().empty());

  // The carrier of the loaded block: 1200 Hz at 10 kHz over 500 samples is bin 60.
  WaveLibContext ctx;
  ComplexVector v = VectorPairNew(ctx, n);
  for (int i = 0; i < n; ++i) {
    // The casts to int16_t restore the sign of each half; without them a stored -1 would be read
    // as 65535.
    v.re->data[size_t(i)] = int16_t(s.words[size_t(i)] >> 16);
    v.im->data[size_t(i)] = int16_t(s.words[size_t(i)] & 0xFFFF);
  }
  const auto at = SingleBinDft(ctx, v, 60);
  // Over 60 whole cycles cos² and sin² each average one half, so each part is expected at 800 *
  // 500 / 2 = 200000, within 400.
  EXPECT_NEAR(at.first, 800.0 * n / 2, 800.0 * n * 1e-3);
  EXPECT_NEAR(at.second, 800.0 * n / 2, 800.0 * n * 1e-3);

  // An existing file is overwritten.
  r.time = 10;
  ASSERT_TRUE(DumpSignalCs(jobDir, words.data(), words.size(), r));
  // 10 ms gives 100 words and 420 bytes, fewer than the 2020 written before, so a leftover tail of
  // the old file would show up here.
  EXPECT_EQ(fs::file_size(name), 20u + 4u * 100u);
}

TEST_F(WaveFiles, LoadsTheFixture) {
  SignalSnapshot s;
  ASSERT_TRUE(LoadSignalCs(Fixture("tone_10ms_10k.cs"), kBands, s));
  EXPECT_EQ(s.tone, 1000);
  EXPECT_EQ(s.time, 10);
  EXPECT_EQ(s.bandwidth, 10000);
  ASSERT_EQ(s.words.size(), 100u);
  EXPECT_EQ(s.words[0], PackIq(500, 0));
  EXPECT_EQ(s.words[1], PackIq(405, 294));  // 500 * (cos, sin)(2 pi / 10), rounded
}

TEST_F(WaveFiles, LargerHeaderSizeMovesTheSamples) {
  // Header size 24 is the usual 20 plus 4 bytes of padding. 1 ms at 10 kHz then calls for 10
  // samples.
  const std::string bytes = Header(24, 700, 1, 10000) + "pad!" + [] {
    std::string w;
    for (uint32_t i = 0; i < 10; ++i) w += Le32(i * 3);
    return w;
  }();
  SignalSnapshot s;
  std::string error;
  ASSERT_TRUE(ParseSignalCs(bytes, kBands, s, error)) << error;
  ASSERT_EQ(s.words.size(), 10u);
  // The last sample is 9 * 3 = 27. A parser that skipped a fixed 20 bytes would take "pad!" as the
  // first word and find 24 here.
  EXPECT_EQ(s.words[9], 27u);
}

// A bad file is refused with one message and leaves the loaded signal as it was.
TEST_F(WaveFiles, BadFilesAreRefusedAndChangeNothing) {
  // 400 bytes are exactly the 100 words that 10 ms at 10 kHz needs, so dropping 4 of them in the
  // "one word short" case is just enough to be refused.
  const std::string words100 = std::string(400, '\x01');
  struct Case {
    const char* name;
    std::string path;   // a fixture, or empty to write bytes
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"not a snapshot", Fixture("not_snapshot.cs"), ""},
      {"fewer samples than the header says", Fixture("short_samples.cs"), ""},
      {"header size past the end", Fixture("header_beyond_end.cs"), ""},
      {"empty", "", ""},
      {"three bytes", "", "CSi"},
      {"code only", "", "CSig"},
      {"header without samples", "", Header(20, 1000, 10, 10000)},
      {"header size inside the header", "", Header(8, 1000, 10, 10000) + words100},
      {"negative header size", "", Header(-4, 1000, 10, 10000) + words100},
      {"time 0", "", Header(20, 1000, 0, 10000) + words100},
      {"negative time", "", Header(20, 1000, -10, 10000) + words100},
      {"time past 10 s", "", Header(20, 1000, 20000, 10) + words100},
      {"bandwidth 0", "", Header(20, 1000, 10, 0) + words100},
      {"negative bandwidth", "", Header(20, 1000, 10, -10000) + words100},
      {"bandwidth above the table", "", Header(20, 1000, 10, 500000) + words100},
      {"one word short", "", Header(20, 1000, 10, 10000) + words100.substr(4)},
      {"missing file", dir_ + "/nothing_here.cs", ""},
  };
  for (const Case& c : cases) {
    std::string path = c.path;
    if (path.empty()) {
      path = dir_ + "/case.cs";
      orvtest::WriteFile(path, c.bytes);
    }
    // The log accumulates across calls, so it is removed before each case to let the count of one
    // refer to this file alone. Removing a log that doesn't exist yet is harmless.
    fs::remove(log_);
    SignalSnapshot s;
    // Marker values stand in for a previously loaded signal; a loader that filled the struct
    // before finishing its checks would disturb them.
    s.tone = 4321;
    s.words = {1, 2, 3};
    EXPECT_FALSE(LoadSignalCs(path, kBands, s)) << c.name;
    EXPECT_EQ(s.tone, 4321) << c.name;
    EXPECT_EQ(s.words, (std::vector<uint32_t>{1, 2, 3})) << c.name;
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    // rfind with position 0 tests for a prefix, so the box title is fixed while the message
    // wording stays free.
    EXPECT_EQ(boxes[0].rfind(Utf8("ОШИБКА") + "|", 0), 0u) << c.name << ": " << boxes[0];
  }
}

TEST_F(WaveFiles, DumpFailuresAreReported) {
  // 100 words fit 10 ms at 10 kHz exactly, so the first dump below can fail only because of its
  // folder.
  std::vector<uint32_t> words(100, 7);
  TModResult r;
  r.tone = 1000;
  r.time = 10;
  r.bandwidth = 10000;
  // The folder is missing.
  EXPECT_FALSE(DumpSignalCs(dir_ + "/no/such/folder/", words.data(), words.size(), r));
  EXPECT_EQ(Boxes().size(), 1u);
  // The buffer holds less than the block (a wider bandwidth than acquired, or a 10 s
  // block at 300 kHz whose size would overflow 32 bits): nothing is read past it.
  r.time = 10000;
  r.bandwidth = 300000;
  // The block would need 3000000 words and the buffer has 100. The refusal must also leave no file
  // behind, which the next check confirms.
  EXPECT_FALSE(DumpSignalCs(dir_ + "/", words.data(), words.size(), r));
  EXPECT_FALSE(fs::exists(SignalCsName(dir_ + "/", 1000)));
  r.time = 0;
  EXPECT_FALSE(DumpSignalCs(dir_ + "/", words.data(), words.size(), r));
  // The log was not cleared in between, so this is one box for each of the three failed dumps, the
  // zero duration included.
  EXPECT_EQ(Boxes().size(), 3u);
}

// ---- Sounds and WAV files ----

TEST(WaveSound, PutSampleLayouts) {
  WaveLibContext ctx;
  struct Case {
    uint16_t channels, bits;
    int32_t frame, channel;
    double value;
    // Byte offset of the sample, (frame * channels + channel) * bits / 8: frame 1, channel 1 in
    // 16-bit stereo is (2 + 1) * 2 = 6.
    size_t at;
    std::vector<uint8_t> bytes;  // expected at the offset; empty: nothing written
  };
  // Values are truncated toward zero, so -2.9 becomes -2 (FE FF), then limited to the sample
  // range: 40000 becomes 32767. NaN becomes 0. 8-bit samples are stored with 128 added, so 5 is
  // 0x85 and -300, limited to -128, is 0x00.
  const std::vector<Case> cases = {
      {1, 16, 2, 0, -2.9, 4, {0xFE, 0xFF}},
      {1, 16, 0, 0, 40000, 0, {0xFF, 0x7F}},
      {1, 16, 0, 0, -1e300, 0, {0x00, 0x80}},
      {1, 16, 0, 0, std::nan(""), 0, {0x00, 0x00}},
      {2, 16, 1, 1, 258, 6, {0x02, 0x01}},
      {1, 8, 3, 0, 5, 3, {0x85}},
      {1, 8, 3, 0, -300, 3, {0x00}},
      {2, 8, 1, 1, -1, 3, {0x7F}},
      {1, 16, 4, 0, 100, 0, {}},   // past the last frame
      {1, 16, -1, 0, 100, 0, {}},
      {2, 16, 0, 2, 100, 0, {}},   // no third channel
  };
  for (const Case& c : cases) {
    WaveFormat f;
    f.channels = c.channels;
    f.bitsPerSample = c.bits;
    WaveSound* s = SoundNew(ctx, f, 4);
    ASSERT_EQ(s->buffer.size(), size_t(4 * c.channels * c.bits / 8));
    SoundPutSample(*s, c.frame, c.channel, c.value);
    // The whole buffer is compared, so a stray write anywhere fails the case. New buffers start as
    // zero bytes even for 8 bits, where the midpoint is 0x80.
    std::vector<uint8_t> expected(s->buffer.size(), 0);
    std::copy(c.bytes.begin(), c.bytes.end(), expected.begin() + long(c.at));
    EXPECT_EQ(s->buffer, expected) << c.channels << "ch " << c.bits << "bit frame " << c.frame
                                   << " value " << c.value;
  }
}

TEST(WaveSound, FromVectorScalesThePeakTo29430) {
  WaveLibContext ctx;
  WaveVector* v = VectorNew(ctx, 4);
  v->data = {0, 1, -2, 0.5};
  WaveSound* s = SoundFromVector(ctx, *v);
  EXPECT_EQ(s->format.samplesPerSec, 22050u);
  EXPECT_EQ(s->format.channels, 1);
  EXPECT_EQ(s->format.bitsPerSample, 16);
  EXPECT_EQ(s->frames, 4);
  std::vector<int16_t> got;
  for (size_t i = 0; i < 4; ++i) got.push_back(int16_t(s->buffer[2 * i] | (s->buffer[2 * i + 1] << 8)));
  // The peak 2 sets the scale to 29430 / 2 = 14715. For 0.5 that gives 7357.5, which is truncated
  // to 7357.
  EXPECT_EQ(got, (std::vector<int16_t>{0, 14715, -29430, 7357}));
}

// Whatever the peak's size, it becomes exactly +-29430 and half of it 14715.
TEST(WaveSound, PeakLandsAt29430ForAnyScale) {
  // Because samples are truncated, a scaled peak of 29429.999 would land on 29429, so rounding
  // error matters here. For 1e-310 the plain factor 29430 / p exceeds the range of double and
  // becomes infinite.
  for (const double p : {2.0, 0.7, 5335.359991272086, 60981.92338274563, 39209.52245137904,
                         1e300, 1e-310}) {
    WaveLibContext ctx;
    WaveVector* v = VectorNew(ctx, 4);
    v->data = {p, -p, p / 2, 0};
    WaveSound* s = SoundFromVector(ctx, *v);
    std::vector<int16_t> got;
    for (size_t i = 0; i < 4; ++i) got.push_back(int16_t(s->buffer[2 * i] | (s->buffer[2 * i + 1] << 8)));
    EXPECT_EQ(got, (std::vector<int16_t>{29430, -29430, 14715, 0})) << p;
  }
}

TEST(WaveSound, AllZeroVectorBecomesSilence) {
  WaveLibContext ctx;
  // With no peak there is nothing to scale by, and dividing by it would give NaN or infinity. The
  // result must be 100 zero samples, and an empty vector must give an empty buffer.
  WaveVector* v = VectorNew(ctx, 100);
  WaveSound* s = SoundFromVector(ctx, *v);
  ASSERT_EQ(s->buffer.size(), 200u);
  EXPECT_EQ(s->buffer, std::vector<uint8_t>(200, 0));
  WaveVector* e = VectorNew(ctx, 0);
  EXPECT_TRUE(SoundFromVector(ctx, *e)->buffer.empty());
}

TEST_F(WaveFiles, WavHeaderIsTheCanonicalPcmLayout) {
  WaveLibContext ctx;
  WaveVector* v = VectorNew(ctx, 3);
  v->data = {1, -1, 0};
  WaveSound* s = SoundFromVector(ctx, *v);
  const std::string name = dir_ + "/signal.wav";
  ASSERT_EQ(WavWrite(ctx, *s, name), 44 + 6);
  const std::string b = orvtest::ReadFile(name);
  ASSERT_EQ(b.size(), 50u);
  // The RIFF size excludes its own 8 leading bytes: 50 - 8 = 42. The byte rate is 22050 * 2 =
  // 44100.
  const std::string expected = std::string("RIFF") + Le32(42) + "WAVEfmt " + Le32(16) +
                               std::string("\x01\x00\x01\x00", 4) + Le32(22050) + Le32(44100) +
                               std::string("\x02\x00\x10\x00", 4) + "data" + Le32(6);
  EXPECT_EQ(b.substr(0, 44), expected);
  // 29430 is 0x72F6 and -29430 is 0x8D0A in two's complement, each stored low byte first.
  EXPECT_EQ(b.substr(44), std::string("\xF6\x72\x0A\x8D\x00\x00", 6));  // 29430, -29430, 0
}

TEST_F(WaveFiles, StereoEightBitHeaderFields) {
  WaveLibContext ctx;
  WaveFormat f;
  f.channels = 2;
  f.bitsPerSample = 8;
  f.samplesPerSec = 8000;
  WaveSound* s = SoundNew(ctx, f, 5);
  const std::string b = WavBytes(*s);
  ASSERT_EQ(b.size(), 44u + 10u);
  EXPECT_EQ(b.substr(22, 2), std::string("\x02\x00", 2));
  // 8000 frames per second * 2 channels * 1 byte.
  EXPECT_EQ(b.substr(28, 4), Le32(16000));  // byte rate
  EXPECT_EQ(b.substr(32, 2), std::string("\x02\x00", 2));  // block align
  EXPECT_EQ(b.substr(34, 2), std::string("\x08\x00", 2));
  EXPECT_EQ(b.substr(40, 4), Le32(10));
}

// A standard tool reads the file as 16-bit mono PCM at 22050 Hz with every sample.
TEST_F(WaveFiles, StandardToolReadsTheWav) {
  // The shell's command -v returns nonzero when the tool is not on the path; the test is then
  // skipped rather than failed.
  if (std::system("command -v soxi >/dev/null 2>&1") != 0) GTEST_SKIP() << "soxi not installed";
  WaveLibContext ctx;
  WaveVector* v = VectorNew(ctx, 22050);
  for (int i = 0; i < 22050; ++i) v->data[size_t(i)] = std::sin(2 * M_PI * 440.0 * i / 22050);
  const std::string name = dir_ + "/tone.wav";
  ASSERT_EQ(WavWrite(ctx, *SoundFromVector(ctx, *v), name), 44 + 44100);
  // Returns everything the command prints, including the final newline, which is why the expected
  // strings end in one. If the command cannot be started the result is empty and the comparison
  // fails.
  auto run = [](const std::string& cmd) {
    std::string out;
    if (std::FILE* p = popen(cmd.c_str(), "r")) {
      char buf[256];
      while (std::fgets(buf, sizeof buf, p)) out += buf;
      pclose(p);
    }
    return out;
  };
  EXPECT_EQ(run("soxi -r '" + name + "'"), "22050\n");
  EXPECT_EQ(run("soxi -c '" + name + "'"), "1\n");
  EXPECT_EQ(run("soxi -b '" + name + "'"), "16\n");
  // Here 22050 is the sample count, one second of sound, not the rate checked above.
  EXPECT_EQ(run("soxi -s '" + name + "'"), "22050\n");
  EXPECT_EQ(run("soxi -e '" + name + "' 2>&1"), "Signed Integer PCM\n");
}

TEST_F(WaveFiles, FailedWavWriteIsReported) {
  WaveLibContext ctx;
  WaveVector* v = VectorNew(ctx, 10);
  WaveSound* s = SoundFromVector(ctx, *v);
  EXPECT_EQ(WavWrite(ctx, *s, dir_ + "/missing/x.wav"), -1);
  // An old file stays whole when a write fails; a good write replaces it.
  const std::string name = dir_ + "/keep.wav";
  orvtest::WriteFile(name, "old");
  // The result is the file size: 44 header bytes plus 10 samples of 2 bytes. The 3 old bytes must
  // be gone.
  ASSERT_EQ(WavWrite(ctx, *s, name), 64);
  EXPECT_EQ(fs::file_size(name), 64u);
}

TEST_F(WaveFiles, SavingASignalAsksForTheNameAndWritesTheWav) {
  WaveLibContext ctx;
  WaveVector* v = VectorNew(ctx, 100);
  for (int i = 0; i < 100; ++i) v->data[size_t(i)] = std::sin(i * 0.2);
  const std::string name = dir_ + "/sub/signal.wav";
  fs::create_directory(dir_ + "/sub");
  // Answers are separated by commas and used up one per dialog: "1:" with a path accepts that
  // name, "2" cancels. The three saves below depend on this order.
  orv::dlg::SetScript(log_, "1:" + name + ",2,1:" + dir_ + "/missing/x.wav");
  std::string dialogDir;
  ASSERT_TRUE(SaveSignalWav(ctx, *v, dir_ + "/", dialogDir));
  EXPECT_EQ(fs::file_size(name), 44u + 200u);
  EXPECT_EQ(orvtest::ReadFile(name).substr(0, 4), "RIFF");
  // The folder of the chosen file is handed back with its trailing slash.
  EXPECT_EQ(dialogDir, dir_ + "/sub/");
  EXPECT_TRUE(ctx.sounds.empty());  // nothing kept once the file is written
  // Cancelled: nothing written, nothing shown.
  EXPECT_FALSE(SaveSignalWav(ctx, *v, dir_ + "/", dialogDir));
  // A folder that does not exist: the failure is shown.
  EXPECT_FALSE(SaveSignalWav(ctx, *v, dir_ + "/", dialogDir));
  const auto boxes = Boxes();
  // Three save dialogs, the cancelled one included, plus the error box of the last save, which
  // therefore comes fourth.
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0], Utf8("Сохранить сигнал как...|<save> WAV *.wav|*.wav"));
  EXPECT_EQ(boxes[3].rfind(Utf8("ОШИБКА") + "|", 0), 0u);
}

TEST_F(WaveFiles, SnapshotOpenDialog) {
  orv::dlg::SetScript(log_, "1:/data/a.cs");
  std::string path;
  ASSERT_TRUE(AskSnapshotFile(dir_, path));
  // The path is returned as answered; the dialog step doesn't need the file to exist.
  EXPECT_EQ(path, "/data/a.cs");
  EXPECT_FALSE(AskSnapshotFile(dir_, path));  // no more answers: cancelled
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  // The part before the first bar is left out of the comparison, so this checks the dialog kind
  // and filter but not the title.
  EXPECT_EQ(boxes[0].substr(boxes[0].find('|')), Utf8("|<open> Сигналы *.CS|*.cs"));
}

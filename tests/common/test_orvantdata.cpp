/*
 * Drives TOrvantData through creating, writing, reopening, reading and recalculating trace and
 * environment files, and checks both the bytes on disk and the message boxes shown. A current file
 * is eight magic bytes, four length-prefixed device texts and equal-sized records; an old-layout
 * file has records only, each with a 128-byte head. The fixture ties one data object to a shared
 * record holding the point count, settings and selected devices, so tests change that record to
 * steer the next call. Boxes are answered from a script and read back from a log, which is
 * restarted wherever only the next call's boxes should count.
 */
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "afu.h"
#include "orvantdata.h"
#include "rpudata.h"
#include "test_afu_util.h"

using afutest::Fixture;
using afutest::TempFolder;
using orv::TOrvantData;
using orvtest::ReadFile;
using orvtest::WriteFile;

namespace {

// Files in the current layout start with these eight bytes, and the first text length follows at
// offset 8. A recalculated old-layout file is checked against them too.
const std::string kMagic("ORVANT3\xFF", 8);

// Appends the raw bytes of v in the machine's own byte order. The width on disk is that of T, so
// callers name the type where it matters: Put<double>(bytes, 2.0) adds eight bytes,
// Put<int32_t>(s, 90) adds four.
template <class T>
void Put(std::string& s, T v) {
  char b[sizeof v];
  std::memcpy(b, &v, sizeof v);
  s.append(b, sizeof v);
}
// Copying instead of casting allows offsets of any alignment, which is needed because text lengths
// in the header push later fields to odd places. The caller must make sure that off plus the size
// of T lies inside the string.
template <class T>
T Get(const std::string& s, size_t off) {
  T v{};
  std::memcpy(&v, s.data() + off, sizeof v);
  return v;
}
// Builds a header text as stored: a four-byte length, then the bytes with no terminator. An empty
// text is therefore four zero bytes, and cutting the result to four bytes leaves a length whose
// text is absent.
std::string LStr(const std::string& t) {
  std::string s;
  Put<int32_t>(s, static_cast<int32_t>(t.size()));
  return s + t;
}
// The four header texts of a current file, and the offset after them.
std::vector<std::string> HeaderTexts(const std::string& file, size_t* end = nullptr) {
  std::vector<std::string> out;
  // Starts after the magic. Each text then moves the offset by four plus its length, so an empty
  // one still takes four bytes.
  size_t off = 8;
  for (int i = 0; i < 4; ++i) {
    int32_t len = Get<int32_t>(file, off);
    out.push_back(file.substr(off + 4, static_cast<size_t>(len)));
    off += 4 + static_cast<size_t>(len);
  }
  if (end) *end = off;
  return out;
}

// Head of an old-layout record.
struct LegacyHead {
  // The member types set the width of each stored field, since Bytes copies every value at its own
  // size. Changing a type here changes the bytes written to the test file.
  int64_t span = 2000000, half = 1000000, freq = 100000000;
  int32_t ref = 80, att = 10;
  int64_t rbw = 10000, vbw = 30000;
  int32_t sweepTime = 50, sweepMode = 0, specMode = 2;
  int8_t filter = -1;
  // Here range10 holds tens of dB: the value 10 is expected to be read back as a range of 100.
  int32_t n = 4, range10 = 10, full = 1000;
  std::string Bytes() const {
    // The head is always 128 bytes, and places that no field covers stay zero.
    std::string h(128, '\0');
    auto at = [&](size_t off, auto v) { std::memcpy(&h[off], &v, sizeof v); };
    at(0, span);
    at(8, half);
    at(24, freq);
    at(36, ref);
    at(52, att);
    at(64, rbw);
    at(80, vbw);
    at(88, sweepTime);
    at(92, sweepMode);
    at(100, specMode);
    // Only one byte is written at 108 and the next three stay zero. A reader that took four bytes
    // would see 255 instead of -1.
    at(108, filter);
    at(112, n);
    at(116, range10);
    at(120, full);
    return h;
  }
};

// Makes a settings block whose seed shows in several fields, so that records of one file can be
// told apart. Fields such as Spare, SavedSpan and FilterOrder also get distinctive values, which
// lets the whole-block comparison notice if one of them is lost on the way to disk.
TRpuSettings Block(int64_t freq, int64_t span, int32_t seed) {
  TRpuSettings b{};
  b.Freq = freq;
  b.Span = span;
  b.HalfSpan = span / 2;
  b.RefLevel = 70 + seed;
  b.Att = 10;
  b.RBW = 10000;
  b.VBW = 3000;
  b.RefIdx = 4;
  b.AttIdx = 1;
  b.RBWIdx = 3;
  b.VBWIdx = 2;
  b.SweepTime = 100 + seed;
  b.SweepMode = 0;
  b.SweepCount = 3;
  b.SpecMode = 2;
  b.Spare = -seed;
  b.SavedSpan = 123456789;
  b.FilterOrder = 9;
  return b;
}

// Packed fields are compared by value, never bound to references.
template <class T>
T Val(T v) {
  return v;
}

// Compares raw bytes, so every field takes part, including those no test names. This relies on
// Block starting from a zeroed structure.
bool SameBlock(const TRpuSettings& a, const TRpuSettings& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Sets up a private copy of the device file, a record of eight points and a data object bound to
// both. Eight points keep the sizes easy to follow: one current record takes 8 * 8 + 106 = 170
// bytes.
class SignalDataFile : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(tmp.Path("AFU.ini"), ReadFile(Fixture("AFU.ini")));
    ini = ReadFile(Fixture("AFU.ini"));
    rec->Points = 8;
    rec->TopLevel = 90;
    rec->DynRange = 100;
    // The record stores only a pointer, so the text has to live in the fixture and must not be
    // changed while the record is in use.
    rec->AnalyzerName = analyzer.c_str();
    SetPath(rec->AfuE, "П6-51", "МШУ-2", "Кабель 5м");
    data = std::make_unique<TOrvantData>(tmp.Path("AFU.ini"), rec.get());
  }
  // Names live in the fixture, as the panel's texts live in its forms.
  void SetPath(TAfuSet& set, const char* ant, const char* amp, const char* fdr) {
    // Each string is allocated separately because the set keeps raw character pointers. Growing
    // the vector then moves only the owners, and pointers given out by earlier SetPath calls stay
    // valid.
    names.push_back(std::make_unique<std::string>(ant));
    set.antenna.name = names.back()->c_str();
    names.push_back(std::make_unique<std::string>(amp));
    set.amplifier.name = names.back()->c_str();
    names.push_back(std::make_unique<std::string>(fdr));
    set.feeder.name = names.back()->c_str();
  }
  void SetLevels(float base) {
    // Steps of one half are exact in float, which is why the tests can compare levels for equality
    // after a round trip.
    for (int i = 0; i < rec->Points; ++i) rec->Levels[i] = base + static_cast<float>(i) * 0.5f;
  }
  // An environment file with two records made under the E path.
  void MakeEnvFile(const std::string& path) {
    // Creation has to come before the arrays are filled, because it sizes Mean and Deviation to
    // the point count; closing empties them again. A failed assertion here ends only this helper,
    // not the test that called it.
    ASSERT_TRUE(data->CreateEnvFile(path, &rec->AfuE));
    for (int k = 0; k < 2; ++k) {
      for (int j = 0; j < rec->Points; ++j) {
        // Record 0 gets means 20 to 27 and record 1 gets 30 to 37; the deviations rise by a
        // quarter, which float holds exactly.
        data->Mean[j] = 20.0f + k * 10 + j;
        data->Deviation[j] = 0.25f * j;
      }
      TRpuSettings b = k == 0 ? Block(200000000, 16000000, k) : Block(600000000, 80000000, k);
      ASSERT_TRUE(data->WriteEnvRecord(&b));
    }
    data->CloseEnvFile();
  }

  // Members are destroyed in reverse order, so data goes first, while the record, the name strings
  // and the folder it refers to still exist.
  TempFolder tmp;
  std::string ini;
  std::string analyzer = "Имитатор";
  std::vector<std::unique_ptr<std::string>> names;
  std::unique_ptr<TRPUdata> rec = std::make_unique<TRPUdata>();
  std::unique_ptr<TOrvantData> data;
};

TEST_F(SignalDataFile, TraceHeaderKeepsSectionHeadsOnly) {
  const std::string path = tmp.Path("job.e1");
  // With true as the last argument only the describing lines of each section go into the header.
  // The frequency rows are left out, unlike in the environment header.
  ASSERT_TRUE(data->CreateTraceFile(path, &rec->AfuE, true));
  data->CloseTraceFile();
  const std::string file = ReadFile(path);
  ASSERT_GE(file.size(), 8u);
  // The bytes are spelled out here instead of reusing kMagic, so a mistaken edit of that constant
  // cannot hide a change of the format.
  EXPECT_EQ(file.substr(0, 8), std::string("\x4F\x52\x56\x41\x4E\x54\x33\xFF", 8));
  size_t end = 0;
  std::vector<std::string> t = HeaderTexts(file, &end);
  // Nothing follows the four texts until the first record is written.
  EXPECT_EQ(end, file.size());
  EXPECT_EQ(t[0], "[Analyzer:Имитатор]\r\nName=Имитатор\r\nType=ИМ-1\r\nFN=0001\r\nDate=01.01.2027\r\n");
  EXPECT_EQ(t[1], "[Antenna:П6-51]\r\nType=П6-51\r\nFN=1024\r\nDate=15.03.2027\r\nDest=1\r\n");
  EXPECT_EQ(t[2], "[Amplifier:МШУ-2]\r\nType=МШУ\r\nFN=55\r\nDate=01.02.2027\r\nDest=-1\r\n");
  EXPECT_EQ(t[3], "[Feeder:Кабель 5м]\r\nType=РК50\r\nFN=12\r\nDate=01.02.2027\r\nDest=-1\r\n");
  EXPECT_TRUE(tmp.Boxes().empty());
}

TEST_F(SignalDataFile, EnvHeaderKeepsWholeSectionsAndNoDeviceIsEmpty) {
  // An empty name and the name Нет both mean that no device is used, and either one gives an empty
  // header text.
  SetPath(rec->AfuH, "Рамка-1", "", "Нет");
  const std::string path = tmp.Path("job.Hdb");
  ASSERT_TRUE(data->CreateEnvFile(path, &rec->AfuH));
  data->CloseEnvFile();
  std::vector<std::string> t = HeaderTexts(ReadFile(path));
  EXPECT_EQ(t[0], orv::GetIniSection(ini, "Analyzer:Имитатор", true));
  EXPECT_EQ(t[1], "[Antenna:Рамка-1]\r\nType=Р-1\r\nFN=7\r\nDate=01.02.2027\r\nDest=0\r\n"
                  "1=2\r\n10=4\r\n100=6\r\n1000=8\r\n");
  EXPECT_EQ(t[2], "");
  EXPECT_EQ(t[3], "");
}

TEST_F(SignalDataFile, HeaderWithoutSetRewritesStoredTexts) {
  data->AnalyzerText = "[Analyzer:X]\r\n";
  data->StoredAnt.Text = "[Antenna:A]\r\n100=1\r\n";
  data->StoredAmp.Text = "";
  data->StoredFdr.Text = "[Feeder:F]\r\n";
  const std::string path = tmp.Path("plain.e1");
  // Without a set the header comes from the texts already held by the object, written exactly as
  // they stand, including the frequency rows.
  ASSERT_TRUE(data->CreateTraceFile(path, nullptr, false));
  data->CloseTraceFile();
  std::vector<std::string> t = HeaderTexts(ReadFile(path));
  EXPECT_EQ(t, (std::vector<std::string>{"[Analyzer:X]\r\n", "[Antenna:A]\r\n100=1\r\n", "",
                                         "[Feeder:F]\r\n"}));
  // Heads only with no set to name the devices: refused, nothing created.
  EXPECT_FALSE(data->CreateTraceFile(tmp.Path("none.e1"), nullptr, true));
  EXPECT_FALSE(afutest::fs::exists(tmp.Path("none.e1")));
}

TEST_F(SignalDataFile, TraceRecordsRoundTripAndRewriteInPlace) {
  const std::string path = tmp.Path("job.e1");
  ASSERT_TRUE(data->CreateTraceFile(path, &rec->AfuE, true));
  // Start is the offset of the first record, just after the header, so the expected file size is
  // Start plus 170 for each record.
  const int64_t start = data->Trace().Start;
  for (int k = 0; k < 3; ++k) {
    rec->Settings = Block(100000000 + k * 1000000, 1000000, k);
    rec->TopLevel = 90 + k;
    SetLevels(10.0f * k);
    // Steps of one eighth are exact in float too. The value depends on both record and point, so
    // swapped records or shifted arrays would show.
    for (int j = 0; j < 8; ++j) data->Threshold[j] = 40.0f + k + j * 0.125f;
    ASSERT_TRUE(data->WriteTraceRecord());
  }
  data->CloseTraceFile();
  EXPECT_EQ(static_cast<int64_t>(ReadFile(path).size()), start + 3 * (8 * 8 + 106));

  ASSERT_TRUE(data->OpenTraceFile(path, &rec->AfuE));
  EXPECT_TRUE(tmp.Boxes().empty());  // same antenna path: no question
  EXPECT_EQ(data->Trace().Count, 3);
  EXPECT_EQ(data->Trace().Points, 8);
  EXPECT_FALSE(data->Trace().Legacy);
  // Reads the next record in sequence, so the calls below depend on the current position and must
  // follow the file order.
  auto expectRecord = [&](int k, float levelBase) {
    ASSERT_TRUE(data->ReadTraceRecord()) << k;
    EXPECT_TRUE(SameBlock(data->Trace().Settings, Block(100000000 + k * 1000000, 1000000, k)));
    EXPECT_EQ(data->Trace().Top, 90 + k);
    EXPECT_EQ(data->Trace().Range, 100);
    for (int j = 0; j < 8; ++j) {
      EXPECT_EQ(data->TraceLevels[j], levelBase + j * 0.5f) << k << " " << j;
      EXPECT_EQ(data->Threshold[j], 40.0f + k + j * 0.125f) << k << " " << j;
    }
  };
  expectRecord(0, 0.0f);
  expectRecord(1, 10.0f);
  expectRecord(2, 20.0f);
  // Running off the end of a trace file is the normal way to stop and shows no box; an environment
  // file treats the same thing as a read error.
  EXPECT_FALSE(data->ReadTraceRecord());  // past the end: no message
  EXPECT_TRUE(tmp.Boxes().empty());

  // Rewrite record 1 in place.
  ASSERT_TRUE(data->SeekTraceRecord(1));
  rec->Settings = Block(100000000 + 1000000, 1000000, 1);
  rec->TopLevel = 91;
  SetLevels(-50.0f);
  for (int j = 0; j < 8; ++j) data->Threshold[j] = 41.0f + j * 0.125f;
  ASSERT_TRUE(data->WriteTraceRecord());
  EXPECT_EQ(data->Trace().Count, 3);
  EXPECT_EQ(static_cast<int64_t>(ReadFile(path).size()), start + 3 * (8 * 8 + 106));
  ASSERT_TRUE(data->SeekTraceRecord(0));
  expectRecord(0, 0.0f);
  expectRecord(1, -50.0f);
  expectRecord(2, 20.0f);

  // Valid positions run from 0 to Count inclusive. With three records, 3 is where the next one
  // would be appended and 4 is refused.
  EXPECT_FALSE(data->SeekTraceRecord(-1));
  EXPECT_FALSE(data->SeekTraceRecord(4));
  EXPECT_TRUE(data->SeekTraceRecord(3));  // the append position
  data->CloseTraceFile();
  // A second close must do nothing, and reading or seeking afterwards simply returns false.
  data->CloseTraceFile();
  EXPECT_FALSE(data->ReadTraceRecord());
  EXPECT_FALSE(data->SeekTraceRecord(0));
}

TEST_F(SignalDataFile, RecordOfAnotherPointCountIsNotWritten) {
  const std::string path = tmp.Path("job.e1");
  ASSERT_TRUE(data->CreateTraceFile(path, &rec->AfuE, true));
  ASSERT_TRUE(data->WriteTraceRecord());
  const size_t size = ReadFile(path).size();
  // The point count is fixed when the file is created. A record of nine points would be 178 bytes
  // instead of 170 and would shift everything after it, so the write is refused and the file does
  // not grow.
  rec->Points = 9;
  EXPECT_FALSE(data->WriteTraceRecord());
  EXPECT_EQ(ReadFile(path).size(), size);
}

TEST_F(SignalDataFile, EnvRecordsRoundTrip) {
  const std::string path = tmp.Path("job.Edb");
  MakeEnvFile(path);
  ASSERT_TRUE(data->OpenEnvFile(path, &rec->AfuE));
  EXPECT_TRUE(tmp.Boxes().empty());
  EXPECT_EQ(data->Env().Count, 2);
  ASSERT_EQ(data->Mean.size(), 8u);
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(data->ReadEnvRecord());
    TRpuSettings b = k == 0 ? Block(200000000, 16000000, k) : Block(600000000, 80000000, k);
    EXPECT_TRUE(SameBlock(data->Env().Settings, b));
    for (int j = 0; j < 8; ++j) {
      EXPECT_EQ(data->Mean[j], 20.0f + k * 10 + j);
      EXPECT_EQ(data->Deviation[j], 0.25f * j);
    }
  }
  // Reading past the last record is a read error.
  EXPECT_FALSE(data->ReadEnvRecord());
  std::vector<std::string> boxes = tmp.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "ОШИБКА ЧТЕНИЯ!|Файл занят, поврежден или неправильный формат данных!");
  data->CloseEnvFile();
  // Closing releases the arrays, so they must not be indexed until another file is opened or
  // created.
  EXPECT_TRUE(data->Mean.empty());
  EXPECT_FALSE(data->WriteEnvRecord(&rec->Settings));
}

TEST_F(SignalDataFile, EnvFileOfOtherPointCountOpensOnlyWithoutSet) {
  rec->Points = 500;
  const std::string path = tmp.Path("job.Edb");
  ASSERT_TRUE(data->CreateEnvFile(path, &rec->AfuE));
  TRpuSettings b = Block(1000000000, 10000000, 0);
  ASSERT_TRUE(data->WriteEnvRecord(&b));
  data->CloseEnvFile();
  rec->Points = 1000;
  // When a set is given, the file's point count must match the record's current one: 500 against
  // 1000 is refused without a box. Without a set the file opens with its own count and the arrays
  // take that size.
  EXPECT_FALSE(data->OpenEnvFile(path, &rec->AfuE));
  EXPECT_FALSE(data->Env().IsOpen());
  ASSERT_TRUE(data->OpenEnvFile(path, nullptr));
  EXPECT_EQ(data->Env().Points, 500);
  EXPECT_EQ(data->Mean.size(), 500u);
  EXPECT_TRUE(data->ReadEnvRecord());
  EXPECT_TRUE(tmp.Boxes().empty());
}

TEST_F(SignalDataFile, PartialLastRecordIsNotCounted) {
  const std::string path = tmp.Path("job.Edb");
  MakeEnvFile(path);
  std::string bytes = ReadFile(path);
  // Only 163 of the second record's 170 bytes remain, so dividing the data length by the record
  // size gives one whole record.
  WriteFile(path, bytes.substr(0, bytes.size() - 7));
  ASSERT_TRUE(data->OpenEnvFile(path, &rec->AfuE));
  EXPECT_EQ(data->Env().Count, 1);
}

TEST_F(SignalDataFile, MissingFileFailsWithoutMessage) {
  EXPECT_FALSE(data->OpenEnvFile(tmp.Path("nothing.Edb"), &rec->AfuE));
  EXPECT_FALSE(data->OpenTraceFile(tmp.Path("nothing.e1"), &rec->AfuE));
  // A folder that does not exist makes creation fail as quietly as opening a missing file; a write
  // that fails after the file was opened does show a box.
  EXPECT_FALSE(data->CreateTraceFile(tmp.Path("no/such/folder.e1"), &rec->AfuE, true));
  EXPECT_TRUE(tmp.Boxes().empty());
}

// Damaged files are refused with a message and leave the file already open as it was.
TEST_F(SignalDataFile, DamagedFilesAreRefused) {
  const std::string good = tmp.Path("good.e1");
  ASSERT_TRUE(data->CreateTraceFile(good, &rec->AfuE, true));
  ASSERT_TRUE(data->WriteTraceRecord());
  ASSERT_TRUE(data->WriteTraceRecord());
  data->CloseTraceFile();
  const std::string goodEnv = tmp.Path("good.Edb");
  MakeEnvFile(goodEnv);

  const std::string emptyTexts = kMagic + LStr("") + LStr("") + LStr("") + LStr("");
  // Builds a current-layout file with one zeroed record: 94 bytes of settings, then point count,
  // top and range. Level data is added even for 1025 points, so that case is refused for its count
  // and not for missing bytes. The range test also keeps a negative count from becoming a huge
  // size.
  auto current = [&](int32_t n) {
    std::string s = emptyTexts + std::string(94, '\0');
    Put<int32_t>(s, n);
    Put<int32_t>(s, 90);
    Put<int32_t>(s, 100);
    return s + std::string(static_cast<size_t>(n > 0 && n < 2000 ? n : 0) * 8, '\0');
  };
  // Adds 16 * n + 16 bytes after the head, which is a whole old environment record and more than
  // the 12 * n bytes an old trace record needs.
  auto legacy = [](LegacyHead h) {
    std::string s = h.Bytes();
    return s + std::string(static_cast<size_t>(h.n > 0 && h.n < 2000 ? h.n : 0) * 16 + 16, '\0');
  };
  LegacyHead n0;
  n0.n = 0;
  LegacyHead n99;
  n99.n = 99;
  LegacyHead full0;
  full0.n = 100;
  // Old trace levels are divided by the full scale, so 0 is refused there, while an environment
  // file does not use it and still opens.
  full0.full = 0;
  LegacyHead ok100;
  ok100.n = 100;
  // box: a refusal shows the damage message. A file that merely ends early (a run
  // stopped before its first record, a header cut short) is refused quietly.
  const std::string zeroHead = std::string(8, '\0') + current(100).substr(8);
  struct Case {
    const char* what;
    std::string bytes;
    bool envOk, traceOk, box;
  } cases[] = {
      {"empty", "", false, false, false},
      {"short magic", "ORVANT3", false, false, false},
      {"zero start", std::string(8, '\0') + std::string(300, '\0'), false, false, true},
      {"zero start, current record", zeroHead, true, true, false},
      {"negative span", std::string(8, '\xFE') + std::string(300, '\0'), false, false, true},
      {"text past the end", kMagic + LStr("abc").substr(0, 4) + "a", false, false, false},
      {"negative text length", kMagic + std::string("\xFF\xFF\xFF\xFF", 4), false, false, true},
      {"huge text length", kMagic + std::string("\xFF\xFF\xFF\x7F", 4) + "abc", false, false, false},
      {"header only", emptyTexts, false, false, false},
      {"header and part of a record head", emptyTexts + std::string(50, '\0'), false, false, false},
      {"no points", current(0), false, false, true},
      {"too many points", current(1025), false, false, true},
      {"negative points", current(-8), false, false, true},
      {"legacy short head", legacy(ok100).substr(0, 100), false, false, false},
      {"legacy no points", legacy(n0), false, false, true},
      {"legacy 99 points", legacy(n99), true, false, true},
      {"legacy zero full scale", legacy(full0), true, false, true},
      {"legacy 100 points", legacy(ok100), true, true, false},
      {"current 1024 points", current(1024), true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = tmp.Path("bad.bin");
    WriteFile(path, c.bytes);

    // A good file is opened before each attempt, so a refusal can be checked to leave its name,
    // count and reading position in place.
    ASSERT_TRUE(data->OpenTraceFile(good, nullptr));
    // Restarts the log, so the boxes read below come from the next call only.
    tmp.Script("");
    EXPECT_EQ(data->OpenTraceFile(path, nullptr), c.traceOk);
    if (!c.traceOk) {
      EXPECT_EQ(data->Trace().Name, good);
      EXPECT_EQ(data->Trace().Count, 2);
      EXPECT_TRUE(data->ReadTraceRecord());
      EXPECT_EQ(tmp.Boxes(),
                c.box ? std::vector<std::string>{"ОШИБКА ЧТЕНИЯ!|Файл поврежден или неправильный формат данных!"}
                      : std::vector<std::string>{});
    }
    ASSERT_TRUE(data->OpenEnvFile(goodEnv, nullptr));
    // The same bytes are tried as an environment file, whose limits differ: an old record of 99
    // points is accepted here but refused as a trace.
    tmp.Script("");
    EXPECT_EQ(data->OpenEnvFile(path, nullptr), c.envOk);
    if (!c.envOk) {
      EXPECT_EQ(data->Env().Name, goodEnv);
      EXPECT_EQ(data->Env().Count, 2);
      EXPECT_EQ(tmp.Boxes(), c.box ? std::vector<std::string>{
                                         "ОШИБКА ЧТЕНИЯ!|Файл занят, поврежден или неправильный формат данных!"}
                                   : std::vector<std::string>{});
    } else {
      EXPECT_EQ(tmp.Boxes(), std::vector<std::string>{});
    }
    EXPECT_EQ(ReadFile(path), c.bytes);  // nothing written
  }
}

// A named pipe in place of a signal-data file is refused at once, like a missing file,
// and nothing is created in its place.
TEST_F(SignalDataFile, PipeInPlaceOfTheFileDoesNotBlock) {
  const std::string pipe = tmp.Path("job.Edb");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Set to true before each call, so the false checked afterwards must come from the call itself
  // and not from one that never ran.
  bool opened = true;
  EXPECT_TRUE(orvtest::ReturnsDespitePipe(pipe, [&] { opened = data->OpenEnvFile(pipe, nullptr); }));
  EXPECT_FALSE(opened);
  opened = true;
  EXPECT_TRUE(orvtest::ReturnsDespitePipe(pipe, [&] { opened = data->OpenTraceFile(pipe, nullptr); }));
  EXPECT_FALSE(opened);
  opened = true;
  // Opening a pipe normally waits for the other end. Creating and writing are joined here because
  // a failure at either step is an acceptable refusal.
  EXPECT_TRUE(orvtest::ReturnsDespitePipe(
      pipe, [&] { opened = data->CreateTraceFile(pipe, &rec->AfuE, true) && data->WriteTraceRecord(); }));
  EXPECT_FALSE(opened);
  EXPECT_EQ(tmp.Boxes(), std::vector<std::string>{});
}

// A later record whose own head disagrees with the file (another point count, or a
// full scale of 0 in an old trace) is refused with the file's message: its bytes would
// otherwise be read as levels of the wrong points.
TEST_F(SignalDataFile, DamagedLaterRecordIsRefused) {
  const std::string envPath = tmp.Path("job.Edb");
  MakeEnvFile(envPath);
  const std::string tracePath = tmp.Path("job.e1");
  ASSERT_TRUE(data->CreateTraceFile(tracePath, &rec->AfuE, true));
  ASSERT_TRUE(data->WriteTraceRecord());
  ASSERT_TRUE(data->WriteTraceRecord());
  const int64_t traceStart = data->Trace().Start;
  data->CloseTraceFile();
  // Works out the header length from the end of the file: the total size less two records of 170
  // bytes.
  const int64_t envStart = static_cast<int64_t>(ReadFile(envPath).size()) - 2 * (8 * 8 + 106);
  // Takes the bytes by value and overwrites four of them, so the source file stays intact. The
  // offset used below, one record plus 94, is the point count of the second record.
  auto patched = [](std::string bytes, int64_t off, int32_t v) {
    std::memcpy(&bytes[static_cast<size_t>(off)], &v, sizeof v);
    return bytes;
  };
  // Makes two old-layout records of which only the second head is altered. The data size stays
  // that of 100 points, so the record count worked out from the file size is still 2.
  auto legacy = [](bool trace, int32_t n2, int32_t full2) {
    std::string bytes;
    for (int k = 0; k < 2; ++k) {
      LegacyHead h;
      h.n = 100;
      if (k == 1) h.n = n2, h.full = full2;
      bytes += h.Bytes();
      if (trace) {
        bytes += std::string(100 * 12, '\0');
      } else {
        // An old environment record has 16 bytes between the head and its values, then two doubles
        // per point. A trace record has no such gap and uses a 4-byte level and a double, hence 12
        // per point.
        bytes += std::string(16 + 100 * 16, '\0');
      }
    }
    return bytes;
  };
  const std::string envMsg = "ОШИБКА ЧТЕНИЯ!|Файл занят, поврежден или неправильный формат данных!";
  const std::string traceMsg = "ОШИБКА ЧТЕНИЯ!|Файл поврежден или неправильный формат данных!";
  struct Case {
    const char* what;
    bool trace;
    std::string bytes;
    std::string box;
  } cases[] = {
      {"environment, other N", false,
       patched(ReadFile(envPath), envStart + (8 * 8 + 106) + 94, 7), envMsg},
      {"trace, other N", true,
       patched(ReadFile(tracePath), traceStart + (8 * 8 + 106) + 94, 7), traceMsg},
      {"old environment, other N", false, legacy(false, 99, 1000), envMsg},
      {"old trace, other N", true, legacy(true, 99, 1000), traceMsg},
      {"old trace, full scale 0", true, legacy(true, 100, 0), traceMsg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = tmp.Path("damaged.bin");
    WriteFile(path, c.bytes);
    tmp.Script("");
    if (c.trace) {
      // Opening succeeds because the first head is valid. The damage shows only when the second
      // record is read, so both reads are needed here.
      ASSERT_TRUE(data->OpenTraceFile(path, nullptr));
      EXPECT_EQ(data->Trace().Count, 2);
      EXPECT_TRUE(data->ReadTraceRecord());
      EXPECT_FALSE(data->ReadTraceRecord());
      data->CloseTraceFile();
    } else {
      ASSERT_TRUE(data->OpenEnvFile(path, nullptr));
      EXPECT_EQ(data->Env().Count, 2);
      EXPECT_TRUE(data->ReadEnvRecord());
      EXPECT_FALSE(data->ReadEnvRecord());
      data->CloseEnvFile();
    }
    EXPECT_EQ(tmp.Boxes(), std::vector<std::string>{c.box});
  }
}

TEST_F(SignalDataFile, LegacyEnvFileReadsWithConversion) {
  std::string bytes;
  for (int k = 0; k < 2; ++k) {
    LegacyHead h;
    h.freq = 100000000 + k * 2000000;
    // The gap after the head is filled with nonzero bytes, so a reader that failed to skip it
    // would get wrong means.
    bytes += h.Bytes() + std::string(16, '\x55');
    for (int j = 0; j < 4; ++j) Put<double>(bytes, 30.5 + k + j);
    for (int j = 0; j < 4; ++j) Put<double>(bytes, 1.25 * j);
  }
  const std::string path = tmp.Path("old.Edb");
  // Each record takes 128 + 16 + 4 * 16 = 208 bytes. The four extra bytes are less than a record
  // and must not change the count of 2.
  WriteFile(path, bytes + "tail");
  ASSERT_TRUE(data->OpenEnvFile(path, nullptr));
  const orv::TOrvantFile& f = data->Env();
  EXPECT_TRUE(f.Legacy);
  EXPECT_EQ(f.Start, 0);
  EXPECT_EQ(f.Count, 2);
  EXPECT_EQ(f.Points, 4);
  EXPECT_EQ(f.Top, 80);
  EXPECT_EQ(f.Range, 100);
  // Opening already fills the settings from the first head, before any record is read.
  EXPECT_EQ(Val(f.Settings.Span), 2000000);
  EXPECT_EQ(Val(f.Settings.HalfSpan), 1000000);
  EXPECT_EQ(Val(f.Settings.Freq), 100000000);
  EXPECT_EQ(Val(f.Settings.RefLevel), 80);
  EXPECT_EQ(Val(f.Settings.Att), 10);
  EXPECT_EQ(Val(f.Settings.RBW), 10000);
  EXPECT_EQ(Val(f.Settings.VBW), 30000);
  EXPECT_EQ(Val(f.Settings.SweepTime), 50);
  EXPECT_EQ(Val(f.Settings.SweepMode), 0);
  EXPECT_EQ(Val(f.Settings.SpecMode), 2);
  EXPECT_EQ(Val(f.Settings.FilterOrder), -1);  // widened with its sign
  // The old layout has no device texts, so the file counts as measured without any antenna path.
  EXPECT_EQ(data->AnalyzerText, "");
  EXPECT_EQ(data->StoredAnt.Text, "");
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(data->ReadEnvRecord());
    EXPECT_EQ(Val(data->Env().Settings.Freq), 100000000 + k * 2000000);
    for (int j = 0; j < 4; ++j) {
      // The stored doubles are narrowed to float, so the expected value is narrowed in the same
      // way before comparing.
      EXPECT_EQ(data->Mean[j], static_cast<float>(30.5 + k + j));
      EXPECT_EQ(data->Deviation[j], static_cast<float>(1.25 * j));
    }
  }
}

TEST_F(SignalDataFile, LegacyTraceFileScalesEachRecordByItsOwnHead) {
  std::string bytes;
  LegacyHead h;
  h.n = 100;
  h.range10 = 10;  // 100 dB
  h.full = 1000;
  // The two records differ in top level, so scaling both by the first head would give the second
  // one levels 10 dB too low.
  const int32_t refs[2] = {80, 90};
  for (int k = 0; k < 2; ++k) {
    h.ref = refs[k];
    h.freq = 300000000 + k;
    bytes += h.Bytes();
    for (int j = 0; j < 100; ++j) Put<uint32_t>(bytes, static_cast<uint32_t>(j * 10));
    for (int j = 0; j < 100; ++j) Put<double>(bytes, 0.5 * j);
  }
  const std::string path = tmp.Path("old.e1");
  WriteFile(path, bytes);
  ASSERT_TRUE(data->OpenTraceFile(path, nullptr));
  EXPECT_TRUE(data->Trace().Legacy);
  EXPECT_EQ(data->Trace().Count, 2);
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(data->ReadTraceRecord());
    EXPECT_EQ(Val(data->Trace().Settings.Freq), 300000000 + k);
    // level = raw / full scale x range + top - range
    for (int j : {0, 50, 99}) {
      // For point 50 the raw value is 500, half the full scale, so the level is 50 + 80 - 100 = 30
      // in the first record and 40 in the second.
      EXPECT_FLOAT_EQ(data->TraceLevels[j], j * 10 / 1000.0f * 100 + refs[k] - 100) << k;
      EXPECT_EQ(data->Threshold[j], 0.5f * j);
    }
  }
  // An old-layout file is never written into.
  ASSERT_TRUE(data->SeekTraceRecord(1));
  // The point count is made to match the file, which leaves the old layout as the only reason for
  // the refusal.
  rec->Points = 100;
  EXPECT_FALSE(data->WriteTraceRecord());
  EXPECT_EQ(ReadFile(path), bytes);
}

TEST_F(SignalDataFile, EnvThresholdWidensMeanPlusDeviations) {
  rec->Points = 16;
  // Creating the file is what sizes the mean, deviation and threshold arrays used below.
  ASSERT_TRUE(data->CreateEnvFile(tmp.Path("t.Edb"), nullptr));
  std::vector<float> base(16, 0.0f);
  for (int i = 0; i < 16; ++i) data->Mean[i] = 0, data->Deviation[i] = 0;
  data->Mean[8] = 10;    // a single peak
  data->Deviation[1] = 1;  // mean + 3.6 deviations
  // Each point takes the largest value found within three points on either side. The deviation at
  // index 1 therefore reaches up to index 4, and the peak at 8 covers 5 to 11.
  data->EnvThreshold(16);
  const float dev = 0 + 1 * 3 * 1.2f;
  for (int i = 0; i < 16; ++i) {
    float expected = 0;
    if (i <= 4) expected = dev;
    if (i >= 5 && i <= 11) expected = 10;  // the seven points around the peak
    EXPECT_EQ(data->ThresholdCurve[i], expected) << i;
  }
  // Fewer points than the arrays hold: the rest is left alone.
  data->ThresholdCurve.assign(16, -1.0f);
  data->EnvThreshold(3);
  EXPECT_EQ(data->ThresholdCurve[0], dev);
  EXPECT_EQ(data->ThresholdCurve[2], dev);
  EXPECT_EQ(data->ThresholdCurve[3], -1.0f);
  // A count above the array size is cut to 16. The last point's window holds only zeros, so it
  // becomes 0 and replaces the -1 set above.
  data->EnvThreshold(5000);  // clipped to the arrays
  EXPECT_EQ(data->ThresholdCurve[15], 0.0f);
}

TEST_F(SignalDataFile, CorrectionsOfStoredAndCurrentPaths) {
  data->StoredAnt.Text = orv::GetIniSection(ini, "Antenna:П6-51", false);
  data->StoredAmp.Text = orv::GetIniSection(ini, "Amplifier:МШУ-2", false);
  data->StoredFdr.Text = orv::GetIniSection(ini, "Feeder:Кабель 5м", false);
  SetPath(rec->AfuH, "Рамка-1", "", "");
  data->AfuSet = &rec->AfuH;
  data->LoadCurrentAfu();
  // antenna - amplifier + feeder
  EXPECT_NEAR(data->StoredCorrection(316200000), 15.0 - 25.0 + 2.0, 1e-3);
  // Below the first row and above the last the end value is held, with no extrapolation.
  EXPECT_NEAR(data->StoredCorrection(50000000), 10.0 - 20.0 + 1.0, 1e-9);
  EXPECT_NEAR(data->StoredCorrection(5000000000), 20.0 - 30.0 + 3.0, 1e-9);
  // Rows are in MHz and interpolated over the logarithm of frequency. 316.2 MHz lies halfway
  // between 100 and 1000 MHz on that scale, so the loop antenna's 6 and 8 give 7.
  EXPECT_NEAR(data->CurrentCorrection(316200000), 7.0, 1e-3);
  EXPECT_NEAR(data->CurrentCorrection(1000000), 2.0, 1e-9);
  // Missing devices add nothing; only the missing section's head is reported.
  SetPath(rec->AfuH, "", "Нет такого", "");
  tmp.Script("");
  // The tables are loaded again because changing the names in the set does not by itself change
  // what was loaded before.
  data->LoadCurrentAfu();
  EXPECT_EQ(data->CurrentCorrection(316200000), 0.0);
  EXPECT_EQ(tmp.Boxes(),
            std::vector<std::string>{"О Ш И Б К А|Нет данных АЧХ АФУ: [Amplifier:Нет такого]"});
}

// The result is 1 when there is nothing to ask, 6 when the operator agrees to recalculate and 7
// when the operator declines. Each row pairs a stored path with a selected one and gives the exact
// question, which leaves out unused devices and the second list when nothing is selected now.
TEST_F(SignalDataFile, CheckAfuComparesStoredAndCurrentPaths) {
  const std::string pre = "ВНИМАНИЕ!|Измерения сигналов ранее проводились:\n";
  const std::string ask = "Пересчитать данные таблицы по текущим АФУ?";
  struct Case {
    const char* what;
    const char *sAnt, *sAmp, *sFdr;  // stored
    const char *cAnt, *cAmp, *cFdr;  // current
    const char* answers;
    int32_t result;
    std::string box;  // "" for none
  } cases[] = {
      {"same path", "П6-51", "МШУ-2", "Кабель 5м", "П6-51", "МШУ-2", "Кабель 5м", "7", 1, ""},
      {"nothing before or now", "", "", "", "Нет", "", "Нет", "7", 1, ""},
      {"antenna removed, keep", "П6-51", "МШУ-2", "Кабель 5м", "", "", "", "7", 7,
       pre + " с антенной: 'П6-51'\nс усилителем: 'МШУ-2'\nс фидером: 'Кабель 5м'\n" + ask},
      {"antenna added, recalculate", "", "", "", "П6-51", "", "", "6", 6,
       pre + " без учета АФУ\n" + ask},
      {"other antenna, recalculate", "П6-51", "", "", "Рамка-1", "", "Кабель 5м", "6", 6,
       pre + " с антенной: 'П6-51'\nСейчас выбраны:\n с антенной: 'Рамка-1'\nс фидером: 'Кабель 5м'\n" + ask},
      {"other amplifier, keep", "П6-51", "МШУ-2", "", "П6-51", "", "", "7", 7,
       pre + " с антенной: 'П6-51'\nс усилителем: 'МШУ-2'\nСейчас выбраны:\n с антенной: 'П6-51'\n" + ask},
      {"other feeder, keep", "П6-51", "", "Кабель 5м", "П6-51", "", "Кабель 9м", "7", 7,
       pre + " с антенной: 'П6-51'\nс фидером: 'Кабель 5м'\nСейчас выбраны:\n с антенной: 'П6-51'\nс фидером: 'Кабель 9м'\n" + ask},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rows that expect no question still script the answer 7, so a box shown by mistake would
    // change the result from 1 to 7.
    tmp.Script(c.answers);
    auto section = [&](const char* kind, const char* name) {
      // An unused device is stored as an empty text, just as it would come from a file header.
      return std::string(name).empty() ? std::string()
                                       : orv::GetIniSection(ini, std::string(kind) + name, false);
    };
    data->StoredAnt.Text = section("Antenna:", c.sAnt);
    data->StoredAmp.Text = section("Amplifier:", c.sAmp);
    data->StoredFdr.Text = section("Feeder:", c.sFdr);
    SetPath(rec->AfuE, c.cAnt, c.cAmp, c.cFdr);
    data->AfuSet = &rec->AfuE;
    // Emptied so that tables loaded by an earlier row are not taken for tables loaded by this
    // call.
    data->CurAnt.Clear();
    EXPECT_EQ(data->CheckAfu("сигналов"), c.result);
    std::vector<std::string> boxes = tmp.Boxes();
    if (c.box.empty()) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_FALSE(boxes.empty());
      EXPECT_EQ(boxes[0], c.box);
    }
    EXPECT_EQ(data->RecalcMark, c.result == 6 ? 2 : 0);
    EXPECT_EQ(data->Declined, c.result == 7);
    // A recalculation loads the current tables.
    if (c.result == 6 && std::string(c.cAnt) != "") {
      EXPECT_GT(data->CurAnt.PairCount(), 0u);
    }
    // When the operator declines or nothing differs, the current tables must stay unloaded.
    if (c.result != 6) {
      EXPECT_EQ(data->CurAnt.PairCount(), 0u);
    }
  }
  // Without a selected set nothing is compared.
  tmp.Script("");
  data->AfuSet = nullptr;
  EXPECT_EQ(data->CheckAfu("сигналов"), 1);
  EXPECT_TRUE(tmp.Boxes().empty());
}

// Boxes shown for real: the buttons and the icon the operator gets. A path question
// with only an OK button would leave no way to choose, and its answer 1 would read as
// "the same path".
class BoxRecorder : public orv::dlg::Backend {
 public:
  struct Box {
    std::string caption;
    int style;
  };
  std::vector<Box> boxes;
  // The object registers itself for as long as it lives and withdraws in the destructor, so the
  // dialog service is not left with a pointer to a dead object.
  BoxRecorder() { orv::dlg::SetBackend(this); }
  ~BoxRecorder() override { orv::dlg::SetBackend(nullptr); }
  int MessageBox(const std::string&, const std::string& caption, int style) override {
    // The message text is dropped because other tests compare it; here only caption and style
    // matter. Every box is answered with No.
    boxes.push_back({caption, style});
    return orv::dlg::mrNo;
  }
  bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }
  bool FileDialog(bool, const std::string&, const std::string&, const std::string&,
                  std::string&) override {
    return false;
  }
  int OperatorPrompt(const std::string&, const std::string&, uint32_t) override {
    return orv::dlg::mrCancel;
  }
};

TEST_F(SignalDataFile, BoxesCarryTheirButtonsAndIcons) {
  using namespace orv::dlg;
  const std::string bad = tmp.Path("bad.bin");
  std::string damaged = kMagic + LStr("") + LStr("") + LStr("") + LStr("") + std::string(94, '\0');
  // A count of 0 can't belong to a real record, so both the environment and the trace reader
  // refuse this file with a box.
  Put<int32_t>(damaged, 0);  // a record of no points
  WriteFile(bad, damaged + std::string(200, '\0'));
  ::unsetenv("ORVANT_DIALOGS");
  SetScript("", "");  // shown through the backend below, not logged
  // Declared after the script is cleared, and it stays registered until the end of the test.
  BoxRecorder ui;
  struct Case {
    const char* what;
    std::function<void()> act;
    std::string caption;
    int style;
  } cases[] = {
      {"path question",
       [&] {
         data->StoredAnt.Text = orv::GetIniSection(ini, "Antenna:П6-51", false);
         SetPath(rec->AfuE, "Рамка-1", "", "");
         data->AfuSet = &rec->AfuE;
         EXPECT_EQ(data->CheckAfu("сигналов"), mrNo);
         EXPECT_TRUE(data->Declined);
       },
       "ВНИМАНИЕ!", MB_YESNO | MB_ICONWARNING},
      {"unsorted rows",
       [] {
         orv::TAfuTable t;
         // The row for 20 comes before the row for 10, so the frequencies do not ascend and
         // parsing reports an error.
         t.Text = "[Antenna:x]\r\n20=1\r\n10=1\r\n";
         t.Parse();
       },
       "О Ш И Б К А", MB_OK | MB_ICONERROR},
      {"no rows",
       [] {
         orv::TAfuTable t;
         t.Text = "[Antenna:x]\r\n";
         t.Parse();
       },
       "О Ш И Б К А", MB_OK | MB_ICONERROR},
      {"damaged environment file", [&] { EXPECT_FALSE(data->OpenEnvFile(bad, nullptr)); },
       "ОШИБКА ЧТЕНИЯ!", MB_OK | MB_ICONERROR},
      {"damaged trace file", [&] { EXPECT_FALSE(data->OpenTraceFile(bad, nullptr)); },
       "ОШИБКА ЧТЕНИЯ!", MB_OK | MB_ICONERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, so the count of one below means exactly one box per action.
    ui.boxes.clear();
    c.act();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, c.caption);
    EXPECT_EQ(ui.boxes[0].style, c.style);
  }
}

// Expected mean after recalculation from the E path of the fixture to a new path.
std::vector<float> ShiftedMean(const std::string& ini, const TRpuSettings& b, int n,
                               const std::vector<float>& mean, const char* newAnt) {
  orv::TAfuTable sa, sm, sf, ca;
  sa.Text = orv::GetIniSection(ini, "Antenna:П6-51", false);
  sm.Text = orv::GetIniSection(ini, "Amplifier:МШУ-2", false);
  sf.Text = orv::GetIniSection(ini, "Feeder:Кабель 5м", false);
  ca.Text = orv::GetIniSection(ini, std::string("Antenna:") + newAnt, false);
  for (orv::TAfuTable* t : {&sa, &sm, &sf, &ca}) t->Parse();
  std::vector<float> out(mean);
  // Points start at the lower edge and step by Span / n. For 200 MHz with a 16 MHz span and eight
  // points they run from 192 to 206 MHz, and the upper edge itself is not a point. Multiplying
  // before dividing keeps the integer result exact when the span does not divide evenly.
  const int64_t start = b.Freq - b.HalfSpan;
  for (int j = 0; j < n; ++j) {
    const int64_t f = start + static_cast<int64_t>(j) * b.Span / n;
    const double stored = orv::InterpAFUTableHz(sa, f) - orv::InterpAFUTableHz(sm, f) +
                          orv::InterpAFUTableHz(sf, f);
    // The old correction is taken out and the new antenna's value put in. The new path has no
    // amplifier or feeder, so the antenna is its whole correction.
    out[j] += static_cast<float>(orv::InterpAFUTableHz(ca, f) - stored);
  }
  return out;
}

TEST_F(SignalDataFile, RecalculationShiftsEveryLevelByThePathDifference) {
  const std::string path = tmp.Path("job.Edb");
  MakeEnvFile(path);
  // The file was made under the first path, so changing the set now is what makes the next opening
  // ask.
  SetPath(rec->AfuE, "Рамка-1", "", "");
  tmp.Script("6");
  ASSERT_TRUE(data->OpenEnvFile(path, &rec->AfuE));
  std::vector<std::string> boxes = tmp.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            "ВНИМАНИЕ!|Измерения радиозагрузки ранее проводились:\n с антенной: 'П6-51'\n"
            "с усилителем: 'МШУ-2'\nс фидером: 'Кабель 5м'\nСейчас выбраны:\n с антенной: "
            "'Рамка-1'\nПересчитать данные таблицы по текущим АФУ?");
  // The new content is prepared in a file with a tilde added to its name, which must be gone once
  // the recalculation is done.
  EXPECT_FALSE(afutest::fs::exists(path + "~"));
  EXPECT_TRUE(data->Env().IsOpen());
  EXPECT_EQ(data->Env().Count, 2);
  // The header now names the current devices.
  std::vector<std::string> t = HeaderTexts(ReadFile(path));
  EXPECT_EQ(t[1], orv::GetIniSection(ini, "Antenna:Рамка-1", false));
  EXPECT_EQ(t[2], "");
  EXPECT_EQ(t[3], "");
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(data->ReadEnvRecord());
    const TRpuSettings b = k == 0 ? Block(200000000, 16000000, k) : Block(600000000, 80000000, k);
    // Only the means are shifted; settings and deviations must come through unchanged.
    EXPECT_TRUE(SameBlock(data->Env().Settings, b));
    std::vector<float> mean(8);
    for (int j = 0; j < 8; ++j) mean[j] = 20.0f + k * 10 + j;
    std::vector<float> want = ShiftedMean(ini, b, 8, mean, "Рамка-1");
    for (int j = 0; j < 8; ++j) {
      EXPECT_NEAR(data->Mean[j], want[j], 1e-4) << k << " " << j;
      EXPECT_EQ(data->Deviation[j], 0.25f * j);
    }
    // Makes sure the two paths really differ at this frequency, since with a zero shift the
    // comparison above would prove nothing.
    EXPECT_NE(data->Mean[0], mean[0]);
  }
  data->CloseEnvFile();
  // Opening again asks nothing.
  tmp.Script("");
  ASSERT_TRUE(data->OpenEnvFile(path, &rec->AfuE));
  EXPECT_TRUE(tmp.Boxes().empty());
}

TEST_F(SignalDataFile, DeclinedRecalculationKeepsTheFile) {
  const std::string path = tmp.Path("job.Edb");
  MakeEnvFile(path);
  const std::string before = ReadFile(path);
  SetPath(rec->AfuE, "Рамка-1", "", "");
  tmp.Script("7");
  ASSERT_TRUE(data->OpenEnvFile(path, &rec->AfuE));
  EXPECT_TRUE(data->Declined);
  EXPECT_EQ(data->RecalcMark, 0);
  EXPECT_EQ(tmp.Boxes().size(), 1u);
  ASSERT_TRUE(data->ReadEnvRecord());
  EXPECT_EQ(data->Mean[0], 20.0f);
  // Declining must leave every byte as it was, header included, so a later opening can still ask
  // the same question.
  EXPECT_EQ(ReadFile(path), before);
}

TEST_F(SignalDataFile, FileWithoutWholeRecordIsNotRewritten) {
  const std::string path = tmp.Path("job.Edb");
  MakeEnvFile(path);
  std::string bytes = ReadFile(path);
  // Removes both 170-byte records and keeps 110 bytes: the 106 bytes before the levels and one
  // float more. The head can be read, but no whole record exists.
  bytes.resize(bytes.size() - 2 * (8 * 8 + 106) + 110);  // header and a record's start
  WriteFile(path, bytes);
  SetPath(rec->AfuE, "Рамка-1", "", "");
  tmp.Script("6");
  ASSERT_TRUE(data->OpenEnvFile(path, &rec->AfuE));
  EXPECT_EQ(data->Env().Count, 0);
  // Agreeing to recalculate changes nothing here, because there is no complete record to convert
  // and a rewrite would drop the partial one.
  EXPECT_EQ(ReadFile(path), bytes);
}

TEST_F(SignalDataFile, FailedRecalculationLeavesTheFileWhole) {
  const std::string path = tmp.Path("job.Edb");
  MakeEnvFile(path);
  const std::string before = ReadFile(path);
  // The temporary file can't be created: a folder stands in its place.
  afutest::fs::create_directory(path + "~");
  SetPath(rec->AfuE, "Рамка-1", "", "");
  tmp.Script("6");
  EXPECT_FALSE(data->OpenEnvFile(path, &rec->AfuE));
  EXPECT_EQ(ReadFile(path), before);
  // A failed recalculation also fails the opening, so the caller is not left with levels of the
  // old path.
  EXPECT_FALSE(data->Env().IsOpen());
  std::vector<std::string> boxes = tmp.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  // The first box is the path question and the second names the temporary file, since that is the
  // one that could not be written.
  EXPECT_EQ(boxes[1], "ОШИБКА ЗАПИСИ!|Ошибка записи файла '" + path + "~'!");
}

TEST_F(SignalDataFile, LegacyEnvFileBecomesCurrentWhenRecalculated) {
  LegacyHead h;
  h.n = 8;
  h.freq = 500000000;
  // With the centre at 500 MHz, a span of 8 MHz and eight points, the first point is at 496 MHz
  // and the step is 1 MHz, which the loop at the end uses.
  h.span = 8000000;
  h.half = 4000000;
  std::string bytes = h.Bytes() + std::string(16, '\0');
  for (int j = 0; j < 8; ++j) Put<double>(bytes, 40.0 + j);
  for (int j = 0; j < 8; ++j) Put<double>(bytes, 2.0);
  const std::string path = tmp.Path("old.Edb");
  WriteFile(path, bytes);
  tmp.Script("6");
  ASSERT_TRUE(data->OpenEnvFile(path, &rec->AfuE));
  std::vector<std::string> boxes = tmp.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            "ВНИМАНИЕ!|Измерения радиозагрузки ранее проводились:\n без учета АФУ\n"
            "Пересчитать данные таблицы по текущим АФУ?");
  const std::string now = ReadFile(path);
  // Recalculating rewrites the old file in the current layout, the only layout that can record
  // which devices the levels now belong to.
  EXPECT_EQ(now.substr(0, 8), kMagic);
  EXPECT_FALSE(data->Env().Legacy);
  EXPECT_EQ(data->Env().Count, 1);
  ASSERT_TRUE(data->ReadEnvRecord());
  // Top and range come from the old head's reference level and its range field, 80 and 10 * 10.
  EXPECT_EQ(data->Env().Top, 80);
  EXPECT_EQ(data->Env().Range, 100);
  // Nothing was corrected before: the whole current correction is added.
  orv::TAfuTable a, u, f;
  a.Text = orv::GetIniSection(ini, "Antenna:П6-51", false);
  u.Text = orv::GetIniSection(ini, "Amplifier:МШУ-2", false);
  f.Text = orv::GetIniSection(ini, "Feeder:Кабель 5м", false);
  a.Parse(), u.Parse(), f.Parse();
  for (int j = 0; j < 8; ++j) {
    const int64_t hz = 496000000 + j * 1000000;
    const double corr = orv::InterpAFUTableHz(a, hz) - orv::InterpAFUTableHz(u, hz) +
                        orv::InterpAFUTableHz(f, hz);
    EXPECT_NEAR(data->Mean[j], 40.0 + j + corr, 1e-4) << j;
    EXPECT_EQ(data->Deviation[j], 2.0f);
  }
}

TEST_F(SignalDataFile, FailedWritesAreReported) {
  // On Linux every write to this device fails as if the disk were full, so opening succeeds and
  // the header write is what fails. Systems without it skip the test.
  if (!afutest::fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  EXPECT_FALSE(data->CreateTraceFile("/dev/full", &rec->AfuE, true));
  // After the failed header the file must not count as open, and the record write below is
  // refused.
  EXPECT_FALSE(data->Trace().IsOpen());
  EXPECT_EQ(tmp.Boxes(), std::vector<std::string>{"ОШИБКА ЗАПИСИ!|Ошибка записи файла '/dev/full'!"});
  EXPECT_FALSE(data->WriteTraceRecord());
}

// A record that does not reach the disk whole (here the file-size limit stops it after
// the header) is reported once and never counted.
TEST_F(SignalDataFile, FailedRecordWritesAreReported) {
  struct Case {
    const char* name;
    bool env;
  } cases[] = {{"full.Edb", true}, {"full.e1", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tmp.Path(c.name);
    ASSERT_TRUE(c.env ? data->CreateEnvFile(path, &rec->AfuE)
                      : data->CreateTraceFile(path, &rec->AfuE, true));
    // Both file kinds go through the same steps, so the reporting rule is checked once for each of
    // them.
    auto write = [&] {
      TRpuSettings b = Block(200000000, 16000000, 0);
      return c.env ? data->WriteEnvRecord(&b) : data->WriteTraceRecord();
    };
    ASSERT_TRUE(write());
    const size_t whole = ReadFile(path).size();
    tmp.Script("");
    {
      struct rlimit old {};
      ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
      // By default this signal ends the process when a write passes the limit. Ignoring it turns
      // the event into an ordinary write error that the code can report.
      void (*oldSignal)(int) = std::signal(SIGXFSZ, SIG_IGN);
      struct rlimit lim = old;
      // Only 50 of the next record's 170 bytes fit. The soft limit alone is lowered, so it can be
      // raised again afterwards.
      lim.rlim_cur = whole + 50;  // the next record gets only part of its bytes
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lim), 0);
      // The results are kept and checked only after the limit is restored, because it applies to
      // every file the process writes, test output included.
      const bool first = write();
      const bool second = write();
      ::setrlimit(RLIMIT_FSIZE, &old);
      std::signal(SIGXFSZ, oldSignal);
      EXPECT_FALSE(first);
      EXPECT_FALSE(second);
    }
    EXPECT_EQ(c.env ? data->Env().Count : data->Trace().Count, 1);
    // Two writes failed but only one box is expected, so a long run on a full disk does not
    // question the operator at every record.
    EXPECT_EQ(tmp.Boxes(),
              std::vector<std::string>{"ОШИБКА ЗАПИСИ!|Ошибка записи файла '" + path + "'!"});
    if (c.env) {
      data->CloseEnvFile();
    } else {
      data->CloseTraceFile();
    }
  }
}

}  // namespace

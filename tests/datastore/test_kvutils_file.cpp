// File and buffer services, logs, the timer thread, timers and profiling.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "clock.h"
#include "kvutils.h"
#include "test_kvutils_util.h"

using namespace kv;
namespace fs = std::filesystem;
using orvtest::ReadFile;
using orvtest::WriteFile;

namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

}  // namespace

TEST(KvFiles, NewFlCreateMakesFoldersAndUniqueNames) {
  TempDir t;
  const std::string folder = t / "a\\b/c\\";  // missing chain, both separators
  std::set<std::string> names;
  for (int i = 0; i < 300; ++i) {
    std::string name = "res.dat";
    int fd = newFlCreate(folder, name);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_EQ(name.size(), 12u) << name;  // "res" + 5 hex = 8, then ".dat"
    EXPECT_EQ(name.substr(0, 3), "res");
    EXPECT_TRUE(IsHex(name[3]) && name[3] >= '8') << name;  // top bit set
    EXPECT_EQ(name.substr(8), ".dat");
    EXPECT_TRUE(fs::is_regular_file(t / ("a/b/c/" + name)));
    EXPECT_TRUE(names.insert(name).second) << "repeated " << name;
  }
  std::string longStem = "longname.txt";
  int fd = newFlCreate(t.path(), longStem);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(longStem[0], 'z');
  EXPECT_EQ(longStem.substr(8), ".txt");
  std::string bare = "ab";
  fd = newFlCreate(t.path(), bare);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(bare.size(), 8u);
  EXPECT_EQ(bare.find('.'), std::string::npos);
  // A folder that can't be made (a file stands in the way): -1, name unchanged.
  WriteFile(t / "plain", "x");
  std::string n = "q.bin";
  EXPECT_EQ(newFlCreate(t / "plain/sub", n), -1);
  EXPECT_EQ(n, "q.bin");
}

TEST(KvFiles, NewFileCreateAndRandFlName) {
  TempDir t;
  int fd = newFileCreate(t / "f.txt");
  ASSERT_GE(fd, 0);
  EXPECT_EQ(newFileCreate(t / "f.txt"), -2);
  ::close(fd);
  EXPECT_EQ(newFileCreate(t / "missing/f.txt"), -1);

  const std::string a = RandFlName("txt", "abcdefgh");
  ASSERT_EQ(a.size(), 12u);
  EXPECT_EQ(a.substr(0, 6), "abcdef");
  EXPECT_TRUE(IsHex(a[6]) && a[6] >= '8');
  EXPECT_EQ(a.substr(8), ".txt");
  const std::string b = RandFlName("", "");
  ASSERT_EQ(b.size(), 8u);
  for (char c : b) EXPECT_TRUE(IsHex(c));
}

TEST(KvFiles, ForceDirAndDirExists) {
  TempDir t;
  EXPECT_TRUE(ForceDir(t / "x\\y\\z\\"));
  EXPECT_TRUE(fs::is_directory(t / "x/y/z"));
  EXPECT_TRUE(DirExists(t / "x\\y"));
  EXPECT_TRUE(ForceDir(t / "x/y"));  // existing: nothing to do
  EXPECT_TRUE(ForceDir("c:"));       // a drive alone: nothing to do
  EXPECT_TRUE(ForceDir(""));
  WriteFile(t / "file", "1");
  EXPECT_FALSE(DirExists(t / "file"));
  EXPECT_FALSE(ForceDir(t / "file/sub"));
  EXPECT_FALSE(DirExists(t / "none"));
}

TEST(KvFiles, FileSizeAndFileToStr) {
  TempDir t;
  const std::string bytes = std::string("Панель\0\r\n\xFF", 10);
  WriteFile(t / "a.bin", bytes);
  EXPECT_EQ(FileSize(t / "a.bin"), 10);
  EXPECT_EQ(FileSize(t / "none"), 0);
  EXPECT_EQ(FileSize(t.path()), 0);
  bool ok = false;
  EXPECT_EQ(FileToStr(t / "a.bin", &ok), bytes);
  EXPECT_TRUE(ok);
  EXPECT_EQ(LastFileError(), "");
  // A missing file is no content: empty text, the failure reported beside it.
  EXPECT_EQ(FileToStr(t / "none", &ok), "");
  EXPECT_FALSE(ok);
  EXPECT_EQ(LastFileError(), "File not found: " + (t / "none"));
  EXPECT_EQ(FileToStr("", &ok), "");
  EXPECT_FALSE(ok);
  WriteFile(t / "empty", "");
  EXPECT_EQ(FileToStr(t / "empty", &ok), "");
  EXPECT_TRUE(ok);
  // A pipe with no writer is no file to read: answered at once, never waited on.
  ASSERT_EQ(::mkfifo((t / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(FileToStr(t / "pipe", &ok), "");
  EXPECT_FALSE(ok);
  EXPECT_EQ(FileSize(t / "pipe"), 0);
  (void)SetCompress(t / "pipe", true);
}

TEST(KvFiles, FileToFileCopiesFromTheCurrentPosition) {
  TempDir t;
  std::string big(200000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
  WriteFile(t / "src", big);
  struct Case {
    off_t skip;
    int64_t count, want;
  };
  const std::vector<Case> cases = {
      {0, 0, 0},              // nothing
      {0, -1, 200000},        // to the end
      {1000, -1, 199000},     // from the current position
      {0, 131001, 131001},    // more than two blocks, exactly count
      {199990, 100, 10},      // stops at the short read
  };
  for (const auto& c : cases) {
    int in = ::open((t / "src").c_str(), O_RDONLY);
    int out = ::open((t / "dst").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    ::lseek(in, c.skip, SEEK_SET);
    EXPECT_EQ(FileToFile(in, out, c.count), c.want) << c.skip << " " << c.count;
    ::close(in);
    ::close(out);
    EXPECT_EQ(ReadFile(t / "dst"), big.substr(static_cast<size_t>(c.skip), static_cast<size_t>(c.want)));
  }
}

TEST(KvBuffers, GetNullMemAndAppendStr) {
  void* p = nullptr;
  GetNullMem(p, 0, 16);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(static_cast<char*>(p)[i], 0);
  std::memset(p, 'x', 16);
  GetNullMem(p, 16, 40);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(static_cast<char*>(p)[i], 'x');
  for (int i = 16; i < 40; ++i) EXPECT_EQ(static_cast<char*>(p)[i], 0);
  GetNullMem(p, 40, 0);
  EXPECT_EQ(p, nullptr);

  std::string buf;
  int used = 0;
  AppendStr(buf, "abc", used);
  EXPECT_EQ(used, 3);
  AppendStr(buf, "xyzw", used, 2, 4);
  EXPECT_EQ(used, 5);
  AppendStr(buf, "", used);
  AppendStr(buf, "q", used, 3, 9);  // range past the end of s: nothing
  for (int i = 0; i < 100; ++i) AppendStr(buf, "0123456789", used);
  EXPECT_EQ(used, 1005);
  EXPECT_GE(buf.size(), 1005u);
  buf.resize(static_cast<size_t>(used));
  std::string want = "abcyz";
  for (int i = 0; i < 100; ++i) want += "0123456789";
  EXPECT_EQ(buf, want);
}

TEST(KvBuffers, StrLikeAndStrBegin) {
  struct Case {
    std::string s, pattern;
    bool want;
  };
  const std::vector<Case> cases = {
      {"abcdef", "cd", true},     // no "%": a substring
      {"abc", "a_c", false},      // ... taken literally
      {"xa_cx", "a_c", true},
      {"abc", "a%", true},
      {"abc", "b%", false},
      {"abc", "%bc", true},
      {"abc", "%ab", false},
      {"abcdef", "a%d_f", true},
      {"abcdef", "a%x", false},
      {"abcdef", "%c%e%", true},
      {"abcdef", "_b%", false},   // "%" only at the end: a literal beginning
      {"_bc", "_b%", true},
      {"abcdef", "_b%f", true},   // general match: "_" is one character
      {"ab", "a__%", false},
      {"", "%", true},
      {"", "%_", false},
      {"слово", "%ов%", true},
  };
  for (const auto& c : cases) EXPECT_EQ(StrLike(c.s, c.pattern), c.want) << c.s << " ~ " << c.pattern;
  // A pattern that would backtrack exponentially is answered at once.
  const std::string many(20000, 'a');
  EXPECT_FALSE(StrLike(many, "%a%a%a%a%a%a%a%a%a%a%a%a%b"));
  EXPECT_TRUE(StrLike(many + "b", "%a%a%a%a%a%a%a%a%a%a%a%a%b"));

  EXPECT_TRUE(StrBegin("abc", "ab"));
  EXPECT_TRUE(StrBegin("abc", ""));
  EXPECT_FALSE(StrBegin("ab", "abc"));
  std::string s = "head.tail";
  EXPECT_TRUE(StrBegDel(s, "head."));
  EXPECT_EQ(s, "tail");
  EXPECT_FALSE(StrBegDel(s, "x"));
  EXPECT_EQ(s, "tail");
}

TEST(KvServices, LogAppendsAndKeepsTheTail) {
  TempDir t;
  const std::string name = t / "app.log";
  ASSERT_TRUE(Log(name, "first"));
  TLogFile lf(name);
  ASSERT_TRUE(lf.Write("second"));
  const std::string text = ReadFile(name);
  // "\r\n" + "dd.mm.yyyy hh:nn:ss" + " " + line
  ASSERT_EQ(text.size(), 2 + 19 + 1 + 5 + 2 + 19 + 1 + 6);
  EXPECT_EQ(text.substr(0, 2), "\r\n");
  EXPECT_EQ(text.substr(21, 6), " first");
  EXPECT_EQ(text.substr(text.size() - 7), " second");
  EXPECT_EQ(text[4], '.');

  std::string old;
  for (int i = 0; i < 500; ++i) old += static_cast<char>('a' + i % 26);
  WriteFile(name, old);
  ASSERT_TRUE(Log(name, "x", 100));  // 500 > 1.1 x 100: keep the last 100 bytes
  const std::string cut = ReadFile(name);
  EXPECT_EQ(cut.substr(0, 100), old.substr(400));
  EXPECT_EQ(cut.size(), 100u + 2 + 19 + 2);
  EXPECT_FALSE(fs::exists(t / "tmp.log"));
  WriteFile(name, old.substr(0, 105));
  ASSERT_TRUE(Log(name, "y", 100));  // 105 <= 110: kept whole
  EXPECT_EQ(ReadFile(name).substr(0, 105), old.substr(0, 105));
  // A file that happens to be called "tmp.log" beside the log is not touched, and
  // the trimmed log keeps its permissions.
  WriteFile(t / "tmp.log", "someone else's log");
  WriteFile(name, old);
  ::chmod(name.c_str(), 0640);
  ASSERT_TRUE(Log(name, "z", 100));
  EXPECT_EQ(ReadFile(t / "tmp.log"), "someone else's log");
  EXPECT_EQ(ReadFile(name).substr(0, 100), old.substr(400));
  struct stat st;
  ASSERT_EQ(::stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  int files = 0;
  for (const auto& e : fs::directory_iterator(t.path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 2);  // the log and "tmp.log": no leftover

  EXPECT_FALSE(Log(t / "missing/dir.log", "z"));
}

TEST(KvServices, TimersThreadSurvivesExceptions) {
  orv::SetTimeScale(0.005);  // one "second" = 5 ms
  struct Restore {
    ~Restore() { orv::SetTimeScale(1); }
  } restore;
  auto waitFor = [](auto pred) {
    for (int i = 0; i < 4000 && !pred(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return pred();
  };

  {  // no handler: the exception is swallowed and the ticks go on
    std::atomic<int> ticks{0};
    TTimers tm([&](TTimers&) {
      if (++ticks == 2) throw std::runtime_error("boom");
    });
    EXPECT_TRUE(waitFor([&] { return ticks.load() >= 5; }));
    EXPECT_EQ(tm.ErrorCount(), 1);
    EXPECT_FALSE(tm.Finished());
    tm.Terminate();
    tm.WaitFor();
    EXPECT_TRUE(tm.Finished());
  }
  {  // handler says go on, then says stop
    std::atomic<int> ticks{0}, seen{0};
    TTimers tm([&](TTimers&) { ++ticks; throw 42; },
               [&](TTimers&, std::exception_ptr) { return ++seen >= 3; });
    EXPECT_TRUE(waitFor([&] { return tm.Finished(); }));
    EXPECT_EQ(seen.load(), 3);
    EXPECT_EQ(ticks.load(), 3);
  }
  {  // a handler that throws ends the thread, never the process
    TTimers tm([](TTimers&) { throw 1; },
               [](TTimers&, std::exception_ptr) -> bool { throw std::logic_error("x"); });
    EXPECT_TRUE(waitFor([&] { return tm.Finished(); }));
  }
  {  // destroyed while running: terminates and joins
    std::atomic<int> ticks{0};
    auto* tm = new TTimers([&](TTimers&) { ++ticks; });
    EXPECT_TRUE(waitFor([&] { return ticks.load() >= 1; }));
    delete tm;
    const int after = ticks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(ticks.load(), after);
  }
}

TEST(KvServices, CpuTimerAndProfile) {
  TCPUtimer tm;
  EXPECT_EQ(tm.CPUtimerGet(), 1u);  // never initialised
  tm.CPUtimerInit();
  EXPECT_GT(tm.TicksPerMs, 0u);
  tm.CPUtimerStart();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const uint64_t ms = tm.CPUtimerGet();
  EXPECT_GE(ms, 45u);
  EXPECT_LT(ms, 5000u);
  const uint64_t c0 = CPUtime();
  EXPECT_LE(c0, CPUtime());

  TProfile p(1e6);  // milliseconds
  p.ProfileEnter("outer");
  p.ProfileEnter("inner");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  p.ProfileExit();
  EXPECT_EQ(p.Total, 0);  // only the outermost exit counts
  EXPECT_EQ(p.Level, 1);
  p.ProfileExit();
  EXPECT_GE(p.Total, 19);
  EXPECT_EQ(p.Level, 0);
  p.ProfileExit();  // unbalanced: ignored
  EXPECT_EQ(p.Level, 0);
}

TEST(KvServices, SetCompressReportsWhatItCannotDo) {
  TempDir t;
  EXPECT_EQ(SetCompress(t / "none", true), "File not opened");
  WriteFile(t / "f", "data");
  // Whatever the file system supports, the call answers and the file is intact.
  (void)SetCompress(t / "f", true);
  (void)SetCompress(t / "f", false);
  EXPECT_EQ(ReadFile(t / "f"), "data");
}

TEST(KvServices, DOStoWin) {
  struct Case {
    unsigned char in, out;
  };
  for (const auto& c : std::vector<Case>{{128, 192}, {143, 207}, {160, 224}, {175, 239},
                                         {224, 240}, {239, 255}, {240, 168}, {241, 184},
                                         {'A', 'A'}, {176, 176}, {242, 242}}) {
    const std::string s(1, static_cast<char>(c.in));
    EXPECT_EQ(static_cast<unsigned char>(DOStoWin(s)[0]), c.out) << int(c.in);
  }
  EXPECT_EQ(DOStoWin("\x8F\xE0\xA8\xA2\xA5\xE2"), "Привет");
}

// Paths, file lists, file times, ini files, the error box and the web-server exchange.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "clock.h"
#include "dialogs.h"
#include "kvutils.h"
#include "test_kvutils_util.h"
#include "text.h"

using namespace kv;
namespace fs = std::filesystem;
using orvtest::ReadFile;

namespace {

// Writes a file, making its folders first.
void Write(const std::string& path, const std::string& bytes) {
  // create_directories accepts a chain that already exists, so several files can go into one
  // folder. It throws when a folder can't be made, which fails the test at this point.
  fs::create_directories(fs::path(path).parent_path());
  orvtest::WriteFile(path, bytes);
}

// Moves the last write time back from now by the given days, as whole seconds: 10 days are 864000
// s. The file clock is used because its epoch may differ from that of the system clock.
void SetAge(const std::string& path, double days) {
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time(path, now - std::chrono::seconds(static_cast<int64_t>(days * 86400)));
}

// Takes a copy, so the caller's list keeps its order. Directories are read in no fixed order, so
// lists are compared sorted. The order is by bytes: "SUB\\..." comes before "a.txt".
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Date and time of day are encoded apart and added: whole days plus a fraction of a day. A part
// that can't be encoded is reported as a failure.
TDateTime At(int y, int mo, int d, int h, int mi, int s) {
  TDateTime a = 0, b = 0;
  EXPECT_TRUE(TryEncodeDate(y, mo, d, a));
  EXPECT_TRUE(TryEncodeTime(h, mi, s, 0, b));
  return a + b;
}

}  // namespace

TEST(KvPaths, TrimPathAndGetFileExt) {
  struct P {
    std::string base, path, want;
  };
  // The result ends in a separator, and none is doubled where the parts meet. A path with its own
  // drive replaces the base: "any" + "d:\\x" gives "d:\\x\\". The separator follows the base, so
  // "/tmp/a" gets "/"; with an empty base it is a backslash.
  for (const auto& c : std::vector<P>{{"c:\\data", "\\sub", "c:\\data\\sub\\"},
                                      {"any", "d:\\x", "d:\\x\\"},
                                      {"c:\\data\\", "sub\\", "c:\\data\\sub\\"},
                                      {"/tmp/a", "b", "/tmp/a/b/"},
                                      {"/tmp/a/", "/b", "/tmp/a/b/"},
                                      {"", "x", "\\x\\"}})
    EXPECT_EQ(TrimPath(c.base, c.path), c.want) << c.base << " + " << c.path;
  struct E {
    std::string name, want;
  };
  // What follows the last dot, in upper case, Cyrillic included. No dot, or nothing behind it,
  // gives empty text. A long extension is cut: 300 letters come back as 200.
  for (const auto& c : std::vector<E>{{"a.b.txt", "TXT"}, {"abc", ""}, {"файл.док", "ДОК"},
                                      {"x.", ""}, {"a." + std::string(300, 'q'), std::string(200, 'Q')}})
    EXPECT_EQ(GetFileExt(c.name), c.want) << c.name;
}

TEST(KvPaths, SingleFiles) {
  TempDir t;
  EXPECT_FALSE(FileExclusive(t / "none"));
  int fd = newFileCreate(t / "held");
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(FileExclusive(t / "held"));  // we still hold it
  // Each call adds "\r\n" behind its text, so "abc" and then an empty text leave "abc\r\n\r\n" in
  // the file.
  EXPECT_TRUE(StrToFile(fd, "abc"));
  EXPECT_TRUE(StrToFile(fd, ""));
  ::close(fd);
  EXPECT_TRUE(FileExclusive(t / "held"));
  EXPECT_EQ(ReadFile(t / "held"), "abc\r\n\r\n");
  EXPECT_FALSE(StrToFile(-1, "x"));
  ASSERT_EQ(::mkfifo((t / "pipe").c_str(), 0600), 0);
  (void)FileExclusive(t / "pipe");  // answers at once: a pipe is never waited on

  // Empty text counts as nothing to write: the call answers false and no file appears.
  EXPECT_FALSE(FileFromStr(t / "empty.txt", ""));
  EXPECT_FALSE(fs::exists(t / "empty.txt"));
  // The old text is longer than the new one, so a write that did not truncate would leave its tail
  // behind.
  Write(t / "f.txt", "old and longer");
  ASSERT_TRUE(FileFromStr(t / "f.txt", "new"));
  EXPECT_EQ(ReadFile(t / "f.txt"), "new");
  const TDateTime when = At(2010, 6, 15, 12, 30, 5);
  ASSERT_TRUE(FileFromStr(t / "dated.txt", "x", when));
  int h = ::open((t / "dated.txt").c_str(), O_RDONLY);
  TFileTimes ft;
  ASSERT_TRUE(GetFileTimes(h, ft));
  ::close(h);
  // 5 seconds come back as 4. The tolerance of 1e-8 day is just under a millisecond, far less than
  // the 2-second step.
  EXPECT_NEAR(ft.Written, At(2010, 6, 15, 12, 30, 4), 1e-8);  // DOS form: 2-second steps
  EXPECT_FALSE(FileFromStr(t / "missing/dir.txt", "x"));
}

TEST(KvFileLists, MasksFollowTheWindowsRules) {
  struct M {
    std::string name, mask;
    bool want;
  };
  // A final ".*" also matches a name with no extension, yet "abcd" fails "abc.*" because the stem
  // must fit exactly. "?" stands for one character, and a mask must reach the end of the name:
  // "x.txt.bak" is no "*.txt".
  const std::vector<M> cases = {
      {"readme", "*.*", true},      // "*.*" also matches names without a dot
      {"a.txt", "*.*", true},
      {"a.txt", "*.TXT", true},     // case-insensitive
      {"A.TXT", "*.txt", true},
      {"файл.txt", "ФАЙЛ.*", true}, // Cyrillic case too
      {"abc", "abc.*", true},
      {"abc.d", "abc.*", true},
      {"abcd", "abc.*", false},
      {"a.txt", "?.txt", true},
      {"ab.txt", "?.txt", false},
      {"x.tx", "*.txt", false},
      {"x.txt.bak", "*.txt", false},
      {"a", "*", true},
      {"data1.e1", "data?.e*", true},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.want) << c.name << " / " << c.mask;
}

TEST(KvFileLists, MoveDeleteAndDirDelete) {
  TempDir t;
  Write(t / "from/a.txt", "A");
  Write(t / "from/b.txt", "B");
  Write(t / "from/c.dat", "C");
  Write(t / "from/.h.txt", "H");
  // The target already holds a b.txt, so the move below has to replace it: "old" becomes "B".
  Write(t / "to/b.txt", "old");
  MoveFiles(t / "from/", t / "to/", "*.txt");
  EXPECT_EQ(ReadFile(t / "to/a.txt"), "A");
  EXPECT_EQ(ReadFile(t / "to/b.txt"), "B");
  EXPECT_FALSE(fs::exists(t / "from/a.txt"));
  EXPECT_TRUE(fs::exists(t / "from/c.dat"));
  EXPECT_TRUE(fs::exists(t / "from/.h.txt"));  // hidden: not a plain file
  // One folder given as source and target (spelt alike or not): the files stay.
  MoveFiles(t / "to/", t / "to/", "a.txt");
  // "to/./" is the same folder under another spelling, so comparing the two texts would not show
  // it. Clearing the target before such a move would destroy the file itself.
  MoveFiles(t / "to/", t / "to/./", "*.txt");
  EXPECT_EQ(ReadFile(t / "to/a.txt"), "A");
  EXPECT_EQ(ReadFile(t / "to/b.txt"), "B");

  Write(t / "old/ten.log", "1");
  Write(t / "old/one.log", "2");
  Write(t / "old/keep.txt", "3");
  SetAge(t / "old/ten.log", 10);
  SetAge(t / "old/one.log", 1);
  DelFiles(t / "old/", "*.log", 7);  // seven days or more back
  EXPECT_FALSE(fs::exists(t / "old/ten.log"));
  EXPECT_TRUE(fs::exists(t / "old/one.log"));
  // With no age given, the one-day-old file goes too. The mask is in upper case and the name in
  // lower case.
  DelFiles(t / "old/", "*.LOG");
  EXPECT_FALSE(fs::exists(t / "old/one.log"));
  EXPECT_TRUE(fs::exists(t / "old/keep.txt"));

  EXPECT_TRUE(DirDelete(""));
  // The folder still holds keep.txt: plain files inside it don't stop the deletion.
  EXPECT_TRUE(DirDelete(t / "old"));
  EXPECT_FALSE(fs::exists(t / "old"));
  Write(t / "tree/x.txt", "x");
  Write(t / "tree/sub/y.txt", "y");
  // False here does not mean that nothing happened. The sub-folder keeps the tree alive, but the
  // files directly in it are already gone. The trailing backslash is accepted.
  EXPECT_FALSE(DirDelete(t / "tree\\"));
  EXPECT_FALSE(fs::exists(t / "tree/x.txt"));
  EXPECT_TRUE(fs::exists(t / "tree/sub/y.txt"));
}

TEST(KvFileLists, FileListToStringAndFilesToList) {
  TempDir t;
  Write(t / "A.txt", "12345");
  Write(t / "b.TXT", "12");
  Write(t / "c.doc", "1");
  Write(t / "sub/x.dat", "1");
  int count = 1;
  int64_t size = 100;
  std::string names = FileListToString(t / "*.txt", count, size);
  std::vector<std::string> got;
  // GetPartH cuts the first name and its '\r' off rest. Each name ends in '\r', the last one too,
  // so rest becomes empty and the loop ends with no empty name added.
  std::string rest = names;
  while (!rest.empty()) got.push_back(GetPartH(rest, '\r'));
  EXPECT_EQ(Sorted(got), (std::vector<std::string>{"A.txt", "b.TXT"}));
  EXPECT_EQ(names.back(), '\r');
  EXPECT_EQ(count, 3);    // added to what the caller held
  // 100 from the caller plus 5 bytes of A.txt and 2 of b.TXT.
  EXPECT_EQ(size, 107);
  EXPECT_EQ(FileListToString(t / "*.none"), "");

  std::vector<std::string> list;
  // Names are stored in upper case, whatever their spelling on disk. The list is added to, not
  // replaced, and a name already in it is not repeated; the calls below rely on both.
  FilesToList(t.dir(), "*.txt", faAllFiles, list, 0);
  EXPECT_EQ(Sorted(list), (std::vector<std::string>{"A.TXT", "B.TXT"}));
  FilesToList(t.dir(), "*.txt", faAllFiles, list, 0);  // nothing new
  EXPECT_EQ(list.size(), 2u);
  // "|" separates alternatives. A folder part in a mask is searched and stays in the stored name,
  // giving "SUB\\X.DAT". The two names from the calls before remain.
  FilesToList(t.dir(), "*.doc|sub\\*.dat", faAllFiles, list, 0);
  EXPECT_EQ(Sorted(list), (std::vector<std::string>{"A.TXT", "B.TXT", "C.DOC", "SUB\\X.DAT"}));
  std::vector<std::string> dirs;
  FilesToList(t.dir(), "*.*", faFolders, dirs, 0);
  // Folders are stored with a trailing backslash, which tells them from files. The test looks for
  // this one entry and leaves open what else is listed.
  EXPECT_TRUE(std::find(dirs.begin(), dirs.end(), "SUB\\") != dirs.end());
  std::vector<std::string> recent;
  SetAge(t / "A.txt", 3);
  // The last argument is the oldest write time accepted. One day back leaves out A.txt, now three
  // days old, and keeps b.TXT. A new list is used because the old one already holds both names.
  FilesToList(t.dir(), "*.txt", faAllFiles, recent, orv::Now() - 1);
  EXPECT_EQ(recent, (std::vector<std::string>{"B.TXT"}));
}

TEST(KvFileLists, MakeFileListWalksTheTree) {
  TempDir t;
  Write(t / "a.txt", "");
  Write(t / "b.doc", "");
  Write(t / "sub/c.txt", "");
  Write(t / "sub/deep/d.TXT", "");
  Write(t / ".hid/e.txt", "");
  struct C {
    std::string path, names;
    std::vector<std::string> want;
  };
  // A mask is applied down the tree, and its finds are in upper case and relative to the root,
  // even when the walk starts in "sub\\". Plain names are listed without a look at the disk: x.txt
  // does not exist. Nothing from the hidden folder ".hid" appears.
  const std::vector<C> cases = {
      {"", "*.TXT", {"A.TXT", "SUB\\C.TXT", "SUB\\DEEP\\D.TXT"}},
      {"", "x.txt|y.dat", {"x.txt", "y.dat"}},   // plain names: as written
      {"sub\\", "*.txt", {"SUB\\C.TXT", "SUB\\DEEP\\D.TXT"}},
      {"", "", {"A.TXT", "B.DOC"}},              // no list file: "*.*" of the folder only
      // An empty alternative: the ones behind it apply to every sub-folder too.
      {"", "|c.txt", {"c.txt", "SUB\\c.txt", "SUB\\DEEP\\c.txt"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> list;
    MakeFileList(t.dir(), c.path, c.names, list, 0);
    EXPECT_EQ(Sorted(list), Sorted(c.want)) << c.path << " " << c.names;
  }
  // With no names given, filelist.txt in the folder supplies them, one per line, under the same
  // rules: "a.txt" stays as written, while "sub\\*.txt" is searched in depth. The list file itself
  // is not in the result.
  Write(t / "filelist.txt", "a.txt\r\nsub\\*.txt\r\n");
  std::vector<std::string> fromFile;
  MakeFileList(t.dir(), "", "", fromFile, 0);
  EXPECT_EQ(Sorted(fromFile),
            (std::vector<std::string>{"SUB\\C.TXT", "SUB\\DEEP\\D.TXT", "a.txt"}));
  // An empty folder and path mean the current folder, its list file included.
  const fs::path cwd = fs::current_path();
  fs::current_path(t.dir());
  std::vector<std::string> here;
  MakeFileList("", "", "", here, 0);
  // The current folder belongs to the whole process, so it is put back right after the call,
  // before the check.
  fs::current_path(cwd);
  EXPECT_EQ(Sorted(here), (std::vector<std::string>{"SUB\\C.TXT", "SUB\\DEEP\\D.TXT", "a.txt"}));
}

TEST(KvFileLists, SymbolicLinkCycleIsWalkedOnce) {
  TempDir t;
  Write(t / "a.txt", "");
  Write(t / "sub/c.txt", "");
  // The target of a link is resolved from the folder that holds the link: "up" leads back to the
  // root and "self" to sub. Following them without a check would list c.txt again under longer and
  // longer names.
  fs::create_directory_symlink("..", t / "sub/up");
  fs::create_directory_symlink(".", t / "sub/self");
  std::vector<std::string> list;
  MakeFileList(t.dir(), "", "*.txt", list, 0);
  EXPECT_EQ(Sorted(list), (std::vector<std::string>{"A.TXT", "SUB\\C.TXT"}));
}

TEST(KvFileTimes, GetAndSet) {
  TempDir t;
  Write(t / "f", "x");
  const TDateTime w = At(2005, 3, 1, 8, 15, 33), a = At(2006, 7, 2, 9, 0, 0);
  // The times go in as created, written, accessed; 0 leaves that one alone. The creation time is 0
  // because asking for one makes the call answer false, as shown below.
  EXPECT_TRUE(SetFileTimes(t / "f", 0, w, a));
  int h = ::open((t / "f").c_str(), O_RDONLY);
  TFileTimes ft;
  ASSERT_TRUE(GetFileTimes(h, ft));
  ::close(h);
  EXPECT_NEAR(ft.Written, At(2005, 3, 1, 8, 15, 32), 1e-8);
  EXPECT_NEAR(ft.Accessed, a, 1e-8);
  EXPECT_GT(ft.Created, 0);
  // A creation time can't be set here: reported, the other times still set.
  EXPECT_FALSE(SetFileTimes(t / "f", w, 0, At(2007, 1, 1, 0, 0, 0)));
  EXPECT_FALSE(SetFileTimes(t / "none", 0, w, w));
  TFileTimes bad;
  // A value set beforehand shows that a failed call clears the field and does not just leave it.
  bad.Written = 5;
  EXPECT_FALSE(GetFileTimes(-1, bad));
  EXPECT_EQ(bad.Written, 0);
}

TEST(KvIni, ReadWriteAndMessages) {
  TempDir t;
  const std::string ini = t / "set.ini";
  EXPECT_EQ(ReadIniFile(ini, "Main", "Key", "def"), "def");
  ASSERT_TRUE(WriteIniFile(ini, "Main", "Key", "Значение"));
  // Section and key are found whatever their case: written as "Main" and "Key", read as "MAIN" and
  // "key".
  EXPECT_EQ(ReadIniFile(ini, "MAIN", "key", "def"), "Значение");
  ASSERT_TRUE(WriteIniFile(ini, "Main", "Long", std::string(3000, 'v')));
  // The value is cut on reading: of 3000 characters the first 2047 come back.
  EXPECT_EQ(ReadIniFile(ini, "Main", "Long", ""), std::string(2047, 'v'));
  EXPECT_FALSE(WriteIniFile(t / "missing/x.ini", "A", "B", "C"));

  const std::string log = t / "dialogs.log";
  // From here on dialogs are written to the log, so that the test can read what would have been
  // shown.
  orv::dlg::SetScript(log, "");
  // CheckErr returns its condition and shows the text when that is true. The log must therefore
  // lack this text and hold the next one.
  EXPECT_FALSE(CheckErr(false, "не показывается"));
  EXPECT_TRUE(CheckErr(true, "Файл не найден"));
  SysMsgBox("Второе");
  // The script is global state, so it is reset before the test ends; later dialogs must not go to
  // this log.
  orv::dlg::SetScript("", "");
  const std::string text = ReadFile(log);
  // The log is in UTF-8 and the texts here are in CP1251, so they are converted before the search.
  // Unconverted, this check would pass even if the text had been logged.
  EXPECT_EQ(text.find(orv::Cp1251ToUtf8("не показывается")), std::string::npos);
  EXPECT_NE(text.find(orv::Cp1251ToUtf8("Ошибка|Файл не найден")), std::string::npos);
  EXPECT_NE(text.find(orv::Cp1251ToUtf8("Ошибка|Второе")), std::string::npos);
}

TEST(KvWeb, RequestFileAppearsWhole) {
  TempDir t;
  const std::string answer = CmdToWWWserv("GET list", t.dir());
  ASSERT_EQ(answer.size(), 12u);
  EXPECT_EQ(answer[0], 'A');
  EXPECT_EQ(answer.substr(8), ".txt");
  // Question and answer share these seven hex digits: a request in "Q" + digits is answered in "A"
  // + digits. The request holds the folder, a line break and the command.
  const std::string digits = answer.substr(1, 7);
  for (char c : digits) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
  EXPECT_EQ(ReadFile(t / ("Q" + digits + ".txt")), t.dir() + "\r\nGET list");
  int files = 0;
  for (const auto& e : fs::directory_iterator(t.dir())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);  // no hidden leftover
  EXPECT_EQ(CmdToWWWserv("x", t / "missing/"), "");
}

TEST(KvWeb, DoWWWCommandTimesOutOrTakesTheAnswer) {
  // The time limits below are in real milliseconds, so the scale must be 1, whatever a test before
  // this one has set.
  orv::SetTimeScale(1);
  TempDir t;
  for (int tries : {1, 0, -5}) {  // below 1 counts as 1
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(DoWWWCommand("ping", t.dir(), tries), "TimeOut.txt");
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - t0)
                        .count();
    // One try waits about 100 ms. The lower limit shows that 0 and -5 still wait once, the upper
    // one that they don't wait without end.
    EXPECT_GE(ms, 95);
    EXPECT_LT(ms, 2000);
  }
  EXPECT_EQ(DoWWWCommand("ping", t / "missing/", 3), "");  // no request, no answer name

  TempDir ex("kvweb_answers");  // a folder apart from t, which holds earlier requests
  std::atomic<bool> stop{false};
  std::string seenRequest;
  std::string written;
  std::thread server([&] {
    // Plays the web server: looks for a request every 5 ms, for about 10 s at most. The stop flag
    // ends it early if the client gives up first, so that join does not wait for the rest.
    for (int i = 0; i < 2000 && !stop; ++i) {
      for (const auto& e : fs::directory_iterator(ex.dir())) {
        const std::string n = e.path().filename().string();
        // Twelve characters are "Q", seven digits and ".txt". The request is read as soon as this
        // name is seen, which works because it appears under that name with its content complete.
        if (n.size() == 12 && n[0] == 'Q') {
          seenRequest = ReadFile(e.path().string());
          written = "A" + n.substr(1);
          Write(ex / written, "answer");
          return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  const std::string got = DoWWWCommand("GET data", ex.dir(), 100);
  stop = true;
  // seenRequest and written are plain strings filled by the server thread. They may be read only
  // after join, which also makes its writes visible here.
  server.join();
  // The call returns the name of the answer file, not its content.
  EXPECT_EQ(got, written);
  EXPECT_EQ(seenRequest, ex.dir() + "\r\nGET data");
}

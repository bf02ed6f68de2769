// Saves of whole files as the disk and the operator meet them: a file made read-only
// is never replaced, a flush the disk refuses keeps the old file, and the temporary
// files of saves that were killed are cleared away by the next save into the folder,
// while a save still under way keeps its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "inifile.h"
#include "save_faults.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace orv;

namespace {

using SaveFiles = orvtest::ScratchTest;

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

mode_t Mode(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The saves of the settings-file writer: a whole file, one key, many keys held.
struct Writer {
  const char* what;
  std::function<bool(const std::string&)> save;
};
const Writer kWriters[] = {
    {"whole file", [](const std::string& p) { return AtomicWriteFile(p, "[S]\r\nk=new\r\n"); }},
    {"one key", [](const std::string& p) { return TIniFile(p).WriteString("S", "k", "new"); }},
    {"many keys held",
     [](const std::string& p) {
       TIniFile ini(p);
       ini.Hold();
       ini.WriteString("S", "k", "new");
       ini.WriteString("S", "m", "new");
       return ini.Commit();
     }},
};

// A child process that saves path and is stopped or killed by the fault before its
// rename; the parent waits until it is. The stopped child's id, else 0.
pid_t SaveInChild(const std::string& path, const std::string& bytes, orvtest::SaveFault fault) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    orvtest::SaveFaultOn f(path, fault);
    ::_exit(AtomicWriteFile(path, bytes) ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, WUNTRACED);
  if (fault == orvtest::SaveFault::Killed) {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    return 0;
  }
  EXPECT_TRUE(WIFSTOPPED(status)) << status;
  return WIFSTOPPED(status) ? pid : 0;
}

}  // namespace

// The operator made the file read-only (the read-only attribute comes across as no
// write permission bit): no save replaces it, whoever runs the program (root too).
// Write bits of any kind leave the file to the save, which keeps its mode.
TEST_F(SaveFiles, AReadOnlyFileIsNeverReplaced) {
  const struct {
    mode_t mode;
    bool written;
  } modes[] = {{0444, false}, {0400, false}, {0555, false}, {0644, true}, {0600, true}, {0464, true}};
  const std::string old = "[S]\r\nk=old\r\n";
  for (const Writer& w : kWriters) {
    for (const auto& m : modes) {
      SCOPED_TRACE(std::string(w.what) + " " + std::to_string(m.mode));
      const fs::path p = dir / "orvant.ini";
      fs::remove(p);
      orvtest::WriteFile(p, old);
      ASSERT_EQ(::chmod(p.c_str(), m.mode), 0);
      EXPECT_EQ(w.save(p.string()), m.written);
      EXPECT_EQ(orvtest::ReadFile(p) == old, !m.written);
      EXPECT_EQ(Mode(p), m.mode);
      EXPECT_EQ(Names(dir), std::set<std::string>{"orvant.ini"});
    }
  }
}

// The disk takes the data but can't flush it: the save fails and the old file stays,
// so a power loss afterwards can't leave an empty or half file in its place.
TEST_F(SaveFiles, AFlushTheDiskRefusesKeepsTheOldFile) {
  const std::string old = "[S]\r\nk=old\r\n";
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.what);
    const fs::path p = dir / "orvant.ini";
    orvtest::WriteFile(p, old);
    {
      orvtest::SaveFaultOn fault(p.string(), orvtest::SaveFault::FlushFails);
      EXPECT_FALSE(w.save(p.string()));
    }
    EXPECT_EQ(orvtest::ReadFile(p), old);
    EXPECT_EQ(Names(dir), std::set<std::string>{"orvant.ini"});
    EXPECT_TRUE(w.save(p.string()));
  }
}

// A save killed before its rename leaves its temporary file: the next save into the
// folder (of any file) removes it. A save another process is still making keeps its
// temporary and ends whole; files of the operator that only look like temporaries stay.
TEST_F(SaveFiles, KilledSavesLeaveNothingBehindTheNextSave) {
  const fs::path target = dir / "orvant.ini";
  orvtest::WriteFile(target, "old");
  const std::string big(1 << 20, 'x');
  // Each killed save has cleared away the one before: they don't pile up.
  for (int i = 0; i < 3; ++i) SaveInChild(target.string(), big, orvtest::SaveFault::Killed);
  EXPECT_EQ(orvtest::ReadFile(target), "old");
  std::set<std::string> stale = Names(dir);
  stale.erase("orvant.ini");
  ASSERT_EQ(stale.size(), 1u);
  EXPECT_EQ(fs::file_size(dir / *stale.begin()), big.size());

  const fs::path live = dir / "AFU.ini";
  // A stopped writer never outlives the test, whatever fails below.
  struct PausedSave {
    pid_t pid;
    ~PausedSave() {
      if (pid <= 0) return;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } writer{SaveInChild(live.string(), "[A]\r\nx=1\r\n", orvtest::SaveFault::Paused)};
  const std::set<std::string> lookAlikes = {"orvant.ini.tmp", "orvant.ini~", "orvant.ini.~tmp",
                                            "orvant.ini.~tmpAB", "notes.txt"};
  for (const std::string& n : lookAlikes) orvtest::WriteFile(dir / n, "mine");
  std::set<std::string> before = Names(dir);

  ASSERT_TRUE(AtomicWriteFile((dir / "flist.ini").string(), "00.100.000.000\r\n"));
  std::set<std::string> after = Names(dir);
  for (const std::string& s : stale) EXPECT_EQ(after.count(s), 0u) << s;
  for (const std::string& n : lookAlikes) EXPECT_EQ(orvtest::ReadFile(dir / n), "mine") << n;
  before.insert("flist.ini");
  for (const std::string& s : stale) before.erase(s);
  EXPECT_EQ(after, before);  // the paused save's temporary is still there

  // The paused save goes on and ends whole.
  ASSERT_GT(writer.pid, 0);
  ASSERT_EQ(::kill(writer.pid, SIGCONT), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(writer.pid, &status, 0), writer.pid);
  writer.pid = 0;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(orvtest::ReadFile(live), "[A]\r\nx=1\r\n");
  std::set<std::string> expected = lookAlikes;
  expected.insert({"orvant.ini", "AFU.ini", "flist.ini"});
  EXPECT_EQ(Names(dir), expected);
}

// Saves of several threads into one folder clear it of stale temporaries while the
// others write theirs: none takes another's temporary for a stale one, every save
// succeeds and every file ends whole.
TEST_F(SaveFiles, SavesSideBySideNeverTakeEachOthersTemporaries) {
  constexpr int kThreads = 4, kSaves = 150;
  std::vector<int> failed(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string path = (dir / ("f" + std::to_string(t) + ".ini")).string();
      for (int i = 0; i < kSaves; ++i)
        if (!AtomicWriteFile(path, std::string(4096, char('a' + t)) + std::to_string(i))) ++failed[size_t(t)];
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failed[size_t(t)], 0) << t;
    EXPECT_EQ(orvtest::ReadFile(dir / ("f" + std::to_string(t) + ".ini")),
              std::string(4096, char('a' + t)) + std::to_string(kSaves - 1));
  }
  EXPECT_EQ(Names(dir).size(), size_t(kThreads));
}

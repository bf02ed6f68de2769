#include <gtest/gtest.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "clock.h"
#include "test_support.h"
#include "dialogs.h"
#include "dynlib.h"
#include "inifile.h"
#include "progdir.h"
#include "random.h"
#include "registry.h"
#include "shell.h"
#include "text.h"
#include "window_lookup.h"

namespace fs = std::filesystem;
using namespace orv;

using TempDir = orvtest::ScratchTest;

TEST(Text, Cp1251RoundTripsThroughUnicode) {
  std::string all;
  for (int b = 1; b < 256; ++b)
    if (b != 0x98) all += char(b);  // 0x98 has no character
  EXPECT_EQ(Utf16ToCp1251(Cp1251ToUtf16(all)), all);
  EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all)), all);
  EXPECT_EQ(Cp1251ToUtf8("Ёж"), "\xD0\x81\xD0\xB6");  // the literal is cp1251 bytes
  EXPECT_EQ(Utf8ToCp1251("\xE2\x82\xAC\xF0\x9F\x98\x80"), "\x88?");  // euro, then no cp1251 form
}

TEST(Text, CyrillicCaseMapping) {
  EXPECT_EQ(UpperCase1251("ёжик abc"), "ЁЖИК ABC");
  EXPECT_EQ(LowerCase1251("ЁЖИК ABC"), "ёжик abc");
  EXPECT_TRUE(SameText1251("Антенна", "АНТЕННА"));
  EXPECT_FALSE(SameText1251("Антенна", "Антенны"));
}

TEST_F(TempDir, IniProfileSemantics) {
  std::string path = (dir / "orvant.ini").string();
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("RPU", "Show", "dflt"), "dflt");  // no file
  ASSERT_TRUE(ini.WriteBool("RPU", "Show", true));
  ASSERT_TRUE(ini.WriteString("Антенна:П6-23", "Имя", "Рамка"));
  ASSERT_TRUE(ini.WriteInteger("RPU", "Points", 500));
  EXPECT_EQ(Read(dir / "orvant.ini"),
            "[RPU]\r\nShow=1\r\nPoints=500\r\n\r\n[Антенна:П6-23]\r\nИмя=Рамка\r\n");
  // Names match case-insensitively, Cyrillic too.
  EXPECT_EQ(ini.ReadString("антенна:п6-23", "имя", ""), "Рамка");
  EXPECT_TRUE(ini.ReadBool("rpu", "SHOW", false));
  EXPECT_EQ(ini.ReadInteger("RPU", "Points", 0), 500);
  // Bad numbers give the default.
  ASSERT_TRUE(ini.WriteString("RPU", "Bad", "12abc"));
  EXPECT_EQ(ini.ReadInteger("RPU", "Bad", -7), -7);
  EXPECT_EQ(ini.ReadInt64("RPU", "Missing", 1LL << 40), 1LL << 40);
  ASSERT_TRUE(ini.WriteString("RPU", "F", "1,5"));
  EXPECT_DOUBLE_EQ(ini.ReadFloat("RPU", "F", 0), 1.5);
  // A rewrite keeps the key where it was.
  ASSERT_TRUE(ini.WriteInteger("rpu", "show", 0));
  EXPECT_EQ(ini.ReadSection("RPU"), (std::vector<std::string>{"Show", "Points", "Bad", "F"}));
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"RPU", "Антенна:П6-23"}));
  ASSERT_TRUE(ini.DeleteKey("RPU", "Bad"));
  EXPECT_FALSE(ini.ValueExists("RPU", "Bad"));
  ASSERT_TRUE(ini.EraseSection("RPU"));
  EXPECT_FALSE(ini.SectionExists("RPU"));
  EXPECT_TRUE(ini.SectionExists("Антенна:П6-23"));
}

TEST_F(TempDir, IniTwoObjectsOnOneFileSeeEachOther) {
  std::string path = (dir / "orvant.ini").string();
  TIniFile panel(path), plugin(path);
  ASSERT_TRUE(panel.WriteInteger("Main", "Show", 0));
  ASSERT_TRUE(plugin.WriteString("Brena", "Select", "job1"));
  ASSERT_TRUE(panel.WriteInteger("Main", "Show", 1));
  EXPECT_EQ(plugin.ReadInteger("Main", "Show", -1), 1);
  EXPECT_EQ(panel.ReadString("Brena", "Select", ""), "job1");
}

TEST_F(TempDir, IniReadsForeignLineEndsAndKeepsBytes) {
  std::ofstream(dir / "a.ini", std::ios::binary) << "; note\n[S]\n key = v a l \nx=\xFF\n";
  TIniFile ini((dir / "a.ini").string());
  EXPECT_EQ(ini.ReadString("S", "key", ""), "v a l");
  EXPECT_EQ(ini.ReadString("S", "x", ""), "\xFF");
  EXPECT_EQ(ini.ReadSectionValues("S"), (std::vector<std::string>{"key=v a l", "x=\xFF"}));
}

// What the reads find in files written by hand: the first of two sections or keys of
// one name, names and values without the blanks around them, comments, lines before
// the first section and broken headers.
TEST_F(TempDir, IniReadsWhatTheFirstMatchHolds) {
  orvtest::WriteFile(dir / "a.ini",
                     "k=before\r\n[ Антенна ]\r\n Имя = Рамка \r\n;Имя=comment\r\nимя=second\r\n"
                     "[broken\r\nafter=broken\r\n=empty key\r\nnokey\r\n[АНТЕННА]\r\nИмя=other\r\n"
                     "Тип=2\r\n[S]x\r\nv=1\r\n[]\r\nz=0\r\n");
  TIniFile ini((dir / "a.ini").string());
  struct Case {
    const char* section;
    const char* key;
    const char* value;  // nullptr: not found
  } cases[] = {
      {"Антенна", "ИМЯ", "Рамка"},  {"антенна", "Имя", "Рамка"}, {"Антенна", "after", "broken"},
      {"Антенна", "", "empty key"}, {"Антенна", "Тип", nullptr}, {"Антенна", ";Имя", nullptr},
      {"Антенна", "nokey", nullptr}, {"", "k", nullptr},        {"", "z", "0"},
      {"S", "v", "1"},              {"broken", "after", nullptr}, {" Антенна ", "Имя", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(ini.ValueExists(c.section, c.key), c.value != nullptr);
    EXPECT_EQ(ini.ReadString(c.section, c.key, "-"), c.value ? c.value : "-");
  }
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Антенна", "S", ""}));
  EXPECT_EQ(ini.ReadSectionValues("антенна"),
            (std::vector<std::string>{"Имя=Рамка", "имя=second", "after=broken", "=empty key"}));
  // Writes go to the first section of the name; a new section follows a blank line.
  ASSERT_TRUE(ini.WriteString("АНТЕННА", "Тип", "3"));
  ASSERT_TRUE(ini.WriteString("антенна", "имя", "Диполь"));
  ASSERT_TRUE(ini.WriteString("New", "k", "v"));
  EXPECT_EQ(Read(dir / "a.ini"),
            "k=before\r\n[ Антенна ]\r\nИмя=Диполь\r\n;Имя=comment\r\nимя=second\r\n"
            "[broken\r\nafter=broken\r\n=empty key\r\nnokey\r\nТип=3\r\n[АНТЕННА]\r\nИмя=other\r\n"
            "Тип=2\r\n[S]x\r\nv=1\r\n[]\r\nz=0\r\n\r\n[New]\r\nk=v\r\n");
}

// Held changes are found by the reads that follow them, as they will be in the file.
TEST_F(TempDir, IniHeldChangesReadAsTheFileWill) {
  const fs::path p = dir / "job.jbf";
  orvtest::WriteFile(p, "[A]\r\nx=1\r\n\r\n\r\n[B]\r\ny=2\r\n[A]\r\nz=3\r\n");
  TIniFile ini(p.string());
  ini.Hold();
  EXPECT_TRUE(ini.WriteString("a", "w", "4"));        // before the blank lines of [A]
  EXPECT_TRUE(ini.WriteString("A", "[C]k", "5"));      // a line that reads as a section
  EXPECT_TRUE(ini.DeleteKey("B", "y"));
  EXPECT_TRUE(ini.WriteString("Новая", "Ключ", "6"));
  EXPECT_TRUE(ini.EraseSection("b"));
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"A", "C", "Новая"}));
  EXPECT_EQ(ini.ReadString("A", "w", ""), "4");
  EXPECT_EQ(ini.ReadString("C", "k", "-"), "-");
  EXPECT_FALSE(ini.ValueExists("A", "z"));
  EXPECT_EQ(ini.ReadString("новая", "ключ", ""), "6");
  ASSERT_TRUE(ini.Commit());
  const std::string file = "[A]\r\nx=1\r\nw=4\r\n[C]k=5\r\n\r\n\r\n[A]\r\nz=3\r\n\r\n[Новая]\r\nКлюч=6\r\n";
  EXPECT_EQ(Read(p), file);
  TIniFile again(p.string());
  EXPECT_EQ(again.ReadSections(), (std::vector<std::string>{"A", "C", "Новая"}));
  EXPECT_EQ(again.ReadString("A", "w", ""), "4");
}

// Every read sees the file as it is on disk, whoever changed it and however: rewritten
// in place or replaced by a rename, with the same length, at once or after a while,
// with its modification time set back to what it was.
TEST_F(TempDir, IniSeesAFileAnotherWriterChanged) {
  enum Writer { InPlace, Rename };
  struct Case {
    const char* what;
    Writer writer;
    bool settle;     // the first read comes once the file has stood for a while
    bool keepTimes;  // the writer sets the old modification time again
  } cases[] = {
      {"in place at once", InPlace, false, false},
      {"in place later", InPlace, true, false},
      {"in place later, time set back", InPlace, true, true},
      {"renamed at once", Rename, false, false},
      {"renamed later", Rename, true, false},
      {"renamed later, time set back", Rename, true, true},
  };
  const fs::path p = dir / "job.jbf";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    orvtest::WriteFile(p, "[MAIN]\r\nPause=0\r\nName=first\r\n");
    struct stat old {};
    ASSERT_EQ(::stat(p.c_str(), &old), 0);
    if (c.settle) orvtest::LetFileStand(p);
    TIniFile reader(p.string());
    EXPECT_EQ(reader.ReadString("MAIN", "Name", ""), "first");
    EXPECT_EQ(reader.ReadInteger("MAIN", "Pause", -1), 0);
    const std::string changed = "[MAIN]\r\nPause=1\r\nName=other\r\n";  // the same length
    if (c.writer == InPlace) {
      orvtest::WriteFile(p, changed);
    } else {
      orvtest::WriteFile(dir / "job.tmp", changed);
      fs::rename(dir / "job.tmp", p);
    }
    if (c.keepTimes) {
      const timespec times[2] = {old.st_atim, old.st_mtim};
      ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    }
    EXPECT_EQ(reader.ReadString("MAIN", "Name", ""), "other");
    EXPECT_EQ(TIniFile(p.string()).ReadInteger("MAIN", "Pause", -1), 1);
    fs::remove(p);
    EXPECT_EQ(reader.ReadString("MAIN", "Name", "gone"), "gone");
  }
}

// A program that reads or writes many large settings files one after another keeps
// only a few of them in memory.
TEST_F(TempDir, IniKeepsFewFilesInMemory) {
  const auto heap = [] {
    const struct mallinfo2 m = ::mallinfo2();
    return int64_t(m.uordblks + m.hblkhd);
  };
  const std::string big(1 << 20, 'x');  // one value of 1 MiB
  for (bool write : {false, true}) {
    SCOPED_TRACE(write ? "written" : "read");
    const int64_t before = heap();
    for (int i = 0; i < 24; ++i) {
      const fs::path p = dir / (std::to_string(i) + (write ? "w.ini" : "r.ini"));
      TIniFile ini(p.string());
      if (write) ASSERT_TRUE(ini.WriteString("S", "k", big));
      else orvtest::WriteFile(p, "[S]\r\nk=" + big + "\r\n");
      EXPECT_EQ(ini.ReadString("S", "k", "").size(), big.size());
    }
    EXPECT_LT(heap() - before, int64_t(12) << 20);
  }
}

TEST_F(TempDir, FailedWriteIsReportedAndLeavesNothing) {
  TIniFile ini((dir / "missing" / "x.ini").string());
  EXPECT_FALSE(ini.WriteString("S", "k", "v"));
  EXPECT_FALSE(fs::exists(dir / "missing"));
  // An existing file is replaced whole, never left half-written.
  ASSERT_TRUE(AtomicWriteFile((dir / "f").string(), "old"));
  ASSERT_TRUE(AtomicWriteFile((dir / "f").string(), "new"));
  EXPECT_EQ(Read(dir / "f"), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// A held save of many keys reaches the disk once, whole: until Commit the file is as
// it was, the object itself reads what it wrote, and a file that can't be read is
// still never replaced.
TEST_F(TempDir, IniHeldSaveIsWrittenOnceWhole) {
  const fs::path p = dir / "job.jbf";
  orvtest::WriteFile(p, "[MAIN]\r\nPause=0\r\n");
  TIniFile ini(p.string());
  ini.Hold();
  EXPECT_TRUE(ini.WriteInteger("MAIN", "Pause", 1));
  EXPECT_TRUE(ini.WriteString("MAIN", "FList", "1000|2000|"));
  EXPECT_TRUE(ini.WriteString("Полоса 1", "Fmin", "00.030.000.000"));
  EXPECT_TRUE(ini.EraseSection("Полоса 0"));
  EXPECT_EQ(ini.ReadInteger("MAIN", "Pause", -1), 1);
  EXPECT_TRUE(ini.SectionExists("Полоса 1"));
  EXPECT_EQ(orvtest::ReadFile(p), "[MAIN]\r\nPause=0\r\n");  // nothing on disk yet
  EXPECT_EQ(TIniFile(p.string()).ReadInteger("MAIN", "Pause", -1), 0);
  EXPECT_TRUE(ini.Commit());
  EXPECT_EQ(orvtest::ReadFile(p),
            "[MAIN]\r\nPause=1\r\nFList=1000|2000|\r\n\r\n[Полоса 1]\r\nFmin=00.030.000.000\r\n");
  // After the commit every write goes to the disk at once again.
  EXPECT_TRUE(ini.WriteInteger("MAIN", "Pause", 0));
  EXPECT_EQ(TIniFile(p.string()).ReadInteger("MAIN", "Pause", -1), 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  // A failed write of the whole file is told by Commit.
  TIniFile lost((dir / "missing" / "x.jbf").string());
  lost.Hold();
  EXPECT_TRUE(lost.WriteString("MAIN", "Pause", "1"));
  EXPECT_FALSE(lost.Commit());
  EXPECT_TRUE(lost.WriteFailed());
  EXPECT_FALSE(fs::exists(dir / "missing"));

  // A file that can't be read refuses the held writes and stays as it is.
  const fs::path fifo = dir / "pipe.jbf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  TIniFile pipe(fifo.string());
  pipe.Hold();
  EXPECT_FALSE(pipe.WriteString("MAIN", "Pause", "1"));
  EXPECT_FALSE(pipe.Commit());
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// A settings file that is there but can't be read is never replaced by a rebuilt one.
TEST_F(TempDir, IniRefusesToWriteAFileItCouldNotRead) {
  struct Case {
    const char* what;
    void (*make)(const fs::path&);
    bool (*intact)(const fs::path&);
  };
  const Case cases[] = {
      {"over the size limit",
       [](const fs::path& p) {
         orvtest::WriteFile(p, "[AFU]\r\nAntE=П6-23\r\n");
         fs::resize_file(p, (uint64_t(256) << 20) + 1);  // sparse
       },
       [](const fs::path& p) {
         char head[9] = {};
         std::ifstream(p, std::ios::binary).read(head, sizeof head);
         return fs::file_size(p) == (uint64_t(256) << 20) + 1 &&
                std::string(head, sizeof head) == "[AFU]\r\nAn";
       }},
      {"a named pipe",
       [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       [](const fs::path& p) { return fs::is_fifo(p); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path p = dir / "AFU.ini";
    fs::remove(p);
    c.make(p);
    TIniFile ini(p.string());
    EXPECT_EQ(ini.ReadString("AFU", "AntE", "none"), "none");
    EXPECT_FALSE(ini.WriteFailed());
    EXPECT_FALSE(ini.WriteString("Analyzer:Имитатор", "Name", "x"));
    EXPECT_TRUE(ini.WriteFailed());
    EXPECT_FALSE(ini.EraseSection("AFU"));
    EXPECT_FALSE(ini.DeleteKey("AFU", "AntE"));
    EXPECT_TRUE(c.intact(p));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  }
  // A missing file is no refusal: the first write creates it.
  fs::remove(dir / "AFU.ini");
  TIniFile fresh((dir / "AFU.ini").string());
  EXPECT_TRUE(fresh.WriteString("S", "k", "v"));
  EXPECT_FALSE(fresh.WriteFailed());
}

TEST_F(TempDir, WholeFileReadsOnlyRegularFilesOfSaneSize) {
  std::string bytes;
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  EXPECT_FALSE(ReadWholeFile((dir / "pipe").string(), bytes));  // returns at once
  EXPECT_FALSE(ReadWholeFile(dir.string(), bytes));
  std::ofstream(dir / "f", std::ios::binary) << "0123456789";
  EXPECT_FALSE(ReadWholeFile((dir / "f").string(), bytes, 9));
  EXPECT_TRUE(bytes.empty());
  ASSERT_TRUE(ReadWholeFile((dir / "f").string(), bytes, 10));
  EXPECT_EQ(bytes, "0123456789");
}

TEST_F(TempDir, DialogScriptLogsAndAnswersInOrder) {
  std::string log = (dir / "dlg.log").string();
  dlg::SetScript(log, "7,6");
  EXPECT_EQ(dlg::MessageBox("Хотите завершить\nработу?", "Вопрос", dlg::MB_YESNO), dlg::mrNo);
  EXPECT_EQ(dlg::MessageBox("x", "c", dlg::MB_YESNO), dlg::mrYes);
  // Answers used up: the default button.
  EXPECT_EQ(dlg::MessageBox("x", "c", dlg::MB_YESNO | dlg::MB_DEFBUTTON2), dlg::mrNo);
  EXPECT_EQ(dlg::MessageBox("x", "c", dlg::MB_OKCANCEL), dlg::mrOk);
  dlg::SetScript("", "");
  EXPECT_EQ(Read(log), Cp1251ToUtf8("Вопрос|Хотите завершить\\nработу?\nc|x\nc|x\nc|x\n"));
}

TEST_F(TempDir, DialogScriptInputAndFileAnswers) {
  std::string log = (dir / "dlg.log").string();
  dlg::SetScript(log, "1:Новый,2,1:/tmp/a.wnd,2");
  std::string v = "old";
  EXPECT_TRUE(dlg::InputQuery("c", "p", v));
  EXPECT_EQ(v, "Новый");
  EXPECT_FALSE(dlg::InputQuery("c", "p", v));
  EXPECT_EQ(v, "Новый");
  std::string path;
  EXPECT_TRUE(dlg::OpenFileDialog("Open", "Окна|*.wnd", "/tmp", path));
  EXPECT_EQ(path, "/tmp/a.wnd");
  EXPECT_EQ(dlg::OperatorPrompt("Подключите антенну", "В Н И М А Н И Е", 0xFF), dlg::mrCancel);
  struct Form : dlg::ModalForm {
    std::string ModalCaption() const override { return "Форма"; }
    int ExecModal() override { return 99; }
    int RunScripted(int a) override { return a < 0 ? 42 : a; }
  } form;
  EXPECT_EQ(dlg::RunModal(form), 42);  // no answer left: the form decides
  dlg::SetScript("", "");
}

TEST_F(TempDir, WindowLookupAcrossProcessesAndCrashes) {
  ::setenv("ORVANT_RUNTIME_DIR", (dir / "rt").c_str(), 1);
  EXPECT_FALSE(FindWindowA("TForm1", "Панель"));
  {
    WindowRegistration w("TForm1", "Панель");
    EXPECT_TRUE(FindWindowA("TForm1", "Панель"));
    EXPECT_FALSE(FindWindowA("TForm1", "Другое"));
    EXPECT_FALSE(FindWindowA("TMain1", "Панель"));
    w.SetTitle("Панель (Демо версия)");
    EXPECT_TRUE(FindWindowA("TForm1", "Панель (Демо версия)"));
    EXPECT_FALSE(FindWindowA("TForm1", "Панель"));
  }
  EXPECT_FALSE(FindWindowA("TForm1", "Панель (Демо версия)"));

  // A child registers and then dies without cleaning up: its lock is gone with it.
  pid_t pid = ::fork();
  if (pid == 0) {
    auto* w = new WindowRegistration("TForm1", "Потерянное");
    (void)w;
    ::_exit(0);
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  EXPECT_FALSE(FindWindowA("TForm1", "Потерянное"));
  ::unsetenv("ORVANT_RUNTIME_DIR");
}

// Another copy looking for windows at the same moment never loses a window that is
// being registered or retitled: it is found under one of its titles at every moment.
TEST_F(TempDir, WindowLookupWhileRegisteringAndRetitling) {
  ::setenv("ORVANT_RUNTIME_DIR", (dir / "rt").c_str(), 1);
  std::atomic<bool> done{false};
  std::atomic<int> missed{0}, lost{0};
  WindowRegistration retitled("TForm1", "A");
  // The other copy: looks for the retitled window, and for one that is never there
  // (which makes it remove every file it takes for stale).
  std::thread finder([&] {
    while (!done) {
      if (!FindWindowA("TForm1", "A")) ++missed;
      FindWindowA("TNone", "none");
    }
  });
  for (int i = 0; i < 400; ++i) {
    retitled.SetTitle("A");  // written again each time
    WindowRegistration fresh("TMain1", "W" + std::to_string(i));
    if (!FindWindowA("TMain1", "W" + std::to_string(i))) ++lost;
  }
  done = true;
  finder.join();
  EXPECT_EQ(missed.load(), 0);
  EXPECT_EQ(lost.load(), 0);
  // Nothing is left behind but the live window's own file.
  retitled.Unregister();
  EXPECT_TRUE(fs::is_empty(dir / "rt"));
  ::unsetenv("ORVANT_RUNTIME_DIR");
}

TEST_F(TempDir, RegistryLivesInConfigFolder) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  EXPECT_EQ(RegReadString("Software\\Telvik", "Orvant-I"), "");
  ASSERT_TRUE(RegWriteString("Software\\Telvik", "Orvant-I", "/opt/orvant/"));
  EXPECT_EQ(RegReadString("software\\telvik", "orvant-i"), "/opt/orvant/");
  EXPECT_TRUE(fs::exists(dir / "orvant" / "registry.ini"));
  if (old) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
}

TEST(ProgramFolderTest, OverrideAndEnvironment) {
  SetProgramFolder("/tmp/x");
  EXPECT_EQ(ProgramFolder(), "/tmp/x/");
  SetProgramFolder("");
  ::setenv("ORVANT_PROGDIR", "/tmp/y/", 1);
  EXPECT_EQ(ProgramFolder(), "/tmp/y/");
  ::unsetenv("ORVANT_PROGDIR");
  std::string own = ProgramFolder();
  EXPECT_EQ(own.back(), '/');
  EXPECT_TRUE(fs::exists(own));
}

TEST(ClockTest, ScaledSleepAndClock) {
  double old = TimeScale();
  SetTimeScale(0.01);
  uint64_t r0 = RealTickCount(), t0 = TickCount();
  Sleep(1000);  // 10 ms of real time
  uint64_t real = RealTickCount() - r0, prog = TickCount() - t0;
  EXPECT_LT(real, 500u);
  EXPECT_GE(prog, 900u);  // the program clock saw about a second
  SetTimeScale(old);
  double now = Now();
  EXPECT_GT(now, 46000.0);  // after 2025
  EXPECT_LT(now, 80000.0);
}

TEST(RandomTest, SeedReproduces) {
  RandSeed(42);
  uint32_t a[5];
  for (auto& v : a) v = Random(1000);
  RandSeed(42);
  for (auto v : a) EXPECT_EQ(Random(1000), v);
  for (int i = 0; i < 1000; ++i) {
    double f = RandomFloat();
    ASSERT_GE(f, 0.0);
    ASSERT_LT(f, 1.0);
  }
  EXPECT_EQ(Random(0), 0u);
}

TEST_F(TempDir, ShellStartReportsFailures) {
  std::string err;
  EXPECT_TRUE(ShellStart("/bin/true", "", dir.string(), &err)) << err;
  EXPECT_FALSE(ShellStart((dir / "Brena-D.exe").string(), "x", dir.string(), &err));
  EXPECT_FALSE(err.empty());
  EXPECT_FALSE(ShellStart("/bin/true", "", (dir / "missing").string(), &err));
  // The started program really runs in the given folder with its parameter.
  std::ofstream(dir / "t.sh") << "#!/bin/sh\npwd > out.txt\necho \"$1\" >> out.txt\n";
  fs::permissions(dir / "t.sh", fs::perms::owner_all);
  ASSERT_TRUE(ShellStart((dir / "t.sh").string(), "result.brn", dir.string(), &err)) << err;
  for (int i = 0; i < 200 && Read(dir / "out.txt").find("result.brn") == std::string::npos; ++i)
    ::usleep(10000);
  EXPECT_EQ(Read(dir / "out.txt"), dir.string() + "\nresult.brn\n");
}

TEST(DynLib, LoaderErrorText) {
  std::string err;
  EXPECT_EQ(LoadLibraryA("/nonexistent/x.dpm", &err), nullptr);
  EXPECT_NE(err.find("x.dpm"), std::string::npos);
  LibHandle libc = LoadLibraryA("libc.so.6", &err);
  ASSERT_NE(libc, nullptr);
  EXPECT_NE(GetProcAddress(libc, "strlen"), nullptr);
  EXPECT_EQ(GetProcAddress(libc, "NoSuchExport"), nullptr);
  FreeLibrary(libc);
}

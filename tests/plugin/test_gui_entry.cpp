// The plug-in's command entry: as the panel meets it through the loaded library, and
// its command table driven in-process with the same code.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "dialogs.h"
#include "dynlib.h"
#include "joblist.h"
#include "plugin_entry.h"
#include "plugin_forms.h"
#include "qt_test_app.h"
#include "qtext.h"
#include "rpudata.h"
#include "test_support.h"
#include "text.h"

namespace fs = std::filesystem;

namespace {

using ExecCmdFn = int (*)(int, void*);

// Visible and existing top-level windows by caption.
int Windows(const char* caption, bool visibleOnly = false) {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (orv::FromQ(w->windowTitle()) == caption && (!visibleOnly || w->isVisible())) ++n;
  return n;
}

const char* const kCaptions[] = {"Параметры заданий АЭП", "Ручная верификация", "Задание",
                                 "Ж Д И Т Е ...", "Сигналы", "В Н И М А Н И Е"};

int PluginWindowCount() {
  int n = 0;
  for (const char* c : kCaptions) n += Windows(c);
  return n;
}

// A program folder with its settings file and the record the panel hands over.
class EntryTest : public orvtest::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    orvtest::EnsureQtApp();
    progDir = dir.string() + "/";
    iniPath = progDir + "orvant.ini";
    rec = TRPUdata{};
    rec.ProgDir = progDir.c_str();
    rec.IniPath = iniPath.c_str();
    log = dir / "dialogs.log";
    orv::dlg::SetScript(log.string(), "");
  }
  void TearDown() override {
    orv::dlg::SetScript("", "");
    ScratchTest::TearDown();
  }
  std::string Log() { return orv::Utf8ToCp1251(orvtest::ReadFile(log)); }
  std::string progDir, iniPath;
  fs::path log;
  TRPUdata rec;
};

// The library as the panel loads it from its program folder.
class LoadedPlugin : public EntryTest {
 protected:
  void SetUp() override {
    EntryTest::SetUp();
    Load();
  }
  void TearDown() override {
    if (lib) orv::FreeLibrary(lib);
    EntryTest::TearDown();
  }
  void Load() {
    std::string err;
    lib = orv::LoadLibraryA(std::string(ORVANT_BIN_DIR) + "/BrenaI.dpm", &err);
    ASSERT_NE(lib, nullptr) << err;
    exec = reinterpret_cast<ExecCmdFn>(orv::GetProcAddress(lib, "ExecCmd"));
    ASSERT_NE(exec, nullptr);
  }
  orv::LibHandle lib = nullptr;
  ExecCmdFn exec = nullptr;
};

TEST_F(LoadedPlugin, ProbeAnswersNameAndVersionBeforeAnythingElse) {
  char buf[256];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(exec(3, buf), 581);
  EXPECT_STREQ(buf, "АЭП ВЧ");
  EXPECT_EQ(std::strlen(buf), 6u);
  EXPECT_EQ(buf[7], 'x');  // seven bytes written, nothing more
  EXPECT_EQ(PluginWindowCount(), 0);
}

// Load, initialise, release and unload, twice over: the windows come with command 1
// and are gone with the release; the event loop runs on without them.
TEST_F(LoadedPlugin, InitialiseReleaseUnloadLeavesNothingBehind) {
  for (int round = 0; round < 2; ++round) {
    if (!lib) Load();
    int rpuCalls = 0;
    static int* counter;
    counter = &rpuCalls;
    TRpuCmd cb = [](int, void*) { return ++*counter; };
    EXPECT_EQ(exec(10, reinterpret_cast<void*>(cb)), 0);
    ASSERT_EQ(exec(1, &rec), 0) << round;
    EXPECT_TRUE(fs::is_directory(dir / "brena"));
    for (const char* c : kCaptions) EXPECT_EQ(Windows(c), 1) << c;
    EXPECT_EQ(exec(9, &rec), 12);
    EXPECT_EQ(Windows("Параметры заданий АЭП", true), 1);
    QApplication::processEvents();
    EXPECT_EQ(exec(8, &rec), 0);
    EXPECT_EQ(PluginWindowCount(), 0) << round;
    orv::FreeLibrary(lib);
    lib = nullptr;
    QApplication::processEvents();
    EXPECT_EQ(rpuCalls, 0);
  }
}

// The command table, driven in-process with the plug-in's own code.
class Commands : public EntryTest {
 protected:
  void TearDown() override {
    if (Result1) Result1->Running = 0;
    PluginExecCmd(8, &rec);
    PluginDrawHooks = {};
    EntryTest::TearDown();
  }
  void Init() { ASSERT_EQ(PluginExecCmd(1, &rec), 0); }
};

TEST_F(Commands, AvailabilityQueriesTouchNoWindow) {
  struct Case { int cmd, want; } cases[] = {{2, 1}, {5, 1}, {9, 1}, {6, 0}, {4, 0},
                                            {7, 0}, {3, 0}, {8, 0}, {1, 0}, {42, 0}};
  SwitchState = 0;
  for (const Case& c : cases) EXPECT_EQ(PluginExecCmd(c.cmd, nullptr), c.want) << c.cmd;
  EXPECT_EQ(SwitchState, 1);
  EXPECT_EQ(PluginWindowCount(), 0);
  Init();
  for (const Case& c : cases) EXPECT_EQ(PluginExecCmd(c.cmd, nullptr), c.want) << c.cmd;
  for (const char* c : kCaptions) EXPECT_EQ(Windows(c, true), 0) << c;
  EXPECT_EQ(Log(), "");
  SwitchState = -1;
  EXPECT_EQ(PluginExecCmd(2, nullptr), 1);
  EXPECT_EQ(SwitchState, -1);  // only an unknown state becomes "present"
  SwitchState = 0;
}

// The answers of every state: before command 1, initialised, while the panel stops,
// after the release.
TEST_F(Commands, AnswersOfEachState) {
  struct Case {
    const char* state;
    int cmd, want;
  } cases[] = {
      {"before", 9, 1},  {"before", 42, 1}, {"before", 4, 1},  {"before", 7, 1},
      {"before", 2, 1},  {"before", 6, 1},  {"before", 8, 0},  {"ready", 42, 45},
      {"ready", 6, 9},   {"ready", 4, 7},   {"ready", 7, 0},   {"ready", 5, 8},
      {"stopping", 9, 1}, {"stopping", 42, 1}, {"stopping", 7, 1}, {"stopping", 2, 1},
      {"released", 9, 1}, {"released", 42, 1}, {"released", 7, 1}, {"released", 8, 0},
  };
  std::string state = "before";
  for (const Case& c : cases) {
    if (state != c.state) {
      state = c.state;
      if (state == "ready") Init();
      if (state == "stopping") FlagSet(rec.StopAcq, 1);
      if (state == "released") {
        FlagSet(rec.StopAcq, 1);  // the panel's exit: the stop byte is set, then 8
        ASSERT_EQ(PluginExecCmd(8, &rec), 0);
        FlagSet(rec.StopAcq, 0);
      }
    }
    EXPECT_EQ(PluginExecCmd(c.cmd, &rec), c.want) << c.state << " " << c.cmd;
    if (state != "ready") {
      for (const char* cap : kCaptions) EXPECT_EQ(Windows(cap, true), 0) << c.state << " " << cap;
    }
  }
  EXPECT_EQ(Log(), "");  // no signals window was asked for outside "ready"
  EXPECT_EQ(PluginWindowCount(), 0);
}

TEST_F(Commands, ReleaseIsRefusedWhileAJobRuns) {
  Init();
  PluginExecCmd(9, &rec);
  ASSERT_TRUE(JBF1->isVisible());
  Result1->Running = 1;
  EXPECT_EQ(PluginExecCmd(8, &rec), 1);
  EXPECT_TRUE(JBF1->isVisible());
  for (const char* c : kCaptions) EXPECT_EQ(Windows(c), 1) << c;
  Result1->Running = 0;
  EXPECT_EQ(PluginExecCmd(8, &rec), 0);
  EXPECT_EQ(PluginWindowCount(), 0);
  EXPECT_EQ(Result1, nullptr);
  EXPECT_EQ(Wait1, nullptr);
  EXPECT_EQ(JobList, nullptr);
  // A second initialisation makes the windows again.
  Init();
  for (const char* c : kCaptions) EXPECT_EQ(Windows(c), 1) << c;
}

// The job editor comes up with the plug-in when it was up when the results window last
// closed (the release closes it and keeps the editor's state).
TEST_F(Commands, TheJobEditorComesUpAsItWasLeft) {
  struct Case {
    const char* ini;
    bool shown;
  } cases[] = {
      {"[Brena]\r\nShowJobs=1\r\n", true},
      {"[Brena]\r\nShowJobs=0\r\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    orvtest::WriteFile(dir / "orvant.ini", c.ini);
    Init();
    EXPECT_EQ(Windows("Параметры заданий АЭП", true), c.shown ? 1 : 0);
    ASSERT_EQ(PluginExecCmd(8, &rec), 0);
  }
  // Left shown at the release: shown again at the next start; left hidden: not.
  for (bool shown : {true, false}) {
    SCOPED_TRACE(shown);
    Init();
    if (shown) PluginExecCmd(9, &rec);
    else JBF1->hide();
    ASSERT_EQ(PluginExecCmd(8, &rec), 0);
    Init();
    EXPECT_EQ(Windows("Параметры заданий АЭП", true), shown ? 1 : 0);
    ASSERT_EQ(PluginExecCmd(8, &rec), 0);
  }
}

TEST_F(Commands, JobOpensOnlyWithItsFile) {
  orvtest::WriteFile(dir / "orvant.ini", "[Brena]\r\nSelect=Стенд 1\r\n");
  Init();
  EXPECT_EQ(Result1->CurJob, "Стенд 1");
  EXPECT_EQ(PluginExecCmd(5, &rec), 8);
  EXPECT_FALSE(Result1->isVisible());  // no job file yet
  orvtest::WriteFile(JobDir + "Стенд 1.jbf", "[MAIN]\r\nE-comp=1\r\n[Полоса]\r\n");
  ASSERT_TRUE(fs::exists(JobDir + "Стенд 1.jbf"));
  EXPECT_EQ(PluginExecCmd(5, &rec), 8);
  EXPECT_TRUE(Result1->isVisible());
  EXPECT_EQ(PluginExecCmd(5, &rec), 8);  // shown again: the same window
  EXPECT_EQ(Windows("Задание: Стенд 1"), 1);
}

TEST_F(Commands, ToolBarWindows) {
  Init();
  EXPECT_EQ(PluginExecCmd(9, &rec), 12);
  EXPECT_EQ(PluginExecCmd(9, &rec), 12);
  EXPECT_EQ(Windows("Параметры заданий АЭП", true), 1);
  // The signals window needs the analyzer's IF output for its DSP module.
  EXPECT_EQ(PluginExecCmd(2, &rec), 0);
  EXPECT_EQ(Log(), "ОШИБКА|Анализатор не имеет выхода ПЧ.\\n\n");
  std::remove(log.c_str());
  rec.IFFreq = 21400000;
  EXPECT_EQ(PluginExecCmd(2, &rec), 0);  // scripted: run modally and answered
  EXPECT_EQ(Log(), "Сигналы|<modal>\n");
  EXPECT_EQ(PluginExecCmd(6, &rec), 9);  // no calculation window
}

TEST_F(Commands, PanoramaHooksReachTheJobRun) {
  int thresholds = 0;
  void* seenDc = nullptr;
  int dc = 0;
  EXPECT_EQ(PluginExecCmd(4, &rec), 1);  // before command 1: nothing
  EXPECT_EQ(PluginExecCmd(7, &dc), 1);
  Init();
  // The results form's run answers them; here they are replaced to watch the calls.
  ASSERT_TRUE(PluginDrawHooks.DrawThreshold);
  ASSERT_TRUE(PluginDrawHooks.DrawPanoramaOverlay);
  PluginDrawHooks.DrawThreshold = [&] { ++thresholds; };
  PluginDrawHooks.DrawPanoramaOverlay = [&](void* d) {
    seenDc = d;
    return 1;
  };
  EXPECT_EQ(PluginExecCmd(4, &rec), 7);
  EXPECT_EQ(PluginExecCmd(7, &dc), 1);
  EXPECT_EQ(thresholds, 1);
  EXPECT_EQ(seenDc, &dc);
}

TEST_F(Commands, InitialisationKeepsTheRecordAndFolders) {
  orvtest::WriteFile(dir / "orvant.ini", "[Brena]\r\nSelect=A1\r\n");
  Init();
  ASSERT_NE(JobList, nullptr);
  EXPECT_EQ(JobList->JobDir(), progDir + "brena/");
  EXPECT_EQ(JobList->FileSet, ".jbf\n.brn\n.e1\n.h1\n.e2\n.h2\n.e3\n.h3");
  EXPECT_EQ(RPU, &rec);
  EXPECT_EQ(JobDir, progDir + "brena/");
  EXPECT_EQ(IniName, iniPath);
  EXPECT_TRUE(fs::is_directory(dir / "brena"));
  // A second command 1 without a release keeps the one set of windows.
  Init();
  for (const char* c : kCaptions) EXPECT_EQ(Windows(c), 1) << c;
}

}  // namespace

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "dynlib.h"
#include "rpudata.h"

namespace fs = std::filesystem;

namespace {

using ExecCmdFn = int (*)(int, void*);

// The plug-in as the panel sees it: a library in the program folder with one export.
class PluginEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    lib = orv::LoadLibraryA(std::string(ORVANT_BIN_DIR) + "/BrenaI.dpm", &err);
    ASSERT_NE(lib, nullptr) << err;
    exec = reinterpret_cast<ExecCmdFn>(orv::GetProcAddress(lib, "ExecCmd"));
    ASSERT_NE(exec, nullptr);
    dir = fs::temp_directory_path() / ("orv_plugin_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    progDir = dir.string() + "/";
    iniPath = progDir + "orvant.ini";
    rec = TRPUdata{};
    rec.ProgDir = progDir.c_str();
    rec.IniPath = iniPath.c_str();
  }
  void TearDown() override {
    if (exec) exec(8, &rec);
    orv::FreeLibrary(lib);
    fs::remove_all(dir);
  }
  orv::LibHandle lib = nullptr;
  ExecCmdFn exec = nullptr;
  fs::path dir;
  std::string progDir, iniPath;
  TRPUdata rec;
};

TEST_F(PluginEntry, ProbeAnswersNameAndVersion) {
  char buf[256];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(exec(3, buf), 581);
  EXPECT_STREQ(buf, "АЭП ВЧ");
  EXPECT_EQ(std::strlen(buf), 6u);
}

TEST_F(PluginEntry, AvailabilityQueries) {
  struct Case { int cmd, want; } cases[] = {{2, 1}, {5, 1}, {9, 1}, {6, 0}, {4, 0}, {7, 0}, {1, 0}};
  for (const auto& c : cases) EXPECT_EQ(exec(c.cmd, nullptr), c.want) << c.cmd;
}

TEST_F(PluginEntry, CommandsBeforeInitAndWhileStoppedDoNothing) {
  EXPECT_EQ(exec(9, &rec), 1);
  EXPECT_EQ(exec(42, &rec), 1);
  ASSERT_EQ(exec(1, &rec), 0);
  EXPECT_TRUE(fs::is_directory(dir / "brena"));
  EXPECT_EQ(exec(42, &rec), 45);
  FlagSet(rec.StopAcq, 1);
  EXPECT_EQ(exec(9, &rec), 1);
  EXPECT_EQ(exec(42, &rec), 1);
  FlagSet(rec.StopAcq, 0);
  EXPECT_EQ(exec(8, &rec), 0);
}

}  // namespace

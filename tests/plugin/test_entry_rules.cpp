// The plug-in's command entry with its windows replaced by a recording stand-in.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>

#include "plugin_cmd.h"

namespace {

// Windows that only count what is done to them; a command may run a hook while it is
// under way, as a window that lets the event loop run would.
class FakeWindows : public TPluginWindows {
 public:
  bool Created() const override { return created; }
  void Create() override { created = true; }
  bool JobRunning() const override { return false; }
  bool KeepResults() override { return true; }
  void Destroy() override {
    created = false;
    ++destroyed;
  }
  void Signals() override {
    if (during) during();
  }
  void Spectrum() override {}
  void Job() override {
    if (during) during();
  }
  int DrawOverlay(void*) override { return 10; }
  void JobList() override {}

  bool created = false;
  int destroyed = 0;
  std::function<void()> during;
};

// A release that arrives while another command of the plug-in is still under way (its
// loop let the panel's events in) is refused: the window and the code that command runs
// in must outlive it. Once that command has returned, the release goes through.
TEST(EntryRules, ReleaseWhileACommandIsUnderWayIsRefused) {
  const std::string progDir =
      ::testing::TempDir() + "orv_entry_rules_" + std::to_string(::getpid()) + "/";
  TRPUdata rec{};
  rec.ProgDir = progDir.c_str();
  rec.IniPath = "";
  FakeWindows w;
  ASSERT_EQ(PluginCommand(w, pcInit, &rec), 0);
  ASSERT_TRUE(w.created);
  for (int cmd : {int(pcSignals), int(pcJob)}) {
    int nested = -1;
    w.during = [&] { nested = PluginCommand(w, pcRelease, &rec); };
    PluginCommand(w, cmd, &rec);
    EXPECT_EQ(nested, 1) << cmd;
    EXPECT_EQ(w.destroyed, 0) << cmd;
    EXPECT_TRUE(w.created) << cmd;
  }
  w.during = nullptr;
  EXPECT_EQ(PluginCommand(w, pcRelease, &rec), 0);
  EXPECT_EQ(w.destroyed, 1);
  EXPECT_FALSE(w.created);
  std::filesystem::remove_all(progDir);
}

}  // namespace

// Commands the plug-in does not know answer their number + 3, wrapping at the ends of
// the 32-bit range like the panel's own arithmetic would.
TEST(EntryRules, UnknownCommandsAnswerTheirNumberPlusThree) {
  const std::string progDir =
      ::testing::TempDir() + "orv_entry_unknown_" + std::to_string(::getpid()) + "/";
  TRPUdata rec{};
  rec.ProgDir = progDir.c_str();
  rec.IniPath = "";
  FakeWindows w;
  ASSERT_EQ(PluginCommand(w, pcInit, &rec), 0);
  struct Case { int cmd, want; } cases[] = {
      {11, 14}, {42, 45}, {0, 3}, {-5, -2}, {INT_MAX, INT_MIN + 2}, {INT_MAX - 2, INT_MIN}};
  for (const Case& c : cases) EXPECT_EQ(PluginCommand(w, c.cmd, &rec), c.want) << c.cmd;
  EXPECT_EQ(PluginCommand(w, pcRelease, &rec), 0);
  std::filesystem::remove_all(progDir);
}

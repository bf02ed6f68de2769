// The running panel with the real plug-in in a fresh program folder: the plug-in and
// the sound library copied beside the panel, the window registrations, settings and
// sound device of the test's own, the dialogs scripted into a log, the forms made. A
// test closes the panel through its exit (the plug-in released) when it is still up.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "app.h"
#include "dialogs.h"
#include "fmrpu.h"
#include "form1.h"
#include "forms.h"
#include "main1.h"
#include "progdir.h"
#include "qt_test_app.h"
#include "qtext.h"
#include "test_support.h"
#include "text.h"

namespace orvtest {

class PluginPanel : public ScratchTest {
 protected:
  // shipped: files of the program folder ("demo.tab", ...) copied from data/.
  explicit PluginPanel(std::initializer_list<const char*> shipped = {}) : shipped_(shipped.begin(), shipped.end()) {}

  void SetUp() override {
    ScratchTest::SetUp();
    EnsureQtApp();
    orv::InstallQtPlatform();
    std::filesystem::create_directories(dir / "rt");
    std::filesystem::create_directories(dir / "cfg");
    for (const std::string& f : shipped_)
      std::filesystem::copy_file(std::filesystem::path(ORVANT_FIXTURES) / "../../data" / f, dir / f);
    for (const char* f : {"BrenaI.dpm", "libSNX_lib.so"})
      std::filesystem::copy_file(std::filesystem::path(ORVANT_BIN_DIR) / f, dir / f);
    ::setenv("ORVANT_RUNTIME_DIR", (dir / "rt").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "cfg").c_str(), 1);
    ::setenv("SNX_BACKEND", "null", 1);
    orv::SetProgramFolder(dir.string());
    log = (dir / "dialogs.log").string();
    orv::dlg::SetScript(log, "");
    Prepare();
    RPUdata = TRPUdata{};
    LinkStepPending = true;
    CreateForms();
  }
  void TearDown() override {
    if (Form1->hPlugin) {
      orv::dlg::SetScript(log, "6");
      Form1->FormCloseQuery();
    }
    DestroyForms();
    orv::dlg::SetScript("", "");
    orv::SetProgramFolder("");
    for (const char* e : {"ORVANT_RUNTIME_DIR", "XDG_CONFIG_HOME", "SNX_BACKEND"}) ::unsetenv(e);
    ScratchTest::TearDown();
  }
  // What a fixture puts into the program folder before the forms are made.
  virtual void Prepare() {}

  std::string Log() { return orv::Utf8ToCp1251(ReadFile(log)); }

  std::string log;

 private:
  std::vector<std::string> shipped_;
};

}  // namespace orvtest

// The whole panel program in a fresh program folder with the shipped simulator files,
// for tests that start the panel and watch its sweeps (panel tests only).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <filesystem>
#include <string>

#include "acquisition.h"
#include "app.h"
#include "clock.h"
#include "dialogs.h"
#include "fmrpu.h"
#include "form1.h"
#include "inifile.h"
#include "main1.h"
#include "progdir.h"
#include "qt_test_app.h"
#include "qtext.h"
#include "simulator.h"
#include "test_support.h"
#include "text.h"

namespace orvtest {

class LivePanel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    EnsureQtApp();
    orv::InstallQtPlatform();
  }
  // tag names the program folder of each test.
  explicit LivePanel(const char* tag) : tag_(tag) {}
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          (std::string(tag_) + "_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "rt");
    for (const char* f : {"demo.tab", "zspan.ini"})
      std::filesystem::copy_file(std::filesystem::path(ORVANT_FIXTURES) / "../../data" / f, dir / f);
    ::setenv("ORVANT_RUNTIME_DIR", (dir / "rt").c_str(), 1);
    orv::SetProgramFolder(dir.string());
    orv::SetTimeScale(0.001);
    log = (dir / "dialogs.log").string();
    orv::dlg::SetScript(log, "");
    Create();
  }
  void TearDown() override {
    Destroy();
    orv::dlg::SetScript("", "");
    orv::SetProgramFolder("");
    orv::SetTimeScale(1);
    ::unsetenv("ORVANT_RUNTIME_DIR");
    std::filesystem::remove_all(dir);
  }
  // The forms of a fresh start, with the redraws after sweeps counted.
  void Create() {
    RPUdata = TRPUdata{};
    LinkStepPending = true;
    FlagSet(HoldFlag, false);
    FlagSet(PauseFlag, false);
    CreateForms();
    draws = 0;
    auto draw = PanoramaHooks.DrawSpectrum;
    PanoramaHooks.DrawSpectrum = [this, draw] {
      draw();
      ++draws;
    };
  }
  void Destroy() {
    StopAcquisition();
    Form1->hPlugin = nullptr;
    Form1->ExecCmd = nullptr;
    DestroyForms();
  }
  // The link step and the panel's show sequence, without their modal runs.
  void StartPanel() {
    ASSERT_EQ(fmRPU->RunScripted(-1), orv::dlg::mrOk);
    fmRPU->Saved = fmRPU->Cur;
    Form1->FormShow();
  }
  // Runs the event loop until n more sweeps have been drawn (at most 10 s).
  bool WaitSweeps(int n) {
    const int want = draws + n;
    const uint64_t end = orv::RealTickCount() + 10000;
    while (draws < want && orv::RealTickCount() < end) {
      QCoreApplication::processEvents();
      ::usleep(500);
    }
    return draws >= want;
  }
  void StopAcquisition() {
    FlagSet(RPUdata.StopAcq, 1);
    for (int i = 0; i < 200 && !JoinAcquisition(10); ++i) QCoreApplication::processEvents();
  }
  std::string Log() { return orv::Utf8ToCp1251(ReadFile(log)); }
  orv::TIniFile Ini() { return orv::TIniFile((dir / "orvant.ini").string()); }

  std::filesystem::path dir;
  std::string log;
  int draws = 0;

 private:
  const char* tag_;
};

}  // namespace orvtest

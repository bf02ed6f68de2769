// The results form with its own procedures over a simulated analyzer behind the host
// callback: the job editor's database request builds the background database with
// the device off (no confirmation asked), a search with it then finds only the
// device's lines while the panorama shows the database's line and the threshold, and
// a job whose span no longer fits the database is refused.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QTreeWidget>

#include "helpers.h"
#include "inifile.h"
#include "plugin_cmd.h"
#include "proc_test_sim.h"
#include "qt_test_app.h"
#include "qtext.h"
#include "result1.h"
#include "threshold.h"

namespace {

orvtest::SimAnalyzer* g_sim = nullptr;

// The host callback over the simulated analyzer.
int SimCmd(int cmd, void* arg) {
  auto* b = static_cast<TRpuSettings*>(arg);
  switch (cmd) {
    case orv::rpuReset: g_sim->Reset(); return 1;
    case orv::rpuSetRPU: g_sim->SetSettings(b); return 1;
    case orv::rpuTrimFreq: return g_sim->TrimFreq(b);
    case orv::rpuRUN: return g_sim->Run(b) ? 1 : 0;
    case orv::rpuGetRPUdata: g_sim->Sweep(); return 1;
    case orv::rpuSpecMode: return int(reinterpret_cast<intptr_t>(arg));
    case orv::rpuPolyline: g_sim->Polyline(static_cast<TRpuPolyline*>(arg)); return 1;
    case orv::rpuSetFreq: g_sim->SetFreq(*static_cast<int64_t*>(arg)); return 1;
    case orv::rpuIncValue: return 0;
    default: return 1;
  }
}

class FormDatabase : public orvtest::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    orvtest::EnsureQtApp();
    orv::SetTimeScale(0.001);
    prog = dir.string() + "/";
    dobj::SysDir = prog;
    std::filesystem::create_directories(dir / "brena");
    orvtest::WriteFile(dir / "AFU.INI", "");
    orvtest::WriteFile(dir / "orvant.ini", "[Brena]\r\nSelect=Job1\r\n");
    WriteJob();
    r.rec.ProgDir = prog.c_str();
    r.rec.Settings.FilterOrder = 4;
    RPU = &r.rec;
    RpuCmd = SimCmd;
    g_sim = &sim;
    JobDir = prog + "brena/";
    IniName = prog + "orvant.ini";
    orv::SetHelperRecord(&r.rec);
    script = std::make_unique<orvtest::DialogScript>(dir);
  }
  void TearDown() override {
    script.reset();
    RPU = nullptr;
    RpuCmd = nullptr;
    g_sim = nullptr;
    JobDir.clear();
    IniName.clear();
    orv::SetHelperRecord(nullptr);
    dobj::SysDir.clear();
    orv::SetTimeScale(1);
    ScratchTest::TearDown();
  }
  void WriteJob() {
    orvtest::WriteFile(dir / "brena" / "Job1.jbf",
                       "[MAIN]\r\nE-comp=1\r\nH-comp=0\r\nComOrder=1\r\n[Полоса]\r\nFmin=00.090.000.000\r\n"
                       "Fmax=00.210.000.000\r\nSquelch=7\r\nSpanScan=00.020.000.000"
                       "\r\nRBWScan=100000\r\nVBWScan=100000\r\nFiltrScan=1\r\n"
                           "SpanMode=00.001.000.000\r\nRBWMode=10000\r\nVBWMode=10000\r\n");
  }
  std::string JobKey(const std::string& key) {
    return orv::TIniFile((dir / "brena" / "Job1.jbf").string()).ReadString("MAIN", key, "<none>");
  }
  std::string EndLine() {
    auto l = script->Lines();
    return l.empty() ? "" : l.back();
  }
  std::vector<int64_t> Freqs(TResult1& w) {
    std::vector<int64_t> v;
    for (const orv::TSignal& s : w.Model.Tables.Signals(orv::kCompE)) v.push_back(s.F);
    return v;
  }

  std::string prog;
  orvtest::TestRecord r;
  orvtest::SimAnalyzer sim{r.rec};
  std::unique_ptr<orvtest::DialogScript> script;
};

TEST_F(FormDatabase, BuiltOnTheEditorsRequestThenSearchedWithAndAnotherSpanRefused) {
  TResult1 w;
  w.OpenJob();
  ASSERT_TRUE(w.isVisible());
  sim.power = &w.Run->Power;

  // The editor's request: no question, every sweep with the device off.
  std::vector<int32_t> powers;
  sim.onTrace = [&](int) { powers.push_back(w.Run->Power); };
  script->Answer("");
  w.Run->Ops.CreatingDB = true;
  w.btStartClick();
  w.Run->Ops.CreatingDB = false;
  EXPECT_EQ(script->Lines().front().find("Вопрос|"), std::string::npos);
  EXPECT_EQ(EndLine(), "|Задание завершено!");
  const std::string db = prog + "brena/Job1.Edb";
  EXPECT_EQ(JobKey("DataBase"), "1");
  EXPECT_EQ(JobKey("EDataBaseFile"), db);
  ASSERT_GE(powers.size(), 21u);
  for (int32_t p : powers) EXPECT_EQ(p, 0);

  // The search with it: device-on sweeps only; while it runs the panorama's overlay
  // request draws the database's line and the threshold.
  sim.runPowers.clear();
  sim.drawn.clear();
  FlagSet(r.rec.ShowThreshold, 1);
  sim.onTrace = [&](int) {
    if (w.Run->Searching) w.DrawPanoramaOverlay();
  };
  w.cbFind->setChecked(true);
  script->Answer("6");
  w.btStartClick();
  sim.onTrace = nullptr;
  EXPECT_EQ(EndLine(), "|Задание завершено!");
  ASSERT_FALSE(sim.runPowers.empty());
  for (int32_t p : sim.runPowers) EXPECT_EQ(p, 1);
  const std::vector<int64_t> f = Freqs(w);
  ASSERT_EQ(f.size(), 2u) << ::testing::PrintToString(f);
  EXPECT_NEAR(double(f[0]), 100e6, 100e3);
  EXPECT_NEAR(double(f[1]), 200e6, 100e3);
  bool reference = false, threshold = false;
  for (auto& [colour, levels] : sim.drawn) {
    reference = reference || colour == orv::search::kReferenceColour;
    threshold = threshold || colour == orv::search::kThresholdColour;
  }
  EXPECT_TRUE(reference);
  EXPECT_TRUE(threshold);

  // The job's span changed since the build (its database keys stay): no fit.
  std::string job = orvtest::ReadFile(dir / "brena" / "Job1.jbf");
  const size_t at = job.find("SpanScan=00.020.000.000");
  ASSERT_NE(at, std::string::npos);
  job.replace(at, 23, "SpanScan=00.010.000.000");
  orvtest::WriteFile(dir / "brena" / "Job1.jbf", job);
  script->Answer("6");
  w.btStartClick();
  EXPECT_EQ(EndLine(), "|Задание снято из-за несоответствия БД радиозагрузки!");
  EXPECT_TRUE(Freqs(w).empty());
}

}  // namespace

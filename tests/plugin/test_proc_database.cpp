// The background radio-load database over a simulated analyzer: one record per frame
// with the device off, its mean at the noise floor, the job's keys only after a whole
// build; the search against it reports the device's lines and not the ambient one, and
// refuses a database of other frames, a short one or one that won't open.
#include "proc_overlay.h"
#include "proc_test_sim.h"
#include "saved_whole.h"

using namespace orv;
using orvtest::ProcTest;

namespace {

std::string DbPath(const std::filesystem::path& dir) { return (dir / "brena" / "Job1.Edb").string(); }

}  // namespace

TEST_F(ProcTest, DatabaseHoldsOneRecordPerFrameAtTheNoiseFloorAndTheJobPointsAtIt) {
  EXPECT_EQ(BuildDatabase(), "|Задание завершено!");
  EXPECT_EQ(JobKey("MAIN", "EDataBaseFile"), DbPath(dir));
  EXPECT_EQ(JobKey("MAIN", "DataBase"), "1");
  // Every database sweep with the device off.
  for (int32_t p : rx.runPowers) EXPECT_EQ(p, 0);

  TOrvantData file((dir / "AFU.ini").string(), &r.rec);
  ASSERT_TRUE(file.OpenEnvFile(DbPath(dir), &r.rec.AfuE));
  const int32_t records = file.Env().Count;
  // Each frame: one settling sweep and 20 for the statistics.
  EXPECT_EQ(rx.traces, records * 21);
  EXPECT_GE(records, 14);  // 2 x 130 MHz in frames of a little under 20 MHz
  int64_t lastCentre = 0;
  std::vector<float> floorMeans;
  bool sawAmbient = false;
  for (int32_t k = 0; k < records; ++k) {
    ASSERT_TRUE(file.ReadEnvRecord()) << k;
    const TRpuSettings s = file.Env().Settings;
    EXPECT_GT(int64_t(s.Freq), lastCentre);
    lastCentre = s.Freq;
    EXPECT_EQ(int64_t(s.Span), 20000000);
    for (int32_t i = 0; i < r.rec.Points; ++i) {
      const int64_t f = s.Freq - s.HalfSpan + int64_t(i) * s.Span / r.rec.Points;
      if (std::llabs(f - 150000000) < 10000) {
        sawAmbient = true;
        EXPECT_NEAR(file.Mean[size_t(i)], 50.0f, 1.0f);  // the ambient line is in it
      }
      if (std::llabs(f - 150000000) > 1000000) floorMeans.push_back(file.Mean[size_t(i)]);
    }
  }
  EXPECT_FALSE(file.ReadEnvRecord());
  EXPECT_TRUE(sawAmbient);
  // The mean sits at the floor; the device's lines (off) left no trace.
  std::sort(floorMeans.begin(), floorMeans.end());
  EXPECT_NEAR(floorMeans[floorMeans.size() / 2], 20.0f, 0.5f);
  EXPECT_LT(floorMeans.back(), 21.0f);
}

TEST_F(ProcTest, SearchWithTheDatabaseReportsOnlyTheDeviceLines) {
  ASSERT_EQ(BuildDatabase(), "|Задание завершено!");
  job.DataBase = true;
  job.EDataBaseFile = DbPath(dir);
  rx.runs = 0;
  rx.runPowers.clear();
  EXPECT_EQ(Start(Ops(true)), "|Задание завершено!");
  const auto sigs = Signals();
  ASSERT_EQ(sigs.size(), 2u);
  EXPECT_NEAR(double(sigs[0].F), 100000000.0, 20000.0);
  EXPECT_NEAR(double(sigs[1].F), 200000000.0, 20000.0);
  // One device-on sweep per frame, each kept in the trace file.
  for (int32_t p : rx.runPowers) EXPECT_EQ(p, 1);
  TOrvantData file((dir / "AFU.ini").string(), &r.rec);
  ASSERT_TRUE(file.OpenTraceFile((dir / "brena" / "Job1.e1").string(), nullptr));
  EXPECT_EQ(file.Trace().Count, rx.runs);
  EXPECT_EQ(JobKey("Sweep", "End"), "OK");
  EXPECT_FALSE(run.UseBackgroundDB);
}

TEST_F(ProcTest, SearchRefusesADatabaseThatDoesNotFitTheJob) {
  ASSERT_EQ(BuildDatabase(), "|Задание завершено!");
  job.DataBase = true;
  job.EDataBaseFile = DbPath(dir);
  struct Case {
    const char* what;
    std::function<void()> change;
    const char* end;
    bool openMessage;
  } cases[] = {
      {"another span", [&] { searchSpan = 10000000; },
       "|Задание снято из-за несоответствия БД радиозагрузки!", false},
      // Built for two bands: the third band's first frame has no record.
      {"short", [&] { bands.push_back({300000000, 400000000}); subJobs.push_back("Band3"); },
       "|Задание снято из-за ошибки чтения БД радиозагрузки!", false},
      {"missing", [&] { job.EDataBaseFile = DbPath(dir) + ".none"; },
       "|Задание снято из-за ошибки чтения БД радиозагрузки!", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto keepBands = bands;
    const auto keepSubs = subJobs;
    const auto keepJob = job;
    c.change();
    EXPECT_EQ(Start(Ops(true)), c.end);
    // No signal survives a search the database could not follow.
    EXPECT_TRUE(Signals().empty());
    bool told = false;
    for (auto& l : script->Lines()) told = told || l == "Scan|Ошибка открытия файла БД";
    EXPECT_EQ(told, c.openMessage);
    bands = keepBands;
    subJobs = keepSubs;
    job = keepJob;
    searchSpan = 20000000;
  }
}

// A build is made beside the database it replaces and takes its place only when it is
// whole: a build that stops or fails leaves no database of its own, and the previous
// one stays as it was, still named by the job and still searched with.
TEST_F(ProcTest, AStoppedOrFailedBuildLeavesThePreviousDatabaseWhole) {
  struct Case {
    const char* what;
    std::function<void()> stop;
    const char* end;
  } cases[] = {
      {"operator", [&] { run.Stop(); }, "|Задание остановлено оператором!"},
      {"acquisition", [&] { FlagSet(r.rec.StopAcq, 1); }, "|Задание остановлено оператором!"},
      // An overload that no range step takes away.
      {"receiver", [&] { r.rec.TraceStatus = 2; }, "|Задание снято из-за ошибки анализатора спектра!"},
  };
  // The files of the job folder whose names begin with the database's.
  auto DbFiles = [&] {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(dir / "brena"))
      if (e.path().filename().string().rfind("Job1.Edb", 0) == 0) v.push_back(e.path().filename().string());
    return v;
  };
  auto stopAt50 = [&](const Case& c) {
    FlagSet(r.rec.StopAcq, 0);
    rx.traces = 0;
    rx.onTrace = [&](int n) {
      if (n == 50) c.stop();
    };
  };
  // No database yet: a stopped build leaves none.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stopAt50(c);
    EXPECT_EQ(BuildDatabase(), c.end);
    // The build stopped at once.
    EXPECT_EQ(rx.traces, 50);
    EXPECT_EQ(JobKey("MAIN", "DataBase"), "<none>");
    EXPECT_EQ(JobKey("MAIN", "EDataBaseFile"), "<none>");
    EXPECT_EQ(DbFiles(), std::vector<std::string>{});
  }
  FlagSet(r.rec.StopAcq, 0);
  rx.onTrace = nullptr;
  ASSERT_EQ(BuildDatabase(), "|Задание завершено!");
  const std::string whole = orvtest::ReadFile(DbPath(dir));
  TOrvantData file((dir / "AFU.ini").string(), &r.rec);
  ASSERT_TRUE(file.OpenEnvFile(DbPath(dir), &r.rec.AfuE));
  const int32_t records = file.Env().Count;
  file.CloseEnvFile();
  ASSERT_GE(records, 14);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stopAt50(c);
    EXPECT_EQ(BuildDatabase(), c.end);
    EXPECT_EQ(rx.traces, 50);
    EXPECT_TRUE(orvtest::ReadFile(DbPath(dir)) == whole) << "the database changed";
    EXPECT_EQ(JobKey("MAIN", "DataBase"), "1");
    EXPECT_EQ(JobKey("MAIN", "EDataBaseFile"), DbPath(dir));
    // Nothing of the stopped build is left beside it.
    EXPECT_EQ(DbFiles(), std::vector<std::string>{"Job1.Edb"});
  }
  FlagSet(r.rec.StopAcq, 0);
  rx.onTrace = nullptr;
  r.rec.TraceStatus = 0;

  // The search still reads the whole database.
  job.DataBase = true;
  job.EDataBaseFile = DbPath(dir);
  EXPECT_EQ(Start(Ops(true)), "|Задание завершено!");
  EXPECT_EQ(Signals().size(), 2u);
}

// A new database and the flag that has the search use it reach the job file in one
// write: a build whose writes of the job file stop after any of them leaves the job
// naming the new database or as it was, never the one without the other; a build that
// can't write the job file at all ends with the data-file error.
TEST_F(ProcTest, TheJobNamesItsNewDatabaseInOneWrite) {
  const std::string old = "[MAIN]\r\nDataBase=0\r\nEDataBaseFile=old.Edb\r\n";
  auto keys = [&] { return std::vector<std::string>{JobKey("MAIN", "DataBase"), JobKey("MAIN", "EDataBaseFile")}; };
  std::string end;
  orvtest::ExpectSavedWhole(
      JobFile().string(), [&] { orvtest::WriteFile(JobFile(), old); }, [&] { end = BuildDatabase(); }, keys,
      [&] { return end == "|Задание снято из-за ошибки файла данных!"; }, 6);
  // A build that writes: the job uses the new database.
  orvtest::WriteFile(JobFile(), old);
  EXPECT_EQ(BuildDatabase(), "|Задание завершено!");
  EXPECT_EQ(keys(), (std::vector<std::string>{"1", DbPath(dir)}));
}

// A sweep the panel refuses (the antenna path of the component can't be applied)
// ends the build: no database is made of uncorrected traces.
TEST_F(ProcTest, ASweepThePanelRefusesEndsTheDatabaseBuild) {
  for (int failing : {1, 5, 30}) {
    SCOPED_TRACE(failing);
    rx.sweeps = 0;
    rx.failSweep = failing;
    EXPECT_EQ(BuildDatabase(), "|Задание снято из-за ошибки анализатора спектра!");
    EXPECT_EQ(rx.sweeps, failing);  // nothing swept after it
    EXPECT_EQ(JobKey("MAIN", "DataBase"), "<none>");
    EXPECT_EQ(JobKey("MAIN", "EDataBaseFile"), "<none>");
  }
  rx.failSweep = 0;
}

TEST_F(ProcTest, ThePanoramaShowsTheDatabaseLineOfTheFrameAndTheThresholdDuringTheSearch) {
  ASSERT_EQ(BuildDatabase(), "|Задание завершено!");
  job.DataBase = true;
  job.EDataBaseFile = DbPath(dir);
  TSearchOverlay overlay(run, *data);
  int redraws = 0;
  // A redraw after each sweep of the search, as the panel makes one per new trace.
  rx.onTrace = [&](int) {
    if (!run.Searching) return;
    ++redraws;
    rx.drawn.clear();
    EXPECT_EQ(run.DrawPanoramaOverlay(overlay), 1);
    ASSERT_EQ(rx.drawn.size(), 2u);
    const auto& ref = rx.drawn[0];
    const auto& thr = rx.drawn[1];
    EXPECT_EQ(ref.first, 0xFF0000);
    EXPECT_EQ(thr.first, 0x008080);
    ASSERT_EQ(ref.second.size(), size_t(r.rec.Points));
    ASSERT_EQ(thr.second.size(), size_t(r.rec.Points));
    // The reference line lies above the frame's background (mean plus 3.6 deviations)
    // and the threshold runs the squelch above the trace's floor.
    for (int32_t i = 0; i < r.rec.Points; ++i) ASSERT_GE(ref.second[size_t(i)], data->Mean[size_t(i)]);
    std::vector<float> t = thr.second;
    std::sort(t.begin(), t.end());
    EXPECT_NEAR(t[t.size() / 2], 20.0f + 7.0f, 1.0f);
  };
  EXPECT_EQ(Start(Ops(true)), "|Задание завершено!");
  EXPECT_GT(redraws, 10);
  // After the search no database is in use: no reference line.
  rx.onTrace = nullptr;
  rx.drawn.clear();
  run.DrawPanoramaOverlay(overlay);
  for (const auto& l : rx.drawn) EXPECT_NE(l.first, 0xFF0000);
}

// A job file loaded for a run: the job's settings, the measurement block, each
// sub-job's search and correction blocks over the record's value lists, the component
// range, and jobs that can't run refused at the load.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "helpers.h"
#include "jobrun.h"
#include "test_results_util.h"

using namespace orv;

namespace {

// Holds what a load needs: a test record, a receiver over it, an operator, a results model and the
// run itself. Each test writes a job file to path and calls LoadJobFile on it.
class JobRunLoad : public orvtest::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    // The system directory and the helper record are globals, so they point into this test's
    // scratch directory and record until TearDown resets them.
    dobj::SysDir = dir.string() + "/";
    script = std::make_unique<orvtest::DialogScript>(dir);
    SetHelperRecord(&r.rec);
    std::filesystem::create_directories(dir / "brena");
    run.JobDir = dir.string() + "/brena/";
    run.CurJob = "Полоса";
    path = run.JobDir + "Полоса.jbf";
  }
  void TearDown() override {
    // The globals are reset while the fixture still exists, because r is destroyed after TearDown
    // and a pointer left to its record would dangle.
    SetHelperRecord(nullptr);
    script.reset();
    dobj::SysDir.clear();
    ScratchTest::TearDown();
  }
  orvtest::TestRecord r;
  orvtest::FakeReceiver rx{r.rec};
  TDialogOperator op;
  TResultsModel results;
  // run takes rx, op and results, and rx takes r.rec, so run must stay declared after them:
  // members are built in this order and destroyed in reverse.
  TJobRun run{rx, op, results};
  std::unique_ptr<orvtest::DialogScript> script;
  std::string path;
};

TEST_F(JobRunLoad, SettingsBlocksComeFromTheJobFile) {
  orvtest::WriteFile(path,
                     "[MAIN]\r\nREF_izm=3\r\nATT_izm=2\r\nRBW_izm=3000\r\nVBW_izm=3\r\nH-comp=1\r\n"
                     "Time_ON=1001\r\nComChan=3\r\nDataBase=0\r\nEDataBaseFile=e.Edb\r\n"
                     "Span_izm=00.000.100.000\r\nFiltr_izm=1\r\nIndex_izm=1\r\n"
                     "[Sweep]\r\nEnd=OK\r\n"
                     "[_hidden]\r\nFmin=00.000.000.001\r\n"
                     "[Полоса 1]\r\nFmin=00.030.000.000\r\nFmax=00.080.000.000\r\nSquelch=6,5\r\n"
                     "SpanScan=00.002.000.000\r\nREF_LevelScan=4\r\nAttScan=1\r\nRBWScan=3\r\n"
                     "VBWScan=10000\r\nFiltrScan=1\r\nIndexScan=0\r\nRBWMode=300\r\nSpanMode=00.000.050.000\r\n"
                     "[Полоса 2]\r\nFmin=00.100.000.000\r\n");
  ASSERT_TRUE(run.LoadJobFile(path, true));
  EXPECT_TRUE(script->Lines().empty());
  // [MAIN], [Sweep] and [_hidden] are sections of the file too but don't count as sub-jobs. The
  // rest keep the file's order.
  EXPECT_EQ(run.SubJobs, (std::vector<std::string>{"Полоса 1", "Полоса 2"}));
  // CompEnd is one past the last component. H alone gives 1 to 2, while E and H together give 0 to
  // 2 in the database test below.
  EXPECT_EQ(run.CompFirst, 1);
  EXPECT_EQ(run.CompEnd, 2);
  EXPECT_EQ(run.Job.TimeOn, 1001);
  // The file has no key for the off time, so 400 is the default.
  EXPECT_EQ(run.Job.TimeOff, 400);
  // ComChan=3 in the file becomes a bit: 1 shifted left by 3 is 8.
  EXPECT_EQ(run.Job.ComChan, 8u);
  EXPECT_FALSE(run.Job.DataBase);
  EXPECT_EQ(run.Job.EDataBaseFile, "");  // read only for a job with a database
  // Measurement block: [MAIN]'s *_izm keys over the record's lists.
  const TRpuSettings m = run.MeasureBlock;
  EXPECT_EQ(m.Span, 100000);
  EXPECT_EQ(m.HalfSpan, 50000);
  // REF and ATT keys hold list indexes, not levels. REF index 3 gives 60 and index 4 gives 70 in
  // the search block; ATT index 2 gives 20.
  EXPECT_EQ(m.RefLevel, 60);
  EXPECT_EQ(m.Att, 20);
  EXPECT_EQ(m.RBW, 3000);
  EXPECT_EQ(m.VBW, 300);  // an old bandwidth code
  EXPECT_EQ(m.FilterOrder, 1);
  // The file's index number isn't passed on as it stands: Index_izm=1 gives 3 here, and
  // IndexScan=0 gives 2 in the search block.
  EXPECT_EQ(m.SpecMode, 3);
  EXPECT_EQ(m.SweepMode, 0);
  // The first sub-job is loaded: search block, band, threshold, correction block.
  EXPECT_EQ(run.SubJobIndex, 0);
  EXPECT_EQ(run.Sub.Name, "Полоса 1");
  EXPECT_EQ(run.Sub.Fmin, 30000000);
  EXPECT_EQ(run.Sub.Fmax, 80000000);
  EXPECT_EQ(run.FirstFreq, 30000000);
  // The file writes 6,5 with a decimal comma.
  EXPECT_DOUBLE_EQ(run.Sub.Squelch, 6.5);
  const TRpuSettings s = run.Sub.SearchBlock, c = run.Sub.ModeBlock;
  EXPECT_EQ(s.Span, 2000000);
  EXPECT_EQ(s.RefLevel, 70);
  EXPECT_EQ(s.Att, 10);
  // RBWScan=3 gives 10000, while VBW_izm=3 gave 300 above: the same small number means different
  // widths for the two keys.
  EXPECT_EQ(s.RBW, 10000);
  EXPECT_EQ(s.FilterOrder, 1);
  EXPECT_EQ(s.SpecMode, 2);
  EXPECT_EQ(c.Span, 50000);
  // The sub-job has no reference or attenuator key of its own for correction, so the correction
  // block shares the search block's indexes. Span and RBW come from SpanMode and RBWMode.
  EXPECT_EQ(c.RefIdx, s.RefIdx);
  EXPECT_EQ(c.AttIdx, s.AttIdx);
  EXPECT_EQ(c.RBW, 300);
  // The second sub-job with the run's defaults.
  ASSERT_NE(run.SelectSubJob(1), nullptr);
  // Selecting a sub-job also raises the record's Restart flag.
  EXPECT_EQ(FlagGet(r.rec.Restart), 1);
  EXPECT_EQ(run.Sub.Fmin, 100000000);
  // [Полоса 2] sets nothing but Fmin, so the values from here on are defaults.
  EXPECT_EQ(run.Sub.Fmax, 1000000000);
  EXPECT_DOUBLE_EQ(run.Sub.Squelch, 7);
  const TRpuSettings s2 = run.Sub.SearchBlock;
  EXPECT_EQ(s2.Span, 1000000);
  EXPECT_EQ(s2.RefLevel, 100);  // index 7
  EXPECT_EQ(s2.SweepTime, 400);
  EXPECT_EQ(s2.SweepCount, 5);
  // Valid indexes are 0 and 1; one past the end yields null.
  EXPECT_EQ(run.SelectSubJob(2), nullptr);
  EXPECT_EQ(results.ResultsPath, run.JobDir + "Полоса.brn");
}

TEST_F(JobRunLoad, JobsThatCannotRunAreRefused) {
  // box is the expected message as caption|text. In the first case [Sweep] alone leaves no
  // sub-job, and in the last one a bad span in [A] refuses the whole job although [B] follows.
  struct Case {
    const char* what;
    const char* file;
    const char* box;
  } cases[] = {
      {"no sub-jobs", "[MAIN]\r\nE-comp=1\r\n[Sweep]\r\nEnd=\r\n", "Ошибка загрузки|В файле отсутствуют подзадания!"},
      {"no component", "[MAIN]\r\n[A]\r\n", "Ошибка загрузки|В задании не выбрана ни одна составляющая поля!"},
      {"span of zero", "[MAIN]\r\nE-comp=1\r\n[A]\r\nSpanScan=0\r\n[B]\r\n",
       "Ошибка загрузки|Подзадание 'A': полосу нельзя пройти кадрами (проверьте полосу обзора)."},
  };
  for (const Case& c : cases) {
    orvtest::WriteFile(path, c.file);
    // The reply is queued before the load, since the message box comes up inside LoadJobFile.
    script->Answer("");
    EXPECT_FALSE(run.LoadJobFile(path, true)) << c.what;
    EXPECT_EQ(script->Lines(), (std::vector<std::string>{c.box})) << c.what;
  }
}

TEST_F(JobRunLoad, BeforeThePanelTellsItsPointsOnlyTheSpanIsJudged) {
  // With zero points the default span still loads, but a span of zero is refused without needing
  // the point count.
  r.rec.Points = 0;
  orvtest::WriteFile(path, "[MAIN]\r\nE-comp=1\r\n[A]\r\n");
  EXPECT_TRUE(run.LoadJobFile(path, true));
  orvtest::WriteFile(path, "[MAIN]\r\nE-comp=1\r\n[A]\r\nSpanScan=0\r\n");
  EXPECT_FALSE(run.LoadJobFile(path, true));
}

TEST_F(JobRunLoad, ADatabaseJobNamesItsFiles) {
  orvtest::WriteFile(path, "[MAIN]\r\nE-comp=1\r\nH-comp=1\r\nDataBase=1\r\nEDataBaseFile=x.Edb\r\n"
                           "HDataBaseFile=x.Hdb\r\n[A]\r\n");
  ASSERT_TRUE(run.LoadJobFile(path, true));
  // The same EDataBaseFile key that was ignored with DataBase=0 is read here.
  EXPECT_TRUE(run.Job.DataBase);
  EXPECT_EQ(run.Job.EDataBaseFile, "x.Edb");
  EXPECT_EQ(run.Job.HDataBaseFile, "x.Hdb");
  EXPECT_EQ(run.CompFirst, 0);
  EXPECT_EQ(run.CompEnd, 2);
  EXPECT_FALSE(run.UseBackgroundDB);
}

// A job file that another writer changed between two loads is loaded afresh, even when
// the change keeps its length: at once, or after the file stood a while and with its
// old modification time set again by the writer.
TEST_F(JobRunLoad, ASecondLoadSeesTheJobFileAsItIsNow) {
  const std::string before = "[MAIN]\r\nE-comp=1\r\n[A]\r\nFmin=00.030.000.000\r\n[B]\r\n";
  // Differs from before in one digit of Fmin and one letter of a section name, so the file's size
  // can't give the change away.
  const std::string after = "[MAIN]\r\nE-comp=1\r\n[A]\r\nFmin=00.040.000.000\r\n[C]\r\n";
  for (bool keepTimes : {false, true}) {
    SCOPED_TRACE(keepTimes ? "later, time set back" : "at once");
    orvtest::WriteFile(path, before);
    struct stat old {};
    ASSERT_EQ(::stat(path.c_str(), &old), 0);
    if (keepTimes) orvtest::LetFileStand(path);
    ASSERT_TRUE(run.LoadJobFile(path, true));
    EXPECT_EQ(run.Sub.Fmin, 30000000);
    EXPECT_EQ(run.SubJobs, (std::vector<std::string>{"A", "B"}));
    orvtest::WriteFile(path, after);
    if (keepTimes) {
      // utimensat takes the access time first, then the modification time. The call must follow
      // the write, which sets a new modification time itself.
      const timespec times[2] = {old.st_atim, old.st_mtim};
      ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    ASSERT_TRUE(run.LoadJobFile(path, true));
    EXPECT_EQ(run.Sub.Fmin, 40000000);
    EXPECT_EQ(run.SubJobs, (std::vector<std::string>{"A", "C"}));
  }
}

}  // namespace

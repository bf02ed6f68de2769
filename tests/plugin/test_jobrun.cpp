// The job run against a simulated receiver: the start's checks, the operations in
// their order per component, prompts and pauses of the device power, the end with its
// reason and text, the panel locked and unlocked, and the results written.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "clock.h"
#include "inifile.h"
#include "jobrun.h"
#include "orvantdata.h"
#include "test_results_util.h"
#include "window_lookup.h"

using namespace orv;
using orvtest::Sig;

namespace {

// Records what the run asks of the procedures, in order.
class FakeProcedures : public TRunProcedures {
 public:
  // Entries read as operation and component letter, such as "verify H"; the tone stop has no
  // letter.
  std::vector<std::string> calls;
  std::function<void(TJobRun&, const std::string&)> during;  // runs inside each call
  bool dspOk = true;
  // The comma records the call first and then returns dspOk, so a failed initialisation still
  // appears in calls.
  bool InitDspAndNoiseMeter(TJobRun& r) override { return Call(r, "dsp"), dspOk; }
  void CreateDatabase(TJobRun& r) override { Call(r, "db"); }
  void SearchWithDatabase(TJobRun& r) override { Call(r, "scan1"); }
  void Search(TJobRun& r) override { Call(r, "scan2"); }
  void Verify(TJobRun& r) override { Call(r, "verify"); }
  void Correct(TJobRun& r) override { Call(r, "correct"); }
  void Measure(TJobRun& r) override { Call(r, "measure"); }
  void MeasureNoise(TJobRun& r) override { Call(r, "noise"); }
  void StopTone() override { calls.push_back("tone off"); }
  // The span is read from the receiver record at the moment of the call, which shows what the run
  // had set before handing over.
  void MeasureOneSignal(TJobRun& r, int row) override {
    Call(r, "one signal " + std::to_string(row) + " span " + std::to_string(int64_t(r.Receiver().Record().Settings.Span)));
  }
  void MeasureOneNoise(TJobRun& r, int row) override {
    Call(r, "one noise " + std::to_string(row) + " span " + std::to_string(int64_t(r.Receiver().Record().Settings.Span)));
  }

 private:
  // The entry is made before the hook runs, so a call whose hook throws or stops the run is still
  // counted.
  void Call(TJobRun& r, const std::string& what) {
    calls.push_back(what + " " + CompLetter(r.CompIndex));
    if (during) during(r, what + " " + CompLetter(r.CompIndex));
  }
};

// Records the prompts and wait notices.
class FakeOperator : public TOperatorPort {
 public:
  std::vector<std::string> prompts;
  std::vector<bool> answers;  // next prompt answers; none left: OK
  int waits = 0, hides = 0, pumps = 0;
  // Text, second line and colour are joined with bars so that one string comparison covers the
  // whole prompt. Answers are used up from the front.
  bool ShowWarning(const std::string& text, const std::string& second, uint32_t colour) override {
    prompts.push_back(text + "|" + second + "|" + std::to_string(colour));
    if (answers.empty()) return true;
    bool a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  void ShowWait(const std::string& c, const std::string& a, const std::string& b) override {
    ++waits;
    wait = c + "|" + a + "|" + b;
  }
  void HideWait() override { ++hides; }
  void ProcessMessages() override { ++pumps; }
  // Keeps the latest notice; earlier ones survive only in the waits count.
  std::string wait;
};

// Of the operation marks only the zone calculation is recorded, so the exact event lists in the
// tests don't change with the other operations.
class FakeView : public TRunView {
 public:
  std::vector<std::string> events;
  void EnterRunState() override { events.push_back("enter"); }
  void LeaveRunState() override { events.push_back("leave"); }
  void ShowState(const std::string& s) override { events.push_back("state " + s); }
  void MarkOperation(TRunOperation op) override {
    if (op == opCalc) events.push_back("mark calc");
  }
};

// Sets up a complete job run in a scratch directory: ini files, a job file, scripted dialog
// answers and fakes for the receiver, operator, procedures and view. Tests change job, subJobs,
// span or loadOk and the loaders hand these over at the next load, so a change takes effect with
// the next Start.
class JobRun : public orvtest::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    // Pauses run a thousand times shorter. The scale outlives the fixture, so TearDown puts it
    // back to 1.
    SetTimeScale(0.001);
    // Window registrations of this test alone: the sibling program one of them stands
    // for must not refuse the runs of tests beside it.
    std::filesystem::create_directories(dir / "rt");
    // Copied into a string because the pointer from getenv may no longer be valid after the setenv
    // below.
    if (const char* d = std::getenv("ORVANT_RUNTIME_DIR")) oldRuntime_ = d;
    ::setenv("ORVANT_RUNTIME_DIR", (dir / "rt").c_str(), 1);
    dobj::SysDir = dir.string() + "/";
    // The script answers the dialogs with button numbers: 6 is Yes and 7 is No.
    script = std::make_unique<orvtest::DialogScript>(dir, "6");
    std::filesystem::create_directories(dir / "brena");
    prog = dir.string() + "/";
    orvtest::WriteFile(dir / "AFU.ini", "[Antenna:A1]\r\n1=10\r\n");
    orvtest::WriteFile(dir / "orvant.ini", "[Brena]\r\nSelect=Задание_1\r\n");
    orvtest::WriteFile(dir / "brena" / "Задание_1.jbf", "[MAIN]\r\n");
    data = std::make_unique<TOrvantData>((dir / "AFU.ini").string(), &r.rec);
    results.SignalData = data.get();
    results.Rec = &r.rec;
    // Tuning asked for through the results reaches the same fake receiver that the run uses.
    results.OnTune = [this](int64_t f) { rx.SetFreq(f); };
    run.ProgDir = prog;
    run.JobDir = prog + "brena/";
    run.IniPath = prog + "orvant.ini";
    run.Procedures = &procs;
    run.View = &view;
    run.JobLoader = [this](TJobRun& j, const std::string& path) {
      // Noted before the loadOk check, so a load that fails is recorded too.
      loaded.push_back(path);
      if (!loadOk) return false;
      j.Job = job;
      j.SubJobs = subJobs;
      return true;
    };
    // Sub-job 0 covers 1 to 2 MHz and sub-job 1 covers 2 to 4 MHz. Both take their span from the
    // fixture, so setting span to 0 spoils the job at its first sub-job.
    run.SubJobLoader = [this](TJobRun& j, const std::string&, int i) {
      j.Sub.SearchBlock.Span = span;
      j.Sub.SearchBlock.HalfSpan = span / 2;
      j.Sub.SearchBlock.FilterOrder = 1;
      j.Sub.Fmin = 1000000 * (i + 1);
      j.Sub.Fmax = 2000000 * (i + 1);
      return true;
    };
    job.EComp = job.HComp = true;
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp: the script was built on the scratch directory and goes
    // before the base fixture's teardown.
    script.reset();
    SetTimeScale(1);
    dobj::SysDir.clear();
    // A variable that was unset before must be unset again; an empty value would not be the same
    // state.
    if (oldRuntime_) ::setenv("ORVANT_RUNTIME_DIR", oldRuntime_->c_str(), 1);
    else ::unsetenv("ORVANT_RUNTIME_DIR");
    ScratchTest::TearDown();
  }
  std::optional<std::string> oldRuntime_;
  // The end text the run showed last.
  std::string EndText() {
    // Takes the last dialog of any kind, as caption, bar and text. End messages have no caption
    // and therefore begin with the bar.
    auto lines = script->Lines();
    return lines.empty() ? "" : lines.back();
  }
  // Procedure calls without the tone stop.
  std::vector<std::string> Calls() {
    std::vector<std::string> v;
    for (auto& c : procs.calls)
      if (c != "tone off") v.push_back(c);
    return v;
  }
  int Count(const std::vector<std::string>& v, const std::string& s) {
    return int(std::count(v.begin(), v.end(), s));
  }

  std::string prog;
  orvtest::TestRecord r;
  // Works on r.rec, so r has to be declared first.
  orvtest::FakeReceiver rx{r.rec};
  FakeOperator op;
  FakeProcedures procs;
  FakeView view;
  TResultsModel results;
  std::unique_ptr<TOrvantData> data;
  // Refers to rx, op and results, which must therefore stand above it. Because it keeps referring
  // to the same objects, a test may assign a fresh FakeOperator to op and the run sees the emptied
  // one.
  TJobRun run{rx, op, results};
  std::unique_ptr<orvtest::DialogScript> script;
  TRunJobParams job;
  std::vector<std::string> subJobs{"Band 1", "Band 2"};
  std::vector<std::string> loaded;
  bool loadOk = true;
  // Must be positive for the job to load; 0 means the band can't be stepped through in frames.
  int64_t span = 1000000;
};

TEST_F(JobRun, OperationsRunInTheirOrderAndTheZoneCalculationOnceAfterTheLast) {
  // A script that exits at once takes the place of the outside program, so the zone calculation
  // starts without an error and the run ends with the ordinary text.
  orvtest::WriteFile(dir / "Brena-D.exe", "#!/bin/sh\nexit 0\n");
  std::filesystem::permissions(dir / "Brena-D.exe", std::filesystem::perms::owner_all);
  struct Case {
    bool e, h;
    std::vector<std::string> calls;
  } cases[] = {
      {true, true,
       {"dsp E", "scan2 E", "verify E", "correct E", "measure E", "noise E", "dsp H", "scan2 H",
        "verify H", "correct H", "measure H", "noise H"}},
      {true, false, {"dsp E", "scan2 E", "verify E", "correct E", "measure E", "noise E"}},
      {false, true, {"dsp H", "scan2 H", "verify H", "correct H", "measure H", "noise H"}},
  };
  // The fake search finds nothing, yet verification and the later steps are still called: a run
  // that includes a search isn't refused for empty tables.
  run.Ops = {true, true, true, true, true, true};
  for (const Case& c : cases) {
    procs.calls.clear();
    view.events.clear();
    job.EComp = c.e;
    job.HComp = c.h;
    // Answer also starts the dialog log afresh, which the exact comparisons of Lines after several
    // runs rely on.
    script->Answer("6");
    ASSERT_TRUE(run.Start());
    EXPECT_EQ(Calls(), c.calls);
    // One mark even when both components ran: the calculation belongs to the run, not to a
    // component.
    EXPECT_EQ(Count(view.events, "mark calc"), 1) << c.e << c.h;
    EXPECT_EQ(EndText(), "|Задание завершено!");
  }
  // With the background database the search reads it instead of switching the device.
  procs.calls.clear();
  job.EComp = true;
  job.HComp = false;
  job.DataBase = true;
  run.Ops = {};
  run.Ops.Find = true;
  script->Answer("6");
  ASSERT_TRUE(run.Start());
  // No "dsp" entry comes first, because a run that only searches doesn't initialise the DSP
  // module.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"scan1 E"}));
  // A background-database run builds the database and nothing else, without a question.
  procs.calls.clear();
  // Find is still set from the run above, so this also shows that building the database takes
  // precedence over a search.
  run.Ops.CreatingDB = true;
  script->Answer("");
  ASSERT_TRUE(run.Start());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"db E"}));
  EXPECT_EQ(script->Lines(), (std::vector<std::string>{"|Задание завершено!"}));
}

TEST_F(JobRun, TheRunLocksThePanelPromptsForEachAntennaAndUnlocks) {
  r.rec.AfuE.antenna.name = "A1";
  // With no antenna chosen the prompt names the field component in brackets in place of the
  // antenna.
  r.rec.AfuH.antenna.name = "Нет";  // the antenna-path choice's word for none
  run.Ops.Find = true;
  run.Ops.Calibrate = true;
  ASSERT_TRUE(run.Start());
  EXPECT_EQ(op.prompts, (std::vector<std::string>{
                            "Подсоедините\nк анализатору\nантенну: №1|A1|255",
                            "Подсоедините\nк анализатору\nантенну: №2|(магнитная составляющая)|255"}));
  ASSERT_GE(rx.log.size(), 3u);
  // The lock has to be the first thing sent and the unlock the last, with calibration directly
  // after the lock.
  EXPECT_EQ(rx.log[0], "enabled 0");
  EXPECT_EQ(rx.log[1], "calibrate");
  EXPECT_EQ(rx.log.back(), "enabled 1");
  // Two components with two sub-jobs each still give one reset and one mode change for the whole
  // run.
  EXPECT_EQ(Count(rx.log, "reset"), 1);
  EXPECT_EQ(Count(rx.log, "specmode 0"), 1);
  // The view leaves its run state before the final text is shown.
  EXPECT_EQ(view.events, (std::vector<std::string>{"enter", "leave", "state Задание завершено!"}));
  EXPECT_EQ(script->Lines(), (std::vector<std::string>{
                                 "Вопрос|Вы действительно хотите выполнить задание?",
                                 "|Задание завершено!"}));
  EXPECT_FALSE(run.Running);
  EXPECT_EQ(run.EndReason, erDone);
  EXPECT_EQ(run.Caption, "Задание: Задание_1");
  EXPECT_EQ(PluginModeGet(r.rec), 0u);  // reset at the end
  // The job was loaded from the job folder with the current job's name.
  EXPECT_EQ(loaded, (std::vector<std::string>{prog + "brena/Задание_1.jbf"}));
}

TEST_F(JobRun, StopEndsTheRunAndASecondRunCompletes) {
  run.Ops.Find = true;
  run.Ops.Ver = true;
  procs.during = [](TJobRun& j, const std::string& what) {
    // Stops from inside the first operation; what remains of E and the whole of H must then be
    // skipped.
    if (what == "scan2 E") j.Stop();
  };
  ASSERT_TRUE(run.Start());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"scan2 E"}));
  EXPECT_EQ(EndText(), "|Задание остановлено оператором!");
  // The abort request doesn't outlast its run, and the second Start below gets through to the end.
  EXPECT_EQ(FlagGet(r.rec.AbortRun), 0);
  EXPECT_EQ(rx.log.back(), "enabled 1");
  procs.during = nullptr;
  procs.calls.clear();
  script->Answer("6");
  ASSERT_TRUE(run.Start());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"scan2 E", "verify E", "scan2 H", "verify H"}));
  EXPECT_EQ(EndText(), "|Задание завершено!");
}

TEST_F(JobRun, EachFailureEndsWithItsOwnText) {
  // The procedures report failure in three ways: by setting EndReason, by returning false, or by
  // throwing. The run has to turn each into an end text and still unlock the panel.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* text;
  } cases[] = {
      {"database record unreadable",
       [&] { procs.during = [](TJobRun& j, const std::string&) { j.EndReason = erBackgroundRead; }; },
       "|Задание снято из-за ошибки чтения БД радиозагрузки!"},
      {"database frame mismatch",
       [&] { procs.during = [](TJobRun& j, const std::string&) { j.EndReason = erBackgroundFrame; }; },
       "|Задание снято из-за несоответствия БД радиозагрузки!"},
      {"cancelled antenna prompt", [&] { op.answers = {false}; },
       "|Задание остановлено оператором!"},
      {"acquisition stopped under the run",
       [&] { procs.during = [this](TJobRun&, const std::string&) { FlagSet(r.rec.StopAcq, 1); }; },
       "|Задание остановлено оператором!"},
      {"DSP module", [&] { procs.dspOk = false; },
       "|Задание снято из-за ошибки модуля ЦОС или измерителя шума!"},
      {"table-store error",
       [&] { procs.during = [](TJobRun&, const std::string&) { throw dobj::EIUS("сбой"); }; },
       "|Задание снято из-за ошибки таблицы результатов!"},
  };
  run.Ops.Find = true;
  // Measuring makes "dsp E" the first call, so that is where the hooks of these cases take effect.
  run.Ops.Izmer = true;
  for (const Case& c : cases) {
    // Assigned in place: calls, hook and dspOk return to their defaults while run.Procedures still
    // points at the same object.
    procs = FakeProcedures{};
    op.answers.clear();
    // Left at 1 by the stopped-acquisition case, the flag would end the following runs as well.
    FlagSet(r.rec.StopAcq, 0);
    rx.log.clear();
    c.arrange();
    script->Answer("6");
    // Start returns true even though the run fails. It tells that a run took place; the outcome is
    // in the end text.
    ASSERT_TRUE(run.Start()) << c.what;
    EXPECT_EQ(EndText(), c.text) << c.what;
    EXPECT_EQ(rx.log.back(), "enabled 1") << c.what;
    EXPECT_FALSE(run.Running);
    // The reason is put back once the text has been shown, so it can't block what is started next.
    EXPECT_EQ(run.EndReason, erDone);
    // Nothing ran after the failure.
    EXPECT_LE(Calls().size(), 1u) << c.what;
  }
}

TEST_F(JobRun, StartRefusals) {
  // No operation ticked.
  run.Power = 1;
  EXPECT_FALSE(run.Start());
  // Even a refused Start forgets the known power state. -1 equals neither on nor off, so the next
  // switching can't be skipped as already done.
  EXPECT_EQ(run.Power, -1);
  EXPECT_EQ(script->Lines(), (std::vector<std::string>{"ВНИМАНИЕ!|Не выбрано ни одной операции для выполнения!"}));
  // The question answered No.
  run.Ops.Ver = true;
  script->Answer("7");
  EXPECT_FALSE(run.Start());
  // The separate test program is open.
  {
    // The registration lasts until the end of this block, and the start further down is no longer
    // refused.
    WindowRegistration w("TJBF1", " ОРВАНТ - ТЕСТ");
    script->Answer("6");
    EXPECT_FALSE(run.Start());
    EXPECT_EQ(EndText(), "ВНИМАНИЕ!|Сначала закройте программу ОРВАНТ-ТЕСТ");
  }
  // None of the refusals above may have touched the receiver, not even to lock the panel.
  EXPECT_TRUE(rx.log.empty());
  EXPECT_TRUE(Calls().empty());
  // A start while a run is under way.
  bool second = true;
  procs.during = [&](TJobRun& j, const std::string&) { second = j.Start(); };
  results.Tables.Define();
  // Verification without a search needs signals, so both components get one; otherwise they would
  // be skipped and the hook would not run.
  results.Tables.AddSignal(kCompE, Sig(1000000, 30));
  results.Tables.AddSignal(kCompH, Sig(1000000, 30));
  script->Answer("6");
  ASSERT_TRUE(run.Start());
  EXPECT_FALSE(second);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"verify E", "verify H"}));
}

TEST_F(JobRun, JobsThatCannotRunAreRefusedWhenLoaded) {
  // Each row lists the boxes between the question and the end text. Faults in the job's contents
  // give two, the particular reason and then the general load error; the others give one.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::vector<std::string> boxes;
  } cases[] = {
      {"no job selected", [&] { orvtest::WriteFile(dir / "orvant.ini", "[Brena]\r\n"); },
       {"ЗАДАНИЕ НЕ ВЫБРАНО!|Выберите задание!"}},
      {"job file missing", [&] { std::filesystem::remove(dir / "brena" / "Задание_1.jbf"); },
       {"|Файл задания не найден!"}},
      {"unreadable", [&] { loadOk = false; }, {"|Ошибка загрузки файла задания!"}},
      {"no sub-jobs", [&] { subJobs.clear(); },
       {"Ошибка загрузки|В файле отсутствуют подзадания!", "|Ошибка загрузки файла задания!"}},
      {"no component", [&] { job.EComp = job.HComp = false; },
       {"Ошибка загрузки|В задании не выбрана ни одна составляющая поля!",
        "|Ошибка загрузки файла задания!"}},
      {"zero span", [&] { span = 0; },
       {"Ошибка загрузки|Подзадание 'Band 1': полосу нельзя пройти кадрами (проверьте полосу обзора).",
        "|Ошибка загрузки файла задания!"}},
  };
  run.Ops.Find = true;
  for (const Case& c : cases) {
    // Everything a case may have spoiled is restored first, so the rows don't depend on their
    // order.
    orvtest::WriteFile(dir / "orvant.ini", "[Brena]\r\nSelect=Задание_1\r\n");
    orvtest::WriteFile(dir / "brena" / "Задание_1.jbf", "[MAIN]\r\n");
    loadOk = true;
    subJobs = {"Band 1", "Band 2"};
    job.EComp = job.HComp = true;
    span = 1000000;
    rx.log.clear();
    procs.calls.clear();
    c.arrange();
    script->Answer("6");
    // The job is loaded after the question is answered, inside the run. A bad job therefore ends a
    // started run rather than making Start return false.
    ASSERT_TRUE(run.Start()) << c.what;
    std::vector<std::string> want{"Вопрос|Вы действительно хотите выполнить задание?"};
    want.insert(want.end(), c.boxes.begin(), c.boxes.end());
    want.push_back("|Задание снято из-за ошибки загрузки файла задания!");
    EXPECT_EQ(script->Lines(), want) << c.what;
    EXPECT_TRUE(Calls().empty()) << c.what;
    // The panel was already locked when the load failed, so this path has to unlock it too.
    EXPECT_EQ(rx.log.back(), "enabled 1") << c.what;
  }
}

TEST_F(JobRun, AComponentWithoutSignalsIsSkippedWithItsWarning) {
  results.Tables.Define();
  // Only H gets a signal. The empty E table costs a warning, not the run, which still ends as
  // completed.
  results.Tables.AddSignal(kCompH, Sig(3000000, 30));
  run.Ops.Ver = true;
  ASSERT_TRUE(run.Start());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"verify H"}));
  EXPECT_EQ(script->Lines(), (std::vector<std::string>{
                                 "Вопрос|Вы действительно хотите выполнить задание?",
                                 "ВНИМАНИЕ|В списке нет сигналов для выполнения задания! (электрическая составляющая)",
                                 "|Задание завершено!"}));
  // Only H was prompted for.
  ASSERT_EQ(op.prompts.size(), 1u);
  // rfind with position 0 tests for a prefix; the antenna name after it doesn't matter here.
  EXPECT_EQ(op.prompts[0].rfind("Подсоедините\nк анализатору\nантенну: №2", 0), 0u);
}

// Loading the job for a run empties no table, for a search or a database build
// either: only a search empties its own component's table, when it starts.
TEST_F(JobRun, TheRunItselfEmptiesNoSignalTable) {
  results.Tables.Define();
  results.Tables.AddSignal(kCompE, Sig(1000000, 30));
  results.Tables.AddSignal(kCompH, Sig(2000000, 30));
  struct Case {
    const char* what;
    TRunOps ops;
  } cases[] = {
      {"verification", [] { TRunOps o; o.Ver = true; return o; }()},
      {"search", [] { TRunOps o; o.Find = true; return o; }()},
      {"database", [] { TRunOps o; o.CreatingDB = true; return o; }()},
  };
  // The fake procedures leave the tables alone, so a lost row could only have been removed by the
  // run itself.
  for (const Case& c : cases) {
    run.Ops = c.ops;
    script->Answer("6");
    ASSERT_TRUE(run.Start()) << c.what;
    EXPECT_EQ(results.Tables.Count(kCompE), 1) << c.what;
    EXPECT_EQ(results.Tables.Count(kCompH), 1) << c.what;
  }
}

TEST_F(JobRun, AJobRefusedAtItsLoadLeavesTheResultsAndTheirFileAsTheyWere) {
  const auto file = dir / "brena" / "Задание_1.brn";
  results.Tables.Define();
  results.Tables.AddSignal(kCompE, Sig(1000000, 30));
  results.Tables.AddSignal(kCompH, Sig(2000000, 30));
  run.Ops.Ver = true;
  // A good verification run comes first, leaving a results file for the refused runs to endanger.
  ASSERT_TRUE(run.Start());
  ASSERT_EQ(EndText(), "|Задание завершено!");
  // The job can no longer be stepped; a search run is refused when it loads.
  struct Case {
    const char* what;
    std::function<void()> arrange;
  } cases[] = {
      {"zero span", [&] { span = 0; }},
      {"no component", [&] { job.EComp = job.HComp = false; }},
      {"no sub-jobs", [&] { subJobs.clear(); }},
  };
  for (const Case& c : cases) {
    span = 1000000;
    job.EComp = job.HComp = true;
    subJobs = {"Band 1", "Band 2"};
    c.arrange();
    // The refused runs are searches, the kind of run that would replace the tables if it got as
    // far as searching.
    run.Ops = {};
    run.Ops.Find = true;
    procs.calls.clear();
    script->Answer("6");
    ASSERT_TRUE(run.Start()) << c.what;
    EXPECT_EQ(EndText(), "|Задание снято из-за ошибки загрузки файла задания!") << c.what;
    EXPECT_TRUE(Calls().empty()) << c.what;
    // What was found is still there, and a later save (a switch, the window's close)
    // writes it, not empty tables.
    EXPECT_EQ(results.Tables.Count(kCompE), 1) << c.what;
    EXPECT_EQ(results.Tables.Count(kCompH), 1) << c.what;
    // Saving after the refusal must write the kept rows to this job's file; it is read back into
    // separate tables to prove it.
    ASSERT_TRUE(results.SaveResults()) << c.what;
    TResultTables back;
    ASSERT_TRUE(back.Load(file.string())) << c.what;
    EXPECT_EQ(back.Count(kCompE), 1) << c.what;
    EXPECT_EQ(back.Count(kCompH), 1) << c.what;
  }
}

TEST_F(JobRun, ResultsAreWrittenOnTheSwitchToHAndAtTheEnd) {
  const auto file = dir / "brena" / "Задание_1.brn";
  results.Tables.Define();
  results.Tables.AddSignal(kCompE, Sig(1000000, 30));
  results.Tables.AddSignal(kCompH, Sig(2000000, 30));
  // Tells whether the results file already existed when work on H began.
  bool atH = false;
  procs.during = [&](TJobRun&, const std::string& what) {
    if (what == "verify H") atH = std::filesystem::exists(file);
  };
  run.Ops.Ver = true;
  ASSERT_TRUE(run.Start());
  EXPECT_TRUE(atH);
  // Under a search the switch writes nothing; the end of the run does.
  std::filesystem::remove(file);
  procs.calls.clear();
  // atH is still true from the first run, so it can turn false only if this hook looks for the
  // file and doesn't find it.
  procs.during = [&](TJobRun& j, const std::string& what) {
    if (what == "scan2 H") atH = std::filesystem::exists(file);
    if (what.rfind("scan2", 0) == 0) {
      // As a search does: its component's table emptied, then what it finds.
      j.Results().ClearSignals();
      j.Results().Tables.AddSignal(j.CompIndex, Sig(5000000, 30));
    }
  };
  run.Ops = {};
  run.Ops.Find = true;
  script->Answer("6");
  ASSERT_TRUE(run.Start());
  EXPECT_FALSE(atH);
  TResultTables back;
  ASSERT_TRUE(back.Load(file.string()));
  EXPECT_EQ(back.Signals(kCompE), results.Tables.Signals(kCompE));
  EXPECT_EQ(back.Signals(kCompH), results.Tables.Signals(kCompH));
  // One row means the 2 MHz signal from before the search is gone and the new one wasn't merely
  // added.
  EXPECT_EQ(back.Count(kCompH), 1);
}

TEST_F(JobRun, DevicePower) {
  // Nothing happens when the state already matches. Otherwise manual switching asks the operator
  // with no wait notice, and automatic switching waits, showing a notice only above 1000: 1000
  // gives none, 1001 gives one.
  struct Case {
    bool manual;
    int32_t timeOn;
    int before, on;
    int prompts, waits;
  } cases[] = {
      {false, 1000, -1, 1, 0, 0},
      {false, 1001, -1, 1, 0, 1},
      {false, 5000, 1, 1, 0, 0},   // already on: nothing
      {true, 5000, -1, 1, 1, 0},
      {true, 5000, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    op = FakeOperator{};
    run.Job.ManComm = c.manual;
    run.Job.TimeOn = c.timeOn;
    run.Job.TimeOff = c.timeOn;
    run.Power = c.before;
    run.SetDevicePower(c.on, true);
    EXPECT_EQ(run.Power, c.on);
    EXPECT_EQ(int(op.prompts.size()), c.prompts) << c.timeOn << c.manual;
    EXPECT_EQ(op.waits, c.waits) << c.timeOn << c.manual;
    // Every notice shown must be taken down again.
    EXPECT_EQ(op.hides, c.waits);
    if (c.waits) {
      EXPECT_EQ(op.wait, "ЖДИТЕ...|Пауза включения|коммутатора");
    }
  }
  op = FakeOperator{};
  run.Job.ManComm = true;
  run.Power = 1;
  // Declining the switch-off prompt counts as the operator stopping the run.
  op.answers = {false};
  run.SetDevicePower(0, true);
  EXPECT_EQ(op.prompts, (std::vector<std::string>{"Выключите\nисследуемое\nустройство||65280"}));
  EXPECT_EQ(run.EndReason, erOperatorStop);
}

TEST_F(JobRun, PausesAreSlicedServedAndBounded) {
  op = FakeOperator{};
  EXPECT_TRUE(run.Pause(1001));
  // The pause is served in slices of 20, and 1001 holds 50 full ones, so messages are processed at
  // least 50 times.
  EXPECT_GE(op.pumps, 50);
  // An end reason cuts a pause short.
  op = FakeOperator{};
  run.EndReason = erOperatorStop;
  // The end reason is looked at before the first slice, hence no message processing at all.
  EXPECT_FALSE(run.Pause(100000));
  EXPECT_EQ(op.pumps, 0);
  run.EndReason = erDone;
  // A huge pause is bounded.
  SetTimeScale(0);
  op = FakeOperator{};
  EXPECT_TRUE(run.Pause(INT64_MAX));
  // INT64_MAX is cut to kMaxRunPause, and the slice count shows exactly that limit.
  EXPECT_EQ(op.pumps, int(kMaxRunPause / 20));
}

TEST_F(JobRun, ZoneCalculationStartsTheOutsideProgram) {
  const auto prog_ = dir / "Brena-D.exe";
  // The script writes its argument and working directory to a temporary name and then renames it,
  // so the loop below can't read a half-written file.
  orvtest::WriteFile(prog_, "#!/bin/sh\necho \"$1|$(pwd)/\" > \"" + (dir / "args.txt").string() + ".tmp\"\nmv \"" +
                                (dir / "args.txt").string() + ".tmp\" \"" + (dir / "args.txt").string() + "\"\n");
  std::filesystem::permissions(prog_, std::filesystem::perms::owner_all);
  ASSERT_TRUE(run.RunZoneCalculation());
  std::string args;
  // The program runs on its own and isn't waited for, so its file is polled for up to 500 times 10
  // ms, about five seconds.
  for (int i = 0; i < 500 && args.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    args = orvtest::ReadFile(dir / "args.txt");
  }
  // Before any run has started, the argument is demo.brn in the program folder, which is also the
  // working directory.
  EXPECT_EQ(args, prog + "demo.brn|" + prog + "\n");
  EXPECT_TRUE(script->Lines().empty());
  // Without the program: its message, and the run says so at its end.
  std::filesystem::remove(prog_);
  EXPECT_FALSE(run.RunZoneCalculation());
  EXPECT_EQ(script->Lines(), (std::vector<std::string>{
                                 "ОШИБКА|Ошибка при вызове программы расчета параметров АЭП 'БРЕНА-Дельта'!"}));
  results.Tables.Define();
  results.Tables.AddSignal(kCompE, Sig(1000000, 30));
  results.Tables.AddSignal(kCompH, Sig(1000000, 30));
  run.Ops.Calc = true;
  script->Answer("6");
  ASSERT_TRUE(run.Start());
  // A calculation that fails to start doesn't cancel the run; it ends with a text of its own
  // instead of the plain completion.
  EXPECT_EQ(EndText(), "|Задание выполнено, расчет зон не запущен!");
  EXPECT_EQ(Count(script->Lines(), "ОШИБКА|Ошибка при вызове программы расчета параметров АЭП 'БРЕНА-Дельта'!"), 1);
}

TEST_F(JobRun, ReceiverHelpers) {
  // Start centre: a third of the bandwidth below the band's start, by half a span up.
  TRpuSettings b{};
  b.Span = 1000000;
  b.RBW = 10001;
  TRpuSettings out{};
  // Imitates a receiver that accepts whole kilohertz only, to make the requested and the accepted
  // frequency differ.
  rx.Trim = [](TRpuSettings& s) { s.Freq = s.Freq / 1000 * 1000; };
  EXPECT_EQ(run.ApplyReceiverSettings(100000000, b, out), 1000);
  // The offset is one and a half bandwidths in whole hertz: 10001 * 3 / 2 = 15001, so the centre
  // is 100484999. b keeps this request, while out holds the trimmed 100484000.
  EXPECT_EQ(int64_t(b.Freq), 100000000 + 500000 - 15001);
  EXPECT_EQ(int64_t(out.Freq), 100484000);

  // Overload: REF up, then ATT and REF, until no step is left.
  struct Case {
    int32_t ref, att;
    bool overload;
    TTraceResult result;
    int32_t refAfter, attAfter;
  } cases[] = {
      {0, 0, false, TTraceResult::Good, 0, 0},
      {3, 0, true, TTraceResult::Again, 4, 0},
      {7, 2, true, TTraceResult::Again, 7, 3},  // REF at its end: ATT up (REF can't follow)
      {7, 5, true, TTraceResult::Overload, 7, 5},
  };
  for (const Case& c : cases) {
    r.rec.RefList.cur = c.ref;
    r.rec.AttList.cur = c.att;
    rx.overloads = {c.overload};
    EXPECT_EQ(run.ReadTraceAndStep(), c.result) << c.ref << " " << c.att;
    EXPECT_EQ(r.rec.RefList.cur, c.refAfter);
    EXPECT_EQ(r.rec.AttList.cur, c.attAfter);
  }
  // The block's indexes back to the receiver, each only where it differs.
  rx.log.clear();
  r.rec.RefList.cur = 2;
  r.rec.AttList.cur = 1;
  TRpuSettings keep{};
  keep.RefIdx = 5;
  keep.AttIdx = 1;
  // ATT already stands at 1, so only REF is sent.
  run.RestoreReceiverValues(keep);
  EXPECT_EQ(rx.log, (std::vector<std::string>{"setvalue ref 5"}));
}

class FakeOverlay : public TOverlaySource {
 public:
  bool db = false;
  std::vector<std::string> calls;
  TRpuPolyline ref{}, thr{};
  bool UseBackgroundDB() override { return db; }
  void PrepareReferenceLine() override { calls.push_back("reference"); }
  TRpuPolyline* ReferenceLine() override { return &ref; }
  // The squelch is recorded in tenths as a whole number, 6.5 as "threshold 65", to keep decimals
  // out of the comparison.
  void ComputeThreshold(double squelch) override { calls.push_back("threshold " + std::to_string(int(squelch * 10))); }
  TRpuPolyline* ThresholdLine() override { return &thr; }
};

TEST_F(JobRun, PanoramaOverlay) {
  // The reference line depends on the database alone. The threshold needs the show flag and,
  // during a run, a search under way. The result follows the squelch instead: 7 gives 1 even when
  // nothing is computed, 0.9 gives 0.
  struct Case {
    bool db, show, running, searching;
    double squelch;
    std::vector<std::string> calls;
    int result;
  } cases[] = {
      {false, false, false, false, 7, {}, 1},
      {false, false, false, false, 0.9, {}, 0},
      {true, false, false, false, 7, {"reference"}, 1},
      {false, true, false, false, 6.5, {"threshold 65"}, 1},
      {false, true, true, false, 7, {}, 1},   // a run that is not searching
      {true, true, true, true, 7, {"reference", "threshold 70"}, 1},
  };
  {
    // No job loaded yet: no line and no threshold to offer.
    FakeOverlay o;
    // Database, show flag and squelch would all allow drawing, so the empty sub-job list alone
    // must prevent it.
    o.db = true;
    FlagSet(r.rec.ShowThreshold, 1);
    run.SubJobs.clear();
    run.Sub.Squelch = 7;
    EXPECT_EQ(run.DrawPanoramaOverlay(o), 0);
    EXPECT_TRUE(o.calls.empty());
  }
  run.SubJobs = {"Полоса"};
  for (const Case& c : cases) {
    FakeOverlay o;
    o.db = c.db;
    FlagSet(r.rec.ShowThreshold, c.show ? 1 : 0);
    run.Running = c.running;
    run.Searching = c.searching;
    run.Sub.Squelch = c.squelch;
    EXPECT_EQ(run.DrawPanoramaOverlay(o), c.result);
    EXPECT_EQ(o.calls, c.calls);
  }
  FakeOverlay o;
  // The last case left Running set and the squelch at 7, so Searching is the one thing that
  // differs between the two calls.
  run.Searching = false;
  run.DrawThreshold(o);
  EXPECT_TRUE(o.calls.empty());
  run.Searching = true;
  run.DrawThreshold(o);
  EXPECT_EQ(o.calls, (std::vector<std::string>{"threshold 70"}));
  run.Running = false;
}

TEST_F(JobRun, PauseAfterMeasurementAsksToGoOn) {
  // The flag is off at first, so no question may appear.
  run.AskPauseContinue();
  EXPECT_TRUE(script->Lines().empty());
  run.PauseAfterMeasure = true;
  // One answer for each of the next two questions: Yes keeps the pause flag, No clears it.
  script->Answer("6,7");
  run.AskPauseContinue();
  EXPECT_TRUE(run.PauseAfterMeasure);
  run.AskPauseContinue();
  EXPECT_FALSE(run.PauseAfterMeasure);
  EXPECT_EQ(script->Lines(), (std::vector<std::string>(2, "ПАУЗА!|Продолжить выполнение с паузой?")));
}

TEST_F(JobRun, ReceiverModesForManualWork) {
  EXPECT_TRUE(run.ReceiverMode(0));
  EXPECT_EQ(rx.log, (std::vector<std::string>{"reset"}));
  // Mode 0 above works without a job, but mode 1 takes its settings from a sub-job.
  EXPECT_FALSE(run.ReceiverMode(1));  // no sub-job loaded
  run.SubJobs = {"A"};
  run.Sub.SearchBlock.Span = 2000000;
  run.Sub.ModeBlock.Span = 50000;
  run.MeasureBlock.Span = 100000;
  r.rec.Settings.Freq = 123456789;
  // Modes 1 to 3 take the search block, the mode block and the measurement block in turn. The
  // centre the operator tuned to must survive each change.
  const int64_t spans[] = {2000000, 50000, 100000};
  for (int mode = 1; mode <= 3; ++mode) {
    ASSERT_TRUE(run.ReceiverMode(mode));
    EXPECT_EQ(int64_t(r.rec.Settings.Span), spans[mode - 1]);
    EXPECT_EQ(int64_t(r.rec.Settings.Freq), 123456789);
  }
  EXPECT_FALSE(run.ReceiverMode(4));
}

TEST_F(JobRun, MeasuringTheSelectedSignal) {
  results.Tables.Define();
  results.Tables.AddSignal(kCompE, Sig(1000000, 30));
  results.Tables.AddSignal(kCompE, Sig(7000000, 30));
  results.SwitchComponent(kCompE, false);
  run.MeasureBlock.Span = 100000;
  EXPECT_FALSE(run.MeasureSelected(true, true, false));  // nothing selected
  // Rows count from 0, so this is the 7 MHz signal; the row number and frequency checked below
  // come from it.
  results.Select(1);
  script->Answer("");
  ASSERT_TRUE(run.MeasureSelected(true, true, false));
  // Signal in zero span at its frequency, then noise with the measurement span.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"one signal 1 span 0 E", "one noise 1 span 100000 E"}));
  // With both measurements asked for, one message appears at the end, and it names the noise.
  EXPECT_EQ(script->Lines(), (std::vector<std::string>{"|Измерение шума завершено!"}));
  EXPECT_EQ(int64_t(r.rec.Settings.Freq), 7000000);
  // One reset for each of the two measurements.
  EXPECT_EQ(Count(rx.log, "reset"), 2);
  EXPECT_EQ(rx.log.back(), "enabled 1");
  // The panel is locked before the receiver is set for the measurement and stays so
  // until the last message.
  ASSERT_FALSE(rx.log.empty());
  EXPECT_EQ(Count(rx.log, "enabled 0"), 2);
  const auto unlock = std::find(rx.log.begin(), rx.log.end(), "enabled 1");
  // The first unlock is also the last entry, so the panel isn't released between the signal and
  // the noise.
  EXPECT_EQ(unlock, rx.log.end() - 1);
  procs.calls.clear();
  script->Answer("");
  ASSERT_TRUE(run.MeasureSelected(true, false, true));
  EXPECT_EQ(script->Lines(), (std::vector<std::string>{"|Измерение сигнала завершено!"}));
  // Not while an end reason is still set.
  run.EndReason = erOperatorStop;
  // A pending end reason refuses the measurement although a signal is still selected.
  EXPECT_FALSE(run.MeasureSelected(false, true, false));
  run.EndReason = erDone;
}

}  // namespace

/*
 * Runs a job on the receiver: it loads the job file, goes through the chosen field components and
 * carries out the selected operations on each. Start asks for confirmation, locks the panel and
 * calls RunJob, which loads the job and calls RunComponent per component; the measuring itself is
 * delegated to Procedures. EndReason is the shared stop signal: any value but erDone makes
 * StopRequested true, and the loops leave at their next check. Sub holds one sub-job at a time and
 * is refilled by SelectSubJob. The same object also serves single measurements and the panorama
 * overlay outside a run.
 */
#include "jobrun.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <sys/stat.h>

#include "afu.h"
#include "clock.h"
#include "dialogs.h"
#include "frames.h"
#include "inifile.h"
#include "jobfile.h"
#include "pump.h"
#include "shell.h"
#include "window_lookup.h"

namespace orv {

namespace {

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A device's name, or other for none ("Нет" is none too).
std::string NameOr(const char* name, const char* other) {
  const std::string n = AfuDeviceName(name);
  return n.empty() ? other : n;
}

// Bounds how long Pause sleeps before it handles messages and looks for a stop again.
constexpr uint32_t kPauseSlice = 20;  // ms

}  // namespace

bool TDialogOperator::ShowWarning(const std::string& text, const std::string& second,
                                  uint32_t colour) {
  return dlg::OperatorPrompt(text, second, colour) == dlg::mrOk;
}

void TDialogOperator::ProcessMessages() { orv::ProcessMessages(); }

TJobRun::TJobRun(TReceiverPort& rx, TOperatorPort& op, TResultsModel& results)
    : JobLoader(ReadRunJob), SubJobLoader(ReadRunSubJob), rx_(rx), op_(op), results_(results) {}

bool ReadRunJob(TJobRun& run, const std::string& path) {
  TIniFile ini(path);
  // The section names go into run.SubJobs first of all: ReadRunSubJob finds its section by index
  // in this list, and LoadJobFile refuses a job that leaves it empty.
  run.SubJobs = ListSubJobSections(ini);
  const JobMain j = ReadJobMain(ini, JobReader::Run);
  TRunJobParams& p = run.Job;
  p.Pause = j.Pause;
  FillMeasureBlock(j, run.MeasureBlock);
  p.TimeOn = j.TimeOn;
  p.TimeOff = j.TimeOff;
  p.FList = j.FList;
  p.ManComm = j.ManComm;
  p.AutoDel = j.AutoDel;
  p.ComOrder = j.ComOrder;
  // The channel number becomes a bit mask: 3 gives 8. The & 31 keeps the shift within 32 bits, so
  // 33 gives the same mask as 1.
  p.ComChan = 1u << (uint32_t(j.ComChan) & 31u);
  p.IzmTime = j.IzmTime;
  p.CorrIzm = j.CorrIzm;
  p.IzmSnd = j.IzmSnd;
  p.Ncom = j.Ncom;
  p.DataBase = j.DataBase != 0;
  // Without the database option the file names stay empty, whatever the job file holds.
  p.EDataBaseFile = p.DataBase ? j.EDataBaseFile : std::string();
  p.HDataBaseFile = p.DataBase ? j.HDataBaseFile : std::string();
  p.EComp = j.EComp;
  p.HComp = j.HComp;
  p.Calibration = j.Calibration;
  return true;
}

bool ReadRunSubJob(TJobRun& run, const std::string& path, int index) {
  // The index refers to the list ReadRunJob filled, so the job must have been read before any of
  // its sub-jobs.
  if (index < 0 || index >= int(run.SubJobs.size())) return false;
  TIniFile ini(path);
  TSubJobRecord& r = run.Sub;
  r.Name = run.SubJobs[size_t(index)];
  const SubJob s = ReadSubJob(ini, r.Name, JobReader::Run);
  FillSearchBlock(s, r.SearchBlock);
  r.Fmin = s.Fmin;
  r.Fmax = s.Fmax;
  r.Squelch = SquelchDb(s, 7);
  // The mode block is built with the search block as input, so FillSearchBlock has to come first.
  FillModeBlock(s, r.SearchBlock, r.ModeBlock);
  return true;
}

void TJobRun::Mark(TRunOperation op) {
  if (View) View->MarkOperation(op);
}

// True once a reason to end is recorded or the acquisition is being stopped. A StopAcq flag alone
// leaves EndReason at erDone, which RunJob corrects after its loop.
bool TJobRun::StopRequested() const {
  return EndReason != erDone || FlagGet(rx_.Record().StopAcq) != 0;
}

// Sleeps in slices so that the operator's Stop can arrive through ProcessMessages: 50 ms is slept
// as 20, 20 and 10. A negative time counts as 0 and a long one is cut to kMaxRunPause. False means
// the run must end, even if the whole time has passed.
bool TJobRun::Pause(int64_t ms) {
  int64_t left = std::clamp<int64_t>(ms, 0, kMaxRunPause);
  while (left > 0) {
    if (StopRequested()) return false;
    const uint32_t step = uint32_t(std::min<int64_t>(left, kPauseSlice));
    orv::Sleep(step);
    left -= step;
    op_.ProcessMessages();
  }
  return !StopRequested();
}

// ---------------------------------------------------------------- receiver helpers

int TJobRun::ApplyReceiverSettings(int64_t fmin, TRpuSettings& block, TRpuSettings& out) {
  const int64_t span = block.Span, rbw = block.RBW;
  // Places the frame so that it begins one and a half RBW below fmin. With fmin 1000000, span
  // 300000 and RBW 10000 the centre is 1000000 + 150000 - 15000 = 1135000. The block keeps this
  // computed value, while only the copy in out is passed to TrimFreq.
  block.Freq = fmin + span / 2 - (3 * rbw) / 2;
  out = block;
  return rx_.TrimFreq(&out);
}

// Takes one sweep and reacts to overload, bit 2 of the trace status. The reference level is raised
// first; when it can't go higher, the attenuation is raised and the reference level is tried once
// more. Again means the settings have changed and the trace must be taken anew, so a caller can
// repeat until it gets another result.
TTraceResult TJobRun::ReadTraceAndStep() {
  TRPUdata& rec = rx_.Record();
  if (!rx_.Sweep()) return TTraceResult::Refused;
  rx_.ShowSpectrum();
  const uint32_t status = rec.TraceStatus;
  if ((status & 2u) == 0) return TTraceResult::Good;
  if (rx_.IncValue(&rec.RefList)) return TTraceResult::Again;
  if (rx_.IncValue(&rec.AttList)) {
    rx_.IncValue(&rec.RefList);
    return TTraceResult::Again;
  }
  // Still overloaded with the whole attenuation in: this trace can't be measured.
  return TTraceResult::Overload;
}

// Takes back the steps ReadTraceAndStep made on overload, returning to the indexes stored in the
// block. A value is sent to the receiver only when its index differs.
void TJobRun::RestoreReceiverValues(const TRpuSettings& block) {
  TRPUdata& rec = rx_.Record();
  if (rec.RefList.cur != block.RefIdx) {
    rec.RefList.cur = block.RefIdx;
    rx_.SetValue(&rec.RefList);
  }
  if (rec.AttList.cur != block.AttIdx) {
    rec.AttList.cur = block.AttIdx;
    rx_.SetValue(&rec.AttList);
  }
}

// ---------------------------------------------------------------- loading

TSubJobRecord* TJobRun::SelectSubJob(int i) {
  if (SubJobs.empty() || i < 0 || i >= int(SubJobs.size())) return nullptr;
  SubJobIndex = i;
  if (View) View->ShowSubJob(i);
  FlagSet(rx_.Record().Restart, 1);
  // A fresh record keeps values of the previous sub-job from surviving when the loader doesn't set
  // them. The returned pointer is to this one member, so the next selection overwrites what it
  // points at. After a failed load SubJobIndex already names the new sub-job.
  Sub = TSubJobRecord{};
  Sub.Name = SubJobs[size_t(i)];
  if (SubJobLoader && !SubJobLoader(*this, JobDir + CurJob + ".jbf", i)) return nullptr;
  return &Sub;
}

// Tries every sub-job before the run starts, so an impossible span is refused at once and not
// halfway through. It works by selecting each in turn, which leaves the last one in Sub.
bool TJobRun::CheckFrames() {
  const int32_t points = rx_.Record().Points;
  for (int i = 0; i < int(SubJobs.size()); ++i) {
    if (!SelectSubJob(i)) return false;
    // Before the panel has told its points per trace only the span can be judged.
    const bool ok = points > 0 ? FrameStepOk(Sub.SearchBlock, points) : Sub.SearchBlock.Span > 0;
    if (!ok) {
      dlg::MessageBox("Подзадание '" + Sub.Name +
                          "': полосу нельзя пройти кадрами (проверьте полосу обзора).",
                      "Ошибка загрузки", dlg::MB_ICONERROR);
      return false;
    }
  }
  return true;
}

bool TJobRun::LoadJobFile(const std::string& path, bool reset) {
  Caption = "Задание: " + CurJob;
  if (View) View->SetCaption(Caption);
  // The old list and parameters are dropped before reading, so a job that fails to load can't be
  // mixed with its predecessor.
  SubJobs.clear();
  Job = TRunJobParams{};
  if (!JobLoader || !JobLoader(*this, path)) return false;
  if (SubJobs.empty()) {
    dlg::MessageBox("В файле отсутствуют подзадания!", "Ошибка загрузки", dlg::MB_ICONERROR);
    return false;
  }
  UseBackgroundDB = false;
  if (!Job.EComp && !Job.HComp) {
    dlg::MessageBox("В задании не выбрана ни одна составляющая поля!", "Ошибка загрузки",
                    dlg::MB_ICONERROR);
    return false;
  }
  // A half-open range of components, 0 electric and 1 magnetic: both give 0 to 2, electric alone 0
  // to 1, magnetic alone 1 to 2.
  CompFirst = Job.EComp ? 0 : 1;
  CompEnd = Job.HComp ? 2 : 1;
  if (!CheckFrames()) return false;
  // CheckFrames has left the last sub-job selected; the first is loaded again because FirstFreq
  // below is taken from it.
  if (!SelectSubJob(0)) return false;
  // The tables are reset only for a job that can run: a refused one leaves the results
  // held (and so the results file written from them) as they were.
  if (reset || !results_.Tables.Defined()) {
    // Each step runs only if the one before succeeded: the signals are cleared, the tables
    // defined, and then the component is shown again without writing results.
    bool tablesOk = results_.ClearSignals() && GuardTables([&] { results_.Tables.Define(); });
    tablesOk = tablesOk && results_.SwitchComponent(results_.Component, false);
    if (!tablesOk) return false;
  }
  FirstFreq = Sub.Fmin;
  // Set only after everything has been accepted, so a refused job doesn't redirect the results to
  // its own file.
  results_.ResultsPath = JobDir + CurJob + ".brn";
  return true;
}

// ---------------------------------------------------------------- run steps

void TJobRun::SetDevicePower(int on, bool wait) {
  // Start sets Power to -1, so the first request of a run is never taken for a repeat, whether it
  // is on or off.
  if (on == Power) return;
  Power = on;
  if (View) View->SetPower(on);
  // With manual switching the operator's confirmation takes the place of the settling time, and a
  // refusal ends the run.
  if (Job.ManComm) {
    if (!op_.ShowWarning(on ? "Включите\nисследуемое\nустройство"
                            : "Выключите\nисследуемое\nустройство",
                         "", clLime))
      EndReason = erOperatorStop;
    return;
  }
  if (!wait || EndReason != erDone) return;
  const int64_t t = on ? Job.TimeOn : Job.TimeOff;
  // The notice appears only for delays over one second: 1000 ms passes without it, 1001 ms shows
  // it.
  const bool notice = t > 1000;
  if (notice) op_.ShowWait("ЖДИТЕ...", "Пауза включения", "коммутатора");
  Pause(t);
  if (notice) op_.HideWait();
}

bool TJobRun::PrepareComponent(bool prompt, bool needSignals) {
  // The list shows the component; its switch writes the results, except under a search.
  if (!results_.SwitchComponent(CompIndex, !(Running && Ops.Find))) {
    if (EndReason == erDone) EndReason = erTables;
    return false;
  }
  const bool h = CompIndex == kCompH;
  // EndReason is left alone here, so an empty list skips this component only and RunJob goes on to
  // the next.
  if (needSignals && results_.Rows.empty()) {
    dlg::MessageBox(h ? "В списке нет сигналов для выполнения задания! (магнитная составляющая)"
                      : "В списке нет сигналов для выполнения задания! (электрическая составляющая)",
                    "ВНИМАНИЕ", dlg::MB_ICONERROR);
    return false;
  }
  TRPUdata& rec = rx_.Record();
  std::string antenna, text;
  if (!h) {
    PluginModeSet(rec, 0);
    antenna = NameOr(rec.AfuE.antenna.name, "(электрическая составляющая)");
    Caption = "Задание: " + CurJob + " [работа с Электрической Составляющей]";
    text = "Подсоедините\nк анализатору\nантенну: №1";
  } else {
    // Bit 4 selects the magnetic path and the other mode bits are kept; the electric branch clears
    // them all.
    PluginModeSet(rec, PluginModeGet(rec) | 4u);
    antenna = NameOr(rec.AfuH.antenna.name, "(магнитная составляющая)");
    Caption = "Задание: " + CurJob + " [работа с Магнитной Составляющей]";
    text = "Подсоедините\nк анализатору\nантенну: №2";
  }
  if (View) View->SetCaption(Caption);
  // A refusal is only recorded in EndReason and the function still returns true, so RunComponent
  // has to test StopRequested right after the call.
  if (prompt && !op_.ShowWarning(text, antenna, clRed)) EndReason = erOperatorStop;
  const char* ant = h ? rec.AfuH.antenna.name : rec.AfuE.antenna.name;
  // The level units depend on whether an antenna is named for this component; "Нет" counts as no
  // antenna.
  results_.Units = LevelUnits(!AfuDeviceName(ant).empty());
  if (results_.OnRows) results_.OnRows();  // the list's captions follow at once
  return true;
}

bool TJobRun::RunZoneCalculation() {
  std::string err;
  if (ShellStart(ProgDir + "Brena-D.exe", ProgDir + "demo.brn", ProgDir, &err)) return true;
  dlg::MessageBox("Ошибка при вызове программы расчета параметров АЭП 'БРЕНА-Дельта'!",
                  "ОШИБКА", dlg::MB_ICONERROR);
  return false;
}

void TJobRun::RunComponent() {
  TRunProcedures none;
  // With no Procedures set, the calls go to a plain TRunProcedures object, so the steps below need
  // no null checks.
  TRunProcedures& p = Procedures ? *Procedures : none;
  const bool db = Ops.CreatingDB;
  // A search and a database build can start from an empty list; the other operations need signals
  // found earlier.
  const bool needSignals = !db && !Ops.Find;
  // The antenna prompt is left out when only the calculation is selected.
  const bool prompt = db || Ops.Find || Ops.Corr || Ops.IzmN || Ops.Ver || Ops.Izmer;
  if (!PrepareComponent(prompt, needSignals)) return;
  if (StopRequested()) return;
  if (Ops.Izmer && !p.InitDspAndNoiseMeter(*this)) {
    if (EndReason == erDone) EndReason = erDevice;
    return;
  }
  if (StopRequested()) return;
  Mark(opNone);
  // A database build replaces all the other steps, including the calculation.
  if (db) {
    p.CreateDatabase(*this);
    return;
  }
  struct Step {
    bool on;
    TRunOperation op;
    std::function<void()> run;
  };
  // The array order is the order of execution: search, verification, correction, measurement,
  // noise. The list of signals is thus refreshed before the later steps use it. A stop after any
  // step also skips the calculation.
  const Step steps[] = {
      {Ops.Find, opFind, [&] { Job.DataBase ? p.SearchWithDatabase(*this) : p.Search(*this); }},
      {Ops.Ver, opVer, [&] { p.Verify(*this); }},
      {Ops.Corr, opCorr, [&] { p.Correct(*this); }},
      {Ops.Izmer, opIzmer, [&] { p.Measure(*this); }},
      {Ops.IzmN, opIzmN, [&] { p.MeasureNoise(*this); }},
  };
  for (const Step& s : steps) {
    if (!s.on) continue;
    s.run();
    if (StopRequested()) return;
  }
  // Starts the calculation once, with the last component. With both chosen, CompIndex 0 fails the
  // test (CompEnd is 2) and 1 passes; with the electric one alone, CompEnd is 1 and index 0
  // passes.
  if (Ops.Calc && (CompIndex > 0 || CompEnd <= 1)) {
    Mark(opCalc);
    if (!RunZoneCalculation() && EndReason == erDone) EndReason = erCalcStart;
    Mark(opNone);
  }
}

void TJobRun::RunJob() {
  TIniFile ini(IniPath);
  // The job name is read from the ini file at every run, so a selection saved there since the last
  // run takes effect.
  CurJob = ReadCurrentJob(ini);
  if (CurJob.empty()) {
    dlg::MessageBox("Выберите задание!", "ЗАДАНИЕ НЕ ВЫБРАНО!");
    EndReason = erJobLoad;
    return;
  }
  const std::string path = JobDir + CurJob + ".jbf";
  if (!FileExists(path)) {
    dlg::MessageBox("Файл задания не найден!", "");
    EndReason = erJobLoad;
    return;
  }
  // The results held stay as they are: a component's table is emptied only when its
  // own search starts, so a run stopped before that, a component the run never reaches
  // and a database build keep what was found before (and the file written at the end
  // holds it).
  if (!LoadJobFile(path, false)) {
    dlg::MessageBox("Ошибка загрузки файла задания!", "", dlg::MB_ICONERROR);
    EndReason = erJobLoad;
    return;
  }
  for (CompIndex = CompFirst; CompIndex < CompEnd; ++CompIndex) {
    RunComponent();
    if (StopRequested()) break;
  }
  // Acquisition stopped under the run (the panel is closing): not a finished job.
  if (EndReason == erDone && FlagGet(rx_.Record().StopAcq)) EndReason = erOperatorStop;
  rx_.SpecMode(0);
}

void TJobRun::EnterRunState() {
  TRPUdata& rec = rx_.Record();
  FlagSet(rec.ShowThreshold, 0);
  // Flags and end reason of an earlier run are cleared before anything polls them; otherwise the
  // new run would end at its first check.
  FlagSet(rec.AbortRun, 0);
  EndReason = erDone;
  results_.Running = true;
  Mark(opNone);
  if (View) View->EnterRunState();
  rx_.SetEnabled(0);
}

// Undoes EnterRunState and shows the first signal before the panel is unlocked. EndReason is not
// touched, because Start still needs it for saving and for the closing message.
void TJobRun::LeaveRunState() {
  rx_.Reset();
  Mark(opNone);
  results_.Running = false;
  if (!results_.Rows.empty()) {
    results_.Select(0);
    results_.TuneSelected();
  }
  rx_.SetEnabled(1);
  FlagSet(rx_.Record().AbortRun, 0);
  if (View) View->LeaveRunState();
}

bool TJobRun::Start() {
  // Pause handles window messages during a run, so a second Start can arrive while the first is
  // active; it is refused here.
  if (Running) return false;
  Power = -1;
  if (!Ops.Any() && !Ops.CreatingDB) {
    dlg::MessageBox("Не выбрано ни одной операции для выполнения!", "ВНИМАНИЕ!", dlg::MB_ICONERROR);
    return false;
  }
  if (!Ops.CreatingDB &&
      dlg::MessageBox("Вы действительно хотите выполнить задание?", "Вопрос",
                      dlg::MB_YESNO | dlg::MB_ICONQUESTION) != dlg::mrYes)
    return false;
  if (FindWindowA("TJBF1", " ОРВАНТ - ТЕСТ")) {
    dlg::MessageBox("Сначала закройте программу ОРВАНТ-ТЕСТ", "ВНИМАНИЕ!", dlg::MB_ICONERROR);
    return false;
  }
  // Set before the run begins because PrepareComponent and the overlay read it. The refusals above
  // return with it still false.
  Running = true;
  if (Procedures) Procedures->StopTone();
  StartTime = Now();
  EnterRunState();
  // Exceptions stop here so that LeaveRunState is reached and the panel is unlocked after a
  // failure as well.
  try {
    if (Ops.Calibrate) rx_.Calibrate();
    RunJob();
  } catch (const std::exception& e) {
    dlg::MessageBox(std::string("Ошибка выполнения задания:\n") + e.what(), "ОШИБКА",
                    dlg::MB_ICONERROR);
    EndReason = erTables;
  } catch (...) {
    EndReason = erTables;
  }
  LeaveRunState();
  // The results are written when a run ends (a job that did not load has none).
  if (EndReason != erJobLoad && !results_.ResultsPath.empty() && !results_.SaveResults() &&
      EndReason == erDone)
    EndReason = erTables;
  std::string text;
  if (EndReasonText(EndReason, text)) {
    if (View) View->ShowState(text);
    dlg::MessageBox(text, "", dlg::MB_ICONINFORMATION);
  }
  Caption = "Задание: " + CurJob;
  if (View) View->SetCaption(Caption);
  Running = false;
  // Back to erDone, because MeasureSelected refuses to work and StopRequested stays true with any
  // other value.
  EndReason = erDone;
  FlagSet(rx_.Record().AbortRun, 0);
  return true;
}

void TJobRun::DrawThreshold(TOverlaySource& src) {
  if (Searching) src.ComputeThreshold(Sub.Squelch);
}

int TJobRun::DrawPanoramaOverlay(TOverlaySource& src) {
  // Before a job is loaded there is no sub-job and so no threshold to offer.
  if (SubJobs.empty()) return 0;
  if (src.UseBackgroundDB()) {
    src.PrepareReferenceLine();
    rx_.Polyline(src.ReferenceLine());
  }
  // Outside a run the flag alone decides; during a run the threshold is drawn only while
  // searching. The line is computed before it is read.
  if (FlagGet(rx_.Record().ShowThreshold) && (!Running || Searching)) {
    src.ComputeThreshold(Sub.Squelch);
    rx_.Polyline(src.ThresholdLine());
  }
  // Tells the caller whether the sub-job has a threshold of at least one whole dB: 0.7 gives 0 and
  // 7 gives 1.
  return std::trunc(Sub.Squelch) > 0 ? 1 : 0;
}

void TJobRun::AskPauseContinue() {
  if (!PauseAfterMeasure) return;
  if (dlg::MessageBox("Продолжить выполнение с паузой?", "ПАУЗА!",
                      dlg::MB_YESNO | dlg::MB_ICONQUESTION) != dlg::mrNo)
    return;
  PauseAfterMeasure = false;
  if (View) View->ShowPauseAfterMeasure(false);
}

bool TJobRun::ReceiverMode(int mode) {
  if (mode == 0) {
    rx_.Reset();
    return true;
  }
  if (mode < 1 || mode > 3 || SubJobs.empty()) return false;
  // Mode 1 takes the search block, 2 the sub-job's mode block and 3 the job's measurement block.
  // The receiver's present frequency is written into the chosen block, so switching modes doesn't
  // move the tuning.
  TRpuSettings& b = mode == 1 ? Sub.SearchBlock : mode == 2 ? Sub.ModeBlock : MeasureBlock;
  b.Freq = rx_.Record().Settings.Freq;
  rx_.SetSettings(&b);
  return true;
}

bool TJobRun::MeasureSelected(bool signal, bool noise, bool signalMessage) {
  // The row is read from the tables of the shown component, and nothing is measured without a
  // selected row or with an end reason pending.
  if (EndReason != erDone) return false;
  TSignal s;
  const int row = results_.Selected;
  if (row < 0 || !results_.Tables.GetSignal(results_.Component, row, s)) return false;
  TRunProcedures none;
  TRunProcedures& p = Procedures ? *Procedures : none;
  auto one = [&](bool isSignal) {
    // The panel stays locked while the plug-in sweeps and reads the spectrum, so the
    // panorama's own sweeps neither change the settings nor overwrite the trace read.
    rx_.SetEnabled(0);
    // The shown component's antenna path, as the run selects it for a component (the
    // end of a run and each measurement's reset clear the mode bits).
    TRPUdata& rec = rx_.Record();
    const uint32_t bits = PluginModeGet(rec) & ~4u;
    PluginModeSet(rec, results_.Component == kCompH ? bits | 4u : bits);
    // The returned mode is kept and set again after the measurement.
    const int mode = rx_.SpecMode(-1);
    TRpuSettings b = MeasureBlock;
    b.Freq = s.F;
    // A signal is measured at zero span on its own frequency; noise keeps the span and sweep
    // settings of the measurement block. Both work on a copy, so MeasureBlock is unchanged.
    if (isSignal) {
      b.SweepMode = 1;
      b.Span = 0;
      b.HalfSpan = 0;
      b.SweepCount = 0;
      b.SpecMode = 0;
    }
    rx_.SetSettings(&b);
    FlagSet(rx_.Record().ShowThreshold, 0);
    if (Ops.Calibrate) rx_.Calibrate();
    if (isSignal)
      p.MeasureOneSignal(*this, row);
    else
      p.MeasureOneNoise(*this, row);
    rx_.Reset();
    rx_.SpecMode(mode);
    const char* text = isSignal ? "Измерение сигнала завершено!" : "Измерение шума завершено!";
    if (!isSignal || signalMessage) {
      if (View) View->ShowState(text);
      dlg::MessageBox(text, "", dlg::MB_ICONINFORMATION);
      rx_.SetEnabled(1);
    }
  };
  // Table errors in either measurement or in the refill end the whole sequence, so noise isn't
  // measured after a failed signal.
  bool ok = GuardTables([&] {
    if (signal) one(true);
    if (noise) one(false);
    results_.Refill();
  });
  // A failure can leave the measurement before its own unlocking, so the panel is enabled here.
  if (!ok) rx_.SetEnabled(1);
  return ok;
}

// Only leaves the request and returns at once. EndReason is seen by the checks in this class,
// while AbortRun passes the request on through the receiver's shared record.
void TJobRun::Stop() {
  EndReason = erOperatorStop;
  FlagSet(rx_.Record().AbortRun, 1);
}

}  // namespace orv

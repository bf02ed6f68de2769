#include "proc_common.h"

#include <algorithm>

#include "dialogs.h"
#include "helpers.h"
#include "inifile.h"
#include "jobfile.h"
#include "orvantdata.h"
#include "proc_database.h"
#include "proc_search.h"
#include "proc_verify.h"
#include "threshold.h"

namespace orv {
namespace proc {

void SetMeasureMode(TRPUdata& rec, bool deviceOff) {
  const uint32_t keep = PluginModeGet(rec) & 4u;
  PluginModeSet(rec, keep | 1u | (deviceOff ? 2u : 0u));
}

TAfuSet* ComponentAfu(TJobRun& run) {
  TRPUdata& rec = run.Receiver().Record();
  return run.CompIndex == kCompH ? &rec.AfuH : &rec.AfuE;
}

std::string JobFilePath(const TJobRun& run) { return run.JobDir + run.CurJob + ".jbf"; }

std::string JobFileWithExt(const TJobRun& run, const std::string& ext) {
  return run.JobDir + run.CurJob + ext;
}

void WriteSweepEndKey(const TJobRun& run, const std::string& text) {
  TIniFile ini(JobFilePath(run));
  WriteSweepEnd(ini, text);
}

void AntennaPrompt(TJobRun& run, const std::string& purpose) {
  if (!run.Job.Pause || run.EndReason != erDone) return;
  if (!run.Operator().ShowWarning("Настройте\nположение антенны\nдля " + purpose,
                                  "(" + run.Sub.Name + ")", clLime))
    run.EndReason = erOperatorStop;
}

namespace {

// The current sub-job's search or correction block, at the start of its band, to the
// receiver.
void SendSubJobSettings(TJobRun& run, bool modeBlock, TRpuSettings& block) {
  TRpuSettings& src = modeBlock ? run.Sub.ModeBlock : run.Sub.SearchBlock;
  run.ApplyReceiverSettings(run.Sub.Fmin, src, block);
  run.Receiver().SetSettings(&block);
}

}  // namespace

bool StartSubJob(TJobRun& run, int k, bool modeBlock, const std::string& purpose,
                 TRpuSettings& block, const std::function<void()>& beforePrompt) {
  if (!run.SelectSubJob(k)) return false;
  if (run.StopRequested()) return false;
  SendSubJobSettings(run, modeBlock, block);
  if (beforePrompt) beforePrompt();
  AntennaPrompt(run, purpose);
  block = run.Receiver().Record().Settings;
  return !run.StopRequested();
}

bool NextSubJob(TJobRun& run, int k, bool modeBlock, const std::string& purpose, TRpuSettings& block) {
  if (!run.SelectSubJob(k)) return false;
  if (run.StopRequested()) return false;
  AntennaPrompt(run, purpose);
  if (run.StopRequested()) return false;
  SendSubJobSettings(run, modeBlock, block);
  block = run.Receiver().Record().Settings;
  return true;
}

std::vector<int64_t> SubJobLimits(TJobRun& run) {
  std::vector<int64_t> v;
  for (int k = 0; k < int(run.SubJobs.size()); ++k)
    v.push_back(run.SelectSubJob(k) ? run.Sub.Fmax : 0);
  run.SelectSubJob(0);
  return v;
}

bool MeasureSweep(TJobRun& run, TOrvantData& data, bool deviceOff) {
  TRPUdata& rec = run.Receiver().Record();
  SetMeasureMode(rec, deviceOff);
  if (!run.Receiver().Run(nullptr)) {
    if (run.EndReason == erDone && !FlagGet(rec.StopAcq)) run.EndReason = erReceiver;
    return false;
  }
  if (run.Searching) search::ComputeThreshold(Levels(rec), run.Sub.Squelch, Threshold(data, rec));
  return true;
}

search::PassEnd PassEndNow(TJobRun& run) {
  const bool stopped = run.EndReason == erOperatorStop || FlagGet(run.Receiver().Record().StopAcq);
  return stopped ? search::PassEnd::Stopped : search::PassEnd::Failed;
}

std::span<const float> Levels(const TRPUdata& rec) {
  const int32_t n = std::clamp<int32_t>(int32_t{rec.Points}, 0, kMaxPoints);
  return {rec.Levels, std::size_t(n)};
}

search::TraceAxis Axis(const TRPUdata& rec) {
  return search::TraceAxis::Of(rec.Settings, rec.Points);
}

std::span<float> Threshold(TOrvantData& data, const TRPUdata& rec) {
  const int32_t n = std::clamp<int32_t>(int32_t{rec.Points}, 0, kMaxPoints);
  return {data.Threshold, std::size_t(n)};
}

TOrvantData* SignalData(TJobRun& run) {
  TOrvantData* d = run.Results().SignalData;
  if (!d && run.EndReason == erDone) run.EndReason = erDataFile;
  return d;
}

namespace {

search::Signal ToSearch(const TSignal& t) {
  search::Signal s;
  s.F = t.F;
  s.Stat = t.stat;
  s.U = float(t.U);
  s.N = float(t.N);
  s.Rbw = t.rbw;
  s.dF = t.dF;
  return s;
}

TSignal FromSearch(const search::Signal& s) {
  TSignal t;
  t.F = s.F;
  t.stat = s.Stat;
  t.U = s.U;
  t.N = s.N;
  t.rbw = s.Rbw;
  t.dF = s.dF;
  return t;
}

void TablesFailed(TJobRun& run) {
  if (run.EndReason == erDone) run.EndReason = erTables;
}

}  // namespace

std::vector<search::Signal> LoadSignals(TJobRun& run) {
  std::vector<search::Signal> v;
  TResultsModel& res = run.Results();
  if (!GuardTables([&] {
        for (const TSignal& t : res.Tables.Signals(res.Component)) v.push_back(ToSearch(t));
      }))
    TablesFailed(run);
  return v;
}

bool StoreSignal(TJobRun& run, int i, const search::Signal& s) {
  TResultsModel& res = run.Results();
  bool ok = false;
  GuardTables([&] {
    TSignal t;
    // Fields the search does not know (none today) stay as stored.
    if (!res.Tables.GetSignal(res.Component, i, t)) return;
    const TSignal n = FromSearch(s);
    t.F = n.F;
    t.stat = n.stat;
    t.U = n.U;
    t.N = n.N;
    t.rbw = n.rbw;
    t.dF = n.dF;
    ok = res.Tables.SetSignal(res.Component, i, t);
  });
  ok = ok && res.Refill();
  if (!ok) TablesFailed(run);
  return ok;
}

bool AddSignals(TJobRun& run, std::span<const search::FramePeak> rows, int64_t rbw) {
  TResultsModel& res = run.Results();
  bool ok = GuardTables([&] {
    for (const search::FramePeak& r : rows)
      res.Tables.AddSignal(res.Component, FromSearch(search::NewSignal(r, rbw)));
  });
  ok = res.Refill() && ok;
  if (!ok) TablesFailed(run);
  return ok;
}

void ShowState(TJobRun& run, const std::string& text) {
  if (run.View) run.View->ShowState(text);
}

void MarkOp(TJobRun& run, TRunOperation op) {
  if (run.View) run.View->MarkOperation(op);
}

void Progress(TJobRun& run, int position, int maximum, const std::string& label) {
  if (!run.View) return;
  run.View->ShowProgress(position, maximum);
  if (!label.empty()) run.View->ShowProgressText(label);
}

void ReceiverMode(TJobRun& run, int mode) {
  if (run.View) run.View->ShowReceiverMode(mode);
}

FrameProgress::FrameProgress(TJobRun& run, int64_t span) : run_(run), frames_(1) {
  if (span > 0) {
    const int64_t n = RoundTenth(double(run.Sub.Fmax - run.Sub.Fmin) / double(span)) + 1;
    frames_ = int(std::clamp<int64_t>(n, 1, INT32_MAX));
  }
  Progress(run_, 0, frames_);
}

void FrameProgress::Next() { Progress(run_, ++done_, frames_); }

}  // namespace proc

void TSignalProcedures::CreateDatabase(TJobRun& run) { CreateBackgroundDatabase(run); }
void TSignalProcedures::SearchWithDatabase(TJobRun& run) { SearchSignalsWithDatabase(run); }
void TSignalProcedures::Search(TJobRun& run) { SearchSignals(run); }
void TSignalProcedures::Verify(TJobRun& run) { VerifySignals(run); }
void TSignalProcedures::Correct(TJobRun& run) { CorrectSignals(run); }

}  // namespace orv

/*
 * Measures signals already in the results again, either to confirm or reject them or to correct
 * their parameters. WalkGroups does the common work: it takes neighbouring signals that fit one
 * frame, tunes the receiver to the group and calls the given measure function with the first row
 * and the row count. Verification walks the list once per pass of the plan and compares device-on
 * and device-off sweeps; correction walks it once with the device on. Rows are addressed by index
 * throughout, so they are deleted or merged only after a walk has ended.
 */
#include "proc_verify.h"

#include <functional>

#include "matching.h"
#include "orvantdata.h"
#include "proc_common.h"
#include "threshold.h"

namespace orv {

namespace {

constexpr const char* kVerifyPurpose = "верификации сигналов";
constexpr const char* kCorrectPurpose = "коррекции сигналов";
constexpr const char* kVerifiedLabel = "Верификацировано сигналов: ";
constexpr const char* kCorrectedLabel = "Скорректировано сигналов: ";

std::string CountLabel(const char* head, int done, int total) {
  return head + std::to_string(done) + " из " + std::to_string(total);
}

// What a pass does around the first sub-job's antenna prompt: before it, with the
// sub-job's settings in force; after it, before the first sweep.
struct PassStart {
  std::function<void()> beforePrompt, afterPrompt;
};

// Walks the signals group by group; each group gets `measure`. Sub-jobs move on while
// a signal lies above the band of the current one. Complete when every group was done.
template <class F>
search::PassEnd WalkGroups(TJobRun& run, bool modeBlock, const std::string& purpose,
                           TRpuSettings& block, const PassStart& start, F&& measure) {
  TRPUdata& rec = run.Receiver().Record();
  const std::vector<int64_t> limits = proc::SubJobLimits(run);
  int32_t sub = 0;
  const int mode = modeBlock ? 2 : 1;
  if (!proc::StartSubJob(run, sub, modeBlock, purpose, block, start.beforePrompt))
    return proc::PassEndNow(run);
  // Set after the sub-job's start, here and again after each change of sub-job.
  proc::ReceiverMode(run, mode);
  if (start.afterPrompt) {
    start.afterPrompt();
    if (run.StopRequested()) return proc::PassEndNow(run);
  }
  // The total is fixed here, but the list is loaded anew for every group because measuring stores
  // changes in it. If it has become shorter than the current row, the walk ends and still counts
  // as complete.
  const int32_t total = int32_t(proc::LoadSignals(run).size());
  int32_t i = 0;
  while (i < total) {
    run.Results().Select(i);
    proc::Progress(run, i + 1, total);
    run.Operator().ProcessMessages();
    if (run.StopRequested()) return proc::PassEndNow(run);
    std::vector<search::Signal> sigs = proc::LoadSignals(run);
    if (i >= int32_t(sigs.size())) break;
    const int32_t next = search::SubJobForSignal(limits, sub, sigs[size_t(i)].F);
    if (next != sub) {
      sub = next;
      if (!proc::NextSubJob(run, sub, modeBlock, purpose, block)) return proc::PassEndNow(run);
      proc::ReceiverMode(run, mode);
    }
    search::FrameLimits lim;
    lim.Span = rec.Settings.Span;
    lim.Rbw = rec.Settings.RBW;
    lim.FilterOrder = rec.Settings.FilterOrder;
    lim.Fmax = run.Sub.Fmax;
    // Count is the number of further signals besides the first. With i = 4 and Count = 2, measure
    // gets rows 4 to 6 as (4, 3) and the walk goes on at row 7.
    const search::Group g = search::GroupSignalsInFrame(sigs, i, lim);
    run.Receiver().SetFreq(g.Centre);
    if (!measure(i, g.Count + 1)) return proc::PassEndNow(run);
    i += g.Count + 1;
  }
  return search::PassEnd::Complete;
}

// One verifying sweep of a group at the current power; false when the pass ends.
bool VerifySweep(TJobRun& run, TOrvantData& data, int32_t i, int32_t n) {
  TRPUdata& rec = run.Receiver().Record();
  const bool off = run.Power != 1;
  run.Searching = true;
  const bool ok = proc::MeasureSweep(run, data, off);
  run.Searching = false;
  if (!ok) return false;
  std::vector<search::FramePeak> rows;
  search::PeakSearch ps;
  ps.L = proc::Levels(rec);
  ps.T = proc::Threshold(data, rec);
  ps.FilterOrder = rec.Settings.FilterOrder;
  ps.Rbw = rec.Settings.RBW;
  ps.Axis = proc::Axis(rec);
  search::FindPeaks(ps, 0, rows);
  std::vector<search::Signal> sigs = proc::LoadSignals(run);
  // The list is loaded after the sweep and may no longer hold the whole group; its rows can't be
  // matched then, and the pass ends.
  if (i + n > int32_t(sigs.size())) return false;
  // VerifyGroup changes the signals in place through the span, so a copy of the old state is
  // needed to store just the rows whose Stat has changed.
  std::vector<search::Signal> before(sigs.begin() + i, sigs.begin() + i + n);
  std::span<search::Signal> group(sigs.data() + i, size_t(n));
  search::VerifyGroup(group, rows, off ? search::Power::Off : search::Power::On, rec.Settings.RBW);
  for (int32_t k = 0; k < n; ++k)
    if (group[size_t(k)].Stat != before[size_t(k)].Stat &&
        !proc::StoreSignal(run, i + k, group[size_t(k)]))
      return false;
  return true;
}

}  // namespace

void VerifySignals(TJobRun& run) {
  if (run.EndReason != erDone) return;
  proc::MarkOp(run, opVer);
  TResultsModel& res = run.Results();
  if (res.Rows.empty() || run.StopRequested()) return;
  TOrvantData* data = proc::SignalData(run);
  if (!data) return;
  TReceiverPort& rx = run.Receiver();
  TRPUdata& rec = rx.Record();
  FlagSet(rec.ShowThreshold, 1);
  proc::ShowState(run, "Верификация сигналов...");
  const int total = int(res.Rows.size());
  proc::Progress(run, 0, total, CountLabel(kVerifiedLabel, 0, total));
  const bool comOrder0 = run.Job.ComOrder == 0;
  const std::vector<search::Pass> plan = search::PlanPasses(run.Job.ComOrder);
  search::PassEnd end = search::PassEnd::Complete;
  // The first pass: the settings calibrated, the antenna set, then the device off.
  PassStart first;
  first.beforePrompt = [&] {
    if (run.Ops.Calibrate) rx.Calibrate();
  };
  // The device goes off only after the antenna prompt; WalkGroups checks for a stop request right
  // afterwards, before any sweep.
  first.afterPrompt = [&] { run.SetDevicePower(0, true); };
  for (std::size_t p = 0; p < plan.size(); ++p) {
    if (p > 0) {
      run.SetDevicePower(1, true);
      if (run.StopRequested()) {
        // Without this, end would still say Complete from the pass before, and the automatic
        // deletion below would judge a half-finished verification as a finished one.
        end = search::PassEnd::Stopped;
        break;
      }
    }
    auto measure = [&](int32_t i, int32_t n) {
      for (search::Power pw : plan[p].Sweeps) {
        // With ComOrder 0 the power stays the same for a whole pass: off from the first pass's
        // start, on from the switch between passes. Otherwise it changes within each group.
        if (!comOrder0) run.SetDevicePower(pw == search::Power::On ? 1 : 0, true);
        if (run.StopRequested()) return false;
        if (!VerifySweep(run, *data, i, n)) return false;
      }
      proc::Progress(run, i + n, total, CountLabel(kVerifiedLabel, i + n, total));
      return true;
    };
    TRpuSettings block{};
    // Later passes get an empty PassStart: calibrating again is not needed, and the first pass's
    // hook would switch the device off again.
    end = WalkGroups(run, false, kVerifyPurpose, block, p == 0 ? first : PassStart{}, measure);
    run.AskPauseContinue();
    run.RestoreReceiverValues(block);
    if (!search::RunNextPass(plan, p, end)) break;
  }
  run.Searching = false;
  res.RemoveDuplicates(false);
  // Depends on how the last walk ended as well as on the job's setting, since after an early end
  // some signals have not been through every sweep.
  if (search::AutoDeleteRejected(run.Job.AutoDel, end)) res.DeleteRejected();
  proc::ShowState(run, "Верификация сигналов завершена!");
}

void CorrectSignals(TJobRun& run) {
  if (run.EndReason != erDone) return;
  proc::MarkOp(run, opCorr);
  TResultsModel& res = run.Results();
  if (res.CountSignals(true) == 0) return;
  run.SetDevicePower(1, true);
  if (run.StopRequested()) return;
  TOrvantData* data = proc::SignalData(run);
  if (!data) return;
  TReceiverPort& rx = run.Receiver();
  TRPUdata& rec = rx.Record();
  FlagSet(rec.ShowThreshold, 0);
  proc::ShowState(run, "Коррекция параметров сигналов...");
  const int total = int(res.Rows.size());
  proc::Progress(run, 0, total, CountLabel(kCorrectedLabel, 0, total));
  TRpuSettings block{};
  PassStart start;
  start.beforePrompt = [&] {
    if (run.Ops.Calibrate) rx.Calibrate();
  };
  // The result of the walk is not looked at: corrections are stored signal by signal, so after an
  // early end those already made stay, and the settings are restored and duplicates removed all
  // the same.
  WalkGroups(run, true, kCorrectPurpose, block, start, [&](int32_t i, int32_t n) {
    if (!proc::MeasureSweep(run, *data, false)) return false;
    search::Correction c;
    c.L = proc::Levels(rec);
    c.Axis = proc::Axis(rec);
    // Two bandwidths are passed: the one of the sub-job's search block and the one this sweep was
    // measured with.
    c.ScanRbw = run.Sub.SearchBlock.RBW;
    c.Rbw = rec.Settings.RBW;
    c.Squelch = run.Sub.Squelch;
    std::vector<search::Signal> sigs = proc::LoadSignals(run);
    for (int32_t k = i; k < i + n && k < int32_t(sigs.size()); ++k) {
      search::Signal s = sigs[size_t(k)];
      // A signal that CorrectSignal declines keeps its row unchanged and still counts in the
      // progress; a failed store ends the walk.
      if (search::CorrectSignal(s, c) && !proc::StoreSignal(run, k, s)) return false;
      proc::Progress(run, k + 1, total, CountLabel(kCorrectedLabel, k + 1, total));
    }
    run.AskPauseContinue();
    return true;
  });
  run.RestoreReceiverValues(block);
  // Corrected values can bring two rows together on the same signal, so duplicates are looked for
  // once more.
  res.RemoveDuplicates(false);
  proc::ShowState(run, "Коррекция параметров сигналов завершена!");
}

}  // namespace orv

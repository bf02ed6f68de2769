/*
 * Sweeps the band of every sub-job frame by frame and turns the peaks of the device-on sweeps into
 * result rows. One entry point takes the background from an opened database, the other from
 * device-off sweeps, whose threshold reaches a later pass through the trace file. In both, a sweep
 * fills the receiver record, PeaksOf gathers levels, threshold and axis from it, and the rows
 * found go to AddSignals. The receiver record and the threshold array are shared state, so each
 * sweep must be evaluated before the next one. A false return unwinds the loops to the common
 * ending, which removes duplicates and closes the files.
 */
#include "proc_search.h"

#include "dialogs.h"
#include "frames.h"
#include "helpers.h"
#include "orvantdata.h"
#include "proc_common.h"
#include "threshold.h"

namespace orv {

namespace {

constexpr const char* kSearchPurpose = "поиска сигналов";

// Takes the record as it stands, so it belongs right after the sweep to be judged. In the search
// without a database Sub.Squelch is 0 by then: the real value has already gone into the device-off
// threshold.
search::PeakSearch PeaksOf(TJobRun& run, TOrvantData& data, bool withDatabase) {
  const TRPUdata& rec = run.Receiver().Record();
  search::PeakSearch ps;
  ps.L = proc::Levels(rec);
  ps.T = proc::Threshold(data, rec);
  if (withDatabase) ps.D = data.ThresholdCurve;
  ps.UseDatabase = withDatabase;
  ps.Squelch = run.Sub.Squelch;
  ps.FilterOrder = rec.Settings.FilterOrder;
  ps.Rbw = rec.Settings.RBW;
  ps.Axis = proc::Axis(rec);
  return ps;
}

bool CreateTraceFile(TJobRun& run, TOrvantData& data, const std::string& name) {
  if (data.CreateTraceFile(name, proc::ComponentAfu(run), false)) return true;
  dlg::MessageBox("Ошибка создания файла '" + name + "'!", "ОШИБКА ЗАПИСИ!", dlg::MB_ICONERROR);
  if (run.EndReason == erDone) run.EndReason = erDataFile;
  return false;
}

// An end reason that is already set is kept, so the first cause of a stop is the one reported.
bool WriteTrace(TJobRun& run, TOrvantData& data) {
  if (data.WriteTraceRecord()) return true;
  if (run.EndReason == erDone) run.EndReason = erDataFile;
  return false;
}

std::string TraceFileName(const TJobRun& run) {
  return proc::JobFileWithExt(run, run.CompIndex == kCompH ? ".h1" : ".e1");
}

// The band of the current sub-job with the database; false when the search ends.
bool SearchBandWithDatabase(TJobRun& run, TOrvantData& data) {
  TReceiverPort& rx = run.Receiver();
  TRPUdata& rec = rx.Record();
  TFrameStepper stepper;
  int64_t centre = 0;
  int32_t first = 0;
  std::vector<search::FramePeak> rows;
  proc::FrameProgress progress(run, rec.Settings.Span);
  while (stepper.Next(rx, centre, first, run.Sub.Fmax)) {
    progress.Next();
    run.Operator().ProcessMessages();
    if (run.StopRequested()) return false;
    rx.SetFreq(centre);
    // Copied after SetFreq, so the block given back at the end of the frame holds this frame's
    // centre.
    const TRpuSettings block = rec.Settings;
    // Down while the record is being read, because the overlay builds its reference line from the
    // database whenever the flag is up; it goes up again once the record has proved usable.
    run.UseBackgroundDB = false;
    const int32_t r = search::NextDatabaseFrame(data, rec.Settings, rec.Points);
    // The result code is itself the end reason; both background reasons make the caller drop the
    // signals found so far.
    if (r != 0) {
      run.EndReason = r;
      return false;
    }
    run.UseBackgroundDB = true;
    if (run.StopRequested()) return false;
    FlagSet(rec.ShowThreshold, 1);
    run.Searching = true;
    if (!proc::MeasureSweep(run, data, run.Power != 1)) return false;
    if (run.Power == 1 && !WriteTrace(run, data)) return false;
    search::FindPeaks(PeaksOf(run, data, true), first, rows);
    // The last frame can reach past the end of the band, so the rows beyond Fmax are cut off
    // before they become signals.
    const std::size_t keep = search::RowsUpTo(rows, run.Sub.Fmax);
    if (!proc::AddSignals(run, std::span(rows).first(keep), rec.Settings.RBW)) return false;
    run.AskPauseContinue();
    run.RestoreReceiverValues(block);
  }
  proc::WriteSweepEndKey(run, FormatFreqGrouped(rec.Settings.Freq));
  return !run.StopRequested();
}

void EndSearch(TJobRun& run) {
  run.Searching = false;
  run.Results().RemoveDuplicates(false);
  proc::ShowState(run, "Поиск сигналов завершен!");
  FlagSet(run.Receiver().Record().ShowThreshold, 0);
}

}  // namespace

void SearchSignalsWithDatabase(TJobRun& run) {
  if (run.EndReason != erDone) return;
  proc::MarkOp(run, opFind);
  run.Results().ClearSignals();
  TRPUdata& rec = run.Receiver().Record();
  FlagSet(rec.ShowThreshold, 1);
  TOrvantData* data = proc::SignalData(run);
  if (!data) return;
  const std::string& dbName = run.CompIndex == kCompH ? run.Job.HDataBaseFile : run.Job.EDataBaseFile;
  // Opened before the trace file is created, so a database that fails to open leaves no new trace
  // file behind.
  if (!data->OpenEnvFile(dbName, proc::ComponentAfu(run))) {
    // Without its database the search can't tell the device from the background.
    dlg::MessageBox("Ошибка открытия файла БД", "Scan");
    if (run.EndReason == erDone) run.EndReason = erBackgroundRead;
  } else if (CreateTraceFile(run, *data, TraceFileName(run))) {
    // The key is emptied first, gets the receiver frequency after each finished sub-job and "OK"
    // after the last one, so a search that stops early does not end with "OK".
    proc::WriteSweepEndKey(run, "");
    run.SetDevicePower(1, true);
    bool all = !run.StopRequested();
    for (int k = 0; all && k < int(run.SubJobs.size()); ++k) {
      TRpuSettings block{};
      all = proc::StartSubJob(run, k, false, kSearchPurpose, block);
      if (!all) break;
      proc::ShowState(run, "Поиск сигналов...");
      all = SearchBandWithDatabase(run, *data);
    }
    if (all) proc::WriteSweepEndKey(run, "OK");
  }
  EndSearch(run);
  data->CloseEnvFile();
  run.UseBackgroundDB = false;
  data->CloseTraceFile();
  // With part of the background unread the list would cover only some of the frames, so it is
  // emptied. Other end reasons, such as a stop by the operator, keep what was found.
  if (run.EndReason == erBackgroundRead || run.EndReason == erBackgroundFrame)
    run.Results().ClearSignals();
}

namespace {

// One frame without the database: its sweeps in the order of the pass. false when the
// search ends.
bool SearchFrame(TJobRun& run, TOrvantData& data, const search::Pass& pass, bool secondPass,
                 int32_t frameNo, int32_t first, double squelch, bool comOrder0) {
  TReceiverPort& rx = run.Receiver();
  TRPUdata& rec = rx.Record();
  std::vector<search::FramePeak> rows;
  for (search::Power p : pass.Sweeps) {
    const bool on = p == search::Power::On;
    run.SetDevicePower(on ? 1 : 0, true);
    if (run.StopRequested()) return false;
    proc::ShowState(run, on ? "Поиск сигналов ..." : "Измерение фона ...");
    FlagSet(rec.ShowThreshold, 1);
    run.Searching = on;
    if (!proc::MeasureSweep(run, data, !on)) return false;
    // The device-off levels become the threshold array that the device-on sweep of this frame is
    // compared with. The squelch comes in as a parameter because SearchPass has set the one in
    // run.Sub to 0.
    if (!on) search::OffSweepThreshold(proc::Levels(rec), squelch, proc::Threshold(data, rec));
    // This frame's record has just been read for its threshold, so the file must go back to it;
    // otherwise the write below would not replace the same record.
    if (on && secondPass && !data.SeekTraceRecord(frameNo)) {
      if (run.EndReason == erDone) run.EndReason = erDataFile;
      return false;
    }
    // With ComOrder 0 both sweeps are written, the second over the first one's record; otherwise
    // the device-off sweep is skipped. Either way a frame ends with one record.
    if ((comOrder0 || on) && !WriteTrace(run, data)) return false;
    if (on) {
      search::FindPeaks(PeaksOf(run, data, false), first, rows);
      if (!proc::AddSignals(run, rows, rec.Settings.RBW)) return false;
      run.AskPauseContinue();
    }
  }
  return true;
}

// One pass over every sub-job; Complete when every frame was measured.
search::PassEnd SearchPass(TJobRun& run, TOrvantData& data, const search::Pass& pass,
                           bool secondPass) {
  TReceiverPort& rx = run.Receiver();
  TRPUdata& rec = rx.Record();
  const bool comOrder0 = run.Job.ComOrder == 0;
  // Counts on through all sub-jobs, since they share one trace file. If the first sub-job has 3
  // frames, they are records 0 to 2 and the next sub-job begins at record 3.
  int32_t frameNo = -1;
  for (int k = 0; k < int(run.SubJobs.size()); ++k) {
    TRpuSettings start{};
    if (!proc::StartSubJob(run, k, false, kSearchPurpose, start)) return proc::PassEndNow(run);
    // The threshold of a frame comes from its device-off sweep: the panel's refresh
    // must leave it alone.
    const double squelch = run.Sub.Squelch;
    run.Sub.Squelch = 0;
    proc::ShowState(run, "Поиск сигналов...");
    TFrameStepper stepper;
    int64_t centre = 0;
    int32_t first = 0;
    proc::FrameProgress progress(run, rec.Settings.Span);
    while (stepper.Next(rx, centre, first, run.Sub.Fmax)) {
      ++frameNo;
      progress.Next();
      // The frame before ended with the device on, so it is switched off before the receiver is
      // retuned; SearchFrame then sets the power for each sweep itself.
      if (!comOrder0) run.SetDevicePower(0, true);
      if (secondPass && !data.ReadTraceRecord()) {
        // Without this frame's device-off threshold the sweep can't be judged.
        if (run.EndReason == erDone) run.EndReason = erDataFile;
        return proc::PassEndNow(run);
      }
      run.Operator().ProcessMessages();
      if (run.StopRequested()) return proc::PassEndNow(run);
      rx.SetFreq(centre);
      const TRpuSettings block = rec.Settings;
      run.UseBackgroundDB = false;
      if (!SearchFrame(run, data, pass, secondPass, frameNo, first, squelch, comOrder0))
        return proc::PassEndNow(run);
      run.RestoreReceiverValues(block);
    }
    proc::WriteSweepEndKey(run, FormatFreqGrouped(rec.Settings.Freq));
    if (run.StopRequested()) return proc::PassEndNow(run);
  }
  return search::PassEnd::Complete;
}

}  // namespace

void SearchSignals(TJobRun& run) {
  if (run.EndReason != erDone) return;
  proc::MarkOp(run, opFind);
  run.Results().ClearSignals();
  FlagSet(run.Receiver().Record().ShowThreshold, 1);
  TOrvantData* data = proc::SignalData(run);
  if (!data) return;
  const std::string name = TraceFileName(run);
  if (CreateTraceFile(run, *data, name)) {
    proc::WriteSweepEndKey(run, "");
    run.SetDevicePower(0, true);
    const std::vector<search::Pass> plan = search::PlanPasses(run.Job.ComOrder);
    for (std::size_t p = 0; p < plan.size(); ++p) {
      if (p > 0) {
        // The second pass opens the existing file instead of creating it, as it needs the
        // thresholds the first pass stored there. The device is switched on once here for the
        // whole pass.
        data->CloseTraceFile();
        run.SetDevicePower(1, true);
        if (run.StopRequested()) break;
        if (!data->OpenTraceFile(name, proc::ComponentAfu(run))) {
          if (run.EndReason == erDone) run.EndReason = erDataFile;
          break;
        }
      }
      const search::PassEnd end = SearchPass(run, *data, plan[p], p > 0);
      // A complete first pass of two has only measured the background, so "OK" waits for the last
      // pass of the plan.
      if (end == search::PassEnd::Complete && p + 1 == plan.size())
        proc::WriteSweepEndKey(run, "OK");
      if (!search::RunNextPass(plan, p, end)) break;
    }
  }
  EndSearch(run);
  data->CloseTraceFile();
}

}  // namespace orv

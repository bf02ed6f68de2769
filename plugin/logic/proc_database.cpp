#include "proc_database.h"

#include <algorithm>

#include "dialogs.h"
#include "frames.h"
#include "inifile.h"
#include "jobfile.h"
#include "orvantdata.h"
#include "proc_common.h"
#include "threshold.h"

namespace orv {

namespace {

// 20 traces of one receiver range into the frame; false when the run should stop, no
// range is left that takes the signal without overload or the panel refuses a sweep.
bool CollectFrame(TJobRun& run, search::BackgroundFrame& frame) {
  TRPUdata& rec = run.Receiver().Record();
  frame.Begin(std::clamp<int32_t>(int32_t{rec.Points}, 0, kMaxPoints));
  while (!frame.Complete()) {
    if (run.StopRequested()) return false;
    const TTraceResult r = run.ReadTraceAndStep();
    if (r == TTraceResult::Overload || r == TTraceResult::Refused) {
      if (run.EndReason == erDone) run.EndReason = erReceiver;
      return false;
    }
    frame.Add(proc::Levels(rec), r == TTraceResult::Good);
  }
  return true;
}

}  // namespace

bool BuildBackgroundDatabase(TJobRun& run, TOrvantData& data, const std::string& name) {
  TReceiverPort& rx = run.Receiver();
  TRPUdata& rec = rx.Record();
  TAfuSet* set = (PluginModeGet(rec) & 4u) ? &rec.AfuH : &rec.AfuE;
  if (!data.CreateEnvFile(name, set)) {
    dlg::MessageBox("Ошибка создания файла '" + name + "'!", "ОШИБКА ЗАПИСИ!",
                    dlg::MB_ICONERROR);
    if (run.EndReason == erDone) run.EndReason = erDataFile;
    return false;
  }
  search::BackgroundFrame frame(kMaxPoints);
  FlagSet(rec.ShowThreshold, 0);
  bool complete = true;
  for (int k = 0; complete && k < int(run.SubJobs.size()); ++k) {
    if (!run.SelectSubJob(k)) {
      complete = false;
      break;
    }
    TRpuSettings block{};
    run.ApplyReceiverSettings(run.Sub.Fmin, run.Sub.SearchBlock, block);
    rx.SetSettings(&block);
    block = rec.Settings;
    TFrameStepper stepper;
    int64_t centre = 0;
    int32_t first = 0;
    proc::FrameProgress progress(run, rec.Settings.Span);
    while (stepper.Next(rx, centre, first, run.Sub.Fmax)) {
      progress.Next();
      run.Operator().ProcessMessages();
      if (run.StopRequested()) {
        complete = false;
        break;
      }
      rx.SetFreq(centre);
      if (!rx.Sweep()) {
        if (run.EndReason == erDone) run.EndReason = erReceiver;
        complete = false;
        break;
      }
      PluginModeSet(rec, PluginModeGet(rec) | 2u);
      if (!CollectFrame(run, frame)) {
        complete = false;
        break;
      }
      run.RestoreReceiverValues(block);
      search::ComputeThreshold(proc::Levels(rec), run.Sub.Squelch, proc::Threshold(data, rec));
      if (!frame.Statistics(data.Mean, data.Deviation) || !data.WriteEnvRecord(&rec.Settings)) {
        if (run.EndReason == erDone) run.EndReason = erDataFile;
        complete = false;
        break;
      }
    }
    if (run.StopRequested()) complete = false;
  }
  data.CloseEnvFile();
  return complete;
}

void CreateBackgroundDatabase(TJobRun& run) {
  if (run.EndReason != erDone) return;
  run.SetDevicePower(0, true);
  if (run.StopRequested()) return;
  TOrvantData* data = proc::SignalData(run);
  if (!data) return;
  const std::string name = proc::JobFileWithExt(run, run.CompIndex == kCompH ? ".Hdb" : ".Edb");
  if (!BuildBackgroundDatabase(run, *data, name)) return;
  TIniFile ini(proc::JobFilePath(run));
  if (!WriteJobDatabase(ini, run.CompIndex, name)) {
    if (run.EndReason == erDone) run.EndReason = erDataFile;
    return;
  }
  proc::ShowState(run, "Эталонная база данных создана!");
}

}  // namespace orv

#include "proc_database.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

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

void CannotMake(TJobRun& run, const std::string& name) {
  dlg::MessageBox("Ошибка создания файла '" + name + "'!", "ОШИБКА ЗАПИСИ!", dlg::MB_ICONERROR);
  if (run.EndReason == erDone) run.EndReason = erDataFile;
}

// A finished file onto the disk and under its name, in place of the old one in one step.
bool PutInPlace(const std::string& tmp, const std::string& name) {
  const int fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  return synced && std::rename(tmp.c_str(), name.c_str()) == 0;
}

}  // namespace

bool BuildBackgroundDatabase(TJobRun& run, TOrvantData& data, const std::string& name) {
  TReceiverPort& rx = run.Receiver();
  TRPUdata& rec = rx.Record();
  TAfuSet* set = (PluginModeGet(rec) & 4u) ? &rec.AfuH : &rec.AfuE;
  // The database is made beside the one it replaces and takes its name only when it is
  // whole: a build that stops or fails leaves the previous database as it was.
  const std::string tmp = name + "~";
  if (!data.CreateEnvFile(tmp, set)) {
    ::unlink(tmp.c_str());
    CannotMake(run, name);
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
  if (complete && !PutInPlace(tmp, name)) {
    CannotMake(run, name);
    complete = false;
  }
  if (!complete) ::unlink(tmp.c_str());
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

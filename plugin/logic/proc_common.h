// What the search, database, verification and correction procedures share: the
// receiver set to a sub-job's band, one measuring sweep, the component's files and
// antenna path, and the component's signals as the search logic sees them.
#pragma once
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "jobrun.h"
#include "peaks.h"

namespace orv {

class TOrvantData;

namespace proc {

// The plug-in mode for a measuring sweep: bit 1 (measuring), bit 2 with the device
// off; the H bit stays, so H sweeps keep the H antenna correction.
void SetMeasureMode(TRPUdata& rec, bool deviceOff);
// The antenna-path set of the component in work.
TAfuSet* ComponentAfu(TJobRun& run);
// The job file of the run, and a file of the job with another extension.
std::string JobFilePath(const TJobRun& run);
std::string JobFileWithExt(const TJobRun& run, const std::string& ext);
// [Sweep] End of the job file.
void WriteSweepEndKey(const TJobRun& run, const std::string& text);

// Selects sub-job k and sets the receiver to the start of its band with its search
// block (or its correction block); beforePrompt (when given) runs with the block in
// force; then, with the job's Pause, the operator is asked to set the antenna for
// `purpose` ("поиска сигналов", ...). block gets the settings in force. False when
// there is no such sub-job or the run should stop.
bool StartSubJob(TJobRun& run, int k, bool modeBlock, const std::string& purpose,
                 TRpuSettings& block, const std::function<void()>& beforePrompt = nullptr);
// The move of a walk over the signals to a later sub-job k: it is selected, the
// operator sets the antenna for it (with the job's Pause), and then its block goes to
// the receiver. block gets the settings in force. False as for StartSubJob.
bool NextSubJob(TJobRun& run, int k, bool modeBlock, const std::string& purpose, TRpuSettings& block);
// The upper frequencies of all sub-jobs in list order (each is loaded once); the
// first sub-job is loaded again at the end.
std::vector<int64_t> SubJobLimits(TJobRun& run);

// One measuring sweep with the current settings. While the run is searching the
// threshold follows the new trace (the sub-job's squelch; 0 keeps it). False when the
// receiver refused: unless a stop caused it, the run ends with erReceiver.
bool MeasureSweep(TJobRun& run, TOrvantData& data, bool deviceOff);

// How a pass that could not go on ended: Failed when nothing asked it to stop (a sweep
// or a file failed), else Stopped.
search::PassEnd PassEndNow(TJobRun& run);

// The trace of the record and its frequency axis.
std::span<const float> Levels(const TRPUdata& rec);
search::TraceAxis Axis(const TRPUdata& rec);
// The threshold array T of the signal-data object, for the record's points.
std::span<float> Threshold(TOrvantData& data, const TRPUdata& rec);

// The signal-data object of the run; null ends the run with erDataFile.
TOrvantData* SignalData(TJobRun& run);

// The shown component's signals, and one written back (its list row follows).
std::vector<search::Signal> LoadSignals(TJobRun& run);
bool StoreSignal(TJobRun& run, int i, const search::Signal& s);
// Appends signals; false (the run ends with erTables) when the table failed.
bool AddSignals(TJobRun& run, std::span<const search::FramePeak> rows, int64_t rbw);

void ShowState(TJobRun& run, const std::string& text);
void MarkOp(TJobRun& run, TRunOperation op);
// The progress bar (position of maximum) and its label; an empty label is left as it is.
void Progress(TJobRun& run, int position, int maximum, const std::string& label = {});
void ReceiverMode(TJobRun& run, int mode);
// The progress bar over the frames of the current sub-job's band: 0 of them when made,
// one more on each Next.
class FrameProgress {
 public:
  FrameProgress(TJobRun& run, int64_t span);
  void Next();

 private:
  TJobRun& run_;
  int frames_;
  int done_ = 0;
};
// The operator's prompt to set the antenna; cancel ends the run (erOperatorStop).
void AntennaPrompt(TJobRun& run, const std::string& purpose);

}  // namespace proc

// The procedures of the job run that find signals: the background database, both
// searches, verification and correction.
class TSignalProcedures : public TRunProcedures {
 public:
  void CreateDatabase(TJobRun& run) override;
  void SearchWithDatabase(TJobRun& run) override;
  void Search(TJobRun& run) override;
  void Verify(TJobRun& run) override;
  void Correct(TJobRun& run) override;
};

}  // namespace orv

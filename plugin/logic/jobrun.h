// The job run without Qt: loading a job into the run's settings blocks, the start and
// its checks, per field component the antenna prompt and the ticked operations in their
// fixed order, the device-under-test power, the end with its reason and text, and the
// start of the outside calculation program. The receiver, the operator, the window and
// the measurement procedures are reached through small interfaces, so the run can be
// driven by a simulated receiver.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "jobrun_port.h"
#include "results.h"
#include "rpudata.h"

namespace orv {

class TJobRun;

// The operation boxes of the results window.
struct TRunOps {
  bool Find = false;      // "Поиск"
  bool Ver = false;       // "Верификация"
  bool Corr = false;      // "Коррекция"
  bool Izmer = false;     // "Измерение сигн."
  bool IzmN = false;      // "Измерение шума"
  bool Calc = false;      // "Расчет зон"
  bool CreatingDB = false;  // the job editor asked for a background-database run
  bool Calibrate = false;   // the job editor's calibration box
  bool Any() const { return Find || Ver || Corr || Izmer || IzmN || Calc; }
};

// Operations in the order a component runs them (for the window's marks).
enum TRunOperation { opNone = -1, opFind, opVer, opCorr, opIzmer, opIzmN, opCalc };

// Job-level settings the run works with ([MAIN], with the run's defaults).
struct TRunJobParams {
  bool Pause = false;
  int32_t TimeOn = 400, TimeOff = 400;  // ms
  int32_t IzmTime = 500;                // ms
  int32_t Ncom = 1;
  std::string FList = "1000";
  bool ManComm = false, AutoDel = false, CorrIzm = true, IzmSnd = true;
  int32_t ComOrder = 1;
  uint32_t ComChan = 1;  // 1 shl channel
  bool DataBase = false;
  std::string EDataBaseFile, HDataBaseFile;
  bool EComp = false, HComp = false, Calibration = false;
};

// One sub-job as the run uses it.
struct TSubJobRecord {
  std::string Name;
  TRpuSettings SearchBlock{};
  int64_t Fmin = 0, Fmax = 0;
  double Squelch = 7;
  TRpuSettings ModeBlock{};
};

// The measurement procedures, run per component in the fixed order. Each may set the
// run's EndReason; the run ends after a step that did, or when acquisition stops.
class TRunProcedures {
 public:
  virtual ~TRunProcedures() = default;
  // Before a signal measurement: false ends the run.
  virtual bool InitDspAndNoiseMeter(TJobRun&) { return true; }
  virtual void CreateDatabase(TJobRun&) {}
  virtual void SearchWithDatabase(TJobRun&) {}
  virtual void Search(TJobRun&) {}
  virtual void Verify(TJobRun&) {}
  virtual void Correct(TJobRun&) {}
  virtual void Measure(TJobRun&) {}
  virtual void MeasureNoise(TJobRun&) {}
  // The selected signal alone, the receiver already set for it.
  virtual void MeasureOneSignal(TJobRun&, int /*row*/) {}
  virtual void MeasureOneNoise(TJobRun&, int /*row*/) {}
  // Stops a test tone that may be playing.
  virtual void StopTone() {}
};

// What the window shows of a run.
class TRunView {
 public:
  virtual ~TRunView() = default;
  virtual void EnterRunState() {}
  virtual void LeaveRunState() {}
  virtual void MarkOperation(TRunOperation) {}
  virtual void ShowState(const std::string&) {}
  virtual void SetCaption(const std::string&) {}
  virtual void SetPower(int) {}
  // The sub-job in work (its index in the job's list).
  virtual void ShowSubJob(int) {}
  // The progress bar of the operation in work, and its label ("Измерено сигналов: 3 из 7").
  virtual void ShowProgress(int /*position*/, int /*maximum*/) {}
  virtual void ShowProgressText(const std::string&) {}
  // The receiver mode the run works in (the index of the form's receiver-mode box:
  // 1 search and verification, 2 correction, 3 measurement).
  virtual void ShowReceiverMode(int) {}
  // "Пауза после измерения" as the run leaves it (unticked by a "Нет" to pausing on).
  virtual void ShowPauseAfterMeasure(bool) {}
};

// The lines the run draws on the panorama: the adaptive threshold and the background
// database's reference line (kept by the job list).
class TOverlaySource {
 public:
  virtual ~TOverlaySource() = default;
  virtual bool UseBackgroundDB() = 0;
  virtual void PrepareReferenceLine() = 0;
  virtual TRpuPolyline* ReferenceLine() = 0;
  virtual void ComputeThreshold(double squelch) = 0;
  virtual TRpuPolyline* ThresholdLine() = 0;
};

// A trace read with the range steps on overload; Refused when the panel could not read it
// as asked (the antenna path of the measured component can't be applied).
enum class TTraceResult { Good, Again, Overload, Refused };

class TJobRun {
 public:
  TJobRun(TReceiverPort& rx, TOperatorPort& op, TResultsModel& results);

  TRunProcedures* Procedures = nullptr;  // null: none of the operations does anything
  TRunView* View = nullptr;

  // Where things are: the program folder, the job folder and the panel's settings file.
  std::string ProgDir, JobDir, IniPath;

  // Fill the run from a job file: the job-level settings, the sub-job names and the
  // measurement block; and one sub-job by its index. Set by the owner.
  std::function<bool(TJobRun&, const std::string& path)> JobLoader;
  std::function<bool(TJobRun&, const std::string& path, int index)> SubJobLoader;

  TRunOps Ops;
  // "Пауза после измерения": the window keeps it as the box stands, during a run too.
  bool PauseAfterMeasure = false;

  // Run state.
  bool Running = false;
  int32_t EndReason = erDone;
  bool Searching = false;
  int32_t Power = -1;  // device under test: -1 unknown, 0 off, 1 on
  double StartTime = 0;
  std::string CurJob;
  std::string Caption;
  int CompFirst = 0, CompEnd = 0, CompIndex = 0;
  TRunJobParams Job;
  std::vector<std::string> SubJobs;
  int SubJobIndex = 0;
  TSubJobRecord Sub;
  TRpuSettings MeasureBlock{};
  int64_t FirstFreq = 0;
  bool UseBackgroundDB = false;

  TReceiverPort& Receiver() { return rx_; }
  TOperatorPort& Operator() { return op_; }
  TResultsModel& Results() { return results_; }

  // The panel's new-spectrum notice: while a search runs, the threshold follows the
  // spectrum.
  void DrawThreshold(TOverlaySource& src);
  // The panel's overlay request: the reference line while a database is in use, the
  // threshold when it is wanted (not while a run other than a search is under way).
  // 1 when the sub-job has a threshold (the panel offers "Показать порог"), else 0.
  int DrawPanoramaOverlay(TOverlaySource& src);

  // With a pause after each measurement: asks whether to go on pausing; No clears it
  // (and the box).
  void AskPauseContinue();
  // The receiver modes for manual work: 0 the current settings (reset), 1 search,
  // 2 correction, 3 measurement settings at the panel's current centre. False when a
  // mode needs a sub-job and none is loaded.
  bool ReceiverMode(int mode);
  // Measures the selected signal and/or its noise outside a run, with the measurement
  // settings at its frequency; the panel's spectrum mode is kept. False when nothing is
  // selected or a run ended with a reason still set.
  bool MeasureSelected(bool signal, bool noise, bool signalMessage);

  // The start button: checks, confirmation, the run, the end text (also in a message
  // box). False when the start was refused. A start while a run is under way is refused.
  bool Start();
  // The stop button.
  void Stop();
  // A procedure should stop: an end reason is set or acquisition stopped.
  bool StopRequested() const;

  // The run itself, between EnterRunState and LeaveRunState.
  void RunJob();
  void EnterRunState();
  void LeaveRunState();

  // Loads a job file; with reset the result tables are defined afresh.
  bool LoadJobFile(const std::string& path, bool reset);
  // Selects and loads sub-job i; null when there are none.
  TSubJobRecord* SelectSubJob(int i);

  // Start centre of a band in a block, copied to out and trimmed; the centre step.
  int ApplyReceiverSettings(int64_t fmin, TRpuSettings& block, TRpuSettings& out);
  void SetDevicePower(int on, bool wait);
  bool PrepareComponent(bool prompt, bool needSignals);
  // Starts "Brena-D.exe"; false (after its message) when it did not start.
  bool RunZoneCalculation();

  // Sleeps ms of program time in short slices, serving the interface; ends early when
  // the run should stop. Bounded. False when it ended early.
  bool Pause(int64_t ms);

  // One sweep read; on overload the reference level, then the attenuation, goes up one
  // step and the caller reads again; Overload when no step is left, Refused when the
  // panel could not read it as asked.
  TTraceResult ReadTraceAndStep();
  // The block's REF and ATT indexes back to the receiver where they differ.
  void RestoreReceiverValues(const TRpuSettings& block);

 private:
  void Mark(TRunOperation op);
  void RunComponent();
  bool CheckFrames();

  TReceiverPort& rx_;
  TOperatorPort& op_;
  TResultsModel& results_;
};

// The job-file readers the run uses unless told otherwise: [MAIN] with the run's
// defaults into the job parameters and the measurement block, the sub-job names; one
// sub-job section into the search and correction blocks. The value lists are those of
// the record the helpers work on.
bool ReadRunJob(TJobRun& run, const std::string& path);
bool ReadRunSubJob(TJobRun& run, const std::string& path, int index);

// Longest pause the run takes, ms.
constexpr int64_t kMaxRunPause = 600000;

}  // namespace orv

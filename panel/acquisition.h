// The acquisition thread and the processing of one sweep: raw trace from the
// simulator and the driver, smoothing, clamping, levels in dBuV with the antenna-path
// correction, automatic top level and the polyline of the panorama.
//
// Threads meet only through byte flags, each read and written whole through
// FlagGet/FlagSet: PauseFlag (a GUI-thread sweep or command is in progress),
// HoldFlag (idle once the sweep counter reaches the sweep count), Busy (the thread is
// inside a sweep), DataReady (a processed trace is there), and the record's StopAcq
// and Restart.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "fmrpu_link.h"
#include "rpudata.h"

class TSimulator;

extern bool HoldFlag;
extern bool PauseFlag;
extern uint8_t Busy;
extern bool DataReady;
// Set by the panorama while it is shown, enabled and live (no window file shown, no
// frozen trace); the thread idles otherwise.
extern uint8_t PanoramaLive;

// Antenna-path correction: dB to add to a level measured at hz. The panorama installs
// a new object whenever its tables change; the sweep takes the current one per trace.
class TLevelCorrection {
 public:
  virtual ~TLevelCorrection() = default;
  virtual double At(int64_t hz) const = 0;
};
void SetLevelCorrection(std::shared_ptr<const TLevelCorrection> correction);  // null: none
std::shared_ptr<const TLevelCorrection> LevelCorrection();

// What a sweep works on: the record, the link's buffers and the simulator.
struct TSweepContext {
  TRPUdata* Rec;
  TRpuLink* Link;
  TSimulator* Sim;
};
// The program's own: RPUdata, the link window, Simulator.
TSweepContext ProgramSweep();

// Level in dBuV of a raw count; plot row of a level; frequency of a trace point.
double RawToLevel(const TRPUdata& rec, float fullScale, double count);
int32_t LevelToY(const TRPUdata& rec, double level);
int64_t PointFreq(const TRPUdata& rec, int32_t i);
double RawToLevel(double count);  // the program's record and link
int32_t LevelToY(double level);
int64_t PointFreq(int32_t i);

// One complete sweep: synthesis, the driver's accumulation, then ProcessTrace.
void AcquireSweep(const TSweepContext& c);
void AcquireSweep();
// The processing of the raw trace in the link's buffer into levels and polyline.
void ProcessTrace(const TSweepContext& c);

// Pause handshake: takes the receiver from the thread. False when a pause was already
// set or the thread did not leave its sweep within 10 s.
bool GrabReceiver();
// One sweep on the GUI thread while the thread is paused; the result is DataReady,
// 0 when acquisition is stopped or the thread would not give the receiver up.
uint8_t SingleSweep(const TSweepContext& c);
uint8_t SingleSweep();

class Thread_CIKL {
 public:
  explicit Thread_CIKL(const TSweepContext& c);
  ~Thread_CIKL();
  Thread_CIKL(const Thread_CIKL&) = delete;
  Thread_CIKL& operator=(const Thread_CIKL&) = delete;

  bool Finished() const { return finished_.load(); }
  const TSweepContext& Context() const { return ctx_; }
  // Waits up to ms for the loop to end; true when it has and the thread is joined.
  bool Join(uint32_t ms);

 private:
  void Execute();
  void SyncDrawSpectrum();

  TSweepContext ctx_;
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

// Starts the thread unless one runs (a finished one is cleaned up first). Called by
// the panorama's show handler on the GUI thread.
void StartAcquisition(const TSweepContext& c);
void StartAcquisition();
// After StopAcq: waits up to ms for the thread to end. True when none is left.
bool JoinAcquisition(uint32_t ms);
bool AcquisitionRunning();

// Runs fn on the GUI thread and waits until it has run; gives up without running it
// once stop is set. On the GUI thread itself fn runs at once. The GUI side serves
// these calls from the moment StartGuiSync has run on it.
bool SyncToGui(const std::function<void()>& fn, const uint8_t& stop);
void StartGuiSync();

// Signal-data files of the plug-in: the environment file (background radio-load
// database: per frame the mean level and deviation of many sweeps) and the trace
// file (per frame the receiver settings, the trace and the threshold in force).
// Both start with a header naming the analyzer and the antenna path the levels were
// corrected for; on opening, that path is compared with the one selected now and an
// environment file can be recalculated for it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "afu.h"
#include "rpudata.h"

namespace orv {

// One open (or created) signal-data file.
struct TOrvantFile {
  int Fd = -1;
  std::string Name;
  int64_t Start = 0;  // where the records begin (after the header)
  int64_t Pos = 0;    // offset of the next record read or written
  int32_t Count = 0;  // whole records in the file
  bool Legacy = false;
  TRpuSettings Settings{};  // block of the last record read (legacy: built from it)
  int32_t Points = 0;       // N, points per trace
  int32_t Top = 0;          // display top level, dBuV
  int32_t Range = 0;        // dynamic range, dB
  bool WriteReported = false;

  bool IsOpen() const { return Fd >= 0; }
};

class TOrvantData {
 public:
  // afuIniPath: the "AFU.ini" of the program folder. rec: the shared receiver record;
  // null takes the one the helpers work on (HelperRecord()).
  explicit TOrvantData(std::string afuIniPath, TRPUdata* rec = nullptr);
  ~TOrvantData();
  TOrvantData(const TOrvantData&) = delete;
  TOrvantData& operator=(const TOrvantData&) = delete;

  // Environment file.
  bool CreateEnvFile(const std::string& name, TAfuSet* set);
  bool WriteEnvRecord(const TRpuSettings* block);
  void EnvThreshold(int32_t n);
  bool OpenEnvFile(const std::string& name, TAfuSet* set);
  bool ReadEnvRecord();
  void CloseEnvFile();

  // Trace file.
  bool CreateTraceFile(const std::string& name, TAfuSet* set, bool headOnly);
  bool WriteTraceRecord();
  bool OpenTraceFile(const std::string& name, TAfuSet* set);
  bool SeekTraceRecord(int32_t k);
  bool ReadTraceRecord();
  void CloseTraceFile();

  // Compares the stored antenna path (of the last header read) with the selected set;
  // may warn or ask whether to recalculate. 1: same path; 6: recalculate; 7 (or the
  // answer given): keep the data as it is. Callers go on with 1 or 6.
  int32_t CheckAfu(const std::string& what);

  // Antenna - amplifier + feeder at hz, over the stored or the current tables.
  double StoredCorrection(int64_t hz);
  double CurrentCorrection(int64_t hz);
  // Parses the stored tables and loads the current ones from "AFU.ini" for the set.
  void LoadCurrentAfu();

  const TOrvantFile& Env() const { return env_; }
  const TOrvantFile& Trace() const { return trace_; }
  const std::string& AfuIniPath() const { return afuPath_; }
  TRPUdata* Record() const;

  // Selected antenna-path set (one of the shared record's), or null.
  TAfuSet* AfuSet = nullptr;
  // Analyzer head text and the device tables: stored (file header), current (AFU.ini).
  std::string AnalyzerText;
  TAfuTable StoredAnt, StoredAmp, StoredFdr;
  TAfuTable CurAnt, CurAmp, CurFdr;
  // Set by CheckAfu: 2 when a recalculation was chosen, else 0; Declined when the
  // operator kept the data.
  int32_t RecalcMark = 0;
  bool Declined = false;

  // Environment arrays of N floats.
  std::vector<float> Mean, Deviation, ThresholdCurve;
  // Trace arrays: N levels of the last record read; threshold for writing and reading.
  std::vector<float> TraceLevels;
  float Threshold[kMaxPoints] = {};

 private:
  struct Header;
  bool OpenEnv(const std::string& name, TAfuSet* set, bool check);
  void TakeHeaderTexts(Header& h);
  bool Recalculate();
  bool BuildHeader(bool headOnly, std::string& out);
  bool Create(TOrvantFile& file, const std::string& name, TAfuSet* set, bool headOnly);
  bool WriteAt(TOrvantFile& file, const std::string& bytes);
  void ReportWriteError(TOrvantFile& file);
  void CloseFile(TOrvantFile& file);

  std::string afuPath_;
  TRPUdata* rec_;
  TOrvantFile env_, trace_;
  std::string buf_;  // record bytes
};

}  // namespace orv

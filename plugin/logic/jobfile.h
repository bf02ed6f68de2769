// Job files ".jbf": section [MAIN] with the job's own settings, one section per
// sub-job (a band with its search and correction settings) and the search progress
// [Sweep]. Three readers with defaults of their own read them: the job editor's, the
// editor's capability check and the job run's. Every value read is bounded: what is
// missing, unreadable or out of its range takes the reader's default.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "inifile.h"
#include "rpudata.h"

namespace orv {

inline constexpr const char* kJobExt = ".jbf";
inline constexpr const char* kJobMainSection = "MAIN";
inline constexpr const char* kJobSweepSection = "Sweep";
inline constexpr const char* kJobSweepEndKey = "End";

// Largest frequency a grouped frequency text holds (99.999.999.999 Hz).
inline constexpr int64_t kJobMaxFreq = 99999999999LL;
// Longest time in ms a job may ask for (sweeps, pauses, measurements).
inline constexpr int32_t kJobMaxMs = 600000;
// Largest sweep count (accumulations).
inline constexpr int32_t kJobMaxSweepCount = 20;

// Whose defaults a read takes.
enum class JobReader { Editor, Check, Run };

// A section that is a sub-job: neither "MAIN" nor "Sweep" (in any letter case) nor a
// name that begins with "_", and not empty.
bool IsSubJobSection(const std::string& name);
// The sub-job section names of a job file, in file order.
std::vector<std::string> ListSubJobSections(const TIniFile& ini);
// The job has been run: its file has a section "Sweep".
bool JobHasRun(const TIniFile& ini);

// Bandwidths: a stored value below 10 is an old code (RBW codes 0..9 are 300 Hz ..
// 10 MHz, VBW codes 10 Hz .. 300 kHz); 10 and more is hertz.
enum class BandwidthKind { Rbw, Vbw };
int32_t BandwidthFromStored(int32_t stored, BandwidthKind kind);

// Test-tone lists are stored on one line, each tone followed by "|": "250|500|1000|".
// The list as the editor's memo shows it: every "|" a line break, so an empty entry
// stays a line of its own. The writers turn line breaks back into "|", so a list
// shown and saved goes back to the file as it was.
std::string ToneListText(const std::string& stored);
// The lines of a stored list (split at "|" and at line breaks; empty lines dropped).
std::vector<std::string> SplitToneLines(const std::string& stored);
// The tone frequencies in Hz of a stored list; entries that are no whole number of
// hertz in 1..100000 are left out.
std::vector<int32_t> ToneFrequencies(const std::string& stored);

// [MAIN]. Level and attenuator values are list indexes (not yet fitted to the lists),
// bandwidths hertz, spectrum indexes 0 MAX, 1 mean, 2 MIN.
struct JobMain {
  bool Pause = false;
  int32_t RefIzm = 0;
  int32_t AttIzm = 0;
  int32_t RbwIzm = 0;
  int32_t VbwIzm = 0;
  int32_t DataBase = 0;  // 0 or 1
  std::string EDataBaseFile;
  std::string HDataBaseFile;
  bool EComp = false;
  bool HComp = false;
  bool Calibration = false;
  std::string FList;  // stored form, "|"-joined
  bool CorrIzm = false;
  bool IzmSnd = false;
  bool ManComm = false;
  bool AutoDel = false;
  int32_t IzmTime = 0;   // ms
  int32_t ComOrder = 0;  // 0 switch first, 1 frequency first
  int32_t ComChan = 0;   // -1 none, 0..6
  int32_t TimeOn = 0;    // ms
  int32_t TimeOff = 0;   // ms
  int32_t Ncom = 1;
  // Read by the job run only (the editor never writes them).
  int64_t SpanIzm = 0;
  int32_t SweepTimeIzm = 0;
  int32_t MaxCountIzm = 0;
  int32_t IndexIzm = 0;
  bool FiltrIzm = false;

  bool operator==(const JobMain&) const = default;
};

// One sub-job section.
struct SubJob {
  int64_t Fmin = 0;
  int64_t Fmax = 0;
  std::string Squelch;  // decimal text, "." or ","
  int64_t SpanScan = 0;
  int32_t RefLevelScan = 0;
  int32_t AttScan = 0;
  int32_t VbwScan = 0;
  int32_t RbwScan = 0;
  int32_t MaxCountScan = 0;
  int32_t SweepTimeScan = 0;
  int32_t IndexScan = 0;
  bool FiltrScan = false;
  int32_t VbwMode = 0;
  int32_t RbwMode = 0;
  int32_t SweepTimeMode = 0;
  int32_t MaxCountMode = 0;
  int64_t SpanMode = 0;
  int32_t IndexMode = 0;
  bool FiltrMode = false;

  bool operator==(const SubJob&) const = default;
};

// What a reader gives for a file without keys.
JobMain JobMainDefaults(JobReader reader);
SubJob SubJobDefaults(JobReader reader);

// Readers. A key the reader does not read keeps its default.
JobMain ReadJobMain(const TIniFile& ini, JobReader reader);
SubJob ReadSubJob(const TIniFile& ini, const std::string& section, JobReader reader);

// Threshold of a sub-job in dB: its text as a number, or def when unreadable.
double SquelchDb(const SubJob& s, double def);

// What the job file records of the analyzer when the job is saved.
struct JobRecordInfo {
  int32_t Points = 0;
  int64_t FLow = 0;
  int64_t FHigh = 0;
  int32_t MinSweepFreq = 0;
  int32_t MinSweepZero = 0;
};
JobRecordInfo JobRecordInfoOf(const TRPUdata& rec);

// Writers: the whole [MAIN] or one whole sub-job section, in the fixed key order.
// False when a write failed or the section name can't be written (empty, blanks at
// either end, or holding "[", "]" or a line break).
bool WriteJobMain(TIniFile& ini, const JobMain& job, const JobRecordInfo& info);
bool WriteSubJob(TIniFile& ini, const std::string& section, const SubJob& sub);
bool IsWritableSectionName(const std::string& name);

// The search's progress and the background-database keys.
bool WriteSweepEnd(TIniFile& ini, const std::string& text);
// component 0 = E, 1 = H: its database path, and DataBase := 1, in one write of the file
// (with the caller's Commit when the caller holds the file).
bool WriteJobDatabase(TIniFile& ini, int component, const std::string& path);

// Receiver settings blocks of the job run, over the value lists of the shared record
// the helpers work on (HelperRecord()). Derived values are recomputed; Freq and
// SavedSpan are left as they are.
void FillMeasureBlock(const JobMain& job, TRpuSettings& block);
void FillSearchBlock(const SubJob& sub, TRpuSettings& block);
// The correction block takes REF and ATT from the search block.
void FillModeBlock(const SubJob& sub, const TRpuSettings& search, TRpuSettings& block);

}  // namespace orv

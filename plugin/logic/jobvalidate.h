// The job editor's checks without the form: a sub-job's values before they are saved
// (first failing rule with its message and the control to focus), and a whole job
// against what the analyzer and the antenna paths can do, with the report the
// operator is asked about and the correction written to the job file.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inifile.h"
#include "jobfile.h"
#include "rpudata.h"

namespace orv {

inline constexpr const char* kInvalidValueCaption = "Недопустимое значение";
inline constexpr int64_t kNoUpperLimit = 100000000000LL;

// The texts of the sub-job page as typed.
struct SubJobFields {
  std::string Threshold;      // edPorog
  std::string Fmin, Fmax;     // edFmin, edFmax: "00.000.000.000"
  std::string SpanScan;       // edSpanScan (grouped)
  std::string SweepCountScan; // edNumScan
  std::string SweepTimeScan;  // Edit6
  std::string SpanCorr;       // edSpanCorr (grouped)
  std::string SweepCountCorr; // Edit12
  std::string SweepTimeCorr;  // Edit11
};

// Another sub-job of the same job.
struct SubJobBand {
  std::string Name;
  int64_t Fmin = 0;
  int64_t Fmax = 0;
};

enum class SubJobControl { edPorog, edFmin, edFmax, rpuRBWscan, edNumScan, Edit6, Edit12, Edit11 };

struct SubJobRefusal {
  int Rule = 0;  // 1..14
  std::string Message;
  SubJobControl Focus = SubJobControl::edPorog;
};

// The first rule the values break, or nothing when they may be saved. fLow, fHigh:
// the analyzer's working limits; minSweep: its shortest sweep time, ms.
std::optional<SubJobRefusal> ValidateSubJobFields(const SubJobFields& f,
                                                  const std::vector<SubJobBand>& siblings,
                                                  int64_t fLow, int64_t fHigh, int32_t minSweep);

// The bands of the named sub-jobs as the job file holds them (unreadable: 0), all but
// the one named self.
std::vector<SubJobBand> SiblingBands(const TIniFile& ini, const std::vector<std::string>& subJobs,
                                     const std::string& self);

// The band the job's antenna paths and the analyzer allow.
int64_t LowestUsable(const TAfuSet& set);
int64_t HighestUsable(const TAfuSet& set);
void UsableBand(const TRPUdata& rec, bool eComp, bool hComp, int64_t& low, int64_t& high);

// A job checked against the analyzer: one report line per value it can't take, and the
// values the editor's combos are left on.
struct CapabilityCheck {
  std::string Lines;  // "- ... \n" each; empty when everything fits
  int64_t Low = 0, High = kNoUpperLimit;
  // [MAIN]: indexes clamped to their lists, bandwidths the nearest list values (Hz).
  int32_t RefIzm = 0, AttIzm = 0, RbwIzm = 0, VbwIzm = 0;
  struct Sub {
    std::string Name;
    bool AttBad = false, RefBad = false;
    bool RbwScanBad = false, VbwScanBad = false, RbwModeBad = false, VbwModeBad = false;
    int32_t AttScan = 0, RefLevelScan = 0;               // clamped indexes
    int32_t RbwScan = 0, VbwScan = 0, RbwMode = 0, VbwMode = 0;  // nearest list values, Hz
  };
  std::vector<Sub> Subs;

  bool Fits() const { return Lines.empty(); }
};

// job: [MAIN] as the editor read it; subJobs: the job's sub-jobs in tree order. Uses
// the value lists, the analyzer's range and the antenna paths of rec.
CapabilityCheck CheckJobCapability(const TIniFile& ini, const JobMain& job,
                                   const std::vector<std::string>& subJobs, const TRPUdata& rec);
// The question put to the operator about a job that doesn't fit.
std::string CapabilityQuestion(const std::string& jobName, const CapabilityCheck& check);
// Writes the adjusted [MAIN] values and, per sub-job, the keys that did not fit and a
// band moved (or cut) into the usable band, in one save of the file (with the caller's
// Commit when the caller holds the file). False when a change was refused or the save
// failed: the file is then as it was.
bool CorrectJobCapability(TIniFile& ini, const CapabilityCheck& check);

}  // namespace orv

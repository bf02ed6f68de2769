// The job's result tables on the table store, behind one small layer.
//
// The tree: the root "JOB" with one record holding the electric ("E") and magnetic ("H")
// signal tables and the antenna-path table "AFU"; every signal record holds its "mod"
// table of sound-tone results. Every access here positions the record first and checks
// that it is there, looks nested tables up again instead of keeping pointers to them,
// and reads numbers through getters that accept the stored width, so code above never
// meets a table without a current record or a stale nested table.
//
// Table-store failures arrive as dobj::EIUS; GuardTables catches them (and any other
// exception) at the edge and turns them into a false result with the text.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dataobj.h"

namespace orv {

// Definition texts of the tables.
extern const char* const kJobTableDefs;   // "E obj,H obj,AFU obj"
extern const char* const kCompTableDefs;  // "F int64,stat int16,U float,N float,rbw int32,dF int32,mod obj"
extern const char* const kModTableDefs;   // "F int16,Usnd float,am float,fm float,amn float,fmn float"
extern const char* const kAfuTableDefs;   // key "Kind", value "str"

// Signal states.
constexpr int16_t kStatNew = 0, kStatDangerous = 1, kStatRejected = 3;
// Noise level of a signal whose noise has not been measured.
constexpr double kNoiseNotMeasured = -100.0;

// Components.
constexpr int kCompE = 0, kCompH = 1;
// "E" or "H".
std::string CompLetter(int comp);

struct TSignal {
  int64_t F = 0;       // Hz
  int16_t stat = kStatNew;
  double U = 0;        // signal level
  double N = kNoiseNotMeasured;  // noise level
  int32_t rbw = 0;     // resolution bandwidth of the search, Hz
  int32_t dF = 0;      // half width, Hz
  bool operator==(const TSignal&) const = default;
};

struct TModRec {
  int16_t F = 0;       // tone, Hz
  double Usnd = 0;     // sound level, dB
  double am = 0;       // AM, %
  double fm = 0;       // phase deviation, rad
  double amn = 0;      // AM noise, %
  double fmn = 0;      // phase noise, rad
  bool operator==(const TModRec&) const = default;
};

// Runs f; a table-store error (or any other exception) gives false and its text in err.
bool GuardTables(const std::function<void()>& f, std::string* err = nullptr);

class TResultTables {
 public:
  TResultTables();
  TResultTables(const TResultTables&) = delete;
  TResultTables& operator=(const TResultTables&) = delete;

  // The root table (created empty; Define gives it its fields and its one record).
  dobj::TDataObj& Job() { return job_; }
  // Drops every result and defines the root again: fields and one record, current.
  void Define();
  bool Defined() const;

  // The component's table, created on first use (name "E"/"H", two float digits).
  dobj::TDataObj& Comp(int comp);
  // The same without creating it: null when the job has none yet.
  dobj::TDataObj* FindComp(int comp);

  int Count(int comp);
  // Signal i of the component (0 <= i < Count), else false.
  bool GetSignal(int comp, int i, TSignal& s);
  std::vector<TSignal> Signals(int comp);
  bool SetSignal(int comp, int i, const TSignal& s);
  bool SetStat(int comp, int i, int16_t stat);
  // Appends; the new record's index.
  int AddSignal(int comp, const TSignal& s);
  // Deletes record i with its tables.
  bool DeleteSignal(int comp, int i);
  void ClearSignals(int comp);
  // Reorders the component's records by F ascending; records of equal F keep their
  // order. The tone tables move with their records.
  void SortByFreq(int comp);

  // Tone results of signal i ("mod" table created on first use).
  std::vector<TModRec> Mods(int comp, int i);
  bool AddMod(int comp, int i, const TModRec& m);
  bool SetMod(int comp, int i, int k, const TModRec& m);
  bool DeleteMod(int comp, int i, int k);
  bool ClearMods(int comp, int i);

  // Antenna-path texts by kind ("R", "AE", "UH", ...); "" when not stored.
  std::string AfuText(const std::string& kind);
  void SetAfuText(const std::string& kind, const std::string& text);

  // Writes the whole tree to path (a temporary file, then a rename). Throws on failure.
  void Save(const std::string& path);
  // Reads a results file in place of the tree. False (tree unchanged) when the file is
  // missing, damaged or holds no result tables; err names the reason.
  bool Load(const std::string& path, std::string* err = nullptr);

 private:
  dobj::TDataObj* AfuTable(bool create);
  dobj::TDataObj* ModTable(int comp, int i, bool create);
  bool Position(dobj::TDataObj& t, int i);
  void RootRecord();

  dobj::TDataObj job_;
};

}  // namespace orv

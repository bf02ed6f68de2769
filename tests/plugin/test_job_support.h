// A shared receiver record with the value lists of a typical analyzer, installed for
// the helpers while a test runs, and a job folder of its own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "helpers.h"
#include "rpudata.h"
#include "test_support.h"

namespace orvtest {

class JobRecord {
 public:
  std::vector<int32_t> rbw{100, 300, 1000, 3000, 10000, 30000, 100000, 300000, 1000000, 3000000};
  std::vector<int32_t> vbw{10, 30, 100, 300, 1000, 3000, 10000, 30000, 100000, 300000, 1000000};
  std::vector<int32_t> att{0, 10, 20, 30, 40, 50, 60, 70};
  std::vector<int32_t> ref{30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  TRPUdata rec{};
  std::string progDir, iniPath;

  JobRecord() { Bind(); }
  ~JobRecord() { orv::SetHelperRecord(nullptr); }
  JobRecord(const JobRecord&) = delete;
  JobRecord& operator=(const JobRecord&) = delete;

  // Points the record's lists at the vectors again (after a vector was changed).
  void Bind() {
    Set(rec.RbwList, rbw);
    Set(rec.VbwList, vbw);
    Set(rec.AttList, att);
    Set(rec.RefList, ref);
    rec.Points = 500;
    rec.FLow = 9000;
    rec.FHigh = 3000000000LL;
    rec.MinSweepFreq = 20;
    rec.MinSweepZero = 10;
    rec.ProgDir = progDir.c_str();
    rec.IniPath = iniPath.c_str();
    orv::SetHelperRecord(&rec);
  }

 private:
  static void Set(TRpuList& l, std::vector<int32_t>& v) {
    l.cur = 0;
    l.count = int32_t(v.size());
    l.values = v.data();
  }
};

}  // namespace orvtest

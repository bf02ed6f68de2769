// Job files of any content: every reader stays in bounds and gives values inside
// their ranges, the settings blocks built from them hold existing modes and list
// indexes, and the job-level values the editor writes back read back the same.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "helpers.h"
#include "inifile.h"
#include "jobfile.h"

namespace {

std::vector<int32_t> g_rbw{100, 300, 1000, 3000, 10000, 30000, 100000, 300000, 1000000};
std::vector<int32_t> g_vbw{10, 30, 100, 300, 1000, 3000, 10000, 30000, 100000, 300000};
std::vector<int32_t> g_att{0, 10, 20, 30};
std::vector<int32_t> g_ref{30, 40, 50, 60, 70, 80, 90};
TRPUdata g_rec{};

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckBlock(const TRpuSettings& b) {
  Check(b.SpecMode >= 2 && b.SpecMode <= 4);
  Check(b.RBWIdx >= 0 && b.RBWIdx < int32_t(g_rbw.size()));
  Check(b.VBWIdx >= 0 && b.VBWIdx < int32_t(g_vbw.size()));
  Check(b.AttIdx >= 0 && b.AttIdx < int32_t(g_att.size()));
  Check(b.RefIdx >= 0 && b.RefIdx < int32_t(g_ref.size()));
  Check(b.Span >= 0 && b.Span <= orv::kJobMaxFreq);
  Check(b.SweepTime >= 0 && b.SweepTime <= orv::kJobMaxMs);
  Check(b.SweepCount >= 0 && b.SweepCount <= orv::kJobMaxSweepCount);
}

void CheckSubJob(const orv::SubJob& s) {
  Check(s.Fmin >= 0 && s.Fmin <= orv::kJobMaxFreq && s.Fmax >= 0 && s.Fmax <= orv::kJobMaxFreq);
  Check(s.IndexScan >= 0 && s.IndexScan <= 2 && s.IndexMode >= 0 && s.IndexMode <= 2);
  Check(s.RbwScan >= 10 && s.VbwScan >= 10 && s.RbwMode >= 10 && s.VbwMode >= 10);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    // Saves flush to the disk: on a memory file system that costs nothing per run.
    std::string tmpl = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                       "/fuzz_jbf_XXXXXX";
    int fd = ::mkstemp(tmpl.data());
    if (fd >= 0) ::close(fd);
    g_rec.RbwList = {0, int32_t(g_rbw.size()), g_rbw.data()};
    g_rec.VbwList = {0, int32_t(g_vbw.size()), g_vbw.data()};
    g_rec.AttList = {0, int32_t(g_att.size()), g_att.data()};
    g_rec.RefList = {0, int32_t(g_ref.size()), g_ref.data()};
    orv::SetHelperRecord(&g_rec);
    return std::string(tmpl);
  }();
  if (!orv::AtomicWriteFile(path, std::string(reinterpret_cast<const char*>(data), size)))
    return 0;
  orv::TIniFile ini(path);

  const orv::JobReader readers[] = {orv::JobReader::Editor, orv::JobReader::Check,
                                    orv::JobReader::Run};
  for (orv::JobReader r : readers) {
    orv::JobMain j = orv::ReadJobMain(ini, r);
    Check(j.IndexIzm >= 0 && j.IndexIzm <= 2 && j.Ncom >= 1 && j.Ncom <= 5);
    Check(j.ComChan >= -1 && j.ComChan <= 6 && j.TimeOn >= 0 && j.TimeOn <= orv::kJobMaxMs);
    TRpuSettings m{};
    orv::FillMeasureBlock(j, m);
    CheckBlock(m);
    (void)orv::ToneFrequencies(j.FList);
    for (const std::string& name : orv::ListSubJobSections(ini)) {
      orv::SubJob s = orv::ReadSubJob(ini, name, r);
      CheckSubJob(s);
      TRpuSettings a{}, b{};
      orv::FillSearchBlock(s, a);
      orv::FillModeBlock(s, a, b);
      CheckBlock(a);
      CheckBlock(b);
    }
  }

  // The editor writes back what it read, the whole section at once as its save does;
  // the numbers read back unchanged.
  orv::JobMain before = orv::ReadJobMain(ini, orv::JobReader::Editor);
  ini.Hold();
  const bool written = orv::WriteJobMain(ini, before, {});
  if (ini.Commit() && written) {
    orv::JobMain after = orv::ReadJobMain(ini, orv::JobReader::Editor);
    after.EDataBaseFile = before.EDataBaseFile;
    after.HDataBaseFile = before.HDataBaseFile;
    after.FList = before.FList;
    Check(after == before);
  }
  return 0;
}

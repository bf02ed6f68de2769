// The results-file reader on arbitrary bytes: a damaged or foreign file is refused and
// leaves the tables as they were; whatever it accepts can be listed, merged, edited and
// written again.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "results.h"

namespace {
std::string g_dir;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char t[] = "/tmp/fuzz_results_XXXXXX";
  const char* d = mkdtemp(t);
  g_dir = std::string(d ? d : "/tmp") + "/";
  dobj::SysDir = g_dir;
  dobj::WorkDir = g_dir;
  dobj::LogSize = 0;  // errors raised, not logged
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = g_dir + "in.brn";
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  // A refused file is moved into MUSOR under a name not yet taken there; emptied for
  // every input, so the names stay few.
  std::error_code ec;
  std::filesystem::remove_all(g_dir + "MUSOR", ec);
  orv::TResultsModel m;
  m.Tables.Define();
  if (!m.Tables.Load(path)) {
    if (m.Tables.Count(orv::kCompE) != 0 || !m.Tables.Defined()) abort();
    return 0;
  }
  for (int comp : {orv::kCompE, orv::kCompH}) {
    m.SwitchComponent(comp, false);
    for (int i = 0; i < int(m.Rows.size()) && i < 64; ++i) m.Select(i);
    (void)m.Tables.AfuText("A" + orv::CompLetter(comp));
    if (m.Rows.size() < 2000) m.RemoveDuplicates(false);
    m.Mark(0, orv::kStatRejected);
    m.DeleteRejected();
  }
  orv::GuardTables([&] { m.Tables.Save(g_dir + "out.brn"); });
  return 0;
}

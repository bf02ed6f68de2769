// The block-file loader on arbitrary bytes: it must refuse damage with EIUS and never
// crash, leak or read out of bounds. The first byte picks the cipher key.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "dataobj.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char t[] = "/tmp/fuzz_dataobj_XXXXXX";
  const char* d = mkdtemp(t);
  dobj::SysDir = std::string(d ? d : "/tmp") + "/";
  dobj::WorkDir = dobj::SysDir;
  dobj::LogSize = 0;  // errors raised, not logged
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string mem(reinterpret_cast<const char*>(data) + 1, size - 1);
  dobj::TDataObj t;
  if (data[0] & 1) t.CryptKey = "k";
  dobj::RenBLOB = (data[0] & 2) ? "REN" : "";
  try {
    dobj::TDataStream s(&mem);
    std::vector<std::string> blobs;
    t.AllFromStream(s, &blobs);
    // Whatever loaded must be usable: texts, sorting and saving again.
    for (int32_t r = 0; r < t.nRecs() && r < 64; ++r)
      for (const auto& d : t.FldDefs()) (void)t.GetStrByIdx(d.GetName(), r);
    if (t.nFields() > 0 && t.nRecs() < 5000) t.OrderBy(t.FldDefs()[0].GetName());
    std::string out;
    dobj::TDataStream o(&out);
    t.AllToStream(o);
  } catch (const dobj::EIUS&) {
  }
  return 0;
}

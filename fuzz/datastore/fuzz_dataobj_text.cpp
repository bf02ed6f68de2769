// The text reader and the template engine on arbitrary bytes. The first byte picks the
// separator; the input is read as a text file into a typed table, then used as a
// template over that table. Errors end in EIUS; nothing may crash or hang.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "dataobj.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char t[] = "/tmp/fuzz_dataobj_text_XXXXXX";
  const char* d = mkdtemp(t);
  dobj::SysDir = std::string(d ? d : "/tmp") + "/";
  dobj::WorkDir = dobj::SysDir;
  dobj::LogSize = 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 20000) return 0;
  static const char seps[] = {' ', '#', ';', ',', '\t', '|'};
  std::string sep(1, seps[data[0] % sizeof seps]);
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  dobj::TDataObj t("T");
  try {
    t.CreateFlds("F int64,S int16,U float,D date,C char(12),V vStr,B blob,O obj,REC_ID int32");
    t.AddFromStr(text, sep);
    (void)t.AllToXML();
    for (int32_t r = 0; r < t.nRecs() && r < 16; ++r) {
      t.CurRec = r;
      (void)t.RecToText(sep[0]);
    }
  } catch (const dobj::EIUS&) {
  }
  try {
    t.CurRec = 0;
    (void)t.MakeHTMLPage(text);
  } catch (const dobj::EIUS&) {
  }
  return 0;
}

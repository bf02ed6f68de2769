// Settings files of any content: every read and a rewrite must stay in bounds and
// leave a file that reads back the value written.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "inifile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    // Saves flush to the disk: on a memory file system that costs nothing per run.
    std::string tmpl = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                       "/fuzz_ini_XXXXXX";
    int fd = ::mkstemp(tmpl.data());
    if (fd >= 0) ::close(fd);
    return std::string(tmpl);
  }();
  if (!orv::AtomicWriteFile(path, std::string(reinterpret_cast<const char*>(data), size)))
    return 0;
  orv::TIniFile ini(path);
  for (const std::string& section : ini.ReadSections()) {
    for (const std::string& key : ini.ReadSection(section)) {
      (void)ini.ReadString(section, key, "");
      (void)ini.ReadInteger(section, key, 0);
      (void)ini.ReadFloat(section, key, 0);
    }
  }
  std::string section = size > 0 ? std::string(1, char('A' + data[0] % 26)) : "S";
  if (ini.WriteString(section, "k", "v") && ini.ReadString(section, "k", "") != "v") std::abort();
  ini.EraseSection(section);
  return 0;
}

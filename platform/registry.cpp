/*
 * Keeps registry-style values in an INI file, with a new TIniFile for each read or write.
 */
#include "registry.h"

#include <sys/stat.h>

#include <cstdlib>

#include "inifile.h"

namespace orv {

// An empty variable counts as unset. The mkdir results are ignored because the folders usually
// exist already; each call makes one level, so the parent of base must be there.
std::string RegistryFilePath() {
  std::string base;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) {
    base = x;
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    base = std::string(h) + "/.config";
  } else {
    base = "/tmp";
  }
  ::mkdir(base.c_str(), 0700);
  std::string dir = base + "/orvant";
  ::mkdir(dir.c_str(), 0700);
  return dir + "/registry.ini";
}

std::string RegReadString(const std::string& keyPath, const std::string& valueName) {
  return TIniFile(RegistryFilePath()).ReadString(keyPath, valueName, "");
}

bool RegWriteString(const std::string& keyPath, const std::string& valueName,
                    const std::string& value) {
  return TIniFile(RegistryFilePath()).WriteString(keyPath, valueName, value);
}

}  // namespace orv

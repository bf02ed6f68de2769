// The registry key HKEY_LOCAL_MACHINE "Software\Telvik" and its kin live in an
// INI-style file under the user's configuration folder ($XDG_CONFIG_HOME, else
// ~/.config): orvant/registry.ini, one section per key path.
#pragma once
#include <string>

namespace orv {

std::string RegistryFilePath();
// Empty text when the key or value is missing.
std::string RegReadString(const std::string& keyPath, const std::string& valueName);
bool RegWriteString(const std::string& keyPath, const std::string& valueName,
                    const std::string& value);

}  // namespace orv

// Helpers shared by the utility unit's own sources (and the table store's, built on it).
#pragma once
#include <string>

namespace kv::detail {

// Folder texts may use "\" or "/": the file system gets "/".
std::string NativePath(const std::string& path);
bool EndsWithSep(const std::string& path);
// folder + name, with a separator between when folder has none at its end.
std::string JoinPath(const std::string& folder, const std::string& name);
// The general "%" / "_" match, linear in memory and O(n x m) at worst.
bool WildMatch(const std::string& s, const std::string& pattern, char many, char one,
               bool foldCase);

}  // namespace kv::detail

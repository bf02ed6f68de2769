// Frequency-list files of any content: reading stays in bounds, a refused file leaves
// an empty list with a message, and an accepted list written out reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "flist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> entries;
  std::string error;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!orv::ParseFListText(bytes, entries, error)) {
    if (!entries.empty() || error.empty()) std::abort();
    return 0;
  }
  if (entries.size() > orv::kFListMaxEntries) std::abort();
  orv::FListSort(entries);
  std::vector<std::string> again;
  if (!orv::ParseFListText(orv::FListText(entries), again, error) || again != entries) std::abort();
  for (const std::string& e : entries) {
    const std::string fixed = orv::FreqEntryAfterChange(orv::EntryValueText(e));
    if (fixed.size() != 11 || orv::FreqEntryAfterChange(fixed) != fixed) std::abort();
  }
  return 0;
}

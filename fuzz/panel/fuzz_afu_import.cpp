// The antenna editor's import of a tab-separated table, and the panel's reader of
// "AFU.ini" lines over the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "afu_edit.h"
#include "afu_panel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<orv::TAfuRow> rows;
  int bad = 0;
  if (orv::ImportAfuRows(text, rows, bad)) (void)orv::CheckAfuRows(rows);
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size() && lines.size() < 4096) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  lines.insert(lines.begin(), "[Antenna:X]");
  std::vector<double> table;
  TAfuDevice dev{};
  (void)orv::LoadAFUTable(orv::kAfuAntenna, "X", &table, lines, &dev, true);
  (void)orv::ReadAfuRows(lines, "Antenna:X");
  return 0;
}

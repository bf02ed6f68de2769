// "AFU.ini" text of any content: cutting sections, reading values and tables, lookups.
#include <cstddef>
#include <cstdint>
#include <string>

#include "afu.h"
#include "dialogs.h"

// Cuts a section for five names out of the input, with the head flag off and on, parses it as a
// table and looks up levels; the whole input then takes the same path. No result is compared, so a
// run fails only by crashing.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool scripted = (orv::dlg::SetScript("/dev/null", ""), true);
  (void)scripted;
  const std::string ini(reinterpret_cast<const char*>(data), size);
  static const char* const kNames[] = {"Antenna:A1", "Amplifier:U1", "Feeder:F1", "Analyzer:",
                                       "A"};
  for (const char* name : kNames) {
    for (bool head : {false, true}) {
      orv::TAfuTable t;
      t.Text = orv::GetIniSection(ini, name, head);
      orv::SectionValue(t.Text, "Name");
      orv::SectionValue(t.Text, "Type");
      t.Parse();
      for (double f : {-1.0, 0.0, 0.5, 1.0, 50.0, 316.2, 1e4, 1e12, 2.0, 0.1})
        orv::InterpAFUTable(t, f);
      orv::InterpAFUTableHz(t, INT64_MAX);
    }
  }
  // The whole text as one table.
  orv::TAfuTable all;
  all.Text = ini;
  all.Parse();
  // Growing by 3.1 from 0.25 (0.775, 2.4025 and so on) gives 14 lookups below 1e6.
  for (double f = 0.25; f < 1e6; f *= 3.1) orv::InterpAFUTable(all, f);
  return 0;
}

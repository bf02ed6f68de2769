// The receiver settings of the panorama in the [RPU] section of a settings file
// (the main settings file, or a window file, which carries the same keys).
#pragma once
#include <cstdint>
#include <string>

#include "initext.h"
#include "rpudata.h"

namespace orv {

// The longest program delay (ms) taken from a file or the delay entry.
constexpr int32_t kMaxProgDelay = 10000;

// Writes the settings block and the program delay (under the driver file name as
// key; none when it is empty) into [RPU]. In zero span the remembered span is
// written as the span. False when a write failed.
bool SaveRpuSettings(IniStore& ini, const TRpuSettings& block, int32_t progDelay,
                     const std::string& driverKey);

// Reads [RPU] into the record's settings block and program delay: indexes of the
// bandwidth lists from the stored bandwidths, the attenuator index only when the
// analyzer has an attenuator. Derived values follow (the lists of the helpers'
// record must be the record's own; the REF index is kept within the levels of the
// stored attenuation), the accumulation count is 0 and the top level
// the REF level. A file stored in zero span comes back in zero span, with its span
// remembered.
void LoadRpuSettings(const IniStore& ini, TRPUdata& rec, const std::string& driverKey,
                     bool attEnabled);

// A program delay typed by the operator: true with the value when it is a whole
// number of ms from 0 to kMaxProgDelay.
bool ParseProgDelay(const std::string& text, int32_t& ms);

}  // namespace orv

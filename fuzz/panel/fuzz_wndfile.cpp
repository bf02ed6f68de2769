// Window files of any content: reading stays in bounds, counts and ranges stay in
// their limits, and a file written from what was read reads back the same trace.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "helpers.h"
#include "initext.h"
#include "rpusettings.h"
#include "wndfile.h"

namespace {
// Loads an input as settings and as window contents, checks the limits of both, then writes a
// current-format trace out and reads it again. The record supplies the value lists and the
// defaults the readers work from. It registers its own address with the helpers, so the single
// instance is static and must outlive every call that uses them. What a load changes in it carries
// over to the next input.
struct Record {
  TRPUdata rec{};
  int32_t rbw[4] = {1000, 10000, 100000, 1000000};
  int32_t vbw[3] = {300, 3000, 30000};
  int32_t att[6] = {0, 10, 20, 30, 40, 50};
  int32_t ref[7] = {30, 40, 50, 60, 70, 80, 90};
  int32_t raw[600] = {};
  Record() {
    std::memset(&rec, 0, sizeof rec);
    rec.RbwList = {3, 4, rbw};
    rec.VbwList = {2, 3, vbw};
    rec.AttList = {0, 6, att};
    rec.RefList = {0, 7, ref};
    rec.Points = 600;
    orv::SetHelperRecord(&rec);
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Record r;
  orv::IniText ini;
  if (!ini.Parse(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  orv::LoadRpuSettings(ini, r.rec, "Sim.dev", true);
  if (r.rec.ProgDelay < 0 || r.rec.ProgDelay > orv::kMaxProgDelay) std::abort();

  orv::WndDefaults d;
  d.points = r.rec.Points;
  d.refLevel = r.rec.Settings.RefLevel;
  d.raw = r.raw;
  d.rawCount = 600;
  const orv::WndContents c = orv::ReadWndContents(ini, d);
  // A count below 2 is accepted only when it equals the default passed in.
  if (c.points < 2 && c.points != d.points) std::abort();
  // The negated comparison also rejects a NaN full scale, which a plain <= 0 test would let
  // through.
  if (c.points > kMaxPoints || c.dynRange <= 0 || !(c.rawFullScale > 0)) std::abort();
  if (c.currentFormat ? c.levels.size() != size_t(c.points) : c.raw.size() != size_t(c.points))
    std::abort();
  for (float v : c.levels)
    if (!std::isfinite(v)) std::abort();
  for (int32_t v : c.raw) (void)orv::WndRawToY(v, c.rawFullScale, 300);

  if (c.currentFormat && c.points >= 2) {
    orv::WndTrace t;
    t.points = c.points;
    t.dynRange = c.dynRange;
    t.topLevel = c.topLevel;
    // The trace borrows the buffer of c.levels, so c must stay alive and unresized until the text
    // is built.
    t.levels = c.levels.data();
    orv::IniText again;
    if (!again.Parse(orv::BuildWndText(r.rec.Settings, r.rec.ProgDelay, "Sim.dev", t))) std::abort();
    const orv::WndContents c2 = orv::ReadWndContents(again, d);
    // Equal sizes are established first because the loop below indexes both level arrays with one
    // counter.
    if (c2.points != c.points || c2.levels.size() != c.levels.size()) std::abort();
    // The scale comes back as written, a top at or below 0 dBuV included.
    if (c2.topLevel != c.topLevel || c2.dynRange != c.dynRange) std::abort();
    for (size_t i = 0; i < c.levels.size(); ++i)
      if (std::fabs(double(c2.levels[i]) - double(c.levels[i])) > 0.0051) std::abort();
  }
  return 0;
}

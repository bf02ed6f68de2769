/*
 * Questions the receiver driver through one numbered entry and turns the text answers into the
 * panel's capabilities and the record's value lists. ReadDriverCaps runs the whole exchange: each
 * answer lands in one reused pair of buffers and is parsed with a fallback, and list sizes are
 * bounded before memory is taken for them. The list helpers resize the record's arrays in place.
 */
#include "drivercaps.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "helpers.h"

namespace orv {

namespace {

// Clear only ends both texts at their first byte, which is enough for the text readers and for the
// a[0] tests. The readers stop at the buffer's end, so an answer without a terminator is still
// read within bounds.
struct Out {
  char a[256] = {};
  char b[256] = {};
  std::string A() const { return std::string(a, strnlen(a, sizeof a)); }
  std::string B() const { return std::string(b, strnlen(b, sizeof b)); }
  void Clear() { a[0] = b[0] = 0; }
};

// The largest group is tried first and only whole zero groups are cut: 2500000 gives "2500 к",
// 1000000000 gives "1 Г". Without a cut a blank still parts number and unit.
std::string CutZeroGroups(int64_t v) {
  std::string t = IntToStr(v);
  if (EndsWith(t, "000000000") && t.size() > 9) return t.substr(0, t.size() - 9) + " Г";
  if (EndsWith(t, "000000") && t.size() > 6) return t.substr(0, t.size() - 6) + " М";
  if (EndsWith(t, "000") && t.size() > 3) return t.substr(0, t.size() - 3) + " к";
  return t + " ";
}

int64_t Int64Of(const std::string& s, int64_t def) {
  int64_t v = 0;
  return TryStrToInt64(s, v) ? v : def;
}

// A bandwidth list: the count, then one value per call.
void ReadBandwidths(TDriverGetCmd getCmd, int32_t code, TRpuList& list,
                    std::vector<std::string>& items) {
  Out o;
  const int32_t count = std::clamp<int32_t>(getCmd(code, o.a, o.b), 0, kMaxPoints);
  if (count > 0) {
    // Checked before it replaces the pointer: when realloc fails, the old block stays with the
    // record.
    void* p = std::realloc(list.values, sizeof(int32_t) * size_t(count));
    if (!p) throw std::bad_alloc();
    list.values = static_cast<int32_t*>(p);
  } else {
    std::free(list.values);
    list.values = nullptr;
  }
  list.count = count;
  items.clear();
  for (int32_t i = 0; i < count; ++i) {
    o.Clear();
    const int32_t v = getCmd(code, o.a, o.b);
    list.values[i] = v;
    items.push_back(BandwidthText(v));
  }
  // The last entry is selected; an empty list gets -1.
  list.cur = count - 1;
}

void SetList(TRpuList& list, const std::vector<int32_t>& values) {
  const size_t n = values.size();
  // At least one element is requested, because realloc with size 0 may return null, which would
  // read here as a failed allocation.
  void* p = std::realloc(list.values, sizeof(int32_t) * std::max<size_t>(n, 1));
  if (!p) throw std::bad_alloc();
  list.values = static_cast<int32_t*>(p);
  std::copy(values.begin(), values.end(), list.values);
  list.count = int32_t(n);
}

}  // namespace

std::string BandwidthText(int64_t hz) { return CutZeroGroups(hz) + "Гц"; }

std::string ValueText(int64_t v, const std::string& unit) { return CutZeroGroups(v) + unit; }

TDriverCaps ReadDriverCaps(TDriverGetCmd getCmd, TRPUdata& rec) {
  TDriverCaps caps;
  Out o;
  auto ask = [&](int32_t code) {
    // Without this an unanswered question would read as the previous answer.
    o.Clear();
    return getCmd(code, o.a, o.b);
  };

  // Bandwidths: the widest is selected.
  ReadBandwidths(getCmd, 39, rec.RbwList, caps.RbwItems);
  ReadBandwidths(getCmd, 40, rec.VbwList, caps.VbwItems);

  // Attenuator: 0 .. 50 dB in steps of 10 when the driver has a command for it.
  ask(10);
  caps.AttEnabled = o.a[0] != 0;
  if (caps.AttEnabled) {
    SetList(rec.AttList, {0, 10, 20, 30, 40, 50});
  } else {
    SetList(rec.AttList, {0});
    rec.AttList.cur = 0;
  }

  // Reference levels from 30 dBuV in steps of 10 up to the analyzer's maximum.
  ask(13);
  const int64_t maxRef = Int64Of(o.A(), 80);
  // A maximum of 80 gives 80 / 10 - 2 = 6 levels, 30 to 80; below 30 the list is empty.
  const int64_t refCount = std::clamp<int64_t>(maxRef / 10 - 2, 0, kMaxPoints);
  std::vector<int32_t> refs;
  for (int64_t i = 0; i < refCount; ++i) refs.push_back(int32_t(30 + 10 * i));
  SetList(rec.RefList, refs);
  for (int32_t v : refs) caps.RefItems.push_back(ValueText(v, "дБ"));

  // Trace size, level range and scale.
  ask(6);
  rec.Points = int32_t(std::clamp<int64_t>(Int64Of(o.A(), 0), 0, kMaxPoints));
  ask(11);
  rec.DynRange = int32_t(std::clamp<int64_t>(Int64Of(o.A(), 100), INT32_MIN, INT32_MAX));
  ask(21);
  const double fs = StrToFloatDef(o.A(), 1000.0);
  // NaN fails both comparisons and so falls back to 1000 as well.
  caps.FullScale = (fs >= 1.0 && fs <= 4294967295.0) ? float(fs) : 1000.0f;

  // Delays and minimum sweep times.
  ask(22);
  caps.SweepDelay = StrToIntDef(o.A(), 0);
  ask(26);
  caps.CmdDelay = StrToIntDef(o.A(), 0);
  ask(37);
  rec.MinSweepFreq = StrToIntDef(o.A(), 0);
  ask(38);
  rec.MinSweepZero = StrToIntDef(o.A(), 0);

  // Optional functions.
  ask(3);
  caps.Calibration = o.a[0] != 0;
  ask(27);
  caps.Sound = o.a[0] != 0;
  ask(29);
  caps.Volume = o.a[0] != 0;
  if (caps.Volume) {
    ask(30);
    caps.VolumeMin = StrToIntDef(o.A(), 0);
    ask(31);
    caps.VolumeMax = StrToIntDef(o.A(), 0);
  }

  // Frequency range.
  ask(5);
  rec.AnalyzerHigh = Int64Of(o.A(), 0);
  ask(4);
  rec.AnalyzerLow = Int64Of(o.A(), 0);
  rec.Reserved1 = 1000;
  rec.Reserved2 = 0.0f;
  ask(5);
  rec.FMax = Int64Of(o.A(), 0);
  ask(43);
  rec.IFFreq = StrToIntDef(o.A(), 0);

  // Digit counts of the frequency grid.
  ask(42);
  // The answer is taken less one: "4" gives 3, the same as no answer.
  caps.SpanDigits = o.a[0] ? StrToIntDef(o.A(), 4) - 1 : 3;
  caps.CentreDigits = o.b[0] ? StrToIntDef(o.B(), 1) - 1 : 0;
  return caps;
}

}  // namespace orv

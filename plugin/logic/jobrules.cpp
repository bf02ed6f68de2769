/*
 * Turns receiver value lists and the job editor's inputs into combo box texts, dependent settings
 * and test-tone lists. The functions keep no state: they work on the lists and numbers passed in,
 * so they can be called in any order. DeriveFromSearchRbw and MeasureVbwIndex both fetch a
 * bandwidth through ValueAt and look for a matching VBW with FirstIndexNotBelow. BuildToneList
 * picks entries from the fixed series or computes a geometric one, and reports refusals as text.
 */
#include "jobrules.h"

#include <cmath>

#include "helpers.h"

namespace orv {

const int32_t kStandardTones[kStandardToneCount] = {
    125,  140,  160,  180,  200,  224,  250,  280,  315,  355,  400,  450,  500,
    560,  630,  710,  800,  900,  1000, 1120, 1250, 1400, 1600, 1800, 2000, 2240,
    2500, 2800, 3150, 3550, 4000, 4500, 5000, 5600, 6300, 7100, 8000};

std::string ValueItemText(int32_t value, ValueUnit unit) {
  std::string s = IntToStr(value);
  // The longest run of zeros is tested first, because a value ending in nine zeros also ends in
  // six and three. 10000 gives "10 к" and then "10 кГц", while 1500000 lacks six zeros and stays
  // "1500 кГц".
  if (EndsWith(s, "000000000") && s.size() > 9) {
    s.resize(s.size() - 9);
    s += " Г";
  } else if (EndsWith(s, "000000") && s.size() > 6) {
    s.resize(s.size() - 6);
    s += " М";
  } else if (EndsWith(s, "000") && s.size() > 3) {
    s.resize(s.size() - 3);
    s += " к";
  } else {
    s += " ";
  }
  switch (unit) {
    case ValueUnit::Hz: return s + "Гц";
    case ValueUnit::DbMicroVolt: return s + "дБмкВ";
    case ValueUnit::Db: return s + "дБ";
  }
  return s;
}

std::vector<std::string> ValueItems(const TRpuList& list, ValueUnit unit) {
  std::vector<std::string> out;
  for (int32_t i = 0; list.values && i < list.count; ++i)
    out.push_back(ValueItemText(list.values[i], unit));
  return out;
}

bool ValueComboEnabled(const TRpuList& list) { return list.count > 1; }

int32_t FirstIndexNotBelow(const TRpuList& list, int64_t hz) {
  if (!list.values || list.count <= 0) return -1;
  for (int32_t i = 0; i < list.count; ++i)
    if (list.values[i] >= hz) return i;
  return list.count - 1;
}

int32_t CoupleRefToAtt(int32_t refIndex, int32_t attIndex, const TRpuList& attList) {
  // The sum is compared in 64 bits, so a large attIndex can't overflow the test. With attIndex 2,
  // a refIndex of 9 becomes 7 and one of 6 stays.
  if (attList.count > 1 && int64_t(refIndex) > int64_t(attIndex) + 5) return attIndex + 5;
  return refIndex;
}

namespace {

// Clamps the caller's index in place, so the caller goes on with the entry really read; an empty
// list gives index 0 and value 0.
int64_t ValueAt(const TRpuList& list, int32_t& index) {
  if (!list.values || list.count <= 0) {
    index = 0;
    return 0;
  }
  index = Clamp(index, 0, list.count - 1);
  return list.values[index];
}

}  // namespace

SearchRbwDerived DeriveFromSearchRbw(int32_t rbwIndex, int32_t points, const TRpuList& rbwList,
                                     const TRpuList& vbwList) {
  SearchRbwDerived d;
  const int64_t rbw = ValueAt(rbwList, rbwIndex);
  d.SpanScan = RoundTenth(double(points) * double(rbw) * 0.7);
  d.SpanCorr = RoundTenth(double(rbw) * 15);
  // For an RBW of 10000 the target is trunc(20000 / 7) = 2857, and the first VBW at or above it is
  // taken.
  d.VbwScan = FirstIndexNotBelow(vbwList, int64_t(std::trunc(double(rbw) * 2 / 7)));
  // Two list steps below the search RBW: index 5 gives 3, and indexes 0 to 2 give 0.
  d.RbwCorr = rbwIndex >= 3 ? rbwIndex - 2 : 0;
  int32_t corrIndex = d.RbwCorr;
  const int64_t corrRbw = ValueAt(rbwList, corrIndex);
  d.RbwCorr = corrIndex;
  d.VbwCorr = FirstIndexNotBelow(vbwList, int64_t(std::trunc(double(corrRbw) * 2 / 7)));
  return d;
}

int32_t MeasureVbwIndex(int32_t rbwIndex, const TRpuList& rbwList, const TRpuList& vbwList) {
  return FirstIndexNotBelow(vbwList, ValueAt(rbwList, rbwIndex));
}

int32_t StandardToneCount(int32_t n) {
  if (n == 5) return 6;
  if (n == 4) return 3;
  return n;
}

int32_t ToneCountAfterChange(int32_t previous, int32_t value, bool standard) {
  if (!standard) return value;
  if (previous == 6 && value == 5) return 3;
  if (previous == 3 && value == 4) return 6;
  return StandardToneCount(value);
}

bool BuildToneList(const std::string& fromText, const std::string& toText, int32_t perOctave,
                   bool standard, std::vector<int32_t>& tones, std::string& error) {
  tones.clear();
  error.clear();
  const int32_t from = StrToIntDef(fromText, kToneFromDefault);
  const int32_t to = StrToIntDef(toText, kToneToDefault);
  if (from <= 0) {
    error = "Частота \"От\" должна быть больше 0 Гц";
    return false;
  }
  if (perOctave < 1 || perOctave > 6) {
    error = "Частот на октаву: допустимо от 1 до 6";
    return false;
  }
  if (standard) {
    if (from > kStandardTones[kStandardToneCount - 1]) {
      error = "Частота \"От\" выше последней частоты стандартного ряда (" +
              IntToStr(kStandardTones[kStandardToneCount - 1]) + " Гц)";
      return false;
    }
    // The count is 1, 2, 3 or 6 here, so the division is exact: 3 tones per octave take every
    // second entry.
    const int step = 6 / StandardToneCount(perOctave);
    int i = 0;
    while (i < kStandardToneCount) {
      const int32_t f = kStandardTones[i];
      i += step;
      // Past the end there is no next entry; "От" is at most the last one here, so
      // the list has begun by then.
      const bool nextReaches = i >= kStandardToneCount || kStandardTones[i] >= from;
      // With "От" 300 and 3 per octave, 250 is the first tone, because the next candidate, 315,
      // reaches 300.
      if (!tones.empty() || nextReaches) tones.push_back(f);
      if (f == kStandardTones[kStandardToneCount - 1] || f >= to) break;
    }
    return true;
  }
  const double ratio = std::pow(2.0, 1.0 / perOctave);
  double x = from;
  for (;;) {
    // The tone is stored before the limit test, so the list is never empty: 300 to 3500 at one per
    // octave gives 300, 600, 1200, 2400, 4800.
    tones.push_back(RoundInt(x));
    if (x > to) break;
    x *= ratio;
  }
  return true;
}

}  // namespace orv

/*
 * Runs the job rules as plain functions over small tables of input and expected output, with no
 * receiver and no job run. The value rules take a TRpuList and work on indexes into it, so several
 * checks turn the returned index back into hertz through the vector behind the list. The tone
 * rules take the text of the edit fields and report through a list and an error text. Russian
 * wording is compared literally, so changing a message means changing its row here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers.h"
#include "jobrules.h"
#include "test_job_support.h"

using namespace orv;

namespace {

// The list points into the vector's storage: v must outlive it and must not grow while it is in
// use.
TRpuList ListOf(std::vector<int32_t>& v) { return TRpuList{0, int32_t(v.size()), v.data()}; }

}  // namespace

TEST(ValueCombos, ItemTexts) {
  // A prefix needs a full group of trailing zeros: 1500 stays in hertz, while 1500000000 has eight
  // zeros, loses six and reads 1500 МГц.
  struct Case { int32_t value; ValueUnit unit; const char* text; } cases[] = {
      {10000, ValueUnit::Hz, "10 кГц"},
      {1000000, ValueUnit::Hz, "1 МГц"},
      {1000000000, ValueUnit::Hz, "1 ГГц"},
      {300, ValueUnit::Hz, "300 Гц"},
      {1500, ValueUnit::Hz, "1500 Гц"},
      {1000, ValueUnit::Hz, "1 кГц"},
      {30, ValueUnit::DbMicroVolt, "30 дБмкВ"},
      {0, ValueUnit::Db, "0 дБ"},
      {-10, ValueUnit::Db, "-10 дБ"},
      {1500000000, ValueUnit::Hz, "1500 МГц"},  // ten digits but not nine zeros
  };
  for (const auto& c : cases) EXPECT_EQ(ValueItemText(c.value, c.unit), c.text) << c.value;
  // "000" itself is no longer than its tail: no prefix.
  std::vector<int32_t> v{0, 10, 20};
  EXPECT_EQ(ValueItems(ListOf(v), ValueUnit::Db), (std::vector<std::string>{"0 дБ", "10 дБ", "20 дБ"}));
}

TEST(ValueCombos, EnabledOnlyWithAChoice) {
  std::vector<int32_t> one{0}, two{0, 10};
  EXPECT_FALSE(ValueComboEnabled(ListOf(one)));
  EXPECT_TRUE(ValueComboEnabled(ListOf(two)));
}

TEST(RefAttCoupling, RefAtMostFiveAboveAtt) {
  std::vector<int32_t> att{0, 10, 20, 30}, noAtt{0};
  // The limit is the ATT index plus 5: 9 with ATT 2 gives min(9, 2 + 5) = 7. A one-entry ATT list
  // counts as no attenuator.
  struct Case { int32_t ref, att; bool withAtt; int32_t want; } cases[] = {
      {9, 2, true, 7},   // REF index 9 with ATT index 2 becomes 7
      {7, 2, true, 7},
      {3, 0, true, 3},
      {6, 0, true, 5},
      {9, 0, false, 9},  // no attenuator: REF is never limited
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CoupleRefToAtt(c.ref, c.att, ListOf(c.withAtt ? att : noAtt)), c.want)
        << c.ref << "/" << c.att;
  }
}

TEST(SearchRbwRule, SpansAndBandwidthsFollowTheSearchRbw) {
  orvtest::JobRecord r;  // RBW 100 .. 3 MHz, VBW 10 .. 1 MHz, 500 points
  const int32_t rbw10k = ValueListFind(r.rec.RbwList, 10000);
  // With 10 kHz and 500 points the scan span is 0.7 of the RBW per point, 3.5 MHz, and the
  // correction span is 15 RBW, 150 kHz. VBW is sought from RBW / 3.5, cut to whole hertz.
  SearchRbwDerived d = DeriveFromSearchRbw(rbw10k, r.rec.Points, r.rec.RbwList, r.rec.VbwList);
  EXPECT_EQ(FormatFreqGrouped(d.SpanScan), "00.003.500.000");
  EXPECT_EQ(FormatFreqGrouped(d.SpanCorr), "00.000.150.000");
  EXPECT_EQ(r.vbw[size_t(d.VbwScan)], 3000);  // first list value not below 2857 Hz
  EXPECT_EQ(d.RbwCorr, rbw10k - 2);
  EXPECT_EQ(r.rbw[size_t(d.RbwCorr)], 1000);
  EXPECT_EQ(r.vbw[size_t(d.VbwCorr)], 300);   // not below 285 Hz

  // The lowest three search RBWs leave the correction RBW at the first list value.
  for (int32_t i : {0, 1, 2}) {
    // The correction RBW lies two indexes lower, held at 0, so indexes 0, 1 and 2 all end there.
    EXPECT_EQ(DeriveFromSearchRbw(i, 500, r.rec.RbwList, r.rec.VbwList).RbwCorr, 0) << i;
  }
  // A narrow RBW gives a VBW in hertz, never one read as an old bandwidth code.
  std::vector<int32_t> narrow{10, 30, 100};
  r.rbw = narrow;
  r.Bind();
  d = DeriveFromSearchRbw(1, 500, r.rec.RbwList, r.rec.VbwList);  // 30 Hz: 8 Hz
  EXPECT_EQ(r.vbw[size_t(d.VbwScan)], 10);
  // An index beyond the list takes its last value.
  d = DeriveFromSearchRbw(99, 500, r.rec.RbwList, r.rec.VbwList);
  // The last value is now 100 Hz, and 15 times that is 1500.
  EXPECT_EQ(d.SpanCorr, 1500);
}

TEST(SearchRbwRule, MeasurementVbwNotBelowTheRbw) {
  orvtest::JobRecord r;
  EXPECT_EQ(r.vbw[size_t(MeasureVbwIndex(ValueListFind(r.rec.RbwList, 10000), r.rec.RbwList,
                                         r.rec.VbwList))], 10000);
  EXPECT_EQ(r.vbw[size_t(MeasureVbwIndex(ValueListFind(r.rec.RbwList, 3000000), r.rec.RbwList,
                                         r.rec.VbwList))], 1000000);  // the widest there is
}

TEST(ToneList, BuildsStandardAndGeometricLists) {
  struct Case {
    const char* from;
    const char* to;
    int32_t perOctave;
    bool standard;
    std::vector<int32_t> want;
  } cases[] = {
      {"300", "3500", 1, true, {250, 500, 1000, 2000, 4000}},
      {"300", "3500", 1, false, {300, 600, 1200, 2400, 4800}},
      {"300", "1000", 2, true, {250, 355, 500, 710, 1000}},
      {"250", "250", 1, true, {125, 250}},
      {"125", "200", 6, true, {125, 140, 160, 180, 200}},
      {"7000", "9000", 1, true, {4000, 8000}},           // never past the series' end
      {"8000", "20000", 3, true, {6300, 8000}},
      {"5000", "300", 1, true, {}},                      // "От" above "до"
      {"5000", "300", 1, false, {5000}},
      {"", "", 1, true, {250, 500, 1000, 2000, 4000}},   // empty fields: 300 and 3500
      {"1000", "1000", 3, false, {1000, 1260}},
  };
  // A standard list starts at the last series value below "from" (250 gives 125) and stops at the
  // first one not below "to". A geometric list stops after the first value above "to", so 1000 to
  // 1000 still yields 1260.
  for (const auto& c : cases) {
    // Old contents must be replaced, not added to.
    std::vector<int32_t> tones{1, 2};
    std::string error;
    EXPECT_TRUE(BuildToneList(c.from, c.to, c.perOctave, c.standard, tones, error))
        << c.from << "-" << c.to;
    EXPECT_EQ(tones, c.want) << c.from << "-" << c.to << " x" << c.perOctave << " " << c.standard;
    EXPECT_EQ(error, "");
  }
}

TEST(ToneList, RefusesWhatCanNotEnd) {
  // Zero never grows by multiplying and a count of 0 gives no step, so these are refused before
  // the list is built.
  struct Case { const char* from; int32_t perOctave; bool standard; const char* error; } cases[] = {
      {"0", 1, false, "Частота \"От\" должна быть больше 0 Гц"},
      {"-300", 1, true, "Частота \"От\" должна быть больше 0 Гц"},
      {"300", 0, false, "Частот на октаву: допустимо от 1 до 6"},
      {"300", 0, true, "Частот на октаву: допустимо от 1 до 6"},
      {"300", 7, true, "Частот на октаву: допустимо от 1 до 6"},
      {"8001", 1, true, "Частота \"От\" выше последней частоты стандартного ряда (8000 Гц)"},
  };
  for (const auto& c : cases) {
    std::vector<int32_t> tones{1};
    std::string error;
    EXPECT_FALSE(BuildToneList(c.from, "3500", c.perOctave, c.standard, tones, error)) << c.from;
    EXPECT_TRUE(tones.empty());
    EXPECT_EQ(error, c.error);
  }
  // Beyond the series a geometric list is still possible.
  std::vector<int32_t> tones;
  std::string error;
  EXPECT_TRUE(BuildToneList("8001", "9000", 1, false, tones, error));
  EXPECT_EQ(tones, (std::vector<int32_t>{8001, 16002}));
}

TEST(ToneList, StandardSeriesAllowsOneTwoThreeOrSixPerOctave) {
  EXPECT_EQ(StandardToneCount(5), 6);
  EXPECT_EQ(StandardToneCount(4), 3);
  for (int32_t n : {1, 2, 3, 6}) EXPECT_EQ(StandardToneCount(n), n);
  struct Case { int32_t previous, value; bool standard; int32_t want; } cases[] = {
      {6, 5, true, 3}, {3, 4, true, 6}, {2, 3, true, 3}, {3, 2, true, 2},
      {6, 5, false, 5}, {3, 4, false, 4}, {1, 5, true, 6}, {1, 4, true, 3},
  };
  // One step down from 6 lands on 3 and one step up from 3 on 6. StandardToneCount alone maps 5 to
  // 6 and 4 to 3, which would hold the field where it was. Other changes follow that mapping.
  for (const auto& c : cases) {
    EXPECT_EQ(ToneCountAfterChange(c.previous, c.value, c.standard), c.want)
        << c.previous << "->" << c.value;
  }
}

// What the control panel learns from the receiver driver when it is shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "drivercaps.h"

namespace {

using namespace orv;

// A scripted driver: fixed texts per code and a list enumeration for 39 and 40.
std::map<int32_t, std::pair<std::string, std::string>> gTexts;
std::vector<int32_t> gRbw, gVbw;
bool gForceCount = false;  // answer gListCount as a list's count instead of its size
int32_t gListCount = 0;
// Zero means the next call for that code gives the count; n above zero means it gives entry n - 1.
// FakeGetCmd just moves these forward, so a second walk needs them set back to 0 by hand.
int gPos39 = 0, gPos40 = 0;

int32_t FakeGetCmd(int32_t code, char* o1, char* o2) {
  if (code == 39 || code == 40) {
    auto& list = code == 39 ? gRbw : gVbw;
    int& pos = code == 39 ? gPos39 : gPos40;
    if (pos == 0) {
      ++pos;
      return gForceCount ? gListCount : int32_t(list.size());
    }
    const size_t i = size_t(pos++ - 1);
    // Past the end of the list the answer is 1000, so a forced count far above the list's size
    // still gets a bandwidth for each entry asked.
    return i < list.size() ? list[i] : 1000;
  }
  auto it = gTexts.find(code);
  // A code without a text answers -1 and leaves both buffers as the caller had them.
  if (it == gTexts.end()) return -1;
  // strncpy fills up with zeros to 255 bytes, so the caller's buffers must hold at least that many
  // even for a short text.
  std::strncpy(o1, it->second.first.c_str(), 255);
  std::strncpy(o2, it->second.second.c_str(), 255);
  return 0;
}

class DriverCaps : public ::testing::Test {
 protected:
  void SetUp() override {
    gTexts = {{4, {"9000", ""}},  {5, {"2700000000", ""}}, {6, {"500", ""}},
              {10, {":INP:ATT ", "DB;"}}, {11, {"80", ""}}, {13, {"90", ""}},
              {21, {"3600", ""}}, {22, {"10", ""}}, {26, {"900", ""}},
              {37, {"50", ""}},  {38, {"20", ""}},  {43, {"10700000", ""}}};
    gRbw = {300, 1000, 3000, 10000, 30000, 100000, 300000, 1000000};
    gVbw = {10, 3000};
    gForceCount = false;
    gPos39 = gPos40 = 0;
    rec = TRPUdata{};
  }
  void TearDown() override {
    // The lists are freed here with std::free, so their values must come from malloc or stay null,
    // which free accepts. The fresh record in SetUp covers a test that ends before the read.
    for (TRpuList* l : {&rec.RbwList, &rec.VbwList, &rec.AttList, &rec.RefList}) std::free(l->values);
  }
  TRPUdata rec;
};

TEST_F(DriverCaps, SimulatedAnalyzer) {
  const TDriverCaps caps = ReadDriverCaps(&FakeGetCmd, rec);
  // ASSERT rather than EXPECT, because the lines below index the list and must not run when it is
  // shorter. The unary plus further down passes gtest a copy of the field instead of a reference
  // into the record.
  ASSERT_EQ(rec.RbwList.count, 8);
  EXPECT_EQ(+rec.RbwList.cur, 7);  // the widest
  EXPECT_EQ(+rec.RbwList.values[3], 10000);
  EXPECT_EQ(caps.RbwItems.front(), "300 Гц");
  EXPECT_EQ(caps.RbwItems[1], "1 кГц");
  EXPECT_EQ(caps.RbwItems.back(), "1 МГц");
  EXPECT_EQ(caps.VbwItems, (std::vector<std::string>{"10 Гц", "3 кГц"}));
  EXPECT_TRUE(caps.AttEnabled);
  ASSERT_EQ(rec.AttList.count, 6);
  EXPECT_EQ(+rec.AttList.values[5], 50);
  // Maximum REF 90: 30 .. 90 dBuV.
  ASSERT_EQ(rec.RefList.count, 7);
  // The levels run from 30 in steps of 10 up to the text of code 13: (90 - 30) / 10 + 1 = 7
  // entries. Without that text the maximum is 80, which gives 6.
  EXPECT_EQ(+rec.RefList.values[0], 30);
  EXPECT_EQ(+rec.RefList.values[6], 90);
  EXPECT_EQ(caps.RefItems.back(), "90 дБ");
  EXPECT_EQ(+rec.Points, 500);
  EXPECT_EQ(+rec.DynRange, 80);
  EXPECT_FLOAT_EQ(caps.FullScale, 3600.0f);
  EXPECT_EQ(caps.SweepDelay, 10);
  EXPECT_EQ(caps.CmdDelay, 900);
  EXPECT_EQ(+rec.MinSweepFreq, 50);
  EXPECT_EQ(+rec.MinSweepZero, 20);
  EXPECT_FALSE(caps.Calibration);
  EXPECT_FALSE(caps.Sound);
  EXPECT_FALSE(caps.Volume);
  EXPECT_EQ(+rec.AnalyzerLow, 9000);
  // 2700000000 is above 2147483647, so this fails if the text or the field passes through 32
  // signed bits.
  EXPECT_EQ(+rec.AnalyzerHigh, 2700000000);
  EXPECT_EQ(+rec.FMax, 2700000000);
  EXPECT_EQ(+rec.IFFreq, 10700000);
  EXPECT_EQ(+rec.Reserved1, 1000);
  // Code 42 has no text here, so 3 and 0 are the defaults for the two digit counts.
  EXPECT_EQ(caps.SpanDigits, 3);
  EXPECT_EQ(caps.CentreDigits, 0);
}

TEST_F(DriverCaps, DefaultsWhenTheDriverIsSilent) {
  // With no texts each single question answers -1, and with empty lists the counts for 39 and 40
  // are 0.
  gTexts.clear();
  gRbw.clear();
  gVbw.clear();
  const TDriverCaps caps = ReadDriverCaps(&FakeGetCmd, rec);
  EXPECT_EQ(+rec.RbwList.count, 0);
  // The current entry is the last one, count - 1, so an empty list gives -1: nothing is selected.
  EXPECT_EQ(+rec.RbwList.cur, -1);
  EXPECT_FALSE(caps.AttEnabled);
  ASSERT_EQ(rec.AttList.count, 1);
  EXPECT_EQ(+rec.AttList.values[0], 0);
  EXPECT_EQ(+rec.AttList.cur, 0);
  EXPECT_EQ(+rec.RefList.count, 6);  // default maximum 80
  EXPECT_EQ(+rec.DynRange, 100);
  EXPECT_FLOAT_EQ(caps.FullScale, 1000.0f);
  EXPECT_EQ(+rec.IFFreq, 0);
}

// A count from the driver is cut to 0 .. 1024 before it sizes anything. A maximum REF of 100000
// would make (100000 - 30) / 10 + 1 = 9998 levels and ends at 1024; a maximum of 10 lies below the
// first level, 30, and gives an empty list.
TEST_F(DriverCaps, CountsAreBoundedByTheTraceBuffers) {
  gTexts[6] = {"5000", ""};
  gTexts[13] = {"100000", ""};
  gForceCount = true;
  gListCount = 100000;
  ReadDriverCaps(&FakeGetCmd, rec);
  EXPECT_EQ(+rec.Points, 1024);
  EXPECT_EQ(+rec.RbwList.count, 1024);
  EXPECT_EQ(+rec.RefList.count, 1024);
  gTexts[6] = {"-3", ""};
  gTexts[13] = {"10", ""};
  gListCount = -7;
  // The first read left both positions behind the count. Without this the second read would take a
  // bandwidth for the count and never see -7.
  gPos39 = gPos40 = 0;
  ReadDriverCaps(&FakeGetCmd, rec);
  EXPECT_EQ(+rec.Points, 0);
  EXPECT_EQ(+rec.RbwList.count, 0);
  EXPECT_EQ(+rec.RefList.count, 0);
}

TEST_F(DriverCaps, GridDigitsAndVolume) {
  gTexts[42] = {"5", "3"};
  gTexts[29] = {"VOL", ""};
  gTexts[30] = {"2", ""};
  gTexts[31] = {"40", ""};
  const TDriverCaps caps = ReadDriverCaps(&FakeGetCmd, rec);
  // Both digit counts are one less than the driver's texts: "5" gives 4 and "3" gives 2.
  EXPECT_EQ(caps.SpanDigits, 4);
  EXPECT_EQ(caps.CentreDigits, 2);
  EXPECT_TRUE(caps.Volume);
  EXPECT_EQ(caps.VolumeMin, 2);
  EXPECT_EQ(caps.VolumeMax, 40);
}

TEST(BandwidthTexts, ZeroGroupsCut) {
  EXPECT_EQ(BandwidthText(300), "300 Гц");
  EXPECT_EQ(BandwidthText(1000), "1 кГц");
  EXPECT_EQ(BandwidthText(120000), "120 кГц");
  EXPECT_EQ(BandwidthText(1000000), "1 МГц");
  EXPECT_EQ(BandwidthText(2000000000), "2 ГГц");
  // Zero divides by 1000 without end, so it must stay in the smallest unit instead of having
  // groups cut.
  EXPECT_EQ(BandwidthText(0), "0 Гц");
}

}  // namespace

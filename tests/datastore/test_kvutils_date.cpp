// Date and time texts of the utility unit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvutils.h"

using namespace kv;

namespace {

// Checks the conversions between day counts, calendar parts and texts. A value holds whole days
// plus the time as a fraction of a day, so the two helpers build expected values that can simply
// be added. The helpers rely on the encoders, and the first test pins the date encoder to fixed
// day numbers, so a failure there can make the later tests fail too.
TDateTime Date(int y, int m, int d) {
  TDateTime dt = 0;
  EXPECT_TRUE(TryEncodeDate(y, m, d, dt));
  return dt;
}

// Returns the time as a fraction of a day. EXPECT_TRUE is used because ASSERT_TRUE can't stand in
// a function that returns a value; after a failure the caller carries on with what t holds.
TDateTime Time(int h, int mi, int s) {
  TDateTime t = 0;
  EXPECT_TRUE(TryEncodeTime(h, mi, s, 0, t));
  return t;
}

}  // namespace

TEST(KvDates, CalendarMatchesTheDayCount) {
  EXPECT_EQ(Date(1899, 12, 30), 0);
  EXPECT_EQ(Date(1900, 1, 1), 2);
  EXPECT_EQ(Date(1999, 3, 1), 36220);
  EXPECT_EQ(Date(2003, 1, 2), 37623);
  EXPECT_EQ(Date(2000, 2, 29), 36585);
  // 1900 is divisible by 100 but not by 400 and has no 29 February, while 2000 has one.
  TDateTime dt;
  EXPECT_FALSE(TryEncodeDate(2003, 2, 29, dt));
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29, dt));
  EXPECT_FALSE(TryEncodeDate(2003, 13, 1, dt));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, dt));
  // The days reach from far before day 0 up to 2958465, which is 31.12.9999. Decoding and encoding
  // again must return the same day.
  for (int d : {-600000, -1, 0, 1, 36220, 40344, 100000, 2958465}) {
    int y, m, day;
    DecodeDate(d, y, m, day);
    TDateTime back = 0;
    ASSERT_TRUE(TryEncodeDate(y, m, day, back)) << d;
    EXPECT_EQ(back, d);
  }
}

TEST(KvDates, Texts) {
  const TDateTime t = Date(1999, 3, 1) + Time(12, 30, 5);
  // Years of the 1900s are written with two digits and 2005 with four, so 25.11.05 means 1905.
  EXPECT_EQ(D_ToStr(Date(1999, 3, 1)), "01.03.99");
  EXPECT_EQ(D_ToStr(Date(2005, 3, 1)), "01.03.2005");
  EXPECT_EQ(D_ToStr(Date(1905, 11, 25)), "25.11.05");
  EXPECT_EQ(D_ToStr(0), "");
  EXPECT_EQ(DTS_ToStr(t), "01.03.1999 12:30:05");
  EXPECT_EQ(T_ToStr(t), "12:30");
  EXPECT_EQ(DT_ToString(t), "01.03.99 12:30");
  EXPECT_EQ(DT_ToString(0), "");
  // A time a hair before midnight rounds into the next day, never to 24:00.
  EXPECT_EQ(DTS_ToStr(Date(1999, 3, 1) + 0.99999999999), "02.03.1999 00:00:00");
  struct I {
    int v;
    std::string want;
  };
  for (const auto& c : std::vector<I>{{0, "00"}, {7, "07"}, {12, "12"}, {123, "123"}})
    EXPECT_EQ(IntTo2Dig(c.v), c.want);
}

TEST(KvDates, Durations) {
  struct Case {
    TDateTime d;
    std::string want;
  };
  // Whole days stand before the dash and are left out below one day. A value without a time keeps
  // the dash and the blank after it, as in "2 - ".
  const std::vector<Case> cases = {
      {0, ""}, {0.5, "12:00"}, {3.5, "3 - 12:00"}, {2.0, "2 - "}, {Time(0, 5, 0), "00:05"}};
  for (const auto& c : cases) EXPECT_EQ(Dur_ToStr(c.d), c.want) << c.d;
}

TEST(KvDates, StrTo_DT) {
  struct Case {
    std::string s;
    TDateTime want;
  };
  // Years 0 to 49 fall in the 2000s and 50 to 99 in the 1900s. The zone +0300 does not shift the
  // time. Text that can't be read gives 0, the same as an empty one.
  const std::vector<Case> cases = {
      {"01.03.1999", Date(1999, 3, 1)},
      {"1.3.99", Date(1999, 3, 1)},
      {"1 3 1999", Date(1999, 3, 1)},
      {"1.3.05", Date(2005, 3, 1)},
      {"1.3.49", Date(2049, 3, 1)},
      {"1.3.50", Date(1950, 3, 1)},
      {"1.3.0", Date(2000, 3, 1)},
      {"1/2/03", Date(2003, 1, 2)},  // month first with slashes
      {"12/31/2004", Date(2004, 12, 31)},
      {"1 Mar 2003", Date(2003, 3, 1)},
      {"1 march 2003", Date(2003, 3, 1)},
      {"Sat, 01 MAR 2003 12:30:05 +0300", Date(2003, 3, 1) + Time(12, 30, 5)},
      {"01.03.1999 12:30", Date(1999, 3, 1) + Time(12, 30, 0)},
      {"1 Foo 2003", 0},        // unknown month word
      {"31.02.2003", 0},        // no such date
      {"01.03.1999 25:00:00", 0},
      {"13/13/2003", 0},
      {"", 0},
      {"abc", 0},
      {"0.3.2003", 0},
  };
  for (const auto& c : cases) EXPECT_NEAR(StrTo_DT(c.s), c.want, 1e-9) << c.s;
  EXPECT_EQ(D_ToStr(StrTo_DT("15.06.2010")), "15.06.2010");
}

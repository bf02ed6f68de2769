// Automatic range over the record's REF and ATT lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "autorange.h"
#include "rpuvalue.h"

namespace {

using orv::AutoRangeEnd;

// A receiver with one signal of `level` dBuV over a noise floor: overloaded when
// the signal is above the REF level, under range when the lower of the two is more
// than `window` dB below it.
struct Receiver : orv::AutoRangeOps {
  TRPUdata rec{};
  int32_t att[6] = {0, 10, 20, 30, 40, 50};
  int32_t ref[7] = {30, 40, 50, 60, 70, 80, 90};
  double level = 0;
  double window = 60;
  double floor = 0;
  uint32_t status = 0;
  int sweeps = 0, attSteps = 0;

  Receiver(double level, int refIdx, int attIdx, double window, double floor)
      : level(level), window(window), floor(std::min(level, floor)) {
    std::memset(&rec, 0, sizeof rec);
    rec.AttList = {attIdx, 6, att};
    rec.RefList = {refIdx, 7, ref};
    Measure();
  }
  int32_t RefLevel() const { return 30 + 10 * rec.RefList.cur; }
  void Measure() {
    status = 0;
    if (level > RefLevel()) status |= 2;
    if (floor < RefLevel() - window) status |= 1;
  }
  uint32_t TraceStatus() override { return status; }
  bool Sweep() override {
    ++sweeps;
    Measure();
    return true;
  }
  bool StepRef(int32_t d) override { return orv::StepRpuValue(rec, &rec.RefList, d, nullptr) == 1; }
  bool StepAttUp() override {
    const bool ok = orv::StepRpuValue(rec, &rec.AttList, 1, nullptr) == 1;
    attSteps += ok;
    return ok;
  }
};

TEST(AutoRange, StepsUntilTheTraceFits) {
  struct Case {
    double level, window;
    int refIdx, attIdx;
    double floor;
    AutoRangeEnd end;
    int wantRef, wantAtt;
  } cases[] = {
      {100, 60, 5, 0, 1000, AutoRangeEnd::InRange, 7, 1},   // REF to its end at 0 dB, then ATT and REF
      {20, 60, 6, 0, 1000, AutoRangeEnd::InRange, 5, 0},    // one step down
      {85, 2, 5, 0, 1000, AutoRangeEnd::Reversed, 6, 0},    // up, then under range: stays up
      {75, 2, 6, 0, 1000, AutoRangeEnd::Reversed, 5, 0},    // down twice, overload: one step back up
      {200, 60, 5, 0, 1000, AutoRangeEnd::Refused, 10, 5},  // nothing left to raise
      {-100, 60, 2, 0, 1000, AutoRangeEnd::Refused, 0, 0},  // under range at the lowest REF: ATT stays
      {60, 60, 3, 0, 1000, AutoRangeEnd::InRange, 3, 0},    // already fine: nothing happens
      {115, 80, 5, 4, -10, AutoRangeEnd::Reversed, 9, 5}, // both bits: ATT to its end, then REF
  };
  for (const Case& c : cases) {
    Receiver r(c.level, c.refIdx, c.attIdx, c.window, c.floor);
    EXPECT_EQ(orv::AutoRange(r), c.end) << c.level;
    EXPECT_EQ(+r.rec.RefList.cur, c.wantRef) << c.level;
    EXPECT_EQ(+r.rec.AttList.cur, c.wantAtt) << c.level;
    EXPECT_LE(r.sweeps, orv::kAutoRangeMaxSteps + 1);
    if (c.end == AutoRangeEnd::InRange && c.level == 60) {
      EXPECT_EQ(r.sweeps, 0);
    }
  }
}

// Statuses played back one per sweep.
struct Script : orv::AutoRangeOps {
  std::vector<uint32_t> statuses;
  size_t next = 0;
  uint32_t status = 2;
  bool sweepOk = true, stepOk = true;
  int sweeps = 0, refSteps = 0, attSteps = 0;
  uint32_t TraceStatus() override { return status; }
  bool Sweep() override {
    ++sweeps;
    if (next < statuses.size()) status = statuses[next++];
    return sweepOk;
  }
  bool StepRef(int32_t) override {
    ++refSteps;
    return stepOk;
  }
  bool StepAttUp() override {
    ++attSteps;
    return stepOk;
  }
};

TEST(AutoRange, OverloadThatNeverClearsEndsAtTheBound) {
  Script s;
  s.statuses.assign(1000, 2);
  EXPECT_EQ(orv::AutoRange(s, 10), AutoRangeEnd::StepLimit);
  EXPECT_EQ(s.sweeps, 11);
  EXPECT_EQ(s.refSteps, 10);
}

TEST(AutoRange, BothBitsRaiseTheAttenuator) {
  Script s;
  s.status = 3;
  s.statuses = {3, 3, 0};
  EXPECT_EQ(orv::AutoRange(s), AutoRangeEnd::InRange);
  EXPECT_EQ(s.attSteps, 2);
  EXPECT_EQ(s.refSteps, 0);
  Script refused;
  refused.status = 3;
  refused.statuses = {3};
  refused.stepOk = false;
  EXPECT_EQ(orv::AutoRange(refused), AutoRangeEnd::Refused);
  EXPECT_EQ(refused.sweeps, 1);
  EXPECT_EQ(refused.attSteps, 1);
  EXPECT_EQ(refused.refSteps, 1);  // REF tried once the attenuator is at its end
}

TEST(AutoRange, NoSweepNoSteps) {
  Script s;
  s.sweepOk = false;
  EXPECT_EQ(orv::AutoRange(s), AutoRangeEnd::SweepFailed);
  EXPECT_EQ(s.refSteps + s.attSteps, 0);
}

}  // namespace

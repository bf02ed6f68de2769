// The receiver controls against a recording receiver.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "rpucontrols.h"

namespace {

using orv::MemListBox;

// A driver whose bandwidth enumeration only restarts after its last entry, and
// whose count can be made absurd.
struct FakeDriver {
  int pos = 0;  // 0: the next call gives the count
  int32_t count = 4;
  // Counts the calls for any code, so a test can see how long a walk went on.
  int calls = 0;
  int32_t hz[4] = {1000, 10000, 100000, 1000000};
} g_drv;

int32_t FakeGetCmd(int32_t code, char* out1, char* out2) {
  ++g_drv.calls;
  if (code != orv::kAskRbwList && code != orv::kAskVbwList) return 0;
  if (g_drv.pos == 0) {
    g_drv.pos = 1;
    return g_drv.count;
  }
  // The remainder keeps the index inside the four entries when count is made larger than the
  // array.
  const int i = (g_drv.pos - 1) % 4;
  std::strcpy(out1, ("cap" + std::to_string(i)).c_str());
  std::strcpy(out2, ("text" + std::to_string(i)).c_str());
  // After the last entry the next call gives the count again: with a count of 4 the position runs
  // 1 to 4 and returns to 0. A walk that stops early leaves it in the middle, and the next reader
  // would get an entry where it expects the count.
  if (++g_drv.pos > g_drv.count) g_drv.pos = 0;
  return g_drv.hz[i];
}

// ReadDriverListEntry must run on to the end of the enumeration after it has its entry. Asking for
// entry 1 twice shows this: the second call would otherwise take a bandwidth for the count. An
// index of 4 equals the count and is refused, as are a negative index and a null function.
TEST(DriverList, EveryWalkStartsAtTheBeginning) {
  g_drv = FakeDriver{};
  orv::DriverListEntry e;
  ASSERT_TRUE(orv::ReadDriverListEntry(FakeGetCmd, 39, 1, e));
  EXPECT_EQ(e.hz, 10000);
  EXPECT_EQ(e.text, "text1");
  EXPECT_EQ(e.caption, "cap1");
  ASSERT_TRUE(orv::ReadDriverListEntry(FakeGetCmd, 39, 1, e));  // same entry again
  EXPECT_EQ(e.hz, 10000);
  ASSERT_TRUE(orv::ReadDriverListEntry(FakeGetCmd, 39, 3, e));
  EXPECT_EQ(e.hz, 1000000);
  EXPECT_FALSE(orv::ReadDriverListEntry(FakeGetCmd, 39, 4, e));
  EXPECT_FALSE(orv::ReadDriverListEntry(FakeGetCmd, 39, -1, e));
  EXPECT_FALSE(orv::ReadDriverListEntry(nullptr, 39, 0, e));

  g_drv = FakeDriver{};
  g_drv.count = 2000000000;
  EXPECT_TRUE(orv::ReadDriverListEntry(FakeGetCmd, 39, 0, e));
  // The driver never reaches its end with this count, so the walk has to stop at its own bound
  // instead of making two billion calls.
  EXPECT_LE(g_drv.calls, 2 + kMaxPoints);
}

// The bar has positions 0 at the top to 5 at the bottom, and the volume is max - pos * (max - min)
// / 5: position 3 of 0 .. 100 gives 40. Positions outside are moved to the nearer end, and a range
// with its minimum above its maximum gives the minimum.
TEST(Volume, FromMinimumAtTheBottomToMaximumAtTheTop) {
  struct Case { int32_t pos, min, max, want; } cases[] = {
      {5, 10, 60, 10}, {0, 10, 60, 60}, {0, 0, 7, 7}, {5, 0, 7, 0}, {3, 0, 100, 40},
      {9, 10, 60, 10}, {-2, 10, 60, 60}, {0, 50, 20, 50}, {0, -100, 100, 100}};
  for (const Case& c : cases)
    EXPECT_EQ(orv::VolumeOfBar(c.pos, c.min, c.max), c.want) << c.pos << " " << c.min << ".." << c.max;
}

TEST(ControlRules, DemodulatorCalibrationDriversAndOrder) {
  EXPECT_FALSE(orv::SoundUsesAm(100000));
  EXPECT_TRUE(orv::SoundUsesAm(30000));
  EXPECT_TRUE(orv::WantsHourlyCalibration("Ifr2398.dev"));
  EXPECT_TRUE(orv::WantsHourlyCalibration("Ifr239x.dev"));
  EXPECT_FALSE(orv::WantsHourlyCalibration("Sim.dev"));
  EXPECT_FALSE(orv::WantsHourlyCalibration(""));
  // True when either of the first two numbers is below its partner in the last two: 1 < 2 here, 2
  // < 3 in the next line. Equal or larger numbers give false.
  EXPECT_TRUE(orv::SweepTimeFirst(1, 3, 2, 3));
  EXPECT_TRUE(orv::SweepTimeFirst(2, 2, 2, 3));
  EXPECT_FALSE(orv::SweepTimeFirst(2, 3, 2, 3));
  EXPECT_FALSE(orv::SweepTimeFirst(3, 3, 2, 3));
}

// The receiver controls with their record, boxes and recorded effects. The record and boxes are
// declared before c because members are built in that order and c is given them. The lists point
// into this object and the callbacks capture its address, so a Panel must not be copied or moved.
struct Panel {
  TRPUdata rec{};
  int32_t rbw[4] = {1000, 10000, 100000, 1000000};
  int32_t vbw[4] = {1000, 10000, 100000, 1000000};
  int32_t att[6] = {0, 10, 20, 30, 40, 50};
  int32_t ref[7] = {30, 40, 50, 60, 70, 80, 90};
  MemListBox refBox, attBox, rbwBox, vbwBox;
  orv::TRpuControls c{rec, refBox, attBox, rbwBox, vbwBox};
  std::vector<std::pair<int32_t, std::string>> sent;
  bool live = true;
  int scales = 0, sweepTimes = 0;
  bool hold = false;
  Panel() {
    // Comes before the lists are filled, since it would clear their pointers too.
    std::memset(&rec, 0, sizeof rec);
    rec.RbwList = {3, 4, rbw};
    rec.VbwList = {3, 4, vbw};
    rec.AttList = {0, 6, att};
    rec.RefList = {0, 7, ref};
    for (int i = 0; i < 7; ++i) refBox.items.push_back(std::to_string(30 + 10 * i) + " дБ");
    attBox.items = {"0 дБ", "10 дБ", "20 дБ", "30 дБ", "40 дБ", "50 дБ"};
    rbwBox.items = vbwBox.items = {"1 кГц", "10 кГц", "100 кГц", "1 МГц"};
    c.GetCmd = FakeGetCmd;
    // Keeps code and text in order, which the tests compare: a step of ATT can cause a second send
    // for REF.
    c.SetParam = [this](int32_t code, const std::string& t) { sent.emplace_back(code, t); };
    c.Live = [this] { return live; };
    c.AttEnabled = [] { return true; };
    c.UpdateLevelScale = [this] { ++scales; };
    c.ApplySweepTime = [this] { ++sweepTimes; };
    c.SetHold = [this](bool h) { hold = h; };
    // The driver's position is global, so each panel starts it afresh.
    g_drv = FakeDriver{};
  }
  using Sent = std::vector<std::pair<int32_t, std::string>>;
};

TEST(Controls, RefAndAttStepsReachTheReceiver) {
  Panel p;
  // The whole block applied: ATT without sender, then REF with one.
  p.attBox.index = 0;
  p.c.ATTChange(false);
  p.refBox.index = 6;
  p.c.REFChange(true);
  EXPECT_EQ(p.sent, (Panel::Sent{{10, "0"}, {9, "90"}}));
  EXPECT_EQ(p.scales, 1);

  p.sent.clear();
  // A step past the end of the list returns 0 and sends nothing; a step that is taken returns 1.
  EXPECT_EQ(orv::StepRpuValue(p.rec, &p.rec.RefList, 1, &p.c), 0);  // 90 is the top at 0 dB
  EXPECT_TRUE(p.sent.empty());
  // 10 dB of attenuation moves the top of the REF list from 90 to 100. The level itself remains at
  // 90, so the attenuation is the single send.
  EXPECT_EQ(orv::StepRpuValue(p.rec, &p.rec.AttList, 1, &p.c), 1);
  EXPECT_EQ(p.sent, (Panel::Sent{{10, "10"}}));  // REF stays where it was
  EXPECT_EQ(p.refBox.items.back(), "100 дБ");
  EXPECT_EQ(orv::StepRpuValue(p.rec, &p.rec.RefList, 1, &p.c), 1);
  EXPECT_EQ(p.sent, (Panel::Sent{{10, "10"}, {9, "100"}}));
  EXPECT_EQ(+p.rec.TopLevel, 100);
  EXPECT_EQ(+p.rec.Settings.RefLevel, 100);

  // Back to 0 dB: the REF level comes down with the list.
  p.sent.clear();
  // The list ends at 90 again and no longer holds the chosen 100, so REF falls to the new top. The
  // attenuation goes out first and the level after it.
  EXPECT_EQ(orv::StepRpuValue(p.rec, &p.rec.AttList, -1, &p.c), 1);
  EXPECT_EQ(p.sent, (Panel::Sent{{10, "0"}, {9, "90"}}));
  EXPECT_EQ(p.refBox.items.size(), 7u);
}

// With Live false the record takes the values of the chosen entries, 20 dB and 10000 Hz, but
// neither a send nor a new sweep time follows.
TEST(Controls, ShownFileSendsNothingButTheRecordFollows) {
  Panel p;
  p.live = false;
  p.attBox.index = 2;
  p.c.ATTChange(true);
  p.rbwBox.index = 1;
  p.c.RBWChange();
  EXPECT_TRUE(p.sent.empty());
  EXPECT_EQ(+p.rec.Settings.Att, 20);
  EXPECT_EQ(+p.rec.Settings.RBW, 10000);
  EXPECT_EQ(p.sweepTimes, 0);
}

TEST(Controls, BandwidthsSendTheDriversText) {
  Panel p;
  p.rec.Restart = 0;
  // The step starts from the list's current entry: 3 - 1 = 2, which is 100000 Hz. The receiver
  // gets the driver's own text for that entry, "text2", and not the caption shown in the box. A
  // new bandwidth also applies the sweep time and asks for a restart.
  EXPECT_EQ(orv::StepRpuValue(p.rec, &p.rec.RbwList, -1, &p.c), 1);
  EXPECT_EQ(+p.rec.Settings.RBW, 100000);
  EXPECT_EQ(+p.rec.Settings.RBWIdx, 2);
  EXPECT_EQ(p.sent, (Panel::Sent{{14, "text2"}}));
  EXPECT_EQ(p.sweepTimes, 1);
  EXPECT_EQ(p.rec.Restart, 1);
  // A step may cover several entries: 3 - 3 = 0 is still inside the list and counts as one change.
  EXPECT_EQ(orv::StepRpuValue(p.rec, &p.rec.VbwList, -3, &p.c), 1);
  EXPECT_EQ(+p.rec.Settings.VBW, 1000);
  EXPECT_EQ(p.sent.back(), std::make_pair(16, std::string("text0")));
}

TEST(Controls, SpectrumModes) {
  struct Case { int32_t mode, state; bool hold; int32_t memory; } cases[] = {
      {2, 0, false, 2}, {1, 0, true, 2}, {0, 0, false, 0}, {3, 1, true, 3}, {4, 2, true, 4}};
  // One panel serves all cases, so their order matters: mode 1 holds the picture and leaves the
  // memory at 2 from the case before it, while mode 0 sets it to 0.
  Panel p;
  // Starts above zero so that the reset of the sweep count by the mode changes can be seen.
  p.rec.Settings.SweepCount = 5;
  for (const Case& c : cases) {
    p.c.SpecModeChange(c.mode, c.state);
    EXPECT_EQ(+p.rec.Settings.SpecMode, c.mode);
    EXPECT_EQ(p.hold, c.hold) << c.mode;
    EXPECT_EQ(p.c.SpecModeMemory(), c.memory) << c.mode;
  }
  EXPECT_EQ(+p.rec.Settings.SweepCount, 0);
  p.c.FilterChange(true);
  EXPECT_EQ(+p.rec.Settings.FilterOrder, 9);
}

}  // namespace

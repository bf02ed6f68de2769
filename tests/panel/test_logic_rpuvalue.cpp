// Value stepping and the REF list that follows the attenuator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rpuvalue.h"

namespace {

using orv::MemListBox;
using orv::RpuListKind;

// The lists point into the object's own arrays, so a copy would refer to the original's. refCount
// may be 8 at most, the size of the array; an attCount of 1 is a receiver without an attenuator.
struct Record {
  TRPUdata rec{};
  int32_t rbw[4] = {1000, 10000, 100000, 1000000};
  int32_t vbw[3] = {300, 3000, 30000};
  int32_t att[6] = {0, 10, 20, 30, 40, 50};
  int32_t ref[8] = {30, 40, 50, 60, 70, 80, 90, 100};
  explicit Record(int refCount = 7, int attCount = 6) {
    std::memset(&rec, 0, sizeof rec);
    rec.RbwList = {3, 4, rbw};
    rec.VbwList = {2, 3, vbw};
    rec.AttList = {0, attCount, att};
    rec.RefList = {0, refCount, ref};
  }
};

std::vector<std::string> RefItems(int n) {
  std::vector<std::string> v;
  for (int i = 0; i < n; ++i) v.push_back(std::to_string(30 + 10 * i) + " дБмкВ");
  return v;
}
std::vector<std::string> AttItems() { return {"0 дБ", "10 дБ", "20 дБ", "30 дБ", "40 дБ", "50 дБ"}; }

TEST(RefAttCoupling, RefListFollowsTheAttenuator) {
  Record r;
  // The last argument is the tag, the index applied last. -1 matches no index, so the first call
  // below is bound to fill the list.
  MemListBox ref(RefItems(7), 0, -1), att(AttItems(), 0, -1);
  orv::FillREFList(ref, att, r.rec, 0);
  ASSERT_EQ(ref.items.size(), 7u);
  EXPECT_EQ(ref.items.front(), "30 дБмкВ");
  EXPECT_EQ(ref.items.back(), "90 дБмкВ");

  orv::FillREFList(ref, att, r.rec, 1);  // 10 dB
  ASSERT_EQ(ref.items.size(), 8u);
  EXPECT_EQ(ref.items.back(), "100 дБ");
  EXPECT_EQ(att.index, 1);
  EXPECT_EQ(att.tag, 1);

  orv::FillREFList(ref, att, r.rec, 5);  // 50 dB: never more than 11 levels
  ASSERT_EQ(ref.items.size(), 11u);
  EXPECT_EQ(ref.items.back(), "130 дБ");

  // Index 10 does not exist in the seven levels of 0 dB, so the selection moves to the last one,
  // 6.
  ref.index = 10;
  orv::FillREFList(ref, att, r.rec, 0);  // back to 0 dB: the selection follows the end
  ASSERT_EQ(ref.items.size(), 7u);
  EXPECT_EQ(ref.index, 6);
  EXPECT_EQ(ref.items.back(), "90 дБмкВ");
}

TEST(RefAttCoupling, AttIndexIsClampedAndRepeatsChangeNothing) {
  Record r;
  MemListBox ref(RefItems(7), 0, -1), att(AttItems(), 0, -1);
  // 42 is cut to 5, the last of the six attenuator entries, and -3 below is raised to 0.
  orv::FillREFList(ref, att, r.rec, 42);
  EXPECT_EQ(att.index, 5);
  EXPECT_EQ(ref.items.size(), 11u);
  // The short list is a marker: a refill would bring back 11 items, so 3 items afterwards prove
  // that the tag stopped the call.
  ref.items.resize(3);  // whatever the box holds now is left alone for the same index
  orv::FillREFList(ref, att, r.rec, 5);
  EXPECT_EQ(ref.items.size(), 3u);
  orv::FillREFList(ref, att, r.rec, -3);
  EXPECT_EQ(att.index, 0);
  EXPECT_EQ(ref.items.size(), 7u);
}

TEST(RefAttCoupling, LimitREFIndex) {
  struct Case {
    int refIndex, attIndex, attCount, boxItems, tag;
    int wantIndex;
    bool wantChanged;
  } cases[] = {
      {9, 0, 6, 11, -1, 6, true},   // lowered to what 0 dB allows
      {9, 2, 6, 11, -1, 8, true},
      {4, 0, 6, 7, 4, 4, false},    // same as applied last
      {4, 0, 6, 7, 3, 4, true},
      {9, 0, 1, 7, -1, 6, true},    // no attenuator: kept on the box's last item
      {-1, 0, 6, 7, -1, 0, true},   // never an empty selection
  };
  for (const Case& c : cases) {
    Record r(7, c.attCount);
    // The attenuator box gets its own index as its tag, so it counts as applied already and only
    // the REF side is tested. The limit is 6 plus the ATT index: 9 becomes 6 at ATT 0 and 8 at ATT
    // 2. The two rows with index 4 differ in the tag alone, and that decides whether a change is
    // reported.
    MemListBox ref(RefItems(c.boxItems), c.refIndex, c.tag), att(AttItems(), c.attIndex, c.attIndex);
    EXPECT_EQ(orv::LimitREFIndex(ref, att, r.rec), c.wantChanged) << c.refIndex << "/" << c.attIndex;
    EXPECT_EQ(ref.index, c.wantIndex) << c.refIndex << "/" << c.attIndex;
    EXPECT_EQ(ref.tag, c.wantIndex);
  }
}

TEST(RefAttCoupling, BoxChangesReachTheRecord) {
  Record r;
  MemListBox ref(RefItems(7), 0, -1), att(AttItems(), 0, -1);
  EXPECT_EQ(orv::ApplyAttBox(r.rec, ref, att, 2), 20);
  EXPECT_EQ(+r.rec.Settings.Att, 20);
  EXPECT_EQ(+r.rec.Settings.AttIdx, 2);
  EXPECT_EQ(+r.rec.AttList.cur, 2);
  EXPECT_EQ(+r.rec.Restart, 1);
  // The highest index at 20 dB, 6 + 2 = 8, which is a level of 30 + 80 = 110.
  ref.index = 8;
  // Cleared because the attenuator change has set it; the check below must see the REF change set
  // it again.
  r.rec.Restart = 0;
  EXPECT_TRUE(orv::ApplyRefBox(r.rec, ref, att));
  EXPECT_EQ(+r.rec.Settings.RefIdx, 8);
  EXPECT_EQ(+r.rec.RefList.cur, 8);
  EXPECT_EQ(+r.rec.Settings.RefLevel, 110);
  EXPECT_EQ(+r.rec.TopLevel, 110);
  EXPECT_EQ(+r.rec.Restart, 1);
  EXPECT_FALSE(orv::ApplyRefBox(r.rec, ref, att));  // same level again: nothing to send
  // Back to 0 dB: the REF level drops with the list.
  orv::ApplyAttBox(r.rec, ref, att, 0);
  // The attenuator call has shortened the list and moved the selection from 8 to 6. The level is
  // thus a new one, 90, and has to be sent. This is why ATT is applied before REF.
  EXPECT_TRUE(orv::ApplyRefBox(r.rec, ref, att));
  EXPECT_EQ(+r.rec.Settings.RefLevel, 90);
}

// Boxes that record what was applied; the REF box may be made to refuse.
struct Boxes : orv::RpuValueBoxes {
  std::vector<std::pair<RpuListKind, int>> applied;
  // Higher than any REF index, so nothing is refused unless a test lowers it.
  int refCeiling = 100;
  int ApplyListIndex(RpuListKind kind, int index) override {
    applied.emplace_back(kind, index);
    // Answering another index than the one asked for is how a box says that it could not follow.
    if (kind == RpuListKind::Ref && index > refCeiling) return refCeiling;
    return index;
  }
};

TEST(StepRpuValue, RefLimitFollowsTheAttenuator) {
  struct Case { int attCur, refCount, highest; } cases[] = {{2, 7, 8}, {5, 8, 10}, {0, 7, 6}};
  for (const Case& c : cases) {
    Record r(c.refCount);
    r.rec.AttList.cur = c.attCur;
    Boxes boxes;
    for (int i = 0; i <= c.highest; ++i) {
      r.rec.RefList.cur = i;
      // A step of 0 checks and applies the index already in the list, so the loop proves each one
      // from 0 to the limit usable.
      EXPECT_EQ(orv::StepRpuValue(r.rec, &r.rec.RefList, 0, &boxes), 1) << i;
    }
    r.rec.RefList.cur = c.highest;
    EXPECT_EQ(orv::StepRpuValue(r.rec, &r.rec.RefList, 1, &boxes), 0);
    EXPECT_EQ(+r.rec.RefList.cur, c.highest);
    // One call for each index from 0 to the highest; the refused step would have added another.
    EXPECT_EQ(boxes.applied.size(), size_t(c.highest + 1)) << "a refused step touches no box";
  }
}

TEST(StepRpuValue, StepsAndRefusals) {
  Record r;
  Boxes boxes;
  EXPECT_EQ(orv::StepRpuValue(r.rec, nullptr, 1, &boxes), 0);
  r.rec.RbwList.cur = 0;
  EXPECT_EQ(orv::StepRpuValue(r.rec, &r.rec.RbwList, -1, &boxes), 0);
  EXPECT_EQ(+r.rec.RbwList.cur, 0);
  EXPECT_EQ(orv::StepRpuValue(r.rec, &r.rec.RbwList, 3, &boxes), 1);
  EXPECT_EQ(+r.rec.RbwList.cur, 3);
  EXPECT_EQ(orv::StepRpuValue(r.rec, &r.rec.RbwList, 1, &boxes), 0);
  EXPECT_EQ(orv::StepRpuValue(r.rec, &r.rec.VbwList, -2, &boxes), 1);
  EXPECT_EQ(+r.rec.VbwList.cur, 0);
  EXPECT_EQ(orv::StepRpuValue(r.rec, &r.rec.AttList, 1, &boxes), 1);
  // 3 + INT32_MAX does not fit in 32 bits; a sum that wrapped to a negative number must not pass
  // as a valid index either.
  EXPECT_EQ(orv::StepRpuValue(r.rec, &r.rec.RbwList, INT32_MAX, &boxes), 0);
  // Only the three accepted steps reached a box. The null list and the steps past either end left
  // no entry.
  ASSERT_EQ(boxes.applied.size(), 3u);
  EXPECT_EQ(boxes.applied[0], std::make_pair(RpuListKind::Rbw, 3));
  EXPECT_EQ(boxes.applied[1], std::make_pair(RpuListKind::Vbw, 0));
  EXPECT_EQ(boxes.applied[2], std::make_pair(RpuListKind::Att, 1));
}

TEST(StepRpuValue, RefBoxThatCannotFollowRefusesButKeepsTheIndex) {
  Record r;
  r.rec.AttList.cur = 3;
  r.rec.RefList.cur = 5;
  Boxes boxes;
  boxes.refCeiling = 5;
  // Index 6 is allowed at 30 dB, where the limit is 9, so the list takes it before the box answers
  // 5. An answer of 0 therefore does not mean that the list is unchanged.
  EXPECT_EQ(orv::StepRpuValue(r.rec, &r.rec.RefList, 1, &boxes), 0);
  EXPECT_EQ(+r.rec.RefList.cur, 6);
}

TEST(StepRpuValue, ForeignListIsStoredWithoutTouchingABox) {
  Record r;
  int32_t values[3] = {1, 2, 3};
  TRpuList other{0, 3, values};
  Boxes boxes;
  // The range check still holds for a foreign list: 0 + 2 is the last of its three entries and the
  // next step is refused. With no box of its own, the accepted step has nothing to apply.
  EXPECT_EQ(orv::StepRpuValue(r.rec, &other, 2, &boxes), 1);
  EXPECT_EQ(other.cur, 2);
  EXPECT_EQ(orv::StepRpuValue(r.rec, &other, 1, &boxes), 0);
  EXPECT_TRUE(boxes.applied.empty());
  EXPECT_EQ(orv::RpuListKindOf(r.rec, &other), RpuListKind::Unknown);
  EXPECT_STREQ(orv::RpuListName(orv::RpuListKindOf(r.rec, &r.rec.AttList)), "ATT");
  // Without boxes only the list moves.
  EXPECT_EQ(orv::StepRpuValue(r.rec, &r.rec.AttList, 2, nullptr), 1);
  EXPECT_EQ(+r.rec.AttList.cur, 2);
}

}  // namespace

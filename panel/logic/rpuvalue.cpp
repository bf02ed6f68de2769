/*
 * Moves the record's value lists by index and keeps the REF levels in step with the attenuator.
 * Entry k of the REF list stands for 30 + 10 * k dBuV, and each attenuator step adds a usable
 * entry up to the cap. StepRpuValue checks and stores an index, then hands it to the boxes, whose
 * handlers can update the record through ApplyAttBox and ApplyRefBox. A box's Tag holds the index
 * last applied, which is how a repeated change is recognised.
 */
#include "rpuvalue.h"

#include <algorithm>

#include "helpers.h"

namespace orv {
namespace {
constexpr int32_t kMaxRefEntries = 11;
constexpr int32_t kLowestRef = 30;  // dBuV of entry 0
constexpr int32_t kRefStep = 10;
}  // namespace

// Lists are told apart by address, so a copy of one of the record's lists is Unknown.
RpuListKind RpuListKindOf(const TRPUdata& rec, const TRpuList* list) {
  if (!list) return RpuListKind::Unknown;
  if (list == &rec.RbwList) return RpuListKind::Rbw;
  if (list == &rec.VbwList) return RpuListKind::Vbw;
  if (list == &rec.AttList) return RpuListKind::Att;
  if (list == &rec.RefList) return RpuListKind::Ref;
  return RpuListKind::Unknown;
}

const char* RpuListName(RpuListKind kind) {
  switch (kind) {
    case RpuListKind::Rbw: return "RBW";
    case RpuListKind::Vbw: return "VBW";
    case RpuListKind::Att: return "ATT";
    case RpuListKind::Ref: return "REF";
    default: return "???";
  }
}

int32_t UsableRefCount(const TRPUdata& rec, int32_t attIndex) {
  // RefList.count is the number of levels at attenuator index 0: with 9, index 1 gives 10 and
  // index 5 is capped at 11.
  const int64_t n = int64_t(attIndex) + rec.RefList.count;
  return int32_t(std::clamp<int64_t>(n, 0, kMaxRefEntries));
}

void RecalcPanelBlock(TRpuSettings& b, TRPUdata& rec) {
  // Saved first because RecalcReceiverValues may limit the index to the record's list alone,
  // losing a level that the attenuation allows.
  const int64_t ref = b.RefIdx;
  RecalcReceiverValues(b);
  const int32_t n = UsableRefCount(rec, b.AttIdx);
  // With no usable level the clamp below would have an upper bound under its lower one.
  if (n <= 0) return;
  const int32_t idx = int32_t(std::clamp<int64_t>(ref, 0, n - 1));
  b.RefIdx = idx;
  b.RefLevel = kLowestRef + kRefStep * idx;
  if (&b == &rec.Settings) rec.RefList.cur = idx;
}

bool LimitREFIndex(ListBox& ref, const ListBox& att, const TRPUdata& rec) {
  int64_t idx = ref.ItemIndex();
  if (rec.AttList.count > 1)
    idx = std::min<int64_t>(idx, int64_t(att.ItemIndex()) + rec.RefList.count - 1);
  // A box never shows an empty selection while it has entries.
  if (ref.Count() > 0) idx = std::clamp<int64_t>(idx, 0, ref.Count() - 1);
  ref.SetItemIndex(int(idx));
  const bool changed = idx != ref.Tag();
  ref.SetTag(int(idx));
  return changed;
}

void FillREFList(ListBox& ref, ListBox& att, const TRPUdata& rec, int newAttIndex) {
  // The outer max also covers an empty ATT box, where Count() - 1 is -1 and the index becomes 0.
  int idx = std::max(0, std::min(newAttIndex, att.Count() - 1));
  if (idx == att.Tag()) return;
  const int n = UsableRefCount(rec, idx);
  // Existing entries stay and new ones continue the scale: growing from 9 to 10 entries appends
  // level 30 + 10 * 9 = 120.
  for (int k = ref.Count(); k < n; ++k)
    ref.AddItem(IntToStr(kLowestRef + kRefStep * int64_t(k)) + " дБ");
  if (ref.Count() > n) {
    while (ref.Count() > n) ref.DeleteItem(ref.Count() - 1);
    if (ref.ItemIndex() >= n) ref.SetItemIndex(n - 1);
  }
  att.SetItemIndex(idx);
  att.SetTag(idx);
}

bool ApplyRefBox(TRPUdata& rec, ListBox& ref, const ListBox& att) {
  const bool changed = LimitREFIndex(ref, att, rec);
  const int32_t idx = ref.ItemIndex();
  rec.RefList.cur = idx;
  rec.Settings.RefIdx = idx;
  rec.Settings.RefLevel = kLowestRef + kRefStep * idx;
  rec.TopLevel = rec.Settings.RefLevel;
  // A new accumulation is asked for even when the index is the one applied last.
  FlagSet(rec.Restart, 1);
  return changed;
}

int32_t ApplyAttBox(TRPUdata& rec, ListBox& ref, ListBox& att, int newIndex) {
  FillREFList(ref, att, rec, newIndex);
  const int32_t idx = att.ItemIndex();
  rec.AttList.cur = idx;
  rec.Settings.AttIdx = idx;
  int32_t db = 0;
  // Without a value table, or with an index outside it, the attenuation is taken as 0 dB.
  if (rec.AttList.values && idx >= 0 && idx < rec.AttList.count) db = rec.AttList.values[idx];
  rec.Settings.Att = db;
  FlagSet(rec.Restart, 1);
  return db;
}

int32_t StepRpuValue(TRPUdata& rec, TRpuList* list, int32_t delta, RpuValueBoxes* boxes) {
  if (!list) return 0;
  // The sum is 64-bit, so an extreme cur or delta is refused by the range checks instead of
  // wrapping into range.
  const int64_t next = int64_t(list->cur) + delta;
  if (next < 0) return 0;
  const RpuListKind kind = RpuListKindOf(rec, list);
  const int64_t limit =
      kind == RpuListKind::Ref ? UsableRefCount(rec, rec.AttList.cur) : int64_t(list->count);
  if (next >= limit) return 0;
  // Stored before the handlers run, so an ATT or REF index is already in the record when they are
  // called.
  list->cur = int32_t(next);
  if (kind == RpuListKind::Unknown || !boxes) return 1;
  const int shown = boxes->ApplyListIndex(kind, int(next));
  // Only REF is compared, because its handler can lower the index to what the attenuator allows.
  if (kind == RpuListKind::Ref && shown != next) return 0;
  return 1;
}

}  // namespace orv

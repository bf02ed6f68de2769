// Stepping the receiver's value lists, and the REF level list that follows the
// attenuator. No Qt: the panorama's drop-down lists are reached through ListBox.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "rpudata.h"

namespace orv {

// A drop-down list as these rules see it: items, the selected index (-1 = none)
// and the Tag that remembers the last index applied.
class ListBox {
 public:
  virtual ~ListBox() = default;
  virtual int Count() const = 0;
  virtual int ItemIndex() const = 0;
  virtual void SetItemIndex(int index) = 0;
  virtual void AddItem(const std::string& text) = 0;
  virtual void DeleteItem(int index) = 0;
  virtual int Tag() const = 0;
  virtual void SetTag(int tag) = 0;
};

// A list box held in memory. Its index is stored as given, even beyond the items,
// so the rules that clamp it can be seen at work.
class MemListBox : public ListBox {
 public:
  MemListBox() = default;
  explicit MemListBox(std::vector<std::string> items, int index = -1, int tag = -1)
      : items(std::move(items)), index(index), tag(tag) {}
  int Count() const override { return int(items.size()); }
  int ItemIndex() const override { return index; }
  void SetItemIndex(int i) override { index = i; }
  void AddItem(const std::string& text) override { items.push_back(text); }
  void DeleteItem(int i) override {
    if (i >= 0 && i < Count()) items.erase(items.begin() + i);
  }
  int Tag() const override { return tag; }
  void SetTag(int t) override { tag = t; }

  std::vector<std::string> items;
  int index = -1;
  int tag = -1;
};

// Which of the record's four lists a pointer names.
enum class RpuListKind { Unknown, Rbw, Vbw, Att, Ref };
RpuListKind RpuListKindOf(const TRPUdata& rec, const TRpuList* list);
// "RBW", "VBW", "ATT", "REF" or "???".
const char* RpuListName(RpuListKind kind);

// The REF entries usable with the attenuator at attIndex: at most 11.
int32_t UsableRefCount(const TRPUdata& rec, int32_t attIndex);

// The derived values of a settings block (RecalcReceiverValues), its REF index limited
// to the levels its own attenuation allows rather than to the record's list alone:
// with 20 dB, index 8 (110 dBuV) is a level of the panel. The lists' `cur` follow when
// the block is the record's own.
void RecalcPanelBlock(TRpuSettings& block, TRPUdata& rec);

// Lowers the REF box's index to what the ATT box allows (only when the analyzer has
// an attenuator) and keeps it on an item of the box. True when the index differs
// from the one applied last (the box's Tag); the Tag takes the index.
bool LimitREFIndex(ListBox& ref, const ListBox& att, const TRPUdata& rec);

// Brings the REF box's entries in line with a new attenuator index: entries
// "<level> дБ" are appended or removed, a selection beyond the end moves to the
// last entry; the ATT box takes the (clamped) index and its Tag. Nothing when the
// index is the one applied last.
void FillREFList(ListBox& ref, ListBox& att, const TRPUdata& rec, int newAttIndex);

// The record's side of a REF box change: limits the index, stores it in the list,
// the settings block and the top level, and asks for a new accumulation. True when
// the level differs from the one applied last (the receiver and the level scale
// must then follow).
bool ApplyRefBox(TRPUdata& rec, ListBox& ref, const ListBox& att);
// The record's side of an ATT box change to newIndex; returns the attenuation (dB)
// to send to the receiver.
int32_t ApplyAttBox(TRPUdata& rec, ListBox& ref, ListBox& att, int newIndex);

// The panorama's boxes of the four lists: selects an entry of one and runs the
// box's change handler (the ATT box's as the panel would, followed by the REF box).
// Returns the box's selection afterwards.
class RpuValueBoxes {
 public:
  virtual ~RpuValueBoxes() = default;
  virtual int ApplyListIndex(RpuListKind kind, int index) = 0;
};

// Moves one of the record's value lists by delta (0 applies its `cur`) and applies
// it through the boxes (none: the list alone changes). Returns 1 when applied, 0
// when refused: no list, an index below 0 or past the list (for the REF list, past
// what the attenuator allows), or a REF box that could not take the index (its
// `cur` keeps the new index then). A list that is none of the record's four is
// stored and reported as applied.
int32_t StepRpuValue(TRPUdata& rec, TRpuList* list, int32_t delta, RpuValueBoxes* boxes);

}  // namespace orv

// Registry of the texts and nested tables that record slots own.
#include "dataobj_slots.h"

#include <deque>
#include <mutex>
#include <vector>

#include "dataobj.h"

namespace dobj {

struct SlotAccess {
  static uint32_t& Owner(TDataObj* d) { return d->ownerHandle_; }
  static uint32_t Owner(const TDataObj* d) { return d->ownerHandle_; }
};

namespace slots {
namespace {

enum : uint8_t { kFree = 0, kStr = 1, kObj = 2, kRetired = 3 };
constexpr uint32_t kIndexBits = 24;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;

struct Entry {
  uint8_t kind = kFree;
  uint8_t gen = 1;
  std::string str;
  TDataObj* obj = nullptr;
};

struct Registry {
  std::mutex m;
  std::vector<Entry> entries;
  std::deque<uint32_t> freeList;  // oldest first, so an index is reused as late as possible
  size_t live = 0;

  // Entry of a live handle, or null. Caller holds the lock.
  Entry* Find(uint32_t h) {
    if (h == 0) return nullptr;
    uint32_t idx = (h & kIndexMask);
    if (idx == 0 || idx > entries.size()) return nullptr;
    Entry& e = entries[idx - 1];
    if (e.kind == kFree || e.kind == kRetired || e.gen != uint8_t(h >> kIndexBits)) return nullptr;
    return &e;
  }
  uint32_t Alloc() {
    uint32_t idx;
    if (!freeList.empty() && (freeList.size() > 4096 || entries.size() >= kIndexMask)) {
      idx = freeList.front();
      freeList.pop_front();
    } else if (entries.size() < kIndexMask) {
      entries.emplace_back();
      idx = uint32_t(entries.size() - 1);
    } else {
      return UINT32_MAX;
    }
    ++live;
    return idx;
  }
  uint32_t HandleOf(uint32_t idx) const {
    return (uint32_t(entries[idx].gen) << kIndexBits) | (idx + 1);
  }
  // A handle is never issued twice: an entry whose generations are used up retires, so
  // a stale handle left in a slot can't come to name another value.
  void Release(Entry& e) {
    uint32_t idx = uint32_t(&e - entries.data());
    std::string().swap(e.str);
    e.obj = nullptr;
    --live;
    if (e.gen == 255) {
      e.kind = kRetired;
      return;
    }
    e.kind = kFree;
    e.gen = uint8_t(e.gen + 1);
    freeList.push_back(idx);
  }
};

Registry& Reg() {
  static Registry* r = new Registry;  // lives to the very end of the process
  return *r;
}

[[noreturn]] void Full() { WrErrLog("TDataObj.Переполнение реестра значений"); }

}  // namespace

uint32_t NewStr(std::string s) {
  Registry& r = Reg();
  uint32_t h;
  {
    std::lock_guard<std::mutex> g(r.m);
    uint32_t idx = r.Alloc();
    if (idx != UINT32_MAX) {
      Entry& e = r.entries[idx];
      e.kind = kStr;
      e.str = std::move(s);
      h = r.HandleOf(idx);
      return h;
    }
  }
  Full();
}

bool GetStr(uint32_t h, std::string& out) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.m);
  Entry* e = r.Find(h);
  if (!e || e->kind != kStr) return false;
  out = e->str;
  return true;
}

bool IsStr(uint32_t h) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.m);
  Entry* e = r.Find(h);
  return e && e->kind == kStr;
}

uint32_t NewObj(TDataObj* obj) {
  if (!obj) return 0;
  Registry& r = Reg();
  {
    std::lock_guard<std::mutex> g(r.m);
    // A table owned by another slot moves: that slot now reads as empty.
    if (Entry* old = r.Find(SlotAccess::Owner(obj)); old && old->kind == kObj && old->obj == obj)
      r.Release(*old);
    obj->Parent = nullptr;
    uint32_t idx = r.Alloc();
    if (idx != UINT32_MAX) {
      Entry& e = r.entries[idx];
      e.kind = kObj;
      e.obj = obj;
      uint32_t h = r.HandleOf(idx);
      SlotAccess::Owner(obj) = h;
      return h;
    }
    SlotAccess::Owner(obj) = 0;
  }
  Full();
}

TDataObj* GetObj(uint32_t h) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.m);
  Entry* e = r.Find(h);
  return (e && e->kind == kObj) ? e->obj : nullptr;
}

TDataObj* Detach(uint32_t h) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.m);
  Entry* e = r.Find(h);
  if (!e) return nullptr;
  TDataObj* obj = e->kind == kObj ? e->obj : nullptr;
  if (obj) {
    SlotAccess::Owner(obj) = 0;
    obj->Parent = nullptr;
  }
  r.Release(*e);
  return obj;
}

void Free(uint32_t h) {
  if (h == 0) return;
  delete Detach(h);  // the table's own slots are freed by its destructor, outside the lock
}

void ForgetParent(const TDataObj* gone) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.m);
  for (Entry& e : r.entries)
    if (e.kind == kObj && e.obj && e.obj->Parent == gone) e.obj->Parent = nullptr;
}

uint32_t OwnerOf(const TDataObj* obj) {
  if (!obj) return 0;
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.m);
  uint32_t h = SlotAccess::Owner(obj);
  Entry* e = r.Find(h);
  return (e && e->kind == kObj && e->obj == obj) ? h : 0;
}

bool Live(uint32_t h) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.m);
  return r.Find(h) != nullptr;
}

size_t LiveCount() {
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.m);
  return r.live;
}

}  // namespace slots
}  // namespace dobj

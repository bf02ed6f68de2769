/*
 * Defines the shared link pointer and hooks, and maintains the record's borrowed name pointers and
 * heap-allocated value lists.
 */
#include "fmrpu_link.h"

#include <cstdlib>
#include <cstring>
#include <new>

TRpuLink* RpuLink = nullptr;
TPanoramaHooks PanoramaHooks;

void TRpuLink::ClearTraceBuffers() {
  std::memset(RawTrace, 0, sizeof RawTrace);
  std::memset(static_cast<void*>(Polyline), 0, sizeof Polyline);
}

// Assigning to a name can move its characters, so these pointers hold only until then.
void TRpuLink::PointAfuNames(TRPUdata& rec) const {
  rec.AfuE.antenna.name = AntE.c_str();
  rec.AfuE.amplifier.name = AmpE.c_str();
  rec.AfuE.feeder.name = FdrE.c_str();
  rec.AfuH.antenna.name = AntH.c_str();
  rec.AfuH.amplifier.name = AmpH.c_str();
  rec.AfuH.feeder.name = FdrH.c_str();
}

void ReallocValueList(TRpuList& list, int32_t count) {
  if (count <= 0) {
    FreeValueList(list);
    return;
  }
  // A failed realloc keeps the old block, so the list is still intact when bad_alloc is thrown.
  void* p = std::realloc(list.values, sizeof(int32_t) * size_t(count));
  if (!p) throw std::bad_alloc();
  list.values = static_cast<int32_t*>(p);
  list.count = count;
}

void FreeValueList(TRpuList& list) {
  std::free(list.values);
  list.values = nullptr;
  list.count = 0;
}

/*
 * Turns a change in one of the panorama's drop-down boxes into updates of the shared record, a
 * restart flag and, while the receiver is live, parameters sent to it. ApplyListIndex sets a box
 * and runs its handler, then reports where the box ended up. The attenuator handler can run the
 * REF handler after itself, because the attenuation decides which REF levels exist. Bandwidths are
 * looked up in the driver by list index, so the record holds both the index and the value in Hz.
 */
#include "rpucontrols.h"

#include <algorithm>

#include "helpers.h"
#include "text.h"

namespace orv {
namespace {

// A driver text of at most 256 bytes, cut at its first zero.
std::string DriverText(const char* buf) {
  size_t n = 0;
  while (n < 256 && buf[n]) ++n;
  return std::string(buf, n);
}

}  // namespace

bool ReadDriverListEntry(TDriverGetCmd getCmd, int32_t code, int32_t index,
                         DriverListEntry& out) {
  if (!getCmd) return false;
  char a[257] = {}, b[257] = {};
  getCmd(kAskRestart, a, b);
  // Both texts are emptied before each call, so an entry for which the driver writes nothing does
  // not inherit the previous text.
  a[0] = b[0] = 0;
  // The first call with the list code is taken as the count, each later one as the next entry. A
  // negative count becomes 0 and no entry is found.
  const int32_t count = std::clamp(getCmd(code, a, b), 0, int32_t(kMaxPoints));
  bool found = false;
  for (int32_t i = 0; i < count; ++i) {
    a[0] = b[0] = 0;
    const int32_t hz = getCmd(code, a, b);
    if (i == index) {
      out.hz = int64_t(hz);
      out.caption = DriverText(a);
      out.text = DriverText(b);
      found = true;
    }
  }
  return found;
}

int32_t VolumeOfBar(int32_t position, int32_t min, int32_t max) {
  position = std::clamp(position, 0, 5);
  if (max < min) max = min;
  // The products are 64-bit so that a wide range can't overflow, and the division drops the
  // fraction: min 0, max 63 and position 2 give 3 * 63 / 5 = 37.
  return int32_t(int64_t(min) + (int64_t(5 - position) * (int64_t(max) - min)) / 5);
}

bool SoundUsesAm(int64_t rbwHz) { return rbwHz < 100000; }

bool WantsHourlyCalibration(const std::string& driverFile) {
  return SameText1251(driverFile, "Ifr2398.dev") || SameText1251(driverFile, "Ifr239x.dev");
}

bool SweepTimeFirst(int32_t rbwIdx, int32_t vbwIdx, int32_t rbwShown, int32_t vbwShown) {
  return rbwIdx < rbwShown || vbwIdx < vbwShown;
}

void TRpuControls::REFChange(bool /*sender*/) {
  // The record is updated in any case; only a level that differs from the last one applied is
  // sent.
  if (ApplyRefBox(rec_, ref_, att_)) {
    Send(kParamRef, IntToStr(rec_.Settings.RefLevel));
    if (UpdateLevelScale) UpdateLevelScale();
  }
}

void TRpuControls::ATTChange(bool sender) {
  if (AttEnabled && !AttEnabled()) return;
  // This comes before REFChange because it resizes the REF box, whose selection is then limited by
  // the new attenuator index.
  const int32_t db = ApplyAttBox(rec_, ref_, att_, att_.ItemIndex());
  Send(kParamAtt, IntToStr(db));
  if (sender) REFChange(true);
  FlagSet(rec_.Restart, 1);
}

void TRpuControls::BandwidthChange(ListBox& box, TRpuList& list, int32_t code, bool vbw) {
  int32_t idx = box.ItemIndex();
  // An empty box passes its index on unchanged; -1 matches no driver entry, so the stored
  // bandwidth in Hz stays.
  if (box.Count() > 0) idx = std::clamp(idx, 0, box.Count() - 1);
  list.cur = idx;
  if (vbw) rec_.Settings.VBWIdx = idx;
  else rec_.Settings.RBWIdx = idx;
  DriverListEntry e;
  if (ReadDriverListEntry(GetCmd, code, idx, e)) {
    if (vbw) rec_.Settings.VBW = e.hz;
    else rec_.Settings.RBW = e.hz;
    if (IsLive()) {
      Send(vbw ? kParamVbw : kParamRbw, e.text);
      if (ApplySweepTime) ApplySweepTime();
    }
  }
  FlagSet(rec_.Restart, 1);
}

void TRpuControls::RBWChange() { BandwidthChange(rbw_, rec_.RbwList, kAskRbwList, false); }
void TRpuControls::VBWChange() { BandwidthChange(vbw_, rec_.VbwList, kAskVbwList, true); }

void TRpuControls::SpecModeChange(int32_t mode, int32_t windowState) {
  rec_.Settings.SpecMode = mode;
  if (SetHold) SetHold(windowState != 0 || mode == 1);
  if (mode == 0) rec_.Settings.SweepCount = 0;
  // Stop (1) is not remembered, so SpecModeMemory still gives the mode chosen before it.
  if (mode != 1) specMemory_ = mode;
}

void TRpuControls::FilterChange(bool checked) { rec_.Settings.FilterOrder = checked ? 9 : 0; }

// The box is read again after its handler, which may have limited the index; StepRpuValue compares
// the two for REF.
int TRpuControls::ApplyListIndex(RpuListKind kind, int index) {
  switch (kind) {
    case RpuListKind::Rbw:
      rbw_.SetItemIndex(index);
      RBWChange();
      return rbw_.ItemIndex();
    case RpuListKind::Vbw:
      vbw_.SetItemIndex(index);
      VBWChange();
      return vbw_.ItemIndex();
    case RpuListKind::Att:
      att_.SetItemIndex(index);
      ATTChange(true);
      return att_.ItemIndex();
    case RpuListKind::Ref:
      ref_.SetItemIndex(index);
      REFChange(true);
      return ref_.ItemIndex();
    default:
      return index;
  }
}

}  // namespace orv

// The acquisition thread of the signals window.
#include "dsp_thread.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "clock.h"

namespace dsp {

TDSP_Thread::TDSP_Thread(DspThreadFlags& flags, AcquireFn acquire, DeliverFn deliver)
    : flags_(flags), acquire_(std::move(acquire)), deliver_(std::move(deliver)) {
  thread_ = std::thread([this] { Execute(); });
}

TDSP_Thread::~TDSP_Thread() { Terminate(); }

void TDSP_Thread::Resume() { suspended_ = false; }

void TDSP_Thread::Suspend() {
  suspended_ = true;
  const uint64_t limit = uint64_t(std::max(flags_.blockTimeMs.load(), 0)) + kWaitIdleMarginMs;
  const uint64_t start = orv::RealTickCount();
  while (flags_.busy && orv::RealTickCount() - start < limit) orv::Sleep(1);
  flags_.busy = 0;
}

void TDSP_Thread::Terminate() {
  terminated_ = true;
  if (thread_.joinable()) thread_.join();
}

void TDSP_Thread::Execute() {
  try {
    while (!terminated_) {
      if (suspended_ || flags_.hold || flags_.pause) {
        orv::Sleep(10);
        continue;
      }
      // A new buffer replaces the current one as soon as it is handed over.
      uint32_t* pending = flags_.pendingBuffer;
      const int32_t pendingCount = flags_.pendingCount;
      if (pending && (pending != current_ || pendingCount != currentCount_)) {
        current_ = pending;
        currentCount_ = pendingCount;
      }
      if (!current_ || currentCount_ <= 0) {
        orv::Sleep(10);
        continue;
      }
      flags_.busy = 1;
      if (flags_.hold || suspended_ || flags_.pendingBuffer.load() != current_ ||
          flags_.pendingCount.load() != currentCount_) {
        flags_.busy = 0;
        continue;
      }
      const uint64_t t0 = orv::TickCount();
      int32_t got = currentCount_;
      if (!snapshotLoaded) {
        got = acquire_ ? acquire_(current_, currentCount_) : 0;
        ++acquired_;
      } else {
        // The snapshot is shown at the pace of live blocks.
        orv::Sleep(uint32_t(std::clamp(flags_.blockTimeMs.load(), 10, 1000)));
      }
      acquireMs_ = double(orv::TickCount() - t0);
      if (flags_.pause || suspended_ || terminated_) {
        flags_.busy = 0;
        continue;
      }
      // Handed over before busy is cleared: whoever waits for the thread to be idle
      // finds the block delivered and the thread held.
      delivered_ = current_;
      deliveredCount_ = got;
      flags_.delivered = 1;
      flags_.hold = 1;
      flags_.busy = 0;
      if (deliver_) deliver_();
      orv::Sleep(1);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "BrenaI: acquisition thread: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "BrenaI: acquisition thread failed\n");
  }
  flags_.busy = 0;
  finished_ = true;
}

}  // namespace dsp

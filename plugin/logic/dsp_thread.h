// The acquisition thread of the signals window: acquires one block at a time while
// the window is not holding or pausing it, and hands each block to the window thread
// (the window processes it and clears hold again). Coordination is by the byte flags
// of DspThreadFlags only.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "dsp_module.h"

namespace dsp {

class TDSP_Thread {
 public:
  // Runs on the acquisition thread when a block is ready: it must only arrange for the
  // window thread to process the block (start the window's timer), nothing more.
  using DeliverFn = std::function<void()>;
  // Acquires one block into buffer (count words); returns the words delivered.
  using AcquireFn = std::function<int32_t(uint32_t* buffer, int32_t count)>;

  // The thread starts suspended; flags belong to the window and outlive the thread.
  TDSP_Thread(DspThreadFlags& flags, AcquireFn acquire, DeliverFn deliver);
  // Stops and joins the thread.
  ~TDSP_Thread();
  TDSP_Thread(const TDSP_Thread&) = delete;
  TDSP_Thread& operator=(const TDSP_Thread&) = delete;

  void Resume();
  // Stops acquiring: waits (bounded by the block time plus a margin) for a block under
  // way to end, then clears busy. The thread keeps running, idle.
  void Suspend();
  bool Suspended() const { return suspended_; }
  // Ends the thread and joins it. Safe to call more than once.
  void Terminate();

  // A loaded snapshot stands in for live data: blocks are delivered without acquiring.
  std::atomic<bool> snapshotLoaded{false};

  // The buffer of the last delivered block, its words, and the time its acquisition took.
  uint32_t* Delivered() const { return delivered_; }
  int32_t DeliveredCount() const { return deliveredCount_; }
  double AcquireMs() const { return acquireMs_; }
  // Blocks acquired so far.
  int64_t Acquired() const { return acquired_; }
  // Set when the thread function has ended.
  bool Finished() const { return finished_; }

 private:
  void Execute();

  DspThreadFlags& flags_;
  AcquireFn acquire_;
  DeliverFn deliver_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> suspended_{true};
  std::atomic<bool> finished_{false};
  uint32_t* current_ = nullptr;
  int32_t currentCount_ = 0;
  std::atomic<uint32_t*> delivered_{nullptr};
  std::atomic<int32_t> deliveredCount_{0};
  std::atomic<double> acquireMs_{0};
  std::atomic<int64_t> acquired_{0};
  std::thread thread_;
};

}  // namespace dsp

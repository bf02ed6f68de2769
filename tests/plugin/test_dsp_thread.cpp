// The acquisition thread of the signals window: it acquires only when neither held
// nor paused, hands each block over and waits for the window, takes a new buffer as
// soon as it is handed over, delivers a loaded snapshot without acquiring, and ends
// promptly when it is destroyed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "clock.h"
#include "dsp_thread.h"

using namespace dsp;

namespace {

class Thread : public ::testing::Test {
 protected:
  void SetUp() override {
    flags.blockTimeMs = 5;
    thread = std::make_unique<TDSP_Thread>(
        flags,
        [this](uint32_t* buf, int32_t n) {
          lastBuffer = buf;
          buf[0] = uint32_t(++acquires);
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          return n;
        },
        [this] { ++deliveries; });
  }
  void TearDown() override { thread.reset(); }
  // Waits (at most 5 s) until cond holds.
  template <class F>
  bool WaitFor(F cond) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!cond() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return cond();
  }
  void Hand(std::vector<uint32_t>& buf) {
    flags.pendingCount = int32_t(buf.size());
    flags.pendingBuffer = buf.data();
  }
  DspThreadFlags flags;
  std::atomic<int> acquires{0}, deliveries{0};
  std::atomic<uint32_t*> lastBuffer{nullptr};
  std::unique_ptr<TDSP_Thread> thread;
  std::vector<uint32_t> a = std::vector<uint32_t>(100), b = std::vector<uint32_t>(50);
};

TEST_F(Thread, OneBlockPerReleaseOfHold) {
  Hand(a);
  flags.hold = 0;
  thread->Resume();
  ASSERT_TRUE(WaitFor([&] { return deliveries == 1; }));
  EXPECT_EQ(flags.hold, 1);  // held until the window has the block
  EXPECT_EQ(thread->Delivered(), a.data());
  EXPECT_EQ(thread->DeliveredCount(), 100);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(acquires, 1);
  flags.hold = 0;
  ASSERT_TRUE(WaitFor([&] { return deliveries == 2; }));
  EXPECT_EQ(acquires, 2);
}

TEST_F(Thread, PausedOrSuspendedAcquiresNothing) {
  Hand(a);
  flags.pause = 1;
  flags.hold = 0;
  thread->Resume();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(acquires, 0);
  flags.pause = 0;
  ASSERT_TRUE(WaitFor([&] { return deliveries == 1; }));
  thread->Suspend();
  EXPECT_EQ(flags.busy, 0);
  const int before = acquires;
  flags.hold = 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(acquires, before);
}

TEST_F(Thread, ANewBufferIsTakenWheneverItIsHandedOver) {
  Hand(a);
  flags.hold = 0;
  thread->Resume();
  ASSERT_TRUE(WaitFor([&] { return deliveries == 1; }));
  Hand(b);
  flags.hold = 0;
  ASSERT_TRUE(WaitFor([&] { return deliveries == 2; }));
  EXPECT_EQ(lastBuffer.load(), b.data());
  EXPECT_EQ(thread->DeliveredCount(), 50);
  // And back again to the first, now that the window resized it.
  a.assign(200, 0);
  Hand(a);
  flags.hold = 0;
  ASSERT_TRUE(WaitFor([&] { return deliveries == 3; }));
  EXPECT_EQ(lastBuffer.load(), a.data());
  EXPECT_EQ(thread->DeliveredCount(), 200);
}

TEST_F(Thread, ASnapshotIsDeliveredWithoutAcquiring) {
  Hand(a);
  thread->snapshotLoaded = true;
  flags.hold = 0;
  thread->Resume();
  ASSERT_TRUE(WaitFor([&] { return deliveries == 1; }));
  EXPECT_EQ(acquires, 0);
  EXPECT_EQ(thread->Acquired(), 0);
}

TEST_F(Thread, EndsPromptlyEvenWhileAcquiring) {
  Hand(a);
  flags.hold = 0;
  thread->Resume();
  ASSERT_TRUE(WaitFor([&] { return acquires > 0; }));
  const auto t0 = std::chrono::steady_clock::now();
  thread->Terminate();
  EXPECT_TRUE(thread->Finished());
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
  EXPECT_EQ(flags.busy, 0);
  thread->Terminate();  // twice is harmless
}

}  // namespace

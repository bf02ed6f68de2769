// The acquisition thread of the signals window: it acquires only when neither held
// nor paused, hands each block over and waits for the window, takes a new buffer as
// soon as it is handed over, delivers a loaded snapshot without acquiring, and ends
// promptly when it is destroyed. A block handed over stays as it is until the window
// has processed it, also when the window sets the acquisition up again meanwhile, and
// a measurement keeps the thread off the buffer until it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "clock.h"
#include "dsp_module.h"
#include "dsp_test_util.h"
#include "dsp_thread.h"
#include "modulation.h"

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

// The window sets its acquisition up again (the same time and bandwidth, so the same
// buffer) while a delivered block waits to be processed: the thread acquires nothing
// into the buffer until the window has processed that block, which it reads whole as
// it was delivered.
class BlockHandOver : public dsptest::DspTest {};

TEST_F(BlockHandOver, ASetUpAgainWaitsForTheDeliveredBlock) {
  Ready(0, 100);  // 10 kHz, 1000 words
  std::atomic<int> blocks{0}, deliveries{0};
  TDSP_Thread thread(
      st.thread,
      [&](uint32_t* buf, int32_t n) {
        const uint32_t b = uint32_t(++blocks);
        for (int32_t i = 0; i < n; ++i) buf[i] = b;  // one number throughout a block
        return n;
      },
      [&] { ++deliveries; });
  thread.Resume();
  auto waitFor = [](auto cond) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!cond() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return cond();
  };
  for (int block = 1; block <= 3; ++block) {
    SCOPED_TRACE(block);
    ASSERT_TRUE(waitFor([&] { return deliveries == block; }));
    ASSERT_TRUE(DspSetupAcquisition(st));
    ASSERT_EQ(thread.Delivered(), st.buffer.data());
    ASSERT_EQ(thread.DeliveredCount(), 1000);
    // Processing takes its time; the block stays the one delivered throughout.
    int torn = 0;
    for (int pass = 0; pass < 30; ++pass) {
      for (size_t i = 0; i < st.buffer.size(); ++i) torn += st.buffer[i] != uint32_t(block);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(blocks, block);
    DspBlockProcessed(st.thread);
  }
}

// A measurement starts while a delivered block waits for the window, and the window
// gets its turn while the measurement waits for the noise meter: the thread stays held
// to the end, so the measurement analyses the block it acquired itself.
TEST_F(BlockHandOver, AMeasurementKeepsTheThreadOffItsBlock) {
  ASSERT_TRUE(InitDspAndNoiseMeter(st, true, true, true));
  driver.SetTone(1000);
  driver.SetOffset(200);
  st.dsp.bandIndex = 0;
  st.dsp.sampleCount = 1000;
  ASSERT_TRUE(DspSetupAcquisition(st));
  std::atomic<int> blocks{0}, deliveries{0};
  TDSP_Thread thread(
      st.thread,
      [&](uint32_t* buf, int32_t n) {
        ++blocks;
        std::fill(buf, buf + n, 0u);  // a silent block
        return n;
      },
      [&] { ++deliveries; });
  thread.Resume();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (deliveries == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(deliveries, 1);

  // The window's timer, as it runs whenever the measurement lets events through: it
  // processes a block only when one is handed over.
  int polls = 0;
  uint64_t read = 0;  // the words the window reads
  driver.noiseReady = false;
  ui.onProcessMessages = [&] {
    if (st.thread.delivered) {
      for (uint32_t w : st.buffer) read += w;
      DspBlockProcessed(st.thread);
    }
    if (++polls == 20) driver.noiseReady = true;
  };
  TModResult r;
  r.tone = 1000;
  r.time = 500;
  r.bandwidth = 100000;
  ASSERT_TRUE(MeasureModulation(st, r, true));
  EXPECT_GE(polls, 20);
  EXPECT_EQ(blocks, 1);
  EXPECT_NEAR(r.AM, 7.0, 0.3);
  EXPECT_NEAR(r.PM, 0.4, 0.03);
}

}  // namespace

// Reading a capture stream: time-outs, lost streams and part frames.
#include <gtest/gtest.h>

#include <vector>

#include "capture.h"

namespace {

using orv::SoundStatus;

// A capture stream that counts its frames up (one byte per frame: value = index),
// with scripted troubles.
class FakeInput : public orv::SoundInput {
 public:
  explicit FakeInput(orv::SoundFormat f = {8000, 1, 8}) : format_(f) {}
  const orv::SoundFormat& Format() const override { return format_; }
  bool Start() override { return true; }
  // The order of the checks decides which trouble wins. A failed read counts in reads_ but leaves
  // next_ alone, so a recovered stream resumes without a gap and Counting can check across losses.
  SoundStatus Read(void* frames, uint32_t count, uint32_t* got, uint32_t) override {
    *got = 0;
    ++reads_;
    if (silentFrom_ >= 0 && next_ >= uint32_t(silentFrom_)) return SoundStatus::TimedOut;
    if (broken_) return SoundStatus::Failed;
    if (lost_) return SoundStatus::Lost;
    if (loseEvery_ && reads_ % loseEvery_ == 0) {
      lost_ = true;
      return SoundStatus::Lost;
    }
    // At most 3 frames a read, so the caller has to loop to fill its buffer.
    const uint32_t n = std::min<uint32_t>(count, 3);
    auto* p = static_cast<uint8_t*>(frames);
    for (uint32_t i = 0; i < n * format_.BlockAlign(); ++i) p[i] = uint8_t(next_ * format_.BlockAlign() + i);
    next_ += n;
    *got = n;
    return SoundStatus::Ok;
  }
  SoundStatus Discard() override { return SoundStatus::Ok; }
  bool Recover() override {
    ++recovers_;
    if (recoverFails_) return false;
    lost_ = false;
    return true;
  }

  orv::SoundFormat format_;
  uint32_t next_ = 0;
  int reads_ = 0;
  int loseEvery_ = 0;
  bool lost_ = false;
  bool recoverFails_ = false;
  bool broken_ = false;
  int recovers_ = 0;
  int silentFrom_ = -1;
};

bool Counting(const std::vector<uint8_t>& v, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (v[i] != uint8_t(i)) return false;
  return true;
}

// 11 bytes are two 4-byte frames and three bytes of a third, whose last byte must not be written
// past the requested end.
TEST(Capture, ReadsExactlyTheBytesAskedFor) {
  FakeInput in({8000, 2, 16});  // 4-byte frames
  std::vector<uint8_t> buf(16, 0xEE);
  ASSERT_TRUE(snx::ReadCapture(in, buf.data(), 11, false));
  EXPECT_TRUE(Counting(buf, 11));
  for (size_t i = 11; i < 16; ++i) EXPECT_EQ(buf[i], 0xEE) << i;
}

TEST(Capture, LostStreamFailsARecordingButIsMendedInLoopingCapture) {
  {
    FakeInput in;
    in.loseEvery_ = 5;
    std::vector<uint8_t> buf(100);
    EXPECT_FALSE(snx::ReadCapture(in, buf.data(), 100, false));
    EXPECT_EQ(in.recovers_, 0);
  }
  {
    FakeInput in;
    // Eleven good reads bring 33 bytes before each loss, so 100 bytes meet about three losses.
    in.loseEvery_ = 12;  // a few losses: 100 bytes take about 40 reads
    std::vector<uint8_t> buf(100);
    ASSERT_TRUE(snx::ReadCapture(in, buf.data(), 100, true));
    EXPECT_TRUE(Counting(buf, 100));
    EXPECT_GE(in.recovers_, 2);
  }
}

// Two separate limits: the first case recovers each time and uses up the recoveries of one call,
// the second never recovers and uses up the attempts at one loss.
TEST(Capture, RecoveryIsBounded) {
  {
    FakeInput in;  // lost again and again
    in.loseEvery_ = 1;
    std::vector<uint8_t> buf(100);
    EXPECT_FALSE(snx::ReadCapture(in, buf.data(), 100, true));
    EXPECT_EQ(in.recovers_, snx::kCaptureRecoveries);
  }
  {
    FakeInput in;  // never comes back
    in.loseEvery_ = 2;
    in.recoverFails_ = true;
    std::vector<uint8_t> buf(100);
    EXPECT_FALSE(snx::ReadCapture(in, buf.data(), 100, true));
    EXPECT_EQ(in.recovers_, snx::kRecoverAttempts);
  }
}

// Nine bytes arrive in three reads before the silence. The call fails even in looping capture, yet
// what had arrived stays in the buffer. The fake ignores the time-out argument and returns at
// once.
TEST(Capture, AStreamThatStopsDeliveringTimesOut) {
  FakeInput in;
  in.silentFrom_ = 9;
  std::vector<uint8_t> buf(100);
  EXPECT_FALSE(snx::ReadCapture(in, buf.data(), 100, true));
  EXPECT_TRUE(Counting(buf, 9));
}

// Failed ends even a looping capture, where Lost would be mended.
TEST(Capture, ABrokenStreamFails) {
  FakeInput in;
  in.broken_ = true;
  std::vector<uint8_t> buf(10);
  EXPECT_FALSE(snx::ReadCapture(in, buf.data(), 10, true));
  EXPECT_FALSE(snx::ReadCapture(in, nullptr, 10, true));
}

}  // namespace

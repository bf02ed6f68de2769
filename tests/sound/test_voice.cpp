// The voice over a scripted playback stream: once and looping play, stop, restart,
// lost streams and broken ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "sound_objects.h"
#include "sound_test_util.h"
#include "voice.h"

namespace {

using namespace std::chrono_literals;
using soundtest::Repeated;
using orv::SoundStatus;

// A playback stream that keeps every frame it takes, a few at a time; a test can
// make it lose the stream or break.
class FakeOutput : public orv::SoundOutput {
 public:
  explicit FakeOutput(orv::SoundFormat f = {8000, 1, 16}) : format_(f) {}
  const orv::SoundFormat& Format() const override { return format_; }
  uint32_t PeriodFrames() const override { return 64; }

  // Runs on the voice's worker while the test thread looks on. The order of checks matters: a
  // broken stream beats a lost one, and both report 0 frames written, so the caller has to offer
  // the same frames again.
  SoundStatus Write(const void* frames, uint32_t count, uint32_t* written, uint32_t) override {
    // Sleeps before taking the lock, so the test thread can read the data meanwhile.
    std::this_thread::sleep_for(100us);  // a little pace
    std::lock_guard lk(mu_);
    *written = 0;
    if (broken_) return SoundStatus::Failed;
    const size_t framesSoFar = data_.size() / format_.BlockAlign();
    // The loss is checked before frames are taken, so the count can pass loseAt_ by part of a
    // write. With loseAt_ 100 and full writes the counts run 48, 96, 144, and the next write is
    // lost.
    if (lostLeft_ > 0 && framesSoFar >= loseAt_) {
      --lostLeft_;
      needRecover_ = true;
      return SoundStatus::Lost;
    }
    if (needRecover_) return SoundStatus::Lost;  // writing into a lost stream
    // Takes at most 48 frames, fewer than the period of 64, so a caller must go on from *written
    // and not assume that a whole period went in.
    const uint32_t n = std::min<uint32_t>(count, 48);
    const auto* p = static_cast<const uint8_t*>(frames);
    data_.insert(data_.end(), p, p + size_t(n) * format_.BlockAlign());
    *written = n;
    return SoundStatus::Ok;
  }
  // Uses up the planned failures first. A success clears needRecover_ but not lostLeft_, so the
  // very next Write can lose the stream again at the same frame.
  bool Recover() override {
    std::lock_guard lk(mu_);
    ++recoverCalls_;
    if (recoverFailures_ > 0) {
      --recoverFailures_;
      return false;
    }
    needRecover_ = false;
    return !broken_;
  }
  uint32_t Queued() override { return 0; }
  // Only counts the call. data_ keeps what was taken, so tests can still compare everything
  // written before a stop.
  void Drop() override {
    std::lock_guard lk(mu_);
    ++drops_;
  }

  // Returns a copy made under the lock, because the worker may grow data_ at any moment.
  std::vector<uint8_t> Data() {
    std::lock_guard lk(mu_);
    return data_;
  }
  size_t Frames() {
    std::lock_guard lk(mu_);
    return data_.size() / format_.BlockAlign();
  }
  int Drops() {
    std::lock_guard lk(mu_);
    return drops_;
  }
  int RecoverCalls() {
    std::lock_guard lk(mu_);
    return recoverCalls_;
  }
  // From `frame` on, `times` writes report a loss, and the first `recoverFailures` calls of
  // Recover fail.
  void LoseAt(size_t frame, int times, int recoverFailures) {
    std::lock_guard lk(mu_);
    loseAt_ = frame;
    lostLeft_ = times;
    recoverFailures_ = recoverFailures;
  }
  void Break() {
    std::lock_guard lk(mu_);
    broken_ = true;
  }

 private:
  orv::SoundFormat format_;
  // Guards all the fields below it. format_ is set once in the constructor and is read without the
  // lock.
  std::mutex mu_;
  std::vector<uint8_t> data_;
  int drops_ = 0;
  size_t loseAt_ = 0;
  int lostLeft_ = 0;
  int recoverFailures_ = 0;
  int recoverCalls_ = 0;
  bool needRecover_ = false;
  bool broken_ = false;
};

// Polls every millisecond up to a limit, so a voice that never gets there fails the test and does
// not hang it.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
  return soundtest::WaitUntil(done, limit, 1ms);
}

// A ramp of `frames` distinct 16-bit mono samples.
std::shared_ptr<snx::SoundData> Ramp(size_t frames, const orv::SoundFormat& f = {8000, 1, 16}) {
  // Two bytes per frame are laid out whatever `f` says, so `f` should be 16-bit mono.
  std::vector<uint8_t> pcm(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    // Low byte first: frame 300 is 0x012C and is stored as 2C 01. The value wraps after 65536
    // frames, so longer ramps repeat.
    pcm[2 * i] = uint8_t(i);
    pcm[2 * i + 1] = uint8_t(i >> 8);
  }
  auto d = std::make_shared<snx::SoundData>();
  d->wave.OpenFromMemory(pcm.data(), pcm.size(), f);
  return d;
}

// The wave is copied first because ResetFile and Read are called on it, while the sound itself is
// const and may be played later.
std::vector<uint8_t> Bytes(const snx::SoundData& d) {
  snx::CWaveFile w = d.wave;
  w.ResetFile();
  std::vector<uint8_t> out(w.GetSize());
  w.Read(out.data(), out.size());
  return out;
}

TEST(Voice, PlaysOnceThenStops) {
  // The output is declared before the voice here and in the tests below. Locals are destroyed in
  // reverse order, so the voice is gone before the stream its worker writes to.
  FakeOutput out;
  snx::Voice v(&out);
  auto d = Ramp(1000);
  const auto want = Bytes(*d);
  ASSERT_TRUE(v.Play(d, false));
  // Still playing at this point: 1000 frames at 48 or fewer a write take at least 21 writes of 100
  // us or more each.
  EXPECT_TRUE(v.IsPlaying());
  ASSERT_TRUE(WaitFor([&] { return !v.IsPlaying(); }));
  EXPECT_EQ(out.Data(), want);
  // Played again: from the start.
  ASSERT_TRUE(v.Play(d, false));
  ASSERT_TRUE(WaitFor([&] { return !v.IsPlaying(); }));
  // The output is never cleared, so the second play is appended and two full copies are expected.
  EXPECT_EQ(out.Data(), Repeated(want, 2 * want.size()));
}

TEST(Voice, LoopsSeamlesslyUntilStopped) {
  FakeOutput out;
  snx::Voice v(&out);
  auto d = Ramp(1000);
  const auto one = Bytes(*d);
  ASSERT_TRUE(v.Play(d, true));
  // More than 3500 frames of a 1000-frame sound means at least three wraps.
  ASSERT_TRUE(WaitFor([&] { return out.Frames() > 3500; }));
  v.Stop();
  EXPECT_FALSE(v.IsPlaying());
  const auto got = out.Data();
  // The stop may fall in the middle of a pass, so the expected bytes are cut to the length that
  // arrived.
  EXPECT_EQ(got, Repeated(one, got.size()));
  EXPECT_GE(out.Drops(), 1);  // the queue was thrown away
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(out.Data().size(), got.size());  // nothing more after the stop
}

TEST(Voice, StopPutsThePositionBackToTheStart) {
  FakeOutput out;
  snx::Voice v(&out);
  auto d = Ramp(5000);
  ASSERT_TRUE(v.Play(d, false));
  ASSERT_TRUE(WaitFor([&] { return out.Frames() > 500; }));
  v.Stop();
  // Marks where the second play begins in the collected bytes.
  const size_t before = out.Data().size();
  ASSERT_TRUE(v.Play(d, false));
  ASSERT_TRUE(WaitFor([&] { return !v.IsPlaying(); }));
  const auto got = out.Data();
  const auto one = Bytes(*d);
  // Exactly one whole sound must follow. Had the voice resumed, say at frame 528, only 4472 frames
  // would have been added.
  ASSERT_EQ(got.size() - before, one.size());
  EXPECT_TRUE(std::equal(one.begin(), one.end(), got.begin() + before));
}

TEST(Voice, PlayWhilePlayingOnlyChangesTheLoopFlag) {
  FakeOutput out;
  snx::Voice v(&out);
  auto d = Ramp(2000);
  const auto one = Bytes(*d);
  ASSERT_TRUE(v.Play(d, false));
  ASSERT_TRUE(WaitFor([&] { return out.Frames() > 200; }));
  ASSERT_TRUE(v.Play(d, true));  // goes on from where it is, now looping
  // 5000 frames lie beyond two passes of 2000, which a single play could not reach, so the new
  // flag must have taken effect.
  ASSERT_TRUE(WaitFor([&] { return out.Frames() > 5000; }));
  ASSERT_TRUE(v.Play(d, false));  // ends at the end of the current pass
  ASSERT_TRUE(WaitFor([&] { return !v.IsPlaying(); }));
  const auto got = out.Data();
  // Clearing the flag must not cut the pass short: the total is a whole number of passes.
  EXPECT_EQ(got.size() % one.size(), 0u);
  EXPECT_EQ(got, Repeated(one, got.size()));
}

TEST(Voice, LostStreamIsRecoveredWithoutLosingFrames) {
  FakeOutput out;
  out.LoseAt(500, 2, 3);  // lost twice; the first recovery needs four attempts
  snx::Voice v(&out);
  auto d = Ramp(1500);
  ASSERT_TRUE(v.Play(d, false));
  ASSERT_TRUE(WaitFor([&] { return !v.IsPlaying(); }));
  EXPECT_EQ(out.Data(), Bytes(*d));
  // The first loss takes three failed calls and one good one. The next write is lost again, as the
  // frame count has not moved, and one more call recovers it: 4 + 1 = 5.
  EXPECT_EQ(out.RecoverCalls(), 5);
}

TEST(Voice, RecoveryIsBoundedAndAFailedStreamEndsThePlay) {
  struct Case {
    int losses, recoverFailures;
  };
  // Recovery never succeeds; the stream is lost again and again right after recovering.
  for (const Case c : {Case{1, 1000000}, Case{1000000, 0}}) {
    FakeOutput out;
    out.LoseAt(100, c.losses, c.recoverFailures);
    snx::Voice v(&out);
    auto d = Ramp(1000);
    ASSERT_TRUE(v.Play(d, true));
    ASSERT_TRUE(WaitFor([&] { return !v.IsPlaying(); }, 3000ms)) << c.losses;
    EXPECT_LE(out.RecoverCalls(), snx::Voice::kRecoverAttempts);
    // The last write accepted starts at frame 99 at the latest and adds up to 48, so 147 is the
    // most that can arrive.
    EXPECT_LT(out.Frames(), 100u + 64);  // nothing after the loss
  }
}

TEST(Voice, BrokenStreamEndsThePlayAndRefusesTheNext) {
  FakeOutput out;
  snx::Voice v(&out);
  auto d = Ramp(100000);
  ASSERT_TRUE(v.Play(d, true));
  ASSERT_TRUE(WaitFor([&] { return out.Frames() > 100; }));
  // From here on each Write fails and Recover returns false, and nothing resets this, so the later
  // Play meets the same dead stream.
  out.Break();
  ASSERT_TRUE(WaitFor([&] { return !v.IsPlaying(); }));
  EXPECT_FALSE(v.Play(d, true));
  EXPECT_FALSE(v.IsPlaying());
}

TEST(Voice, EqualiserStateRunsOnAcrossLoopWraps) {
  const orv::SoundFormat f{8000, 1, 16};
  FakeOutput out(f);
  snx::Voice v(&out);
  // Only the empty holder is wanted; the tone below becomes its wave.
  auto d = Ramp(0);
  {
    // 1 s of a 250 Hz tone: whole cycles, so the loop itself is seamless.
    std::vector<uint8_t> pcm(8000 * 2);
    for (size_t i = 0; i < 8000; ++i) {
      // One cycle is 8000 / 250 = 32 samples, so the second holds 250 whole cycles. Any jump at a
      // wrap then comes from the filter and not from the sound.
      const auto s = uint16_t(int16_t(std::lround(6000 * std::sin(2 * 3.14159265358979 * 250 * i / 8000.0))));
      pcm[2 * i] = uint8_t(s);
      pcm[2 * i + 1] = uint8_t(s >> 8);
    }
    ASSERT_TRUE(d->wave.OpenFromMemory(pcm.data(), pcm.size(), f));
  }
  const int32_t gains[5] = {12, -6, 3, 0, 0};
  ASSERT_TRUE(d->eq.Configure(f, gains));
  const auto one = Bytes(*d);
  ASSERT_TRUE(v.Play(d, true));
  // 20000 frames are two and a half passes of 8000, so the output spans two wraps.
  ASSERT_TRUE(WaitFor([&] { return out.Frames() > 20000; }));
  v.Stop();
  auto got = out.Data();
  // One filter run over the repeated sound, without a break at the wraps.
  auto want = Repeated(one, got.size());
  // A fresh filter with the same gains runs once over the whole stretch in place. A voice that
  // reset its filter at a wrap would differ from frame 8000 on. Process is given samples, hence
  // the bytes divided by 2.
  snx::Equalizer5 ref;
  ASSERT_TRUE(ref.Configure(f, gains));
  ref.Process(want.data(), want.size() / 2);
  EXPECT_EQ(got, want);
}

TEST(Voice, ReleaseAndDestructionStopAPlayingVoice) {
  FakeOutput out;
  auto d = Ramp(1000);
  {
    snx::Voice v(&out);
    ASSERT_TRUE(v.Play(d, true));
    ASSERT_TRUE(WaitFor([&] { return out.Frames() > 100; }));
    // Release ends the play, yet the same sound can be played again straight after it.
    v.Release(d);
    EXPECT_FALSE(v.IsPlaying());
    ASSERT_TRUE(v.Play(d, true));
  }  // destroyed while looping: joins its worker
  const size_t n = out.Frames();
  std::this_thread::sleep_for(10ms);
  EXPECT_EQ(out.Frames(), n);
  // Only the test's own pointer is left, so neither the voice nor its worker still holds the
  // sound.
  EXPECT_EQ(d.use_count(), 1);
}

TEST(SoundObjects, SoundNeedsAStreamAndOneBuffer) {
  snx::CSoundManager m;
  std::unique_ptr<snx::CSound> s;
  const uint8_t pcm[4] = {1, 2, 3, 4};
  const orv::SoundFormat f{8000, 1, 16};
  // The arguments are good here, so the refusal comes from the missing stream alone.
  EXPECT_EQ(m.CreateSoundFromMemory(&s, pcm, 4, f, 0, 1), snx::CO_E_NOTINITIALIZED);
  ASSERT_EQ(m.OpenWithOutput(std::make_unique<FakeOutput>(f)), snx::S_OK);
  EXPECT_EQ(m.CreateSoundFromMemory(&s, nullptr, 4, f, 0, 1), snx::E_INVALIDARG);
  EXPECT_EQ(m.CreateSoundFromMemory(&s, pcm, 0, f, 0, 1), snx::E_INVALIDARG);
  EXPECT_EQ(m.CreateSoundFromMemory(&s, pcm, 4, f, 0, 0), snx::E_INVALIDARG);
  EXPECT_EQ(m.CreateSoundFromMemory(nullptr, pcm, 4, f, 0, 1), snx::E_INVALIDARG);
  // A 16-bit mono frame has 2 bytes, so 3 bytes are a frame and a half.
  EXPECT_EQ(m.CreateSoundFromMemory(&s, pcm, 3, f, 0, 1), snx::E_INVALIDARG);  // part of a frame
  ASSERT_EQ(m.CreateSoundFromMemory(&s, pcm, 4, f, snx::DSBCAPS_GLOBALFOCUS, 1), snx::S_OK);
  const int32_t gains[5] = {0, 0, 3, 0, 0};
  // Only a sound made for effects takes the equaliser.
  EXPECT_LT(s->SetEqualizer(gains), 0);
  ASSERT_EQ(m.CreateSoundFromMemory(&s, pcm, 4, f, snx::DSBCAPS_GLOBALFOCUS | snx::DSBCAPS_CTRLFX, 1),
            snx::S_OK);
  EXPECT_EQ(s->SetEqualizer(gains), snx::S_OK);
  s.reset();
}

}  // namespace

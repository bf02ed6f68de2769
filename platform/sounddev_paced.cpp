/*
 * Moves sound frames at the pace of the sample rate, with a steady clock in place of a card. Write
 * passes frames to Sink as soon as the playback clock shows room, and Read asks Source for what
 * the capture clock says has arrived; both sleep when there is nothing to move, at the latest
 * until the deadline. The clocks keep counts and times, not samples. Start must come before Read
 * and Discard, which otherwise fail.
 */
#include "sounddev_paced.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "sounddev_pacedio.h"

namespace orv::sounddev_detail {

void FillSilence(void* dst, uint32_t frames, const SoundFormat& f) {
  std::memset(dst, f.bits == 8 ? 0x80 : 0, size_t(frames) * f.BlockAlign());
}

// ---- playback ----

PacedOutput::PacedOutput(const SoundFormat& f)
    : format_(f), period_(PeriodOf(f)), clock_(f.rate, 4 * PeriodOf(f)) {}

SoundStatus PacedOutput::Write(const void* frames, uint32_t count, uint32_t* written,
                               uint32_t timeoutMs) {
  *written = 0;
  if (failed_) return SoundStatus::Failed;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const auto* src = static_cast<const uint8_t*>(frames);
  const uint32_t ba = format_.BlockAlign();
  while (*written < count) {
    const auto now = Clock::now();
    const uint32_t room = clock_.Capacity() - clock_.Queued(now);
    // Room is tested before the deadline, so a timeout of 0 still queues whatever fits.
    if (room > 0) {
      const uint32_t n = std::min(room, count - *written);
      if (!Sink(src + size_t(*written) * ba, n)) {
        failed_ = true;
        return SoundStatus::Failed;
      }
      clock_.Add(n, now);
      *written += n;
      continue;
    }
    if (now >= deadline) break;
    // Waits for up to a whole period of room instead of waking for single frames. At 48000 Hz the
    // period is 480 frames and the capacity 1920, so a full queue means a sleep of about 10 ms.
    const uint32_t want = std::min(count - *written, period_);
    std::this_thread::sleep_until(std::min(deadline, clock_.RoomAt(want, now)));
  }
  return *written > 0 || count == 0 ? SoundStatus::Ok : SoundStatus::TimedOut;
}

uint32_t PacedOutput::Queued() { return clock_.Queued(Clock::now()); }

void PacedOutput::Drop() { clock_.Clear(); }

// ---- capture ----

PacedInput::PacedInput(const SoundFormat& f) : format_(f), clock_(f.rate, f.rate / 2 + 1) {}

bool PacedInput::Start() {
  clock_.Start(Clock::now());
  return true;
}

SoundStatus PacedInput::Read(void* frames, uint32_t count, uint32_t* got, uint32_t timeoutMs) {
  *got = 0;
  if (!clock_.Started()) return SoundStatus::Failed;
  if (count == 0) return SoundStatus::Ok;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto now = Clock::now();
    uint64_t skipped = 0;
    const uint32_t avail = clock_.Available(now, &skipped);
    if (skipped) Skip(skipped);
    if (avail > 0) {
      const uint32_t n = std::min(avail, count);
      Source(frames, n);
      clock_.Take(n);
      *got = n;
      return SoundStatus::Ok;
    }
    if (now >= deadline) return SoundStatus::TimedOut;
    std::this_thread::sleep_until(std::min(deadline, clock_.When(1)));
  }
}

SoundStatus PacedInput::Discard() {
  if (!clock_.Started()) return SoundStatus::Failed;
  uint64_t skipped = 0;
  const uint32_t avail = clock_.Available(Clock::now(), &skipped);
  // Available has already counted the skipped frames as taken, so the clock takes just avail,
  // while the source has to move past both.
  Skip(skipped + avail);
  clock_.Take(avail);
  return SoundStatus::Ok;
}

}  // namespace orv::sounddev_detail
